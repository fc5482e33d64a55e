// The conflict task (ConflictTask.h).
#include "engine/Task/ConflictTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileUtil.h"
#include "engine/FolderTask.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RunTask.h"
#include "engine/TrackFilter.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlainName.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cerrno>
#include <cstdlib>

namespace {

void Finish(bool success)
{
    CTask::m_bRunSuccess = success;
    CTask::m_bRunFinished.store(true, std::memory_order_release);
}

} // namespace

CConflictTask::CConflictTask()
{
    XLOG_FUNC_TRACE_DETAIL("CConflictTask::CConflictTask");
}

CConflictTask::~CConflictTask()
{
    XLOG_FUNC_TRACE_DETAIL("CConflictTask::~CConflictTask");
}

CTask* CConflictTask::Make()
{
    return new CConflictTask();
}

bool CConflictTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CConflictTask::Run");
    const bool folder = IsFolderTask(m_CurTaskRow);
    const std::string copy = ConflictCopyPath(m_CurTaskRow.REL_DIR, folder);
    const std::string from = TaskLocalPath(m_CurTaskRow.REL_DIR);
    const std::string to = copy.empty() ? std::string() : TaskLocalPath(copy);
    // Everything queued below assumes the local version is out of the item's place. The copy is the
    // engine's write, as the item's place is: the tracker does not take it for a file the user made, and
    // a deletion of it before the rename is told is kept, since this task gives the cloud that file.
    if (!to.empty())
        TrackFilter::AddFileFilterPath(to);
    const int error = from.empty() || to.empty() ? EINVAL : plat::RenameNoReplace(from, to);
    // A rename that failed wrote nothing there: what stands at the copy's name (another task's copy,
    // made a moment before and not yet told) is no echo of this task.
    if (!to.empty() && error == 0)
        TrackFilter::RemoveFileFilterPath(to);
    else if (!to.empty())
        TrackFilter::UndoFileFilterPath(to);
    if (error != 0 && !folder && !from.empty() && !LocalItemExists(from)) {
        // No local version is left at the item's place (deleted here, recycled for the cloud's deletion
        // of the file this one replaced, or set aside by an earlier try): only the cloud's comes.
        TANSY_SYNC_LOG(misc::LOG_INFO, "Conflict without a local version: %s", m_CurTaskRow.REL_DIR.c_str());
        m_CurTaskRow.NEW_DIR.clear();
        return HandleFileConflict();
    }
    if (error != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Conflict rename Error! %s (%d)", m_CurTaskRow.REL_DIR.c_str(),
                       error);
        Finish(false);
        return false;
    }
    m_CurTaskRow.NEW_DIR = copy;
    return folder ? HandleDirConflict() : HandleFileConflict();
}

bool CConflictTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CConflictTask::Stop");
    return true;
}

bool CConflictTask::HandleFileConflict()
{
    XLOG_FUNC_TRACE_DETAIL("CConflictTask::HandleFileConflict");
    const tagTaskTableRow row = m_CurTaskRow;
    if (!row.NEW_DIR.empty())
        CRunTask::GetInstance()->QueueWaitingTask(UPLOAD, row.NEW_DIR, {},
                                                  GetFileSize64(GetSyncDir(row.NEW_DIR)));
    CUserDB* db = OpenUserDB();
    tagRemoteRow remote;
    remote.REMOTE_ID = row.FILE_ID;
    if (db && db->CRemoteT::SelectByRemoteId(remote)) {
        CRunTask::GetInstance()->QueueWaitingTask(DOWNLOAD, remote.REMOTE_PATH + remote.REMOTE_NAME,
                                                  row.FILE_ID, remote.REMOTE_SIZE);
        Finish(true);
        return true;
    }
    tagGetContentInfoParam param;
    param.contentID = row.FILE_ID;
    param.ownerMSISDN = TheApp().CurrentAccount();
    param.ignoreEvent = true;
    const int result = getFile(param, AwaitCallback<&CConflictTask::GetFileCallback>());
    if (result != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "getFile iRet = %d", result);
        m_failDetail.SetTaskFailReason(TaskFailDetail::ReasonOf(result));
        Finish(false);
        return false;
    }
    return true;
}

void CConflictTask::GetFileCallback(int result, const tagGetContentInfoRet& reply)
{
    XLOG_FUNC_TRACE_DETAIL("CConflictTask::GetFileCallback");
    const tagContentInfo& info = reply.contentInfo;
    if (result != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "CConflictTask::GetFileCallback iRet = %d", result);
        m_CurTaskRow.SYS_FAIL_REASON = TaskFailDetail::ReasonOf(result);
        Finish(false);
        return;
    }
    CUserDB* db = OpenUserDB();
    if (!db || !plat::IsPlainName(info.contentName)) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "CConflictTask::GetFileCallback: no usable file record");
        Finish(false);
        return;
    }
    const tagTaskTableRow& row = m_CurTaskRow;
    tagRemoteRow remote;
    remote.REMOTE_ID = row.FILE_ID;
    remote.REMOTE_NAME = info.contentName;
    remote.REMOTE_PARENTID = info.parentCatalogId;
    remote.REMOTE_TYPE = "F";
    remote.REMOTE_SIZE = std::strtoll(info.contentSize.c_str(), nullptr, 10);
    remote.REMOTE_ETAG = info.fileEtag;
    remote.REMOTE_FILEVERSION = info.fileVersion;
    remote.REMOTE_PATH = GetFileDir(row.REL_DIR);
    remote.TOMBSTONED = info.tombstoned == "1" ? "1" : "0";
    tagRemoteRow stored;
    stored.REMOTE_ID = row.FILE_ID;
    if (db->CRemoteT::SelectByRemoteId(stored))
        db->UpdateRemoteTable(remote);
    else
        db->InsertRemoteTable(remote);
    CRunTask::GetInstance()->QueueWaitingTask(DOWNLOAD, row.REL_DIR, row.FILE_ID, remote.REMOTE_SIZE);
    Finish(true);
}

bool CConflictTask::HandleDirConflict()
{
    XLOG_FUNC_TRACE_DETAIL("CConflictTask::HandleDirConflict");
    const tagTaskTableRow& row = m_CurTaskRow;
    const std::string recorded = RecordedLocalPath(row.FILE_ID);
    CRunTask::GetInstance()->QueueWaitingTask(DRENAMED, recorded.empty() ? row.REL_DIR : recorded,
                                              row.FILE_ID, 0, row.NEW_DIR);
    Finish(true);
    return true;
}
