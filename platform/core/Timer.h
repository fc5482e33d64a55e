// A timer that runs a function on its own thread after a delay and then, when periodic, every
// period: the stand-in for waitable timers and SetTimer outside windows.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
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
    // Shared with the worker: a worker stopped from its own callback is detached and may still look
    // at the generation after the timer is gone.
    struct State
    {
        std::mutex lock;
        std::condition_variable cv;
        unsigned generation = 0;
        bool active = false;
    };

    static void Run(std::shared_ptr<State> state, unsigned generation, int dueMs, int periodMs,
                    std::function<void()> fn);

    const std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread; // guarded by m_state->lock
};

} // namespace plat
