// Many timers served by one thread: the stand-in for waits registered on waitable timers. Each timer's
// function runs on the queue's thread when it is due, one function at a time, so a timer can be set
// again cheaply and often (from any thread, also from inside a function) without starting a thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace plat {

class TimerQueue
{
public:
    using Id = uint64_t;

    TimerQueue();
    // Ends the thread after the function under way; timers still set never run.
    ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    // A new timer, not set.
    Id Add(std::function<void()> fn);
    // Sets (or sets again) a timer: first run dueMs from now, then every periodMs (0: once).
    void Set(Id id, int dueMs, int periodMs);
    // The timer stays but does not run until set again; a run under way goes on.
    void Cancel(Id id);
    // Forgets the timer and, unless called from its own function, waits until a run under way ends.
    void Remove(Id id);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry
    {
        std::function<void()> fn;
        bool armed = false;
        Clock::time_point due;
        int periodMs = 0;
    };

    void Run();

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::map<Id, Entry> m_timers;
    Id m_next = 1;
    Id m_running = 0; // the timer whose function runs now
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace plat
