// Forwarding of the storage log lines to the sink the engine installed.
#include "Public/inc/Database/StorageLog.h"

#include <atomic>

namespace {
std::atomic<StorageLogSink> g_sink{nullptr};
std::atomic<EStorageLogLevel> g_lowest{EStorageLogLevel::Info};
} // namespace

void SetStorageLogSink(StorageLogSink sink, EStorageLogLevel lowest)
{
    // The level is stored first: StorageLogWanted acquires the sink before it reads the level, so
    // once it sees this sink it cannot still judge by the level set earlier.
    g_lowest.store(lowest, std::memory_order_relaxed);
    g_sink.store(sink, std::memory_order_release);
}

bool StorageLogWanted(EStorageLogLevel level)
{
    return g_sink.load(std::memory_order_acquire) != nullptr && level >= g_lowest.load(std::memory_order_relaxed);
}

void StorageLog(EStorageLogLevel level, const char* file, const char* function, const std::string& text)
{
    if (level < g_lowest.load(std::memory_order_relaxed))
        return;
    // One load into a local, so the pointer tested is the pointer called even when another thread
    // clears the sink meanwhile.
    if (const StorageLogSink sink = g_sink.load(std::memory_order_acquire))
        sink(level, file, function, text);
}
