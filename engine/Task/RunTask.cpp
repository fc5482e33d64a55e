// The task runner (RunTask.h).
#include "engine/Task/RunTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FTLPool.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/RetryWait.h"
#include "engine/TansyiApp.h"
#include "engine/Task/CloudPlace.h"
#include "engine/Task/ConflictTask.h"
#include "engine/Task/CreateDirTask.h"
#include "engine/Task/CreateServerDirTask.h"
#include "engine/Task/DeleteDirTask.h"
#include "engine/Task/DeleteFileTask.h"
#include "engine/Task/DeleteServerDirTask.h"
#include "engine/Task/DeleteServerFileTask.h"
#include "engine/Task/DirMoveTask.h"
#include "engine/Task/DirRenameTask.h"
#include "engine/Task/DownVersionTask.h"
#include "engine/Task/DownloadFileTask.h"
#include "engine/Task/FileMoveTask.h"
#include "engine/Task/FileRenameTask.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RsyncDownloadTask.h"
#include "engine/Task/RsyncUploadTask.h"
#include "engine/Task/ServerDirMoveTask.h"
#include "engine/Task/ServerDirRenameTask.h"
#include "engine/Task/ServerFileMoveTask.h"
#include "engine/Task/ServerFileRenameTask.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/Task.h"
#include "engine/Task/UploadFileTask.h"
#include "engine/TaskFilter.h"
#include "engine/TaskQueue.h"
#include "engine/TrackFilter.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <array>
#include <chrono>
#include <ctime>
#include <unistd.h>

namespace {

// The runner keeps fewer than this many transfer jobs waiting in the pool.
constexpr int kMaxPoolBacklog = 10;
// The pool wakes the runner when its counts change; a pause or stop wakes it too (Wake), and this is
// only the longest it goes without looking at its own flags.
constexpr auto kPoolLook = std::chrono::milliseconds(100);
constexpr int kMaxTries = 3;

// Whether the folder of the item at relPath stands here (true when the path names no folder).
bool FolderStandsHere(const std::string& relPath)
{
    const std::string local = TaskLocalPath(relPath);
    const size_t slash = local.rfind('/');
    return local.empty() || slash == std::string::npos || slash == 0 || IsLocalDir(local.substr(0, slash));
}

struct tagTaskFactory
{
    // The engine's own task classes; RegisterTaskClass adds or replaces kinds later.
    tagTaskFactory()
    {
        makers[UPLOAD] = &CUploadFileTask::Make;
        makers[DOWNLOAD] = &CDownloadFileTask::Make;
        makers[FDEL] = &CDeleteFileTask::Make;
        makers[FRENAMED] = &CFileRenameTask::Make;
        makers[FMOVED] = &CFileMoveTask::Make;
        makers[DDEL] = &CDeleteDirTask::Make;
        makers[DRENAMED] = &CDirRenameTask::Make;
        makers[DMOVED] = &CDirMoveTask::Make;
        makers[CLASH] = &CConflictTask::Make;
        makers[DCREATE] = &CCreateDirTask::Make;
        makers[SER_FDEL] = &CDeleteServerFileTask::Make;
        makers[SER_FRENAMED] = &CServerFileRenameTask::Make;
        makers[SER_FMOVED] = &CServerFileMoveTask::Make;
        makers[SER_DDEL] = &CDeleteServerDirTask::Make;
        makers[SER_DRENAMED] = &CServerDirRenameTask::Make;
        makers[SER_DMOVED] = &CServerDirMoveTask::Make;
        makers[SER_DCREATE] = &CCreateServerDirTask::Make;
        makers[INCUPLOAD] = &CRsyncUploadTask::Make;
        makers[INCDOWNLOAD] = &CRsyncDownloadTask::Make;
        makers[DOWNLOAD_VERSION] = &CDownVersionTask::Make;
    }

    std::mutex lock;
    std::array<CRunTask::TaskMaker, TASK_TYPE_END> makers{};
};

tagTaskFactory& Factory()
{
    static tagTaskFactory factory;
    return factory;
}

bool IsPoolTask(int type)
{
    return type == UPLOAD || type == DOWNLOAD;
}

// After the user's rename or move of a folder reached the cloud: a deletion from the cloud of an item
// below the folder's old place was given up while that change was still untold here (the item gone
// from its stored path with its folder, its tries ending at once). Its rows followed the folder, and the
// comparison that carries the deletion out at the new place needs a listing that the rename, sent by
// this side, does not bring: the binding is scanned again.
void RescanForDeletionsGivenUpBelow(CUserDB& db, const tagTaskTableRow& moved)
{
    const std::string oldPlace = moved.REL_DIR + "/";
    std::vector<tagTaskTableRow> failed;
    db.SelectFailedTasks(failed);
    for (const tagTaskTableRow& given : failed) {
        if ((given.TYPE == FDEL || given.TYPE == DDEL) && given.REL_DIR.rfind(oldPlace, 0) == 0) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion given up below the moved folder, scanned again: %s",
                           given.REL_DIR.c_str());
            RescanBindingOf(moved.NEW_DIR);
            return;
        }
    }
}

