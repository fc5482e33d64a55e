// Driving the shell host's window as a person does: the overlay drawn on an item of the local view, a
// right click that opens the context menu, the pointer resting on a submenu's item until it opens.
// Waits are deadlines on conditions that pump the GUI thread's events.
#pragma once

#include "support/Waiting.h"

#include "host/HostWindow.h"
#include "host/OverlayIdentifiers.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <functional>
#include <string>

namespace shellextest {

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

inline bool Settle(const std::function<bool()>& done)
{
    return testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return done();
    });
}

inline QListWidgetItem* Item(QListWidget& list, const std::string& name)
{
    const QList<QListWidgetItem*> found = list.findItems(Q(name), Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// The registered name of the overlay drawn on the item, without its leading blanks; "" for none.
inline std::string OverlayOf(CHostWindow& window, QListWidget& list, const std::string& name)
{
    QListWidgetItem* item = Item(list, name);
    const int overlay = item ? item->data(CHostWindow::kOverlayRole).toInt() : -1;
    return overlay < 0 ? std::string() : window.Overlays().Name(overlay).substr(7);
}

inline QMenu* RightClick(CHostWindow& window, QListWidget& list, const std::string& name)
{
    QListWidgetItem* item = Item(list, name);
    if (!item)
        return nullptr;
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, list.visualItemRect(item).center());
    QMenu* menu = nullptr;
    Settle([&] {
        menu = window.ContextMenu();
        return menu && menu->isVisible();
    });
    return menu && menu->isVisible() ? menu : nullptr;
}

inline QAction* Action(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The menu's entries as text: "-" a separator, "name>" a submenu, "name (grayed)" a disabled item.
inline QStringList Entries(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + (action->menu() ? ">" : action->isEnabled() ? "" : " (grayed)"));
    return texts;
}

// The pointer rests on the submenu's item until the submenu opens; the submenu.
inline QMenu* HoverSubmenu(QMenu& menu, const QString& text)
{
    QAction* action = Action(menu, text);
    if (!action || !action->menu())
        return nullptr;
    QTest::mouseMove(&menu, menu.actionGeometry(action).center());
    QMenu* sub = action->menu();
    return Settle([&] { return sub->isVisible(); }) ? sub : nullptr;
}

// The pointer moves onto the item and clicks it.
inline void ClickItem(QMenu& menu, const QString& text)
{
    const QPoint at = menu.actionGeometry(Action(menu, text)).center();
    QTest::mouseMove(&menu, at);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, at);
}

} // namespace shellextest
