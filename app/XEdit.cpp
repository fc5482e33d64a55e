// The enter-forwarding edit (XEdit.h).
#include "app/XEdit.h"

#include <QCoreApplication>
#include <QKeyEvent>

void CXEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && parentWidget())
        QCoreApplication::postEvent(
            parentWidget(), new QKeyEvent(QEvent::KeyPress, event->key(), event->modifiers(), event->text()));
    QLineEdit::keyPressEvent(event);
    // The parent has its copy; the original does not travel on as well.
    if (enter)
        event->accept();
}