// A task as it is queued: a debug line.
void LogRow(const char* prefix, const tagTaskTableRow& row)
{
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "%s type:%s iID:%d fileId:%s oldName:%s newName:%s", prefix,
                   TaskTypeName(row.TYPE), row.ID, row.FILE_ID.c_str(), row.REL_DIR.c_str(),
                   row.NEW_DIR.c_str());
}

// Whether the local table records another item than the rename's at its new name (a download put the
// other device's file in place, moving the renamed one aside): what stands there is not the renamed item.
bool AnotherItemRecordedAtNewName(CUserDB& db, const tagTaskTableRow& row)
{
    tagLocalRow there;
    there.LOCAL_RELPATH = GetFileDir(row.NEW_DIR);
    there.LOCAL_NAME = GetFileName(row.NEW_DIR, true);
    return db.CLocalT::SelectByPathAndName(there) && !there.FILE_ID.empty() && there.FILE_ID != row.FILE_ID;
}

// Renames from to to, never replacing what stands there, as the engine's own change: the tracker does
// not tell it as the user's. 0, or the error.
int StepAside(const std::string& from, const std::string& to)
{
    TrackFilter::AddFileFilterPath(from);
    TrackFilter::AddFileFilterPath(to);
    const int error = plat::RenameNoReplace(from, to);
    TrackFilter::RemoveFileFilterPath(to);
    TrackFilter::RemoveFileFilterPath(from);
    return error;
}

} // namespace

CRunTask::CRunTask()
{
    XLOG_FUNC_TRACE("CRunTask::CRunTask");
}

CRunTask* CRunTask::GetInstance()
{
    static CRunTask* const runner = new CRunTask();
    return runner;
}

bool CRunTask::RegisterTaskClass(int type, TaskMaker maker)
{
    if (type < UPLOAD || type > DOWNLOAD_VERSION)
        return false;
    tagTaskFactory& factory = Factory();
    std::lock_guard<std::mutex> guard(factory.lock);
    factory.makers[type] = maker;
    return true;
}

bool CRunTask::RunTask()
{
    XLOG_FUNC_TRACE("CRunTask::RunTask");
    std::lock_guard<std::mutex> guard(m_threadsLock);
    if (!m_pRunThread) {
        m_bStop = false;
        m_pRunThread = std::make_unique<CWorkThread>(&CRunTask::ThreadProcEntry, this);
    }
    m_pLoadThread = std::make_unique<CWorkThread>(&CRunTask::LoadAllTaskThreadProc, this);
    return true;
}

bool CRunTask::LoadAllTaskThreadProc(void*)
{
    XLOG_FUNC_TRACE("CRunTask::LoadAllTaskThreadProc");
    LoadAllTask();
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_LOADED, nullptr, nullptr);
    TANSYI_StartSync(1);
    return true;
}

bool CRunTask::LoadAllTask()
{
    XLOG_FUNC_TRACE("CRunTask::LoadAllTask");
    TANSY_SYNC_LOG(misc::LOG_INFO, "Load all tasks thread start!");
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    std::vector<tagTaskTableRow> rows;
    db->SelectUnfinishedTasksWithLocal(rows);
    if (db->WaitStoppedTasks())
        TANSY_SYNC_LOG(misc::LOG_INFO, "加载未完成的stop任务时，将所有任务的状态置为waiting");
    const bool resumed = db->ResumeSyncStates();
    if (resumed)
        TANSY_SYNC_LOG(misc::LOG_INFO, "将本地表的暂停图标置为等待状态");
    for (const tagTaskTableRow& row : rows)
        CreateTask(row);
    TheApp().ClearResetDirs();
    return resumed;
}

bool CRunTask::ThreadProcEntry(void* self)
{
    return static_cast<CRunTask*>(self)->ThreadProc();
}

