// A timer that runs a function on its own thread after a delay and then, when periodic, every
// period: the stand-in for waitable timers and SetTimer outside windows.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

class Timer
{
public:
    Timer() = default;
    ~Timer() { Stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Starts (or restarts) the timer: first run after dueMs, then every periodMs (0: once).
    void Start(int dueMs, int periodMs, std::function<void()> fn);
    // Stops the timer and waits for a running callback, unless called from that callback.
    void Stop();
    bool IsActive() const;

private:
    void Run(unsigned generation, int dueMs, int periodMs, std::function<void()> fn);

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::thread m_thread;
    unsigned m_generation = 0;
    bool m_active = false;
};

} // namespace plat
