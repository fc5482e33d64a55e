// One transfer task's run on the pool (TaskJob.h).
#include "engine/TaskJob.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/PathUtil.h"
#include "engine/RetryWait.h"
#include "engine/TansyiApp.h"
#include "engine/Task/DownloadFileTask.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/Task.h"
#include "engine/TaskFilter.h"
#include "engine/TaskQueue.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A download given up with nothing left at the item's place (a conflict moved the local file aside, say):
// the tables must not call the item in step there, or no later comparison brings the cloud's file.
void ForgetUnplacedItem(const tagTaskTableRow& row)
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return;
    tagBaseRow base;
    base.BASE_RELPATH = GetFileDir(row.REL_DIR);
    base.BASE_NAME = GetFileName(row.REL_DIR, true);
    tagLocalRow local;
    local.LOCAL_RELPATH = base.BASE_RELPATH;
    local.LOCAL_NAME = base.BASE_NAME;
    const bool known = db->CBaseT::SelectByPathAndName(base) || db->CLocalT::SelectByPathAndName(local);
    if (!known)
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "下载任务失败且本地无文件，清除同步记录 %s", row.REL_DIR.c_str());
    db->DeleteBaseTableByPathAndName(base);
    db->DeleteLocalTable(local);
}

// The cloud's listing names another item than the download's at its place: the cloud deleted the item
// and wrote a new one there while the download waited. The comparison that listed the new one met the
// waiting download on the path and queued nothing for it.
bool AnotherCloudItemThere(const tagTaskTableRow& row)
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    tagRemoteRow remote;
    remote.REMOTE_PATH = GetFileDir(row.REL_DIR);
    remote.REMOTE_NAME = GetFileName(row.REL_DIR, true);
    return db->SelectByNameAndPath(remote) && remote.REMOTE_ID != row.FILE_ID;
}

// The cloud's listing puts the download's item at another place than the download's: the cloud renamed
// or moved it, or this side's rename of its folder went up, while the download waited or ran. The rows
// moved with it, and no comparison queued its download at the new place.
bool CloudItemElsewhere(const tagTaskTableRow& row)
{
    CUserDB* db = OpenUserDB();
    if (!db || row.FILE_ID.empty())
        return false;
    tagRemoteRow remote;
    remote.REMOTE_ID = row.FILE_ID;
    return db->CRemoteT::SelectByRemoteId(remote) && remote.TOMBSTONED != "1" &&
           !remote.REMOTE_NAME.empty() && remote.REMOTE_PATH + remote.REMOTE_NAME != row.REL_DIR;
}

// A download given up. With nothing left at the item's place, its rows would take it for in step. The
// comparison that listed a new item at the place, a new version of the item or the item at another
// place met the download still to end and queued nothing: nothing else would compare the item again,
// so its binding is scanned anew, and that comparison brings what the cloud holds now.
void AfterDownloadGivenUp(const tagTaskTableRow& row)
{
    const std::string target = CTask::GetSyncDir(row.REL_DIR);
    struct stat st = {};
    const bool nothingThere = !target.empty() && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
    if (nothingThere)
        ForgetUnplacedItem(row);
    if ((nothingThere && AnotherCloudItemThere(row)) || CloudItemElsewhere(row) ||
        CDownloadFileTask::CloudListsAnotherVersion(row))
        RescanBindingOf(row.REL_DIR);
}

// An upload given up for want of its folder's cloud id, with nothing making the folder (the cloud deleted
// it while the user renamed a file in it, and the rename was told late, as a new file) leaves the file here
// only: a comparison that found it meanwhile met the upload still to end and queued nothing. Its binding
// is scanned anew, so the comparison makes the folder and sends the file. Not when the folder's own
// creation was given up: the comparison would queue the two again, for good.
void AfterUploadGivenUpForItsFolder(const tagTaskTableRow& row)
{
    const std::string source = CTask::GetSyncDir(row.REL_DIR);
    if (source.empty() || !LocalItemExists(source))
        return;
    if (CTask::FolderCreationGivenUp(row.REL_DIR))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Upload given up for want of its folder: %s", row.REL_DIR.c_str());
    RescanBindingOf(row.REL_DIR);
}

