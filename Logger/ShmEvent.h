// The ring's read event: an auto-reset event shared between processes, a futex word in a small
// shared-memory block named N + "_XLOGGER_READ_EVENT". Writers set it after every record; the reader
// waits on it (up to 25 ms at a time) when the ring is empty. Setting it costs a system call only
// while the reader is asleep.
#pragma once

#include "platform/core/SharedMemory.h"

#include <string>

namespace XLOGGER {

class CShmEvent
{
public:
    CShmEvent() = default;
    CShmEvent(const CShmEvent&) = delete;
    CShmEvent& operator=(const CShmEvent&) = delete;

    // Creates the block when missing (signalled when new: initialState); returns false on failure.
    bool Create(const std::string& name, bool initialState);
    bool Open(const std::string& name);
    void Close() { m_memory.Close(); }
    bool IsOpen() const { return m_memory.Data() != nullptr; }

    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs; the wait clears it (auto reset).
    bool Wait(int timeoutMs);

    static void Unlink(const std::string& name) { plat::SharedMemory::Unlink(name); }

private:
    struct Block;
    Block* block() const { return static_cast<Block*>(m_memory.Data()); }

    plat::SharedMemory m_memory;
};

} // namespace XLOGGER
