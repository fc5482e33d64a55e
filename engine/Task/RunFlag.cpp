#include "engine/Task/RunFlag.h"

void CRunFlag::store(bool value, std::memory_order order)
{
    m_value.store(value, order);
    if (!value)
        return;
    // Taken between the store and the notice: a waiter that found the flag clear is asleep by now, or
    // looks again under the lock and sees it set.
    { std::lock_guard<std::mutex> guard(m_lock); }
    m_set.notify_all();
}

bool CRunFlag::WaitUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_set.wait_until(guard, until, [this] { return m_value.load(std::memory_order_acquire); });
}
