// Switching to the write-ahead log with a checkpoint, and its log lines.
#include "Public/inc/Database/JournalMode.h"

#include "Public/inc/Database/SqliteTool.h"
#include "Public/inc/Database/StorageLog.h"
#include "platform/core/TextUtil.h"

#include <sqlite3.h>

// Turns on write-ahead logging for one database and then checkpoints it, giving up after a failed
// switch. The function returns nothing, so its callers learn of a failure only from the log.
void SetWalJournalMode(CSqliteTool& db, const char* logFile, const char* function)
{
    if (!db.ExecuteSql("PRAGMA journal_mode = WAL;")) {
        StorageLog(EStorageLogLevel::Error, logFile, function,
                   plat::StrFormat("Set journal_mode as WAL fail, errCode=%s.", db.GetLastError().c_str()));
        return;
    }
    StorageLog(EStorageLogLevel::Info, logFile, function, "Set journal_mode as WAL success.");
    // Runs after the switch because a checkpoint moves pages from the write-ahead log into the
    // database file.
    const int rc = db.CheckpointWal();
    if (rc == SQLITE_OK)
        StorageLog(EStorageLogLevel::Info, logFile, function, "Sqlite checkPoint Exec success.");
    else
        StorageLog(EStorageLogLevel::Error, logFile, function,
                   plat::StrFormat("Sqlite checkPoint Exec fail. errCode = %d", rc));
}
