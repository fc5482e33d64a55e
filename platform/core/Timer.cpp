#include "platform/core/Timer.h"

#include <chrono>

namespace plat {

void Timer::Start(int dueMs, int periodMs, std::function<void()> fn)
{
    Stop();
    std::lock_guard lock(m_lock);
    m_active = true;
    const unsigned generation = ++m_generation;
    m_thread = std::thread(&Timer::Run, this, generation, dueMs < 0 ? 0 : dueMs, periodMs < 0 ? 0 : periodMs,
                           std::move(fn));
}

void Timer::Stop()
{
    std::thread worker;
    {
        std::lock_guard lock(m_lock);
        ++m_generation;
        m_active = false;
        worker = std::move(m_thread);
    }
    m_cv.notify_all();
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach(); // stopped from its own callback: the loop sees the new generation and ends
    else
        worker.join();
}

bool Timer::IsActive() const
{
    std::lock_guard lock(m_lock);
    return m_active;
}

void Timer::Run(unsigned generation, int dueMs, int periodMs, std::function<void()> fn)
{
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(dueMs);
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            if (m_cv.wait_until(lock, next, [&] { return m_generation != generation; }))
                return;
        }
        fn();
        if (periodMs == 0) {
            std::lock_guard lock(m_lock);
            if (m_generation == generation)
                m_active = false;
            return;
        }
        next += std::chrono::milliseconds(periodMs);
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now; // a slow callback does not cause a burst of catch-up runs
    }
}

} // namespace plat
