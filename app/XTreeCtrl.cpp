// The contact tree (XTreeCtrl.h).
#include "app/XTreeCtrl.h"

#include "app/UserInfoTable.h"

#include "Public/inc/Untils/StringConvert.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace {

// Shows tooltips for the contacts in a tree and keeps the space key from the base class.
// viewportEvent finds the item under the mouse and asks TipOf for its text; an empty text hides
// the tooltip. Below a search-results parent the text comes from the shared user table by index,
// otherwise from the two texts stored in the item.
QString FirstNotEmpty(const QString& first, const QString& second)
{
    return first.isEmpty() ? second : first;
}

// The name of a contact of the table, else its number; empty when the index is not in the table.
QString UserTip(int index)
{
    // Once this succeeds, EndVisitUserInfo has to follow, so the text is copied into tip before
    // the table is released.
    if (!TryVisitUserInfo())
        return {};
    QString tip;
    if (UserData && index >= 0 && index < UserDataNum)
        tip = FirstNotEmpty(QString::fromStdWString(AnsiToWide(UserData[index].szName)),
                            QString::fromStdWString(AnsiToWide(UserData[index].szNumber)));
    EndVisitUserInfo();
    return tip;
}

} // namespace

CXTreeCtrl::CXTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setMouseTracking(true);
}

QString CXTreeCtrl::TipOf(const QTreeWidgetItem* item)
{
    // Only leaves below a parent have a tip; groups with children and top-level items give an
    // empty text.
    if (!item || item->childCount() > 0 || !item->parent())
        return {};
    if (item->parent()->text(0).contains(QString::fromUtf8(kSearchResults)))
        return UserTip(item->data(0, kUserIndexRole).toInt());
    return FirstNotEmpty(item->data(0, kFirstTextRole).toString(), item->data(0, kSecondTextRole).toString());
}

void CXTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    // Stored before the base class handles the press, so whatever that triggers already sees the
    // new position.
    if (event->button() == Qt::LeftButton)
        m_lastPress = event->position().toPoint();
    QTreeWidget::mousePressEvent(event);
}

void CXTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        return;
    QTreeWidget::keyPressEvent(event);
}

bool CXTreeCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QTreeWidgetItem* item = itemAt(help->pos());
    const QString tip = TipOf(item);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), visualItemRect(item));
    return true;
}
