// The cloud-side file rename task (ServerFileRenameTask.h).
#include "engine/Task/ServerFileRenameTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/RefilledPlaces.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/TempFiles.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <sys/stat.h>

namespace {

constexpr int kBadName = 9134;

// Whether the row's item stands at the old name here again, in step with the cloud, while the renamed
// file stands at the new name: its local row there names the id, as the cloud's row of that place does,
// and the file there is the one the row describes. A download under way when the rename was told put
// the cloud's file back after the user had renamed the item away.
bool PutBackAtTheOldName(CUserDB& db, const tagTaskTableRow& row)
{
    tagLocalRow local;
    local.LOCAL_RELPATH = GetFileDir(row.REL_DIR);
    local.LOCAL_NAME = GetFileName(row.REL_DIR, true);
    tagRemoteRow remote;
    remote.REMOTE_PATH = local.LOCAL_RELPATH;
    remote.REMOTE_NAME = local.LOCAL_NAME;
    struct stat st = {};
    const std::string renamed = CTask::GetSyncDir(row.NEW_DIR);
    return !row.FILE_ID.empty() && !renamed.empty() && ::stat(renamed.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && db.CLocalT::SelectByPathAndName(local) && local.FILE_ID == row.FILE_ID &&
           db.SelectByNameAndPath(remote) && remote.REMOTE_ID == row.FILE_ID && remote.TOMBSTONED != "1" &&
           RowDescribesFile(local, CTask::GetSyncDir(row.REL_DIR));
}

// Whether the user brings another file to the rename's old name: its rename or move there waits on the
// task list, or the batch of changes being handled tells it before its task is queued. The file at the
// old name is then that one, even when it is alike the file synced there in bytes and time (a copy).
bool BroughtThereByTheUser(CUserDB& db, const tagTaskTableRow& row)
{
    if (RefilledPlaces::Holds(row.REL_DIR))
        return true;
    tagTaskTableRow arriving;
    arriving.NEW_DIR = row.REL_DIR;
    return db.SelectAnyLiveFileMoveTo(arriving) && arriving.FILE_ID != row.FILE_ID;
}

// Whether the engine has let the rename's item go here since the rename was told: no local or base row
// records its id any more (a comparison deleted it at the old place for the cloud's change, a move and a
// save there say, and brings the cloud's item down where the cloud has it), while the renamed file stands
// at the new name. The renamed file is no longer the cloud's item: renamed by its id, the cloud's newer
// version would take the name in the cloud's folder, and the rows of the new name here describe it.
bool LetGoHere(CUserDB& db, const tagTaskTableRow& row)
{
    if (row.FILE_ID.empty())
        return false;
    tagBaseRow synced;
    synced.FILE_ID = row.FILE_ID;
    tagLocalRow recorded;
    recorded.FILE_ID = row.FILE_ID;
    struct stat st = {};
    const std::string renamed = CTask::GetSyncDir(row.NEW_DIR);
    return !db.CBaseT::SelectByFileId(synced) && !db.CLocalT::SelectByFileId(recorded) && !renamed.empty() &&
           ::stat(renamed.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where the rename leaves the item, as the result's folder and parent: in the rename's folder, unless
// the move that follows it in a split rename-and-move has run already and the base records the item
// under the new name in the move's folder. The cloud refused the rename's first try (the name taken
// in the old folder) and the move went meanwhile; this try renames the item where the move took it.
void PlaceOfRenamed(const tagTaskTableRow& row, std::string& folder, std::string& parentId)
{
    folder = GetFileDir(row.NEW_DIR);
    parentId = CTask::GetParentId(row.REL_DIR);
    tagBaseRow moved;
    moved.FILE_ID = row.FILE_ID;
    CUserDB* db = OpenUserDB();
    if (!db || row.FILE_ID.empty() || !db->CBaseT::SelectByFileId(moved) || moved.BASE_PARENTID.empty() ||
        moved.BASE_RELPATH == GetFileDir(row.REL_DIR) || moved.BASE_NAME != GetFileName(row.NEW_DIR, true))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Renamed where the move that followed the rename took it: %s%s",
                   moved.BASE_RELPATH.c_str(), moved.BASE_NAME.c_str());
    folder = moved.BASE_RELPATH;
    parentId = moved.BASE_PARENTID;
}

} // namespace

CServerFileRenameTask::CServerFileRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileRenameTask::CServerFileRenameTask");
}

CServerFileRenameTask::~CServerFileRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileRenameTask::~CServerFileRenameTask");
}

CTask* CServerFileRenameTask::Make()
{
    return new CServerFileRenameTask();
}

bool CServerFileRenameTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileRenameTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    if (row.NEW_DIR.empty())
        return false;
    CUserDB* db = OpenUserDB();
    if (!db)
        return true;
    // The rename is older than the file put back at the old name, and would take the cloud's item away
    // from where both sides hold it. What was renamed is a file of its own now, sent up where it stands.
    if (PutBackAtTheOldName(*db, row) && !BroughtThereByTheUser(*db, row)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Rename older than the file put back at %s, uploaded anew: %s",
                       row.REL_DIR.c_str(), row.NEW_DIR.c_str());
        UploadAnew(row);
        return false;
    }
    if (LetGoHere(*db, row)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Rename of an item no row here records any more, uploaded anew: %s",
                       row.NEW_DIR.c_str());
        UploadAnew(row);
        return false;
    }
    return true;
}

