/*
 * Each start gets its own worker thread, which sleeps on a condition variable until its next due
 * time. A generation number shared with the worker tells it whether it is still wanted: Stop and
 * Start raise it, and a worker that wakes to a different number ends without calling the function.
 */
#include "platform/core/Timer.h"

#include <chrono>

namespace plat {

void Timer::Start(int dueMs, int periodMs, std::function<void()> fn)
{
    Stop();
    // Held until m_thread is assigned, so a callback due at once that calls Stop finds its own
    // thread there.
    std::lock_guard lock(m_state->lock);
    m_state->active = true;
    const unsigned generation = ++m_state->generation;
    m_thread = std::thread(&Timer::Run, m_state, generation, dueMs < 0 ? 0 : dueMs,
                           periodMs < 0 ? 0 : periodMs, std::move(fn));
}

void Timer::Stop()
{
    std::thread worker;
    {
        std::lock_guard lock(m_state->lock);
        ++m_state->generation;
        m_state->active = false;
        // Moved out so that the join happens without the lock, which the worker needs in order to
        // see the new generation.
        worker = std::move(m_thread);
    }
    m_state->cv.notify_all();
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach(); // stopped from its own callback: the loop sees the new generation and ends
    else
        worker.join();
}

bool Timer::IsActive() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->active;
}

void Timer::Run(std::shared_ptr<State> state, unsigned generation, int dueMs, int periodMs,
                std::function<void()> fn)
{
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(dueMs);
    for (;;) {
        {
            std::unique_lock lock(state->lock);
            if (state->cv.wait_until(lock, next, [&] { return state->generation != generation; }))
                return;
        }
        fn();
        if (periodMs == 0) {
            std::lock_guard lock(state->lock);
            // The callback may have restarted the timer; the flag then belongs to the newer
            // worker.
            if (state->generation == generation)
                state->active = false;
            return;
        }
        next += std::chrono::milliseconds(periodMs);
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now; // a slow callback does not cause a burst of catch-up runs
    }
}

} // namespace plat
