// The engine threads' message queue (ThreadMessageQueue.h).
#include "engine/ThreadMessageQueue.h"

bool CThreadMessageQueue::Post(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bClosed)
            return false;
        m_messages.push_back({message, wParam, lParam});
    }
    m_posted.notify_one();
    return true;
}

bool CThreadMessageQueue::Get(tagThreadMessage& message)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_posted.wait(guard, [this] { return m_bClosed || !m_messages.empty(); });
    // Closing wins over queued messages; none is lost, because Close takes them out under the same
    // lock that sets the flag.
    if (m_bClosed)
        return false;
    message = m_messages.front();
    m_messages.pop_front();
    return true;
}

// The flag is never reset, so a second call returns an empty list and every later Get fails at
// once.
std::vector<tagThreadMessage> CThreadMessageQueue::Close()
{
    std::vector<tagThreadMessage> left;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bClosed = true;
        left.assign(m_messages.begin(), m_messages.end());
        m_messages.clear();
    }
    // Wakes all waiters, since each must see the flag.
    m_posted.notify_all();
    return left;
}
