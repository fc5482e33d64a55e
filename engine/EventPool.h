// CEventPool: the process-wide pool of manual-reset events that worker threads take and give back, so
// that short-lived workers reuse events instead of making new ones. An event in the pool is never
// signalled: Release resets it before storing it. The pool lives until the process ends; the engine
// may empty it with CloseAll when it shuts down.
#pragma once

#include "platform/core/Event.h"

#include <memory>
#include <mutex>
#include <vector>

class CEventPool
{
public:
    static CEventPool& Instance();

    // The event given back last, or a new non-signalled one when the pool is empty.
    std::unique_ptr<plat::Event> Acquire();
    void Release(std::unique_ptr<plat::Event> event);
    // Closes every event in the pool.
    void CloseAll();
    size_t FreeCount() const;

private:
    CEventPool() = default;
    ~CEventPool() = default;

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<plat::Event>> m_free; // a stack: last given back, first taken
};