bool CRunTask::ThreadProc()
{
    XLOG_FUNC_TRACE_DETAIL("CRunTask::ThreadProc");
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "CRunTask Thread Start!  %d\n", static_cast<int>(gettid()));
    if (m_bStop) {
        if (CUserDB* db = OpenUserDB())
            db->StopWaitingTasks();
        return true;
    }
    CTaskQueue* queue = CTaskQueue::GetInstance();
    queue->SetPaused(m_bPaused);
    if (m_bPaused)
        return false;
    CTask* task = queue->PopTask();
    if (!task)
        return false;
    const tagTaskTableRow row = task->GetTaskRow();
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "取出任务：%s\n", row.REL_DIR.c_str());
    const bool filter = NeedTaskFilter(row);

    if (row.STATE == TASK_FINISHED || row.STATE == TASK_FAILED || row.STATE == 7) {
        if (filter) {
            CTaskFilter::GetInstance()->AddFilter(row);
            CTaskFilter::GetInstance()->RemoveFilter(row);
        }
        delete task;
        return false;
    }

    FTLPool::Pool& pool = FTLPool::GetInstance()->GetPool();
    if (IsPoolTask(row.TYPE)) {
        // Checked and submitted under the current-task lock: a pause either comes first and sees the
        // task go back, or finds the job in the pool and holds it.
        {
            std::lock_guard<std::mutex> guard(m_currentLock);
            if (m_bPaused) {
                queue->PutBack(task);
                return false;
            }
            if (filter)
                CTaskFilter::GetInstance()->AddFilter(row);
            TANSY_SYNC_LOG(misc::LOG_DEBUG, "上传下载任务放到线程池：%s\n", row.REL_DIR.c_str());
            FTLPool::GetInstance()->SubmitJob(task);
        }
        // Woken when a worker takes a job or one ends, not by a look every millisecond.
        int running = 0;
        int waiting = 0;
        pool.WaitForJobs([this](int, int queued) { return queued < kMaxPoolBacklog || m_bStop || m_bPaused; },
                         kPoolLook, running, waiting);
        return false;
    }

    // Other tasks run alone: no transfer job may commit while they change the sync tables.
    {
        int running = 0;
        int waiting = 0;
        pool.WaitForJobs(
            [this](int busy, int queued) { return (busy == 0 && queued == 0) || m_bStop || m_bPaused; },
            kPoolLook, running, waiting);
        if (running != 0 || waiting != 0) {
            queue->PutBack(task);
            return false;
        }
    }
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "线程池任务全部结束！可以执行其他任务了~~");
    if (TakeAsCurrent(task))
        RunHere(task, row);
    return false;
}

bool CRunTask::TakeAsCurrent(CTask* task)
{
    std::lock_guard<std::mutex> guard(m_currentLock);
    if (m_bPaused) {
        CTaskQueue::GetInstance()->PutBack(task);
        return false;
    }
    m_pCurrentTask = task;
    return true;
}

void CRunTask::RunHere(CTask* task, const tagTaskTableRow& row)
{
    const bool filter = NeedTaskFilter(row);
    if (filter)
        CTaskFilter::GetInstance()->AddFilter(row);
    task->WaitUntilDone(true);
    CommitCurrentTask();
    if (filter && !task->PassedCheck()) {
        // Turned back before it wrote anything: left hidden for the echo window, its places would take
        // the user's rename or deletion of an item there meanwhile for the engine's own.
        CTaskFilter::GetInstance()->UndoFilter(row);
    } else if (filter) {
        CTaskFilter::GetInstance()->RemoveFilter(row);
        // A move, folder creation or incremental download that followed its folder to where it stands
        // now listed that place instead.
        const tagTaskTableRow ended = task->GetTaskRow();
        if ((ended.TYPE == FMOVED && ended.NEW_DIR != row.NEW_DIR) ||
            ((ended.TYPE == DCREATE || ended.TYPE == INCDOWNLOAD) && ended.REL_DIR != row.REL_DIR))
            CTaskFilter::GetInstance()->RemoveFilter(ended);
    }

    const int state = task->GetTaskRow().STATE;
    std::lock_guard<std::mutex> guard(m_currentLock);
    if (state == TASK_STOPPED)
        return; // kept as the current task: a resume reaches it
    m_pCurrentTask = nullptr;
    const tagTaskTableRow ended = task->GetTaskRow();
    if (state == TASK_FINISHED && CTask::m_bRunSuccess.load() && !NeedTaskFilter(ended))
        CRetryWait::Instance().ServiceAnswered(); // a cloud operation went through
    if (state == TASK_EXCEPTION) {
        CRetryWait::Instance().Hold(task, task->NoteFailure(), ended.SYS_FAIL_REASON);
        return;
    }
    delete task;
}

bool CRunTask::NeedTaskFilter(const tagTaskTableRow& row)
{
    switch (row.TYPE) {
    case UPLOAD:
    case SER_FDEL:
    case SER_FRENAMED:
    case SER_FMOVED:
    case SER_DDEL:
    case SER_DRENAMED:
    case SER_DMOVED:
    case INCUPLOAD:
    case SER_DCREATE:
        return false;
    default:
        return true;
    }
}