void CServerFileRenameTask::UploadAnew(const tagTaskTableRow& row)
{
    m_TaskResult.bSettled = true;
    m_bRunSuccess.store(true);
    // This rename's row ends first: still live, it would be taken for a rename bringing the cloud's item
    // to the new name, and the upload of the file as last synced dropped for it.
    tagTaskTableRow ended = row;
    ended.STATE = TASK_FINISHED;
    CTask::UpdateTaskRow(ended);
    CRunTask::GetInstance()->QueueWaitingTask(UPLOAD, row.NEW_DIR, std::string(),
                                              GetFileSize64(CTask::GetSyncDir(row.NEW_DIR)));
}

bool CServerFileRenameTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileRenameTask::Run");
    const tagTaskTableRow row = GetTaskRow();
    if (row.FILE_ID.empty()) {
        tagRemoteRow remote;
        remote.REMOTE_NAME = GetFileName(row.NEW_DIR, true);
        remote.REMOTE_PATH = GetFileDir(row.NEW_DIR);
        CUserDB* db = OpenUserDB();
        if (db && db->SelectByNameAndPath(remote)) {
            servertask::FinishRun(true);
            return true;
        }
        // An update without a content id names no file; it is never sent.
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Rename file failed! No cloud id for %s", row.REL_DIR.c_str());
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        servertask::FinishRun(false);
        return false;
    }
    if (StepAsideForASwap(row)) {
        m_failDetail.SetTaskFailReason(TFR_SERVER_NAME_EXISTS);
        servertask::FinishRun(false);
        return false;
    }
    tagUpdateContentInfoParam param;
    param.MSISDN = servertask::Account();
    param.contentID = row.FILE_ID;
    param.contentName = GetFileName(row.NEW_DIR, true);
    param.Desc = "Update";
    param.ignoreEvent = true;
    const int rc = updateFile(param, AwaitCallback<&CServerFileRenameTask::RenameCallBack>(), nullptr);
    if (rc != 0)
        servertask::NotSent(m_failDetail, rc, "Rename file failed! RetCode: %d");
    return rc == 0;
}

bool CServerFileRenameTask::StepAsideForASwap(const tagTaskTableRow& row)
{
    CUserDB* db = OpenUserDB();
    if (m_bSteppedAside || !db)
        return false;
    tagRemoteRow other;
    other.REMOTE_NAME = GetFileName(row.NEW_DIR, true);
    other.REMOTE_PATH = GetFileDir(row.NEW_DIR);
    if (!db->SelectByNameAndPath(other) || other.REMOTE_ID.empty() || other.REMOTE_ID == row.FILE_ID ||
        other.TOMBSTONED == "1")
        return false;
    tagTaskTableRow leaving;
    leaving.FILE_ID = other.REMOTE_ID;
    leaving.REL_DIR = row.NEW_DIR;
    if (!db->SelectLiveMoveAwayOf(leaving))
        return false;
    tagUpdateContentInfoParam step;
    step.MSISDN = servertask::Account();
    step.contentID = row.FILE_ID;
    step.contentName = TempStem(GetFileName(row.NEW_DIR, true)) + ".swap" + kTempEnding;
    step.Desc = "Update";
    step.ignoreEvent = true;
    tagUpdateContentInfoRet stepped;
    const int rc = SyncUpdateFile(step, stepped);
    TANSY_SYNC_LOG(misc::LOG_INFO, "Swap: %s steps aside on the cloud while %s leaves %s (%d)",
                   row.REL_DIR.c_str(), leaving.REL_DIR.c_str(), row.NEW_DIR.c_str(), rc);
    m_bSteppedAside = rc == 0;
    return m_bSteppedAside;
}

bool CServerFileRenameTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileRenameTask::Stop");
    return true;
}

void CServerFileRenameTask::RenameCallBack(int code, const tagUpdateContentInfoRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileRenameTask::RenameCallBack");
    const tagTaskTableRow& row = CTask::m_CurTaskRow;
    if (code == 0) {
        std::string folder;
        std::string parentId;
        PlaceOfRenamed(row, folder, parentId);
        CTask::m_TaskResult = servertask::MovedItem(row, parentId, ret.fileEtag, row.TOTAL_SIZE);
        CTask::m_TaskResult.strFolderPath = folder;
        return servertask::FinishRun(true);
    }
    if (servertask::IsCode(code, kBadName)) {
        // The local file keeps the name the cloud refused; the row follows it.
        if (CUserDB* db = OpenUserDB()) {
            tagLocalRow local;
            local.FILE_ID = row.FILE_ID;
            if (db->CLocalT::SelectByFileId(local)) {
                local.LOCAL_NAME = GetFileName(row.NEW_DIR, true);
                db->UpdateLocalTableByLocalId(local);
            }
        }
    }
    servertask::FailRun(code);
}