constexpr int kMaxTries = 3;
// How often a running transfer is asked for its progress and end.
constexpr auto kQueryInterval = std::chrono::milliseconds(10);

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// A task's state as it changes: a debug line, but for a failure.
void LogState(const char* prefix, const tagTaskTableRow& row)
{
    TANSY_SYNC_LOG(row.STATE == TASK_FAILED ? misc::LOG_WARN : misc::LOG_DEBUG,
                   "%s type:%d iID:%d TaskState:%d fileId:%s oldName:%s newName:%s", prefix, row.TYPE, row.ID,
                   row.STATE, row.FILE_ID.c_str(), row.REL_DIR.c_str(), row.NEW_DIR.c_str());
}

bool IsUpload(int type)
{
    return type == UPLOAD || type == INCUPLOAD;
}

void DelUploadTaskCallBack(int& result)
{
    XLOG_FUNC_TRACE_DETAIL("DelUploadTaskCallBack");
    if (result == 0)
        TANSY_SYNC_LOG(misc::LOG_INFO, "FTLPool - delUploadTaskCallBack Success!");
    else
        TANSY_SYNC_LOG(misc::LOG_INFO, "FTLPool - delUploadTaskCallBack Failed(%d)!", result);
}

// A try that ended without success: retried until the third. A try that found the item's cloud folder
// not made yet, while the engine makes it, is not counted: the folder was deleted on the cloud and is
// made again from here, say, and the task's tries would otherwise run out before it is there.
// False for such a try: it is no failure to report. Nor is a try that failed for a reason that passes
// by itself (the network, a full disk, a file not readable for now) counted: the task is tried again,
// after a pause that grows, until the reason is gone.
bool FailedTry(tagTaskTableRow& row, CTask& task)
{
    const TaskFailDetail detail = task.GetTaskFailDetail();
    if (detail.HasError() && TaskFailDetail::Passes(detail.GetTaskFailReason())) {
        row.STATE = TASK_EXCEPTION;
        row.SPEED = 0;
        row.SPEED_TEXT = "0B/S";
        return true;
    }
    if (task.WaitsForFolder() && CTask::FolderBeingMade(row.REL_DIR)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "云端父目录尚未创建，任务稍后重试 %s", row.REL_DIR.c_str());
        row.STATE = TASK_EXCEPTION;
        row.SPEED = 0;
        row.SPEED_TEXT = "0B/S";
        return false;
    }
    if (++row.TRYTIMES < kMaxTries) {
        row.STATE = TASK_EXCEPTION;
        row.SPEED = 0;
        row.SPEED_TEXT = "0B/S";
    } else {
        row.STATE = TASK_FAILED;
    }
    return true;
}

} // namespace

void CTaskJob::Dispose()
{
    delete m_JobParam;
    m_JobParam = nullptr;
    delete this;
}

