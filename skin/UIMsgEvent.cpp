// Window messages as Qt events (UIMsgEvent.h).
#include "skin/UIMsgEvent.h"

#include <QCoreApplication>

CUIMsgEvent::CUIMsgEvent(unsigned msg, uintptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), m_msg(msg), m_wParam(wParam), m_lParam(lParam)
{
}

// wParam is the address of this event's own m_notify. Taking it before that member is initialised
// is allowed, since nothing reads through it yet.
CUIMsgEvent::CUIMsgEvent(const tagDUILVNotify& notify)
    : QEvent(EventType()), m_msg(WM_DUI_LVNOTIFY), m_wParam(reinterpret_cast<uintptr_t>(&m_notify)),
      m_lParam(0), m_notify(notify)
{
}

QEvent::Type CUIMsgEvent::EventType()
{
    // Registered once, at the first call; later calls return the same number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

const CUIMsgEvent* CUIMsgEvent::From(const QEvent* event)
{
    return event && event->type() == EventType() ? static_cast<const CUIMsgEvent*>(event) : nullptr;
}

void PostUIMsg(QObject* receiver, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // postEvent takes ownership, so the event must come from the heap.
    if (receiver)
        QCoreApplication::postEvent(receiver, new CUIMsgEvent(msg, wParam, lParam));
}