bool CRunTask::CommitCurrentTask()
{
    XLOG_FUNC_TRACE_DETAIL("CRunTask::CommitCurrentTask");
    CTask* task = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_currentLock);
        task = m_pCurrentTask;
    }
    CUserDB* db = OpenUserDB();
    if (!task || !db)
        return false;
    tagTaskTableRow row = task->GetTaskRow();
    const TaskFailDetail detail = task->GetTaskFailDetail();
    if (detail.HasError())
        row.SYS_FAIL_REASON = detail.GetTaskFailReason();
    // The item's rows first, the task's end after: a comparison or a filter in between would otherwise
    // find neither the task still to run nor its item in the tables, and queue the task again.
    const bool success = CTask::m_bRunSuccess.load();
    if (success) {
        tagTaskResult result;
        task->GetTaskResult(result);
        CTask::CommitTask(row, result);
    }
    CTask::UpdateTaskRow(row);
    if (success) {
        if (row.TYPE == FDEL)
            UploadWhatADeletionKept(row);
        if (row.TYPE == SER_DRENAMED || row.TYPE == SER_DMOVED)
            RescanForDeletionsGivenUpBelow(*db, row);
        return true;
    }
    if (row.TYPE == SER_DRENAMED && row.TRYTIMES >= kMaxTries &&
        row.SYS_FAIL_REASON == TFR_SERVER_NAME_EXISTS && StepFolderAsideFromTakenName(row))
        return true;
    if ((row.TYPE == SER_DRENAMED || row.TYPE == SER_DMOVED) && row.TRYTIMES >= kMaxTries) {
        // The cloud refused the folder's rename or move for good (deleted there meanwhile, say): the
        // binding is scanned again, so the comparison sees the folder where it is here and makes it.
        RescanBindingOf(row.REL_DIR);
    } else if ((row.TYPE == DRENAMED || row.TYPE == DMOVED) && row.TRYTIMES >= kMaxTries &&
               IsLocalDir(TaskLocalPath(row.NEW_DIR))) {
        // A folder stands here at the place the cloud renamed or moved the folder to, made since the
        // comparison and not yet told by the tracker: the binding is scanned again, so the comparison
        // sees both folders and merges the cloud's into the one here.
        RescanBindingOf(row.NEW_DIR);
    } else if (row.TYPE == SER_DCREATE && row.TRYTIMES >= kMaxTries &&
               IsLocalDir(TaskLocalPath(row.REL_DIR)) &&
               (row.SYS_FAIL_REASON == TFR_SERVER_NAME_EXISTS || CTask::GetParentId(row.REL_DIR).empty())) {
        // The cloud has a folder of that name by now (another device made one as the user made this one
        // here), which no listing told of yet; or the folder above has no cloud id and nothing makes it
        // (the cloud deleted it while the user renamed it away and back, which the tracker told as no
        // change): the binding is scanned again, so the comparison makes the two one, or makes the
        // folder above first. Left so, the folder here would stay without a cloud id for good.
        RescanBindingOf(row.REL_DIR);
    } else if ((row.TYPE == DOWNLOAD || row.TYPE == INCDOWNLOAD || row.TYPE == DOWNLOAD_VERSION) &&
               (row.STATE == TASK_FAILED || row.TRYTIMES >= kMaxTries) && !FolderStandsHere(row.REL_DIR)) {
        // A download given up whose folder is gone from its place here (renamed away while the transfer
        // ran): its temporary file went along with the folder, where the local scan takes it for the
        // claimed file of a download that waits, as long as this one waited. Given up now, nothing
        // claims it: the binding is scanned again, and the scan removes it.
        RescanBindingOf(row.REL_DIR);
    } else if ((row.TYPE == SER_FRENAMED || row.TYPE == SER_FMOVED) && row.TRYTIMES >= kMaxTries) {
        if (row.TYPE == SER_FRENAMED && row.SYS_FAIL_REASON == TFR_SERVER_NAME_EXISTS &&
            StepAsideFromTakenName(row))
            return true;
        if (row.TYPE == SER_FRENAMED)
            FollowRefusedRename(row);
        RescanAfterRefusal(row);
        UploadWhatTheCloudLost(row);
    }
    return true;
}