void CTaskJob::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CTaskJob::Run");
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "线程任务开始工作:%d\n", static_cast<int>(gettid()));
    CTask* const task = m_JobParam;
    task->SetJobIndex(GetJobIndex());
    tagTaskTableRow row = task->GetTaskRow();
    row.STATE = TASK_SYNCING;
    // The reason of an earlier try is not this one's.
    TaskFailDetail::AssignInitError(row);
    const int64_t start = Now();
    if (row.BEGIN_TIME == 0)
        row.BEGIN_TIME = start;
    row.SPEED = 0;
    row.SPEED_TEXT = "0B/S";
    row.SPEED_START = start;
    row.SPEED_BYTES = 0;
    task->SetTaskRow(row);
    CTask::UpdateSyncState(row);
    LogState("FTLPool::TANSYI_NOTIFY_TASK_STATE", row);
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_STATE, &row, nullptr);

    if (task->PrepareRun()) {
        task->Run();
        // A paused job holds here without polling until it is resumed; a stopping pool ends it.
        while (WaitToContinue()) {
            task->QueryProcess();
            if (task->IsRunFinished())
                break;
            std::this_thread::sleep_for(kQueryInterval);
        }
    } else {
        row.STATE = task->IsRunSuccess() ? TASK_FINISHED : TASK_FAILED;
        task->SetTaskRow(row);
    }

    row = task->GetTaskRow();
    if (IsUnBind()) {
        if (IsUpload(row.TYPE))
            DeleteServerUploadTask("UnBind");
        return;
    }
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "文件:%s\n", row.REL_DIR.c_str());
    bool reportFailure = true;
    if (row.STATE == TASK_SYNCING) {
        if (task->IsRunSuccess() && !task->IsRunSuspend())
            row.STATE = TASK_FINISHED;
        else if (task->IsRunSuspend())
            row.STATE = TASK_STOPPED;
        else
            reportFailure = FailedTry(row, *task);
    } else {
        TANSY_SYNC_LOG(misc::LOG_WARN, "状态不是正在上传，状态值为:%d\n", row.STATE);
        if (task->IsRunSuccess() || row.STATE == TASK_FINISHED) {
            row.STATE = TASK_FINISHED;
            TANSY_SYNC_LOG(misc::LOG_WARN, "状态不是正在上传状态，但确实文件已经上传或下载完毕~~~~\n");
        } else if (row.STATE != TASK_FAILED) {
            reportFailure = FailedTry(row, *task);
        }
    }
    if (row.TYPE == DOWNLOAD && row.STATE == TASK_FAILED) {
        // Given up (the cloud's file is gone, say): nothing resumes the hidden temporary file, which
        // would stay in the folder for good. It goes before the end is reported or stored, so a failed
        // row never stands beside it, not even when the process ends in between.
        const std::string target = CTask::GetSyncDir(row.REL_DIR);
        if (!target.empty() && ::unlink(CDownloadFileTask::TempPath(target).c_str()) == 0)
            TANSY_SYNC_LOG(misc::LOG_INFO, "下载任务失败，删除临时文件 %s", row.REL_DIR.c_str());
    }
    row.END_TIME = Now();
    const TaskFailDetail detail = task->GetTaskFailDetail();
    if (detail.HasError()) {
        row.SYS_FAIL_REASON = detail.GetTaskFailReason();
        if (IsUpload(row.TYPE) && row.TRYTIMES >= kMaxTries)
            DeleteServerUploadTask("HasError");
        task->ResetTaskFailDetail();
    }
    // A row is stored with its type's init error, which a successful run leaves in place: only a run
    // that did not finish is reported as a failure.
    if (reportFailure && row.SYS_FAIL_REASON != 0 && row.STATE != TASK_FINISHED) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Task failed (%s): %s (%d: %s)",
                       row.STATE == TASK_FAILED ? "given up" : "tried again", row.REL_DIR.c_str(),
                       row.SYS_FAIL_REASON, ErrorCodeDesMap::FailureText(row.SYS_FAIL_REASON, row.TYPE).c_str());
        int reason = TaskFailDetail::Transfer(row.SYS_FAIL_REASON);
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_FAIL, &row, &reason);
    }
    CTask::UpdateSyncState(row);
    task->SetTaskRow(row);
    row = task->GetTaskRow();
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_STATE, &row, nullptr);
    LogState("FTLPool::TANSYI_NOTIFY_TASK_STATE", row);

    CommitCurrentTask();
    if (row.TYPE == DOWNLOAD && row.STATE == TASK_FAILED)
        AfterDownloadGivenUp(row);
    else if (row.TYPE == UPLOAD && row.STATE == TASK_FAILED && task->WaitsForFolder())
        AfterUploadGivenUpForItsFolder(row);
    if (CRunTask::NeedTaskFilter(row))
        CTaskFilter::GetInstance()->RemoveFilter(row);
    if (row.STATE == TASK_FINISHED && task->IsRunSuccess())
        CRetryWait::Instance().ServiceAnswered();
    if (row.STATE == TASK_EXCEPTION && row.TRYTIMES < kMaxTries) {
        task->ResetRunFlags();
        const int failures = task->NoteFailure();
        CTask* const again = TakeJobParam();
        CRetryWait::Instance().Hold(again, failures, row.SYS_FAIL_REASON);
        return;
    }
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "任务完成，%s\n", row.REL_DIR.c_str());
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "任务完成，即将释放Task指针地址,%#lx,线程ID为:%d\n",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(task)), static_cast<int>(gettid()));
}

