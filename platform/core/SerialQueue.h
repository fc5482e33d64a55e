// Work run in order on one thread of its own: posted functions run one after another, in the order
// they were posted, so that work that must not overlap or overtake itself needs no further lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

class SerialQueue
{
public:
    SerialQueue();
    // Stop.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // False once stopped (the function is dropped).
    bool Post(std::function<void()> fn);
    // Ends the thread after the function under way and drops the rest; waits for it. Never from a
    // posted function.
    void Stop();

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_work;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace plat