void CRunTask::RescanAfterRefusal(const tagTaskTableRow& row)
{
    // The cloud keeps the file where the tables record it, at the place it left here (the cloud refused
    // the move or rename: another file of the name there, say). Left so, every comparison would find the
    // item in step there; and what the comparisons while the task waited left to it (the item's deletion
    // when the file went on elsewhere here) was never done. The binding is scanned again: the file is
    // recorded where it stands and sent from there, meeting a cloud file of its name as a conflict that
    // keeps both, or the item is deleted on the cloud when nothing of it stands here. Not so when the
    // local row followed a refused rename to the file at its new name: that row says where it stands.
    // A row at another place where nothing stands says nothing of the kind (the first half of a move
    // split in a rename and a move ran, and the file at the move's end has stepped aside since): left
    // so, no comparison would bring the cloud's item down there nor delete it.
    CUserDB* db = OpenUserDB();
    const std::string oldPlace = CTask::GetSyncDir(row.REL_DIR);
    if (!db || row.FILE_ID.empty() || oldPlace.empty() || LocalItemExists(oldPlace))
        return;
    tagLocalRow local;
    local.FILE_ID = row.FILE_ID;
    if (db->CLocalT::SelectByFileId(local)) {
        const std::string recorded = local.LOCAL_RELPATH + local.LOCAL_NAME;
        const std::string recordedPlace = CTask::GetSyncDir(recorded);
        if (recorded != row.REL_DIR && !recordedPlace.empty() && LocalItemExists(recordedPlace))
            return;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO,
                   "File rename or move refused for good, the file gone from its old place: %s",
                   row.REL_DIR.c_str());
    RescanBindingOf(row.REL_DIR);
}

void CRunTask::FollowRefusedRename(const tagTaskTableRow& row)
{
    CUserDB* db = OpenUserDB();
    tagLocalRow local;
    local.FILE_ID = row.FILE_ID;
    if (!db || row.FILE_ID.empty() || !db->CLocalT::SelectByFileId(local) ||
        local.LOCAL_RELPATH != GetFileDir(row.REL_DIR) || local.LOCAL_NAME != GetFileName(row.REL_DIR, true))
        return;
    tagLocalRow there;
    there.LOCAL_RELPATH = GetFileDir(row.NEW_DIR);
    there.LOCAL_NAME = GetFileName(row.NEW_DIR, true);
    const std::string oldPlace = CTask::GetSyncDir(row.REL_DIR);
    if (db->CLocalT::SelectByPathAndName(there) && there.FILE_ID != row.FILE_ID && !oldPlace.empty() &&
        !LocalItemExists(oldPlace)) {
        // The new name holds another item here by now (the cloud's file of that name came down there,
        // the renamed file stepping aside as a conflict copy of its own): the renamed item stands at
        // neither name. Its row goes, so the next comparison takes it for deleted here instead of in step
        // at the old name, where nothing is.
        TANSY_SYNC_LOG(misc::LOG_INFO, "Renamed item gone from both names here, its row removed: %s",
                       row.REL_DIR.c_str());
        db->DeleteLocalTableByFileId(local);
        return;
    }
    local.LOCAL_NAME = GetFileName(row.NEW_DIR, true);
    db->UpdateLocalTableByLocalId(local);
}

bool CRunTask::StepAsideFromTakenName(const tagTaskTableRow& row)
{
    // Another device made a file of the new name on the cloud before this side saw it. Both files are
    // kept: the renamed file steps aside here to a conflict-copy name and its cloud item is renamed there,
    // and the other device's file then comes down under its name.
    if (row.FILE_ID.empty())
        return false;
    // The local table records the other file at the new name here (a download put it in place, moving
    // the renamed one aside): what stands there is not the renamed file, and stays.
    CUserDB* db = OpenUserDB();
    if (!db || AnotherItemRecordedAtNewName(*db, row))
        return false;
    tagContentInfo info;
    const int asked = servertask::AskCloudFile(row.FILE_ID, info);
    if (servertask::AnswerSaysLost(asked, info))
        return false;
    // The cloud renames the item in the folder that holds it there. Another device may have moved it
    // since the tables saw it (its listing still to come): the name is taken in that folder, and the
    // step aside acts there, the file here moving along into it. Renamed in the old folder, the tables
    // would record the cloud's newest tags for the item there, and the listing of the move, under equal
    // tags and an equal name, would never move the file.
    tagTaskTableRow refused = row;
    const std::string cloudFolder = asked == 0 ? SyncedFolderPath(info.parentCatalogId, row.REL_DIR) : "";
    if (!cloudFolder.empty() && cloudFolder != GetFileDir(row.REL_DIR)) {
        refused.REL_DIR =
            cloudFolder + (info.contentName.empty() ? GetFileName(row.REL_DIR, true) : info.contentName);
        refused.NEW_DIR = cloudFolder + GetFileName(row.NEW_DIR, true);
        TANSY_SYNC_LOG(misc::LOG_INFO, "Renamed file moved on the cloud meanwhile, it steps aside there: %s",
                       refused.REL_DIR.c_str());
    }
    const std::string copy = ConflictCopyPath(refused.NEW_DIR, false);
    const std::string from = CTask::GetSyncDir(row.NEW_DIR);
    const std::string to = copy.empty() ? std::string() : CTask::GetSyncDir(copy);
    if (from.empty() || to.empty())
        return false;
    if (StepAside(from, to) != 0)
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "云端已有同名文件，改名改为冲突备份名：%s", copy.c_str());
    ForgetScanRowAt(row.NEW_DIR);
    QueueWaitingTask(SER_FRENAMED, refused.REL_DIR, row.FILE_ID, GetFileSize64(to), copy);
    SendWrittenCopy(row, copy, to);
    FetchFileThatTookTheName(refused);
    return true;
}