bool CTaskJob::CommitCurrentTask()
{
    CTask* const task = m_JobParam;
    if (!task)
        return false;
    tagTaskTableRow row = task->GetTaskRow();
    const TaskFailDetail detail = task->GetTaskFailDetail();
    if (detail.HasError())
        row.SYS_FAIL_REASON = detail.GetTaskFailReason();
    TANSY_SYNC_LOG(
        misc::LOG_DEBUG, "FTLPool 更新任务表 type:%d iID:%d iTaskState:%d fileId:%s oldName:%s newName:%s",
        row.TYPE, row.ID, row.STATE, row.FILE_ID.c_str(), row.REL_DIR.c_str(), row.NEW_DIR.c_str());
    // The item's rows first, the task's end after: a comparison or a filter in between would otherwise
    // find neither the task still to run nor its item in the tables, and queue the task again.
    if (task->IsRunSuccess() && !IsUnBind()) {
        tagTaskResult result;
        task->GetJobResult(result);
        TANSY_SYNC_LOG(
            misc::LOG_DEBUG, "FTLPool::同步三表 type:%d iID:%d iTaskState:%d fileId:%s oldName:%s newName:%s",
            row.TYPE, row.ID, row.STATE, row.FILE_ID.c_str(), row.REL_DIR.c_str(), row.NEW_DIR.c_str());
        CTask::CommitTask(row, result);
    } else {
        TANSY_SYNC_LOG(misc::LOG_INFO, "如果解除绑定，即便成功完成任务，也不更新数据库:任务名称%s",
                       row.REL_DIR.c_str());
    }
    CTask::UpdateTaskRow(row);
    return true;
}

bool CTaskJob::IsUnBind() const
{
    // The binding itself decides: a task row that went missing for another reason must not make a
    // finished transfer look unbound and lose its commit.
    const tagTaskTableRow row = m_JobParam->GetTaskRow();
    CUserDB* db = EngineDatabases().pUserDB;
    const size_t idEnd = row.REL_DIR.find('/', 1);
    tagSyncDirRow binding;
    if (idEnd != std::string::npos)
        binding.REMOTE_ID = row.REL_DIR.substr(1, idEnd - 1);
    if (db && db->IsOpen() && !binding.REMOTE_ID.empty() && db->CSyncDirT::SelectByRemoteId(binding))
        return false;
    TANSY_SYNC_LOG(misc::LOG_WARN, "任务:%s在task表里查不到，说明已经解绑定！\n", row.REL_DIR.c_str());
    return true;
}

void CTaskJob::DeleteServerUploadTask(const char* why) const
{
    const tagTaskTableRow row = m_JobParam->GetTaskRow();
    const size_t slash = row.REL_DIR.rfind('/');
    const std::string name = slash == std::string::npos ? std::string() : row.REL_DIR.substr(slash + 1);
    if (name.empty()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "CTaskJob::Run - %s - 提取文件名失败", why);
        return;
    }
    const std::string account = TheApp().CurrentAccount();
    delUploadTask(account.c_str(), row.TASK_ID.c_str(), name.c_str(), "",
                  reinterpret_cast<void*>(&DelUploadTaskCallBack));
    TANSY_SYNC_LOG(misc::LOG_INFO, "CTaskJob::Run - %s - delUploadTask - Account:%s - TaskId:%s, Name:%s",
                   why, account.c_str(), row.TASK_ID.c_str(), name.c_str());
}
