// The local file move (FileMoveTask.h).
#include "engine/Task/FileMoveTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/TrackFilter.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"

#include <cerrno>

namespace {

// Whether the folder the file is to go in is not on disk and is not to be made for it. Either the move
// is older than the cloud's listing: the cloud lists the item no more, or as deleted (it went to the
// Trash with a folder deleted here, say); made again, the folder would come back with the file after
// the user deleted it. Or the folder was here and is gone (FolderGoneHere), which covers the cloud's
// folder of the file renamed or deleted here, not told yet, while the cloud renamed it too: made under
// the cloud's new name, it would stand beside the folder the user renamed, holding the file recorded in
// the cloud's folder.
bool DestinationNotToBeMade(const tagTaskTableRow& row)
{
    const std::string to = TaskLocalPath(row.NEW_DIR);
    CUserDB* db = EngineDatabases().pUserDB;
    if (row.FILE_ID.empty() || to.empty() || LocalItemExists(GetFileDir(to)) || !db || !db->IsOpen())
        return RecordedParentGone(row.NEW_DIR);
    tagRemoteRow listed;
    listed.REMOTE_ID = row.FILE_ID;
    if (!db->CRemoteT::SelectByRemoteId(listed) || listed.TOMBSTONED == "1")
        return true;
    return FolderGoneHere(row.NEW_DIR, listed.REMOTE_PARENTID);
}

} // namespace

CFileMoveTask::CFileMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CFileMoveTask::CFileMoveTask");
}

CFileMoveTask::~CFileMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CFileMoveTask::~CFileMoveTask");
}

CTask* CFileMoveTask::Make()
{
    return new CFileMoveTask();
}

bool CFileMoveTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CFileMoveTask::PrepareRun");
    bool missing = false;
    if (LocalSourcePresent(m_CurTaskRow.REL_DIR, missing)) {
        // The destination folder was renamed or moved since, and the cloud's row says where it stands
        // now: the file goes there (unless that is where it is, a row the listing has not caught up with).
        if (const std::string followed = PlaceInFollowedFolder(m_CurTaskRow.NEW_DIR, m_CurTaskRow.FILE_ID);
            !followed.empty() && followed != m_CurTaskRow.REL_DIR) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Destination folder moved on here, the file follows it: %s -> %s",
                           m_CurTaskRow.NEW_DIR.c_str(), followed.c_str());
            WriteAtFollowedPlace(m_CurTaskRow.NEW_DIR, followed);
            m_CurTaskRow.NEW_DIR = followed;
            SetTaskRow(m_CurTaskRow);
            return true;
        }
        // The destination folder was renamed or deleted here: it is not made again for the move.
        if (!DestinationNotToBeMade(m_CurTaskRow))
            return true;
        TANSY_SYNC_LOG(misc::LOG_INFO, "Destination folder gone here, not made again: %s",
                       m_CurTaskRow.NEW_DIR.c_str());
        RescanBindingOf(m_CurTaskRow.NEW_DIR);
        return false;
    }
    if (missing) {
        m_failDetail.SetTaskFailReason(TFR_FILE_GONE);
        RescanBindingOf(m_CurTaskRow.REL_DIR);
    }
    return false;
}

bool CFileMoveTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CFileMoveTask::Run");
    const std::string from = TaskLocalPath(m_CurTaskRow.REL_DIR);
    const std::string to = TaskLocalPath(m_CurTaskRow.NEW_DIR);
    int error = EINVAL;
    if (LeftChangedFileInPlace(m_CurTaskRow, m_TaskResult)) {
        error = 0;
    } else if (!from.empty() && !to.empty()) {
        const std::string folder = GetFileDir(to);
        if (!IsLocalDir(folder))
            CreateDirectoryRecursive(folder);
        SetAsideWhatStandsAt(to);
        error = plat::RenameNoReplace(from, to);
        // The item stands at its new place as the engine leaves it: a change of it from now on, before
        // the task ends (the user's rename or deletion of it at once), is the user's.
        if (error == 0)
            TrackFilter::ItemPlaced(to);
    }
    m_bRunSuccess = error == 0;
    m_bRunFinished.store(true, std::memory_order_release);
    return error == 0;
}

bool CFileMoveTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CFileMoveTask::Stop");
    return true;
}
