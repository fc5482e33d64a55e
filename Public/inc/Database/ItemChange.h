// A change of one item row with the log lines the sync tables write around it (T_SYNC_LOCAL,
// T_SYNC_REMOTE, T_SYNC_BASE). Each table names the item its own way, so it hands in `log`, which
// writes one of the lines below for its row.
#pragma once

#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/StorageLog.h"

// The lines of one change; a null line is not written. The failure lines name the step that failed:
// a table whose lines do not tell prepare and bind apart leaves those two null and `failed` stands in.
struct tagItemLines
{
    const char* before = nullptr;      // Debug, before the statement runs
    const char* done = nullptr;        // Debug, when the change completed
    const char* failed = nullptr;      // Error, when the step failed
    const char* notPrepared = nullptr; // Error, when the statement could not be prepared
    const char* notBound = nullptr;    // Error, when a value could not be bound
};

// Runs `sql` with values bound to ?1, ?2, ... and writes the lines that apply through
// `log(level, line)`. True when the change completed.
template <typename Log, typename... Values>
bool ChangeItem(CSqliteTool& db, std::string_view sql, const tagItemLines& lines, Log&& log,
                const Values&... values)
{
    // A line per row at the default level filled the logs within minutes of a first sync: these are
    // debug lines, not even composed unless a sink takes them.
    const bool traced = StorageLogWanted(EStorageLogLevel::Debug);
    if (lines.before && traced)
        log(EStorageLogLevel::Debug, lines.before);
    bool done = false;
    const char* failure = lines.failed;
    {
        CSqlStatement st(db, sql);
        if (!st.IsPrepared())
            failure = lines.notPrepared ? lines.notPrepared : failure;
        else if (!st.BindAll(values...))
            failure = lines.notBound ? lines.notBound : failure;
        else
            done = st.Change();
    }
    if (const char* line = done ? (traced ? lines.done : nullptr) : failure)
        log(done ? EStorageLogLevel::Debug : EStorageLogLevel::Error, line);
    return done;
}
