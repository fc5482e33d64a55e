// Log lines of the table and database classes (engine storage). The engine's text log plugs itself in
// with SetStorageLogSink; until one is set the lines go nowhere, so the tables never depend on a logger.
#pragma once

#include <string>

enum class EStorageLogLevel
{
    Debug, // a line per row written: off unless the sink asks for it
    Info,
    Error,
};

using StorageLogSink = void (*)(EStorageLogLevel level, const char* file, const char* function,
                                const std::string& text);

// Any thread may log while another sets the sink; the sink itself must be thread-safe. Lines below
// `lowest` are not handed to it.
void SetStorageLogSink(StorageLogSink sink, EStorageLogLevel lowest = EStorageLogLevel::Info);
void StorageLog(EStorageLogLevel level, const char* file, const char* function, const std::string& text);
// Whether a line of that level reaches a sink: callers skip composing the lines that would not.
bool StorageLogWanted(EStorageLogLevel level);
