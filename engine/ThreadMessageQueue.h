// CThreadMessageQueue: the message queue of one of the engine's own threads, in place of a system
// thread's message queue. Any thread posts a message (number and two parameters); the owning thread
// takes them in posting order, waiting while none is there. Closing it wakes the owner and refuses
// later posts; the messages still queued are handed back, so that the owner can free what their
// parameters point to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct tagThreadMessage
{
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class CThreadMessageQueue
{
public:
    // False once the queue is closed: the message was not queued and its parameters stay the caller's.
    bool Post(unsigned message, uintptr_t wParam, intptr_t lParam);
    // Takes the next message, waiting for one; false once the queue is closed.
    bool Get(tagThreadMessage& message);
    // Refuses later posts, wakes a waiting Get and hands back what was still queued.
    std::vector<tagThreadMessage> Close();

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<tagThreadMessage> m_messages;
    bool m_bClosed = false;
};