bool CRunTask::StepFolderAsideFromTakenName(const tagTaskTableRow& row)
{
    // Another device made a folder of the new name on the cloud before this side saw it. A scan of the
    // binding now would find the renamed folder at a name no row records and its row at the old name
    // standing nowhere: the comparison would delete the cloud's folder, with whatever the cloud put in it
    // since, and make this one anew. Both folders are kept instead: the renamed folder steps aside here
    // to a conflict name and its cloud folder is renamed to it, and the other device's folder then comes
    // down under its name.
    const std::string from = row.FILE_ID.empty() ? std::string() : CTask::GetSyncDir(row.NEW_DIR);
    if (from.empty() || !IsLocalDir(from))
        return false;
    CUserDB* db = OpenUserDB();
    if (!db || AnotherItemRecordedAtNewName(*db, row))
        return false;
    const std::string copy = ConflictCopyPath(row.NEW_DIR, true);
    const std::string to = copy.empty() ? std::string() : CTask::GetSyncDir(copy);
    if (to.empty())
        return false;
    if (StepAside(from, to) != 0)
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Cloud folder of the new name exists, the folder steps aside to: %s",
                   copy.c_str());
    // Rows recorded at the new name already (a scan's, or a rename inside the folder that went up
    // while this one waited) go with the folder; those at the old name follow with the rename's commit.
    db->CLocalT::RenamePath(row.NEW_DIR, copy);
    ForgetScanRowAt(row.NEW_DIR);
    QueueWaitingTask(SER_DRENAMED, row.REL_DIR, row.FILE_ID, 0, copy);
    return true;
}

void CRunTask::ForgetScanRowAt(const std::string& relPath)
{
    // A scan met the renamed file at the new name before its rename ran, and recorded it there without
    // an id. The file has left the name: kept, the row would have a later comparison upload whatever
    // comes to the name next as a new file (a file the user renames onto it would reach the cloud twice,
    // its rename then taken for one onto an item synced there).
    CUserDB* db = OpenUserDB();
    tagLocalRow left;
    left.LOCAL_RELPATH = GetFileDir(relPath);
    left.LOCAL_NAME = GetFileName(relPath, true);
    if (!db || !db->CLocalT::SelectByPathAndName(left) || !left.FILE_ID.empty())
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The scan's row of the file that stepped aside removed: %s",
                   relPath.c_str());
    db->DeleteLocalTable(left);
}

void CRunTask::SendWrittenCopy(const tagTaskTableRow& row, const std::string& copy, const std::string& path)
{
    // The renamed file was written here since the cloud last had its bytes (a save right after the
    // rename): the cloud's item, renamed to the copy's name, gets them after its rename.
    CUserDB* db = OpenUserDB();
    tagRemoteRow ours;
    ours.REMOTE_ID = row.FILE_ID;
    if (!db || !db->CRemoteT::SelectByRemoteId(ours) || ours.MD5.empty() || SameDigest(Md5Of(path), ours.MD5))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "冲突备份文件在改名后有修改，改名后上传：%s", copy.c_str());
    QueueWaitingTask(UPLOAD, copy, row.FILE_ID, GetFileSize64(path));
}

void CRunTask::FetchFileThatTookTheName(const tagTaskTableRow& row)
{
    // When the cloud's listing has named the other device's file already, no later listing need come to
    // bring it down (the comparison after that one took the name for the renamed file's): it is fetched
    // now, into the place the renamed file has just left. Not named yet, its listing brings it.
    CUserDB* db = OpenUserDB();
    tagRemoteRow theirs;
    theirs.REMOTE_NAME = GetFileName(row.NEW_DIR, true);
    theirs.REMOTE_PATH = GetFileDir(row.NEW_DIR);
    if (!db || !db->SelectByNameAndPath(theirs) || theirs.REMOTE_ID.empty() ||
        theirs.REMOTE_ID == row.FILE_ID || theirs.REMOTE_TYPE != "F")
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "取回占用新名称的云端文件：%s", row.NEW_DIR.c_str());
    QueueWaitingTask(DOWNLOAD, row.NEW_DIR, theirs.REMOTE_ID, theirs.REMOTE_SIZE);
}

