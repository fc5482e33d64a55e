// The process-wide pool of reusable events.
#include "engine/EventPool.h"

CEventPool& CEventPool::Instance()
{
    // Never destroyed: workers owned by other process-wide objects may give their events back while
    // those objects are torn down at exit, in an order no static destructor could follow.
    static CEventPool* const pool = new CEventPool;
    return *pool;
}

std::unique_ptr<plat::Event> CEventPool::Acquire()
{
    {
        std::lock_guard guard(m_lock);
        if (!m_free.empty()) {
            std::unique_ptr<plat::Event> event = std::move(m_free.back());
            m_free.pop_back();
            return event;
        }
    }
    return std::make_unique<plat::Event>(true, false);
}

void CEventPool::Release(std::unique_ptr<plat::Event> event)
{
    if (!event)
        return;
    event->Reset();
    std::lock_guard guard(m_lock);
    m_free.push_back(std::move(event));
}

void CEventPool::CloseAll()
{
    std::vector<std::unique_ptr<plat::Event>> closing;
    {
        std::lock_guard guard(m_lock);
        closing.swap(m_free);
    }
}

size_t CEventPool::FreeCount() const
{
    std::lock_guard guard(m_lock);
    return m_free.size();
}
