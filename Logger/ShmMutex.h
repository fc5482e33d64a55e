// The ring's write mutex shared by the writers of every process: a robust, process-shared pthread
// mutex in a small shared-memory block of its own named N + "_XLOGGER_WRITE_EVENT".
//
// Why not a lock file (plat::NamedMutex): the ring is locked once per record, and writers need a timed
// wait (twice 1500 ms, then give up). A lock file costs two system calls per record, can only poll for a
// time-out, and one open file does not exclude the threads of one process from each other. A robust
// futex mutex costs nothing uncontended, waits with a real time-out, and still hands the lock on when a
// holder dies (the "abandoned" outcome), as the kernel does for lock files.
#pragma once

#include "platform/core/SharedMemory.h"

#include <string>

namespace XLOGGER {

class CShmMutex
{
public:
    enum class Wait
    {
        Acquired,
        Abandoned, // the previous holder died while holding it; the lock is ours and consistent again
        Timeout,
        Failed,
    };

    CShmMutex() = default;
    CShmMutex(const CShmMutex&) = delete;
    CShmMutex& operator=(const CShmMutex&) = delete;

    // The log writer's side: creates the block when missing and initialises the mutex once.
    bool Create(const std::string& name);
    // The writers' side: opens a block that the log writer made; fails when it is missing or unset.
    bool Open(const std::string& name);
    void Close() { m_memory.Close(); }
    bool IsOpen() const { return m_memory.Data() != nullptr; }

    Wait Lock(int timeoutMs);
    void Unlock();

    static void Unlink(const std::string& name) { plat::SharedMemory::Unlink(name); }

private:
    struct Block;
    Block* block() const { return static_cast<Block*>(m_memory.Data()); }

    plat::SharedMemory m_memory;
};

} // namespace XLOGGER
