/*
 * Runs posted functions on one thread, handing them over through a deque guarded by m_lock. Post
 * appends and wakes the thread; Run takes from the front. Stop sets m_stop, which Run checks
 * before taking more work.
 */
#include "platform/core/SerialQueue.h"

namespace plat {

SerialQueue::SerialQueue() : m_thread(&SerialQueue::Run, this) {}

SerialQueue::~SerialQueue()
{
    Stop();
}

bool SerialQueue::Post(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stop)
            return false;
        m_work.push_back(std::move(fn));
    }
    m_cv.notify_one();
    return true;
}

void SerialQueue::Stop()
{
    // Outlives the locked scope, so destructors of captured objects run without m_lock held.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        dropped.swap(m_work);
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::Run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_work.empty(); });
        if (m_stop)
            return;
        std::function<void()> fn = std::move(m_work.front());
        m_work.pop_front();
        // Unlocked during the call, so fn itself may Post.
        lock.unlock();
        fn();
        fn = nullptr; // what it captured goes before the next wait
        lock.lock();
    }
}

} // namespace plat