void CRunTask::UploadWhatTheCloudLost(const tagTaskTableRow& row)
{
    // The file was renamed or moved here while another device deleted it on the cloud: there is no
    // item left to rename, and the file, which this side kept, is new to the cloud.
    const std::string newPlace = row.NEW_DIR.empty() ? std::string() : CTask::GetSyncDir(row.NEW_DIR);
    if (newPlace.empty() || !servertask::CloudLostFile(row.FILE_ID))
        return;
    if (!LocalItemExists(newPlace)) {
        // The file has moved on here since (the folder it went into renamed in turn): no task names
        // where it stands now. The binding is scanned again, and the comparison uploads it there.
        TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud lost a file that left its new place here: %s",
                       row.NEW_DIR.c_str());
        RescanBindingOf(row.NEW_DIR);
        return;
    }
    const int64_t size = GetFileSize64(newPlace);
    if (size <= 0)
        return;
    // Only the file the rename carried: another the user put at the new name since (deleted the renamed
    // one and renamed a file onto the name, or saved over it) is told by the tracker as itself.
    CUserDB* db = OpenUserDB();
    tagLocalRow carried;
    carried.FILE_ID = row.FILE_ID;
    if (db && db->CLocalT::SelectByFileId(carried) && !carried.MD5.empty() &&
        !SameDigest(Md5Of(newPlace), carried.MD5)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Another file stands at the renamed file's new name, not sent: %s",
                       row.NEW_DIR.c_str());
        return;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "云端文件已删除，改名后的本地文件作为新文件上传：%s", row.NEW_DIR.c_str());
    QueueWaitingTask(UPLOAD, row.NEW_DIR, std::string(), size);
}

void CRunTask::UploadWhatADeletionKept(const tagTaskTableRow& row)
{
    // The cloud deleted the file while it was edited here (or made anew): the edit wins, and nothing
    // else would send it, its rows gone with the cloud's item. A change the tracker tells of it later
    // finds this upload queued.
    const std::string path = CTask::GetSyncDir(row.REL_DIR);
    struct stat st = {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return;
    // The cloud lists another file of the name by now (deleted and written anew there): the comparison
    // that listed it downloads it, and the download keeps the file here aside as a conflict copy, which
    // goes up from there.
    CUserDB* db = OpenUserDB();
    tagRemoteRow there;
    there.REMOTE_NAME = GetFileName(row.REL_DIR, true);
    there.REMOTE_PATH = GetFileDir(row.REL_DIR);
    if (!db || (db->SelectByNameAndPath(there) && there.TOMBSTONED != "1"))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Kept by the deletion, uploaded as a new file: %s", row.REL_DIR.c_str());
    QueueWaitingTask(UPLOAD, row.REL_DIR, std::string(), st.st_size);
}

bool CRunTask::AddRunTaskItem(const tagTaskTableRow& row, bool insert)
{
    XLOG_FUNC_TRACE_DETAIL("CRunTask::AddRunTaskItem");
    std::lock_guard<std::mutex> guard(m_addLock);
    tagTaskTableRow copy = row;
    if (!copy.IS_DISPLACE)
        copy.IS_DISPLACE = TrackFilter::IsDisplaceFile(copy.REL_DIR);
    if (!FilterInvalidTask(copy))
        return false;
    LogRow("CRunTask::AddRunTaskItem-BEGIN", copy);
    const bool paused = m_bPaused;
    if (paused)
        copy.STATE = TASK_STOPPED;
    CTask::UpdateSyncState(copy);
    if (paused)
        TheApp().UpdataItemState();
    CUserDB* db = OpenUserDB();
    if (!insert || !db)
        return false;
    TaskFailDetail::AssignInitError(copy);
    if (!db->InsertTaskTable(copy))
        return false;
    if (!CreateTask(copy))
        return false;
    if (copy.TYPE == SER_FRENAMED) {
        TANSY_SYNC_LOG(
            misc::LOG_INFO,
            "CRunTask::TANSYI_NOTIFY_TASK_STATE type:%s iID:%d TaskState:%d fileId:%s oldName:%s newName:%s",
            TaskTypeName(copy.TYPE), copy.ID, copy.STATE, copy.FILE_ID.c_str(), copy.REL_DIR.c_str(),
            copy.NEW_DIR.c_str());
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_STATE, &copy, nullptr);
    }
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "CRunTask::AddRunTaskItem-END type:%s oldName:%s newName:%s",
                   TaskTypeName(copy.TYPE), copy.REL_DIR.c_str(), copy.NEW_DIR.c_str());
    return true;
}

