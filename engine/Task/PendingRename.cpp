// Following a pending cloud-side rename (PendingRename.h).
#include "engine/Task/PendingRename.h"

#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"

// Asks the task table through a separate probe row, so the caller's row changes only when a
// pending rename or move names a new place.
bool FollowPendingRename(tagTaskTableRow& row)
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    for (const int type : {SER_FRENAMED, SER_FMOVED}) {
        tagTaskTableRow probe;
        probe.REL_DIR = row.REL_DIR;
        probe.TYPE = type;
        if (!db->SelectTaskByRelDirAndType(probe))
            continue;
        if (probe.NEW_DIR.empty())
            return false;
        // Saved first, since the next line overwrites REL_DIR.
        row.NEW_DIR = row.REL_DIR;
        row.REL_DIR = probe.NEW_DIR;
        return true;
    }
    return false;
}
