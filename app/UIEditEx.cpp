// The folder tree's in-place editor (UIEditEx.h).
#include "app/UIEditEx.h"

#include <QKeyEvent>

namespace {

constexpr int kTextInset = 10;

} // namespace

CUIEditEx::CUIEditEx(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("TreeNameEdit"));
    // The text keeps its distance from the sides; the row is too low for an inset above and below.
    setTextMargins(kTextInset, 0, kTextInset, 0);
    hide();
}

void CUIEditEx::Hide()
{
    m_bHiding = true;
    hide();
    m_bHiding = false;
}

void CUIEditEx::Report(int code)
{
    if (m_onEditDone)
        m_onEditDone(code);
}

void CUIEditEx::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Hide();
        Report(kCommit);
        return;
    case Qt::Key_Escape:
        Report(kCancel);
        Hide();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void CUIEditEx::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window coming to the front is no end of the edit: the focus comes back with the window.
    if (m_bHiding || !isVisible() || event->reason() == Qt::ActiveWindowFocusReason ||
        event->reason() == Qt::PopupFocusReason)
        return;
    Hide();
    Report(kCommit);
}
