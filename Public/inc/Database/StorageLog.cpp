// Forwarding of the storage log lines to the sink the engine installed.
#include "Public/inc/Database/StorageLog.h"

#include <atomic>

namespace {
std::atomic<StorageLogSink> g_sink{nullptr};
}

void SetStorageLogSink(StorageLogSink sink)
{
    g_sink.store(sink, std::memory_order_release);
}

void StorageLog(EStorageLogLevel level, const char* file, const char* function, const std::string& text)
{
    if (const StorageLogSink sink = g_sink.load(std::memory_order_acquire))
        sink(level, file, function, text);
}
