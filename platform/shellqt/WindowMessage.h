// A window message sent to a module's widget (a view's window): a Qt event of one fixed type carrying
// the message number, wParam and lParam. The type is a fixed number, not a registered one, so that the
// host and every module (each with its own copy of this layer) agree on it. The host sends
// WM_SETTINGCHANGE to the view it shows when the program says the settings changed.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <QCoreApplication>
#include <QEvent>

class CWindowMessage : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x5348);

    CWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(kType), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    static const CWindowMessage* From(const QEvent* event)
    {
        return event && event->type() == kType ? static_cast<const CWindowMessage*>(event) : nullptr;
    }

    UINT Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }
    // What the receiver answered (its LRESULT), 0 unless it sets one.
    LRESULT result = 0;

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// Sends the message to the widget and answers what it answered (0 when nothing handled it).
inline LRESULT SendWindowMessage(QObject* receiver, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    CWindowMessage event(message, wParam, lParam);
    QCoreApplication::sendEvent(receiver, &event);
    return event.result;
}
