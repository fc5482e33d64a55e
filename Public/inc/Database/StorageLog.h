// Log lines of the table and database classes (engine storage). The engine's text log plugs itself in
// with SetStorageLogSink; until one is set the lines go nowhere, so the tables never depend on a logger.
#pragma once

#include <string>

enum class EStorageLogLevel
{
    Info,
    Error,
};

using StorageLogSink = void (*)(EStorageLogLevel level, const char* file, const char* function,
                                const std::string& text);

// Any thread may log while another sets the sink; the sink itself must be thread-safe.
void SetStorageLogSink(StorageLogSink sink);
void StorageLog(EStorageLogLevel level, const char* file, const char* function, const std::string& text);
