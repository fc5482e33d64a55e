// The local folder creation (CreateDirTask.h).
#include "engine/Task/CreateDirTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/TrackFilter.h"
#include "platform/misc/TextLog.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// 0 when the folder was made, else an errno value; a file or link in the way is EEXIST.
int MakeDir(const std::string& full)
{
    if (LocalItemExists(full))
        return EEXIST;
    const std::string folder = GetFileDir(full);
    if (!IsLocalDir(folder))
        CreateDirectoryRecursive(folder);
    return ::mkdir(full.c_str(), 0777) == 0 ? 0 : errno;
}

// Whether the folder standing at relPath is another cloud folder, which the cloud has renamed or moved
// away and whose move here is still to come (it failed, its new place being taken), or deleted and whose
// deletion here is still to run (it waited for a change the tracker held): the local table records it
// there under another id, and the cloud lists that id elsewhere or as deleted. Taken for the new folder,
// its rows would go to the new id, and what the deleted folder held would stay here for good.
bool HoldsAnotherCloudFolder(const std::string& relPath, const std::string& fileId)
{
    CUserDB* db = EngineDatabases().pUserDB;
    if (fileId.empty() || !db || !db->IsOpen())
        return false;
    tagLocalRow local;
    local.LOCAL_RELPATH = GetFileDir(relPath);
    local.LOCAL_NAME = GetFileName(relPath, true);
    if (!db->CLocalT::SelectByPathAndName(local) || local.FILE_ID.empty() || local.FILE_ID == fileId)
        return false;
    tagRemoteRow remote;
    remote.REMOTE_ID = local.FILE_ID;
    return db->CRemoteT::SelectByRemoteId(remote) &&
           (remote.TOMBSTONED == "1" || remote.REMOTE_PATH + remote.REMOTE_NAME != relPath);
}

// Whether the local table records this folder (by its id) at relPath while nothing stands there: it was
// made or synced here, and the user has deleted or renamed it since. That change is still to reach the
// cloud (the tracker may not have told it yet); made again, the folder would outweigh the user's deletion
// as the engine's own creation, and the cloud keep what it held.
bool RecordedHereAndGoneSince(const std::string& relPath, const std::string& fileId)
{
    CUserDB* db = EngineDatabases().pUserDB;
    if (fileId.empty() || !db || !db->IsOpen() || LocalItemExists(TaskLocalPath(relPath)))
        return false;
    tagLocalRow local;
    local.FILE_ID = fileId;
    return db->CLocalT::SelectByFileId(local) && local.LOCAL_TYPE == "D" &&
           local.LOCAL_RELPATH == GetFileDir(relPath) && local.LOCAL_NAME == GetFileName(relPath, true);
}

} // namespace

CCreateDirTask::CCreateDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateDirTask::CCreateDirTask");
}

CCreateDirTask::~CCreateDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateDirTask::~CCreateDirTask");
}

CTask* CCreateDirTask::Make()
{
    return new CCreateDirTask();
}

bool CCreateDirTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateDirTask::PrepareRun");
    // Its parent was renamed or moved since the task was queued, and the cloud's row says where the parent
    // stands now: the folder is made there, not in a parent made again under the old name.
    if (const std::string followed = PlaceInFollowedFolder(m_CurTaskRow.REL_DIR, m_CurTaskRow.FILE_ID);
        !followed.empty()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Parent moved on here, the folder follows it: %s -> %s",
                       m_CurTaskRow.REL_DIR.c_str(), followed.c_str());
        WriteAtFollowedPlace(m_CurTaskRow.REL_DIR, followed);
        m_CurTaskRow.REL_DIR = followed;
        SetTaskRow(m_CurTaskRow);
    }
    // The folder there is not taken for the new one: its own rename or deletion is to take it away first,
    // or the comparison after a scan merges it into the folder that stands at its new place, and makes
    // this one.
    if (IsLocalDir(TaskLocalPath(m_CurTaskRow.REL_DIR)) &&
        HoldsAnotherCloudFolder(m_CurTaskRow.REL_DIR, m_CurTaskRow.FILE_ID)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Place held by another cloud folder still to move away: %s",
                       m_CurTaskRow.REL_DIR.c_str());
        RescanBindingOf(m_CurTaskRow.REL_DIR);
        return false;
    }
    if (RecordedHereAndGoneSince(m_CurTaskRow.REL_DIR, m_CurTaskRow.FILE_ID)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Made here before and gone since, not made again: %s",
                       m_CurTaskRow.REL_DIR.c_str());
        RescanBindingOf(m_CurTaskRow.REL_DIR);
        return false;
    }
    // A folder standing where a change is still to be told may be another item than a new one of the
    // user's (a folder the user renamed onto the name): taken for the cloud's, it would get the cloud's
    // folder id and lose its own. The scan has the change told first; the comparison decides anew.
    if (const std::string full = TaskLocalPath(m_CurTaskRow.REL_DIR);
        IsLocalDir(full) && PlaceChangeUntold(full)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Folder there with a change still to be told, not taken: %s",
                       m_CurTaskRow.REL_DIR.c_str());
        RescanBindingOf(m_CurTaskRow.REL_DIR);
        return false;
    }
    if (!RecordedParentGone(m_CurTaskRow.REL_DIR))
        return true;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Parent gone here, not made again: %s", m_CurTaskRow.REL_DIR.c_str());
    RescanBindingOf(m_CurTaskRow.REL_DIR);
    return false;
}

bool CCreateDirTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateDirTask::Run");
    const std::string full = TaskLocalPath(m_CurTaskRow.REL_DIR);
    int error = EINVAL;
    if (!full.empty() && IsLocalDir(full)) {
        // A folder there already is success. The engine wrote nothing: the folder's creation, when the
        // tracker tells it, is the user's, with what the user put in it.
        TrackFilter::DropFileFilterPath(full);
        error = 0;
    } else if (!full.empty()) {
        error = MakeDir(full);
    }
    if (error != 0)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "CreateDirectory Error! Error code:%d", error);
    m_bRunSuccess = error == 0;
    m_bRunFinished.store(true, std::memory_order_release);
    return error == 0;
}

bool CCreateDirTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateDirTask::Stop");
    return true;
}
