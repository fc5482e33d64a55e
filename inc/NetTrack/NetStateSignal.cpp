// CNetStateSignal: the network flag and its attached event.
#include "inc/NetTrack/NetStateSignal.h"

#include "platform/core/Event.h"

#include <utility>

unsigned long CNetStateSignal::Attach(std::shared_ptr<plat::Event> event)
{
    if (event)
        event->Reset();
    std::shared_ptr<plat::Event> old;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        old = std::exchange(m_event, std::move(event));
    }
    // The detached event's reference ends here, outside the lock.
    return 0;
}

void CNetStateSignal::DeAttach()
{
    Attach(nullptr);
}

uint64_t CNetStateSignal::Open()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return ++m_generation;
}

void CNetStateSignal::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_generation;
    m_flag = 1;
}

bool CNetStateSignal::Store(long state, uint64_t generation)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (generation != m_generation || m_flag.load() == state)
        return false;
    m_flag = state;
    // Set under the lock: a client reading the flag after its wake sees this state or a later one.
    if (m_event)
        m_event->Set();
    return true;
}
