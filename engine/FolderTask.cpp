// The folder test of a task row (FolderTask.h).
#include "engine/FolderTask.h"

#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"

// Decides by TYPE alone, except for a CLASH, whose kind does not tell a folder from a file and is
// looked up in the user database.
bool IsFolderTask(const tagTaskTableRow& row)
{
    switch (row.TYPE) {
    case DDEL:
    case DRENAMED:
    case DMOVED:
    case SER_DDEL:
    case SER_DRENAMED:
    case SER_DMOVED:
    case DCREATE:
    case SER_DCREATE:
        return true;
    case CLASH: {
        CUserDB* userDB = EngineDatabases().pUserDB;
        if (!userDB || row.FILE_ID.empty())
            return false;
        tagRemoteRow remote;
        remote.REMOTE_ID = row.FILE_ID;
        // A failed lookup gives false too, so an unknown item is not treated as a folder.
        return userDB->CRemoteT::SelectByRemoteId(remote) && remote.REMOTE_TYPE == "D";
    }
    default:
        return false;
    }
}
