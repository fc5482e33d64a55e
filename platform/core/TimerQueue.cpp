/*
 * One thread sleeps until the earliest armed timer is due, runs its function with the lock
 * released, then looks again. Callers change the map under the lock and wake the thread where its
 * sleep may now be too long. The same condition variable tells Remove that a function has ended.
 */
#include "platform/core/TimerQueue.h"

namespace plat {

// m_thread is the last member declared, so everything Run touches is already constructed.
TimerQueue::TimerQueue() : m_thread(&TimerQueue::Run, this) {}

TimerQueue::~TimerQueue()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

TimerQueue::Id TimerQueue::Add(std::function<void()> fn)
{
    std::lock_guard lock(m_lock);
    const Id id = m_next++;
    m_timers[id].fn = std::move(fn);
    return id;
}

void TimerQueue::Set(Id id, int dueMs, int periodMs)
{
    {
        std::lock_guard lock(m_lock);
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        it->second.armed = true;
        it->second.due = Clock::now() + std::chrono::milliseconds(dueMs < 0 ? 0 : dueMs);
        it->second.periodMs = periodMs < 0 ? 0 : periodMs;
    }
    m_cv.notify_all();
}

void TimerQueue::Cancel(Id id)
{
    std::lock_guard lock(m_lock);
    const auto it = m_timers.find(id);
    // No wake-up is needed: at worst the thread wakes at the old time and finds nothing due.
    if (it != m_timers.end())
        it->second.armed = false;
}

void TimerQueue::Remove(Id id)
{
    std::unique_lock lock(m_lock);
    m_timers.erase(id);
    // On the queue's own thread the only function under way is the caller, so waiting would never
    // end.
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    m_cv.wait(lock, [&] { return m_running != id; });
}

void TimerQueue::Run()
{
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.armed && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end()) {
            m_cv.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        if (next->second.due > now) {
            const Clock::time_point due = next->second.due; // the entry may go while this waits
            m_cv.wait_until(lock, due);
            continue; // the timers may have changed meanwhile
        }
        Entry& entry = next->second;
        // Rearmed or disarmed before the call, so a Set made inside the function is not
        // overwritten. A timer with period 50, due at 100 but reached at 130, is next due at 180.
        if (entry.periodMs > 0)
            entry.due = now + std::chrono::milliseconds(entry.periodMs); // no catch-up bursts
        else
            entry.armed = false;
        m_running = next->first;
        std::function<void()> fn = entry.fn; // the function may remove its own timer
        lock.unlock();
        fn();
        lock.lock();
        m_running = 0;
        m_cv.notify_all();
    }
}

} // namespace plat