bool CRunTask::QueueWaitingTask(int type, const std::string& relDir, const std::string& fileId, int64_t size,
                                const std::string& newDir)
{
    tagTaskTableRow task;
    task.TYPE = type;
    task.STATE = TASK_WAITING;
    task.REL_DIR = relDir;
    task.NEW_DIR = newDir;
    task.FILE_ID = fileId;
    task.TOTAL_SIZE = size;
    return AddRunTaskItem(task, true);
}

bool CRunTask::CreateTask(const tagTaskTableRow& row)
{
    XLOG_FUNC_TRACE_DETAIL("CRunTask::CreateTask");
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "Before New task : %ld", static_cast<long>(std::clock()));
    TaskMaker maker = nullptr;
    if (row.TYPE >= UPLOAD && row.TYPE <= DOWNLOAD_VERSION) {
        tagTaskFactory& factory = Factory();
        std::lock_guard<std::mutex> guard(factory.lock);
        maker = factory.makers[row.TYPE];
    }
    CTask* task = maker ? maker() : nullptr;
    if (!task)
        return false;
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "After New task %ld", static_cast<long>(std::clock()));
    task->SetTaskRow(row);
    if (row.TYPE != CLASH) {
        LogRow("CRunTask::TANSYI_NOTIFY_TASK_ADD", row);
        tagTaskTableRow announced = row;
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_ADD, &announced, nullptr);
    }
    CTaskQueue* queue = CTaskQueue::GetInstance();
    queue->SetPaused(GetInstance()->IsPaused());
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "Before Push Task %ld", static_cast<long>(std::clock()));
    const bool pushed = queue->PushTask(task);
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "After Push Task %ld", static_cast<long>(std::clock()));
    if (!pushed)
        delete task;
    return pushed;
}

void CRunTask::PauseTask()
{
    XLOG_FUNC_TRACE("CRunTask::PauseTask");
    std::lock_guard<std::mutex> threads(m_threadsLock);
    if (!m_pRunThread || m_bPaused)
        return;
    {
        std::lock_guard<std::mutex> guard(m_currentLock);
        if (m_pCurrentTask)
            m_pCurrentTask->Pause();
        if (!FTLPool::GetInstance()->GetPool().PauseAll())
            TANSY_SYNC_LOG(misc::LOG_WARN, "客户端暂停失败！");
        m_bPaused = true;
    }
    FTLPool::GetInstance()->GetPool().Wake();
    m_pRunThread->Suspend();
    if (CUserDB* db = OpenUserDB())
        db->PauseSyncStates();
}

void CRunTask::ResumeTask()
{
    XLOG_FUNC_TRACE("CRunTask::ResumeTask");
    std::lock_guard<std::mutex> threads(m_threadsLock);
    if (!m_pRunThread || !m_bPaused)
        return;
    {
        std::lock_guard<std::mutex> guard(m_currentLock);
        if (m_pCurrentTask)
            m_pCurrentTask->Resume();
        FTLPool::GetInstance()->GetPool().ResumeAll();
        m_bPaused = false;
    }
    m_pRunThread->Resume();
    if (CUserDB* db = OpenUserDB())
        db->ResumeSyncStates();
}

bool CRunTask::IsRunning()
{
    std::lock_guard<std::mutex> guard(m_threadsLock);
    return m_pRunThread != nullptr;
}

void CRunTask::StopTask()
{
    XLOG_FUNC_TRACE("CRunTask::StopTask");
    // The command thread's stop and the user environment's end may come at once: whichever comes
    // second returns only once the runner has ended.
    std::lock_guard<std::mutex> stopping(m_stopLock);
    std::unique_ptr<CWorkThread> thread;
    std::unique_ptr<CWorkThread> loader;
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        thread = std::move(m_pRunThread);
        loader = std::move(m_pLoadThread);
    }
    if (!thread)
        return;
    m_bStop = true;
    FTLPool::GetInstance()->GetPool().Wake();
    CTaskQueue::GetInstance()->Interrupt();
    thread->Stop();
    // Failed tasks waiting for their next try are loaded from T_TASK at the next start.
    CRetryWait::Instance().Clear();
    // The loader ends by itself at once; it is waited for so that nothing of the runner outlives a stop.
    loader.reset();
}
