// A named auto-reset event shared between processes of one user: a futex word in a small
// shared-memory block. Setting it costs a system call only while a waiter is asleep; a wait that ends
// signalled clears it, so one set releases one waiter. The log writer's ring uses one as its read
// event, the engine one as the overlay-refresh event the GUI waits on.
#pragma once

#include "platform/core/SharedMemory.h"

#include <string>

namespace plat {

class NamedEvent
{
public:
    NamedEvent() = default;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Creates the block when missing (signalled when new: initialState); returns false on failure.
    bool Create(const std::string& name, bool initialState);
    bool Open(const std::string& name);
    void Close() { m_memory.Close(); }
    bool IsOpen() const { return m_memory.Data() != nullptr; }

    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs; the wait clears it (auto reset).
    bool Wait(int timeoutMs);

    static void Unlink(const std::string& name) { SharedMemory::Unlink(name); }

private:
    struct Block;
    Block* block() const { return static_cast<Block*>(m_memory.Data()); }

    SharedMemory m_memory;
};

} // namespace plat
