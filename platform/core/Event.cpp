#include "platform/core/Event.h"

#include <chrono>

namespace plat {

void Event::Set()
{
    // Notify while holding the lock: a woken waiter may destroy the event as soon as it can take it.
    std::lock_guard lock(m_lock);
    m_signalled = true;
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard lock(m_lock);
    m_signalled = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_lock);
    return m_signalled;
}

bool Event::Wait(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    const auto ready = [this] { return m_signalled; };
    bool ok;
    if (timeoutMs < 0) {
        m_cv.wait(lock, ready);
        ok = true;
    } else {
        ok = m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    if (ok && !m_manual)
        m_signalled = false;
    return ok;
}

} // namespace plat
