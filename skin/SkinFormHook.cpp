// Skin messages from a form's controls to its owner (SkinFormHook.h).
#include "skin/SkinFormHook.h"

#include "skin/DUIListView.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace {

uintptr_t Param(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

} // namespace

CSkinFormHook::CSkinFormHook(QWidget* form, QWidget* owner) : QObject(form), m_pForm(form), m_pOwner(owner)
{
    HookControls(form);
    form->installEventFilter(this);
    owner->installEventFilter(this);
}

void CSkinFormHook::HookControls(QWidget* form)
{
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { PostUIMsg(m_pOwner, WM_DUI_LBUTTONUP, Param(button)); });
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit] { PostUIMsg(m_pOwner, WM_DUI_EDITCHANGE, Param(edit)); });
    for (QPlainTextEdit* edit : form->findChildren<QPlainTextEdit*>())
        connect(edit, &QPlainTextEdit::textChanged, this,
                [this, edit] { PostUIMsg(m_pOwner, WM_DUI_EDITCHANGE, Param(edit)); });
    for (QTabBar* tabs : form->findChildren<QTabBar*>())
        connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
            PostUIMsg(m_pOwner, WM_DUI_TABSELCHANGED, static_cast<uintptr_t>(index));
        });
    for (QListWidget* list : form->findChildren<QListWidget*>()) {
        // Items built later (DUIListInsertItem) report the clicks inside their forms to the same owner.
        list->setProperty(kListOwnerProperty, QVariant::fromValue<QObject*>(m_pOwner));
        // The hover notices follow the pointer without a button held; the rows' forms pass their
        // moves on to the viewport (DUIListInsertItem), including rows built before this hook.
        list->setMouseTracking(true);
        list->viewport()->setMouseTracking(true);
        for (int row = 0; row < list->count(); ++row)
            if (QWidget* rowForm = list->itemWidget(list->item(row)))
                PassPointerMoves(rowForm);
        const auto notify = [this, list](unsigned code, QListWidgetItem* item) {
            if (m_pOwner)
                QCoreApplication::postEvent(
                    m_pOwner, new CUIMsgEvent(tagDUILVNotify{code, list, item, 0, list->row(item)}));
        };
        connect(list, &QListWidget::itemEntered, this,
                [notify](QListWidgetItem* item) { notify(DUI_LVN_ITEMHOVER, item); });
        // Columns are inserted after the form is built: whether the list has them is asked per click.
        connect(list, &QListWidget::itemClicked, this, [notify, list](QListWidgetItem* item) {
            notify(DUIListGetColumnCount(list) > 0 ? DUI_LVN_ROWCLICK : DUI_LVN_ITEMCLICK, item);
        });
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { PostUIMsg(m_pOwner, WM_DUI_VSCROLL); });
    }
    // The form's own scroll bars (those a window moves, or attaches to a list).
    for (QScrollBar* bar : form->findChildren<QScrollBar*>()) {
        if (qobject_cast<QAbstractScrollArea*>(bar->parentWidget())
            || qobject_cast<QAbstractScrollArea*>(bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr))
            continue;
        connect(bar, &QScrollBar::valueChanged, this, [this] { PostUIMsg(m_pOwner, WM_DUI_VSCROLL); });
    }
}

void CSkinFormHook::PassPointerMoves(QWidget* form)
{
    form->setMouseTracking(true);
    for (QWidget* child : form->findChildren<QWidget*>())
        child->setMouseTracking(true);
}

bool CSkinFormHook::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pOwner) {
        if (event->type() == QEvent::Enter)
            PostUIMsg(m_pOwner, WM_DUI_MOUSEENTER);
        else if (event->type() == QEvent::Leave)
            PostUIMsg(m_pOwner, WM_DUI_MOUSELEAVE);
        return false;
    }
    if (watched != m_pForm || !m_pOwner || !m_pOwner->isWindow())
        return false;
    // A press on the form's background (or on a label, which leaves presses to it) drags the window.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        m_bDragging = mouse->button() == Qt::LeftButton;
        m_dragOffset = mouse->globalPosition().toPoint() - m_pOwner->pos();
    } else if (type == QEvent::MouseMove) {
        if (m_bDragging && (mouse->buttons() & Qt::LeftButton))
            m_pOwner->move(mouse->globalPosition().toPoint() - m_dragOffset);
    } else {
        m_bDragging = false;
    }
    return false;
}
