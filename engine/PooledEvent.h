// CPooledEvent: an event taken from CEventPool for the life of its holder and given back (reset) when
// the holder goes.
#pragma once

#include "engine/EventPool.h"

class CPooledEvent
{
public:
    CPooledEvent() : m_event(CEventPool::Instance().Acquire()) {}
    ~CPooledEvent() { CEventPool::Instance().Release(std::move(m_event)); }
    CPooledEvent(const CPooledEvent&) = delete;
    CPooledEvent& operator=(const CPooledEvent&) = delete;

    plat::Event& Get() const { return *m_event; }
    plat::Event* operator->() const { return m_event.get(); }

private:
    std::unique_ptr<plat::Event> m_event;
};
