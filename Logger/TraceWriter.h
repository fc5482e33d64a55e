// The process trace behind XLogStartup/XLogShutdown, CFuncTrace and the handle trace: one writer per
// library copy, started by the first XLogStartup and closed by the last XLogShutdown. Trace records
// are written under a shared lock that start-up and shut-down take exclusively, so no record is ever
// written into a ring that is being let go. Internal to the library.
#pragma once

#include "Logger/MemWriter.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace XLOGGER {

class CTraceWriter
{
public:
    static CTraceWriter& Instance();

    int Startup(const char* prefix);
    void Shutdown();
    bool On() const { return m_on.load(std::memory_order_acquire); }
    // The detail trace (per-file and per-request functions): off unless switched on here or by
    // TANSY_LOG_DEBUG=1 in the environment when the first start-up ran.
    bool DetailOn() const { return m_detail.load(std::memory_order_relaxed); }
    void SetDetail(bool on) { m_detail.store(on, std::memory_order_relaxed); }

    // Writes a level-1 trace line (at most 997 bytes, no suffix) while the trace is on.
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int NextSequence() { return m_sequence.fetch_add(1, std::memory_order_relaxed) + 1; }
    long Processors() const { return m_processors; }

    // The handle array (handle trace). Records only while the trace is on.
    void AddHandle(const void* handle, const char* sourceFile, int line);
    void RemoveHandle(const void* handle);

private:
    struct tagHandleRecord
    {
        std::string sourceFile;
        int line;
        const void* handle;
    };

    CTraceWriter() = default;
    void WriteLocked(const char* text);
    static void AtExit();

    mutable std::shared_timed_mutex m_stateLock; // exclusive: start-up, shut-down; shared: records
    std::mutex m_handleLock;                     // the handle array
    CMemWriter m_writer;
    std::atomic<int> m_refCount{0};
    std::atomic<bool> m_on{false};
    std::atomic<bool> m_detail{false};
    std::atomic<int> m_sequence{0};
    long m_processors = 1;
    bool m_atExitSet = false;
    std::vector<tagHandleRecord> m_handles;
};

} // namespace XLOGGER
