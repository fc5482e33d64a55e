// The task-list window's bookkeeping (SyncInfoDlg.h): how the engine's task notifications move rows
// into, between and out of the four lists, what the batch total does and which tray and side-bar
// states follow.
//
//   added (bound folder) ─► m_SyncingList (+ size)
//   changed, running     ─► row updated in place; m_CurTaskList updated or appended
//   finished / failed    ─► front of m_SyncOkList / m_SyncFailList (100 rows at most); − remainder
//   exception (state 3)  ─► back to the end of m_SyncingList with speed 0 (+ size − remainder)
//   syncing list empties ─► tray normal, side bar 7, the ten-second completion timer, total 0
#include "app/SyncInfoDlg.h"

#include "app/Tansy.h"
#include "skin/DUIHelper.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/SyncDirT.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Database/IRemoteT.h"
#include "Public/inc/Database/UserDB.h"
#include "Public/inc/Untils/TimelineEvent.h"
#include "app/FreeEnlargelogic.h"
#include "sdk/KestrelSdk.h"

#include <cstdlib>

using misc::LOG_INFO;

namespace {

// Configuration key under which the count of finished files is stored as text, written by
// SaveRecentTaskCount and read back by LoadRecentTaskCount.
constexpr char kRecentTaskCountKey[] = "RECENT_TASK_COUNT";
constexpr char kRecentTaskMission[] = "20003";

// The mode for RefreshTaskState, chosen by the notification handler and not by the task's own
// state.
enum
{
    TASK_ADD = 0,
    TASK_MODIFY = 1,
};

// Files and folders, local and server side alike: the tasks for which DisplayPathOf shows the new
// path.
bool IsRenameOrMove(int type)
{
    switch (type) {
    case FRENAMED: case FMOVED: case DRENAMED: case DMOVED: case SER_FRENAMED: case SER_FMOVED:
    case SER_DRENAMED: case SER_DMOVED:
        return true;
    default:
        return false;
    }
}

// Moves are deliberately not included: AddTask and GenerateFailedTaskInfo use the new path for
// these two types only.
bool IsServerRename(int type)
{
    return type == SER_FRENAMED || type == SER_DRENAMED;
}

// int64_t is long on some platforms and long long on others, while "%lld" needs long long. Ull
// does the same for "%llu".
long long Ll(int64_t value)
{
    return static_cast<long long>(value);
}

unsigned long long Ull(uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

void LogReceived(const char* name, const tagTaskTableRow& task)
{
    TANSY_LOG(LOG_INFO,
              "【界面】收到%s,pTask->iID = %d,pTask->strTaskId = %s,pTask->strTaskRelDir = %s,pTask->iTaskType = "
              "%d,pTask->iTaskState = %d,Speed=%s",
              name, task.ID, task.TASK_ID.c_str(), task.REL_DIR.c_str(), task.TYPE, task.STATE,
              task.SPEED_TEXT.c_str());
}

} // namespace

// The path shown to the user: where the item ends up after a rename or move, otherwise where it
// is.
std::string CSyncInfoDlg::DisplayPathOf(const tagTaskTableRow& task)
{
    return IsRenameOrMove(task.TYPE) ? task.NEW_DIR : task.REL_DIR;
}

void CSyncInfoDlg::WinProcTaskAdd(tagTaskTableRow* task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcTaskAdd");
    if (!task)
        return;
    LogReceived("WM_TASK_ADD", *task);
    RefreshTaskState(task, TASK_ADD);
}

void CSyncInfoDlg::WinProcTaskChange(tagTaskTableRow* task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcTaskChange");
    if (!task)
        return;
    LogReceived("WM_TASK_CHANGE", *task);
    RefreshTaskState(task, TASK_MODIFY);
}

// Progress goes straight to SetCurTaskInfo; it does not pass through RefreshTaskState and so does
// not run TailSteps.
void CSyncInfoDlg::WinProcTaskCurTskChange(tagTaskTableRow* task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcTaskCurTskChange");
    if (!task)
        return;
    LogReceived("WM_TASK_CURTASK_CHANGE", *task);
    SetCurTaskInfo(*task);
}

void CSyncInfoDlg::WinProcTaskRemoveAll(const char* remoteId)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcTaskRemoveAll");
    if (!remoteId)
        return;
    TANSY_LOG(LOG_INFO, "【界面】收到删除任务通知RemoveByRemoteID:RemoteID=%s", remoteId);
    // The explicit string selects the overload that removes a whole folder, not the one for a
    // single task.
    RemoveTask(std::string(remoteId));
    // When the removal ended the batch, the files finished so far are reported now, as EndTask
    // does when its last row goes.
    if (!IsSyncing())
        ReportRecentTask();
}

void CSyncInfoDlg::WinProcTaskRemoveOne(tagTaskTableRow* task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcTaskRemoveOne");
    if (!task)
        return;
    TANSY_LOG(LOG_INFO, "【界面】收到删除一条任务通知RemoveBypTask,RelDir=%s,BeginTime=%lld,EndTime=%lld,Type=%d",
              task->REL_DIR.c_str(), Ll(task->BEGIN_TIME), Ll(task->END_TIME), task->TYPE);
    RemoveTask(*task);
}

void CSyncInfoDlg::RefreshTaskState(tagTaskTableRow* task, int mode)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::RefreshTaskState");
    if (!task)
        return;
    if (mode == TASK_ADD) {
        AddTask(*task);
        // AddTask runs TailSteps itself once a row is in, so an added task must not reach the call
        // below. A rejected one changes no state and needs none.
        return;
    }
    if (mode == TASK_MODIFY)
        ModifyTask(*task);
    TailSteps();
}

// Appends a new task to the syncing list, clears older failures of the same file and adds its size
// to the batch total. A task without a path or outside the bound folders is dropped before
// anything changes.
void CSyncInfoDlg::AddTask(tagTaskTableRow& task)
{
    // This test also protects the substr(1) below, which would throw on an empty string.
    if (task.REL_DIR.empty())
        return;
    // The binding is looked up by the first path component: "/A1B2/docs/a.txt" loses its leading
    // slash and is cut at the next one, giving "A1B2". Version downloads skip the lookup and are
    // accepted without a binding.
    if (task.TYPE != DOWNLOAD_VERSION) {
        const std::string rest = task.REL_DIR.substr(1);
        tagSyncDirRow binding;
        binding.REMOTE_ID = rest.substr(0, rest.find('/'));
        ISyncDirMapT* syncDirs = CSyncTaskData::UserSyncDirs();
        if (!syncDirs || !syncDirs->SelectByRemoteId(binding)) {
            TANSY_LOG(LOG_INFO, "【界面】CSyncInfoDlg::RefreshTaskState[TASK_ADD]:同步目录 %s 不存在！",
                      binding.REMOTE_ID.c_str());
            return;
        }
    }
    // A server rename enters with its new path as first argument, while REL_DIR is still passed
    // last, so that later notices carrying the old path can find the row.
    const bool serverRename = IsServerRename(task.TYPE);
    const int rowState = SyncRowStateOf(task.TYPE, task.STATE);
    CSyncTaskData row;
    row.SetTaskInfo(serverRename ? task.NEW_DIR : task.REL_DIR, task.ID, rowState, task.TYPE, DisplayPathOf(task),
                    task.TOTAL_SIZE, task.END_TIME, task.REL_DIR);
    // A failure may be recorded under the new name, so a server rename makes an extra pass with
    // it, or with REL_DIR if no new name is given. The temporary row needs no known state, because
    // DeleteSyncFailedTaskDB accepts a rename against failures of every type.
    if (serverRename) {
        CSyncTaskData renamed;
        renamed.SetTaskInfo({}, 0, SYNC_ROW_UNKNOWN, task.TYPE, task.NEW_DIR.empty() ? task.REL_DIR : task.NEW_DIR,
                            0, 0, task.REL_DIR);
        DeleteSyncFailedTaskDB(renamed);
    }
    // -1 is the "not known" of RemainingSeconds; an estimate only comes with the first progress
    // notice.
    row.SetProgress(task.DEALED_SIZE, task.BEGIN_TIME, task.SPEED_TEXT, -1);
    row.m_dSpeed = task.SPEED;
    m_SyncingList.Add(row);
    DeleteSyncFailedTaskDB(row);
    TANSY_LOG(LOG_INFO, "【界面】TASK_ADD:新增一条任务,iID=%d,strRelDir=%s,iTaskType=%d", task.ID,
              row.m_strRelDir.c_str(), task.TYPE);
    // Sizes are counted whole: version downloads are not held to the engine's 4 GB limit.
    m_llSizeAll += static_cast<uint64_t>(std::max<int64_t>(task.TOTAL_SIZE, 0));
    TANSY_LOG(LOG_INFO, "【界面】新增一个任务,SizeAll=%llu,pTaskSize=%lld", Ull(m_llSizeAll), Ll(task.TOTAL_SIZE));
    TailSteps();
}

// Returns the first row with the same id, or with both the same path and the same type; -1 if
// there is none. The id alone is enough, so a task whose path has changed is still found.
int CSyncInfoDlg::FindTask(CSyncTaskData& list, int taskId, const std::string& relDir, int taskType)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CSyncTaskData* row = list.GetAt(i);
        if (row->m_nTaskId == taskId || (row->m_strRelDir == relDir && row->m_nTaskType == taskType))
            return i;
    }
    return -1;
}

// Keeps a history newest first. One call adds one row, so the list exceeds kMaxHistoryRows by at
// most one and a single removal restores the limit.
void CSyncInfoDlg::PutAtFront(CSyncTaskData& list, const CSyncTaskData& row)
{
    if (list.GetCount() == 0)
        list.Add(row);
    else
        list.InsertAt(0, row);
    if (list.GetCount() > kMaxHistoryRows)
        list.RemoveAt(-1);
}

// Handles a changed task that is in the syncing list. Finished, exception and failed go to
// EndTask; every other state updates the row in place and copies it to m_CurTaskList. An unknown
// task is only logged.
void CSyncInfoDlg::ModifyTask(tagTaskTableRow& task)
{
    TANSY_LOG(LOG_INFO, "【界面】TASK_MODIFY,任务信息: iId=%d, FileId=%s, RelDir=%s, TaskType=%d, TaskState=%d", task.ID,
              task.FILE_ID.c_str(), task.REL_DIR.c_str(), task.TYPE, task.STATE);
    const int found = FindTask(m_SyncingList, task.ID, task.REL_DIR, task.TYPE);
    if (found >= 0) {
        TANSY_LOG(LOG_INFO, "【界面】TASK_MODIFY, 查找到该任务！！！！！！！！");
        if (task.STATE == TASK_FINISHED || task.STATE == TASK_EXCEPTION || task.STATE == TASK_FAILED) {
            EndTask(task, found);
        } else {
            TANSY_LOG(LOG_INFO, "【界面】TASK_MODIFY,任务尚未完成,不删除");
            // The speed text is emptied in the task itself, so that SetProgress below already
            // receives the empty one; the numeric speed is set to 0 to match. A running task turns
            // the tray to syncing only from the normal state and leaves other states alone.
            if (task.STATE == TASK_STOPPED)
                task.SPEED_TEXT.clear();
            else if (task.STATE == TASK_SYNCING && theApp.GetTrayState() == APP_STATE_NORMAL)
                theApp.SetTrayState(APP_STATE_SYNCING);
            CSyncTaskData& row = *m_SyncingList.GetAt(found);
            row.SetTaskInfo(task.REL_DIR, task.ID, SyncRowStateOf(task.TYPE, task.STATE), task.TYPE,
                            DisplayPathOf(task), task.TOTAL_SIZE, task.END_TIME, task.REL_DIR);
            row.SetProgress(task.DEALED_SIZE, task.BEGIN_TIME, task.SPEED_TEXT, -1);
            row.m_dSpeed = task.STATE == TASK_STOPPED ? 0.0 : task.SPEED;
            // The file is being worked on again, so an older failure of it no longer belongs in
            // the failed list.
            DeleteSyncFailedTaskDB(row);
            // Done last, so the copy carries the new state, progress and speed. FillList treats a
            // task found in this list as a running one.
            const int current = FindTask(m_CurTaskList, row.m_nTaskId, row.m_strRelDir, row.m_nTaskType);
            if (current >= 0)
                m_CurTaskList.GetAt(current)->Copy(row);
            else
                m_CurTaskList.Add(CSyncTaskData().Copy(row));
            RefreshTaskTipsInfo();
        }
    }
    TANSY_LOG(LOG_INFO, "【界面】TASK_MODIFY,任务修改完毕");
}

// Takes a task out of the syncing list: files it as completed or failed, or queues it again after
// an exception, corrects the batch total and closes the batch when nothing is left. "found" must
// be its index in m_SyncingList, and the row has to stay there until the remainder is computed.
void CSyncInfoDlg::EndTask(tagTaskTableRow& task, int found)
{
    TANSY_LOG(LOG_INFO, "【界面】TASK_MODIFY,状态为完成或者失败,state=%d", task.STATE);
    CSyncTaskData& row = *m_SyncingList.GetAt(found);
    // An exception keeps the state the row had, because the task is queued again and has not
    // failed for good. A failure sets its state directly instead of deriving it from the task
    // type.
    const int rowState = task.STATE == TASK_FAILED      ? SYNC_ROW_FAILED
                         : task.STATE == TASK_EXCEPTION ? row.m_nRowState
                                                        : SyncRowStateOf(task.TYPE, task.STATE);
    row.SetTaskInfo(task.REL_DIR, task.ID, rowState, task.TYPE, DisplayPathOf(task), task.TOTAL_SIZE, task.END_TIME,
                    task.REL_DIR);
    // An older failure goes first, whatever the outcome, so that a completed file does not stay in
    // the failed list.
    DeleteSyncFailedTaskDB(row);
    if (task.STATE == TASK_FINISHED) {
        TANSY_LOG(LOG_INFO, "【界面】更新任务信息：产生一条完成任务，RelDir=%s,BeginTime=%lld,EndTime=%lld,iTaskType=%d",
                  row.m_strRelDir.c_str(), Ll(row.m_llBeginTime), Ll(row.m_llEndTime), row.m_nTaskType);
        PutAtFront(m_SyncOkList, CSyncTaskData().Copy(row));
        CreateRecentTaskStream(task);
    } else if (task.STATE == TASK_FAILED) {
        // The failure details are written into the syncing row and then copied to the history. As
        // this gives the row its path anew, the search for an older failure is repeated
        // afterwards.
        GenerateFailedTaskInfo(task, row);
        TANSY_LOG(LOG_INFO, "【界面】更新任务信息：产生一条失败任务,ErrorCode=%d,RelDir=%s,BeginTime=%lld,EndTime=%lld",
                  row.m_nFailCode, row.m_strRelDir.c_str(), Ll(row.m_llBeginTime), Ll(row.m_llEndTime));
        DeleteSyncFailedTaskDB(row);
        PutAtFront(m_SyncFailList, CSyncTaskData().Copy(row));
        if (DUIGetCheckState(m_pSyncFailedRadio) == 1)
            WriteFailedCounter();
        // Only the failure that makes the list go from empty to one row is announced here; later
        // ones do not post state 5 again.
        if (!m_bPause && m_SyncFailList.GetCount() == 1)
            PostSideBar(5, 0, {}, {});
    }
    // The current copy has to go while the row is still there, since its id, path and type are the
    // search key.
    const int current = FindTask(m_CurTaskList, row.m_nTaskId, row.m_strRelDir, row.m_nTaskType);
    if (current >= 0)
        m_CurTaskList.RemoveAt(current);
    const int64_t size = task.TOTAL_SIZE;
    if (task.STATE == TASK_EXCEPTION) {
        TANSY_LOG(LOG_INFO, "【界面】更新任务信息：产生一条Fail任务，待会重试。RelDir=%s", row.m_strRelDir.c_str());
        row.m_dSpeed = 0;
        row.SetSpeed({});
        // The retry is a copy at the end of the list, behind the waiting tasks. The old row still
        // exists and is removed further down.
        m_SyncingList.Add(CSyncTaskData().Copy(row));
        m_llSizeAll += static_cast<uint64_t>(std::max<int64_t>(size, 0));
        TANSY_LOG(LOG_INFO, "【界面】同步失败但会3次重试的任务，SizeAll=%llu,pTaskSize=%lld", Ull(m_llSizeAll),
                  Ll(size));
    }
    // The row may have moved when the retry was appended: read it again at its old index.
    const CSyncTaskData& ended = *m_SyncingList.GetAt(found);
    TANSY_LOG(LOG_INFO, "【界面】同步失败或者完成或者FAIL，SizeAll=%llu,pTaskSize=%lld,syncDealedSize=%lld",
              Ull(m_llSizeAll), Ll(size), Ll(ended.m_llDealedSize));
    // What progress notices have not yet taken off the total. For 1000 bytes with 400 done this is
    // 600, and a finished task takes these off. After an exception the full 1000 were added just
    // before, so a total of 600 becomes 1600 and then 1000: the retry counts whole again. More
    // bytes done than the size give 0.
    const uint64_t remainder =
        size >= ended.m_llDealedSize ? static_cast<uint64_t>(size - ended.m_llDealedSize) : 0;
    // The total is unsigned, so a larger remainder must not be subtracted; it would wrap to a huge
    // number.
    if (m_llSizeAll >= remainder)
        m_llSizeAll -= remainder;
    TANSY_LOG(LOG_INFO, "【界面】任务完成或者失败，删除正在同步记录");
    // The index is still right although a retry may have been added, because that went to the end,
    // behind this row.
    m_SyncingList.RemoveAt(found);
    if (IsSyncing())
        return;
    ReportRecentTask();
    // While m_bVDUpload is set the tray stays in the syncing state, even though this list has
    // nothing left to do.
    if (theApp.GetTrayState() == APP_STATE_SYNCING && !theApp.m_bVDUpload) {
        theApp.SetTrayState(APP_STATE_NORMAL);
        TANSY_LOG(LOG_INFO, "SetTrayState APP_STATE_NORMAL by SyncInfo RefreshTaskState");
    }
    if (!m_bPause) {
        PostSideBar(7, 0, {}, {});
        TANSY_LOG(LOG_INFO, "【界面】所有文件同步完成,抛消息给侧边栏同步完成");
    }
    m_timer3.start();
    TANSY_LOG(LOG_INFO, "【界面】已启动10秒定时器，准备弹出同步完成气泡");
    // Whatever the corrections left over is dropped here, so the next batch starts counting from
    // 0.
    m_llSizeAll = 0;
}

// Brings the tray in line after a task was added or changed. The order matters: when paused with
// nothing syncing, the first step may set the reconnected state and the second takes it back to
// normal. LookOverSyncState comes last and so finds the settled state.
void CSyncInfoDlg::TailSteps()
{
    if (m_bPause && !m_bScanning && theApp.GetTrayState() != APP_STATE_RECONNECTED)
        theApp.SetTrayState(APP_STATE_RECONNECTED);
    if (!IsSyncing() && theApp.GetTrayState() == APP_STATE_RECONNECTED)
        theApp.SetTrayState(APP_STATE_NORMAL);
    theApp.LookOverSyncState();
}

// Files a failure that arrives as its own message, without a row in the syncing list; the batch
// total is not touched. The message number only selects the log line, and the new path is
// preferred over REL_DIR when there is one.
void CSyncInfoDlg::WinProcFailureRow(unsigned message, tagTaskTableRow* task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcFailureRow");
    if (!task)
        return;
    CSyncTaskData row;
    row.SetFailInfo(task->NEW_DIR.empty() ? task->REL_DIR : task->NEW_DIR, task->TOTAL_SIZE, task->SYS_FAIL_REASON,
                    task->BEGIN_TIME, task->TYPE, task->REL_DIR);
    if (message == WM_TASK_ZERO_CONTENT_FILE)
        TANSY_LOG(LOG_INFO, "【界面】产生一个0KB文件失败消息,RelDir=%s,NewDir=%s", task->REL_DIR.c_str(),
                  task->NEW_DIR.c_str());
    else if (message == WM_TASK_ABOVE_4G_FILE)
        TANSY_LOG(LOG_INFO, "【界面】产生一个大于4GB文件失败消息,RelDir=%s", task->REL_DIR.c_str());
    else
        TANSY_LOG(LOG_INFO, "【界面】产生一个超过10级目录的失败消息,RelDir=%s,NewDir=%s", task->REL_DIR.c_str(),
                  task->NEW_DIR.c_str());
    // Removing the older record first keeps a repeated failure of the same file from appearing
    // twice; the new one then takes the front.
    DeleteSyncFailedTaskDB(row);
    PutAtFront(m_SyncFailList, row);
    if (DUIGetCheckState(m_pSyncFailedRadio) == 1)
        WriteFailedCounter();
    // Unlike EndTask, this posts state 5 for each such failure and not just for the first in the
    // list.
    if (!m_bPause)
        PostSideBar(5, 0, {}, {});
}

// Loads the stored history into the complete and failed lists, then the count of files not yet
// reported.
void CSyncInfoDlg::WinProcTaskInit()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcTaskInit");
    std::vector<tagTaskTableRow> finished;
    std::vector<tagTaskTableRow> failed;
    theApp.GetSyncInfo(finished, failed);
    InitDBData(finished, failed);
    TANSY_LOG(LOG_INFO, "【界面】收到WM_TASK_INIT，初始化同步完成和失败记录！");
    // Only the number is restored. The texts of the individual files are not stored, so
    // m_nRecentStreamCount does not change here.
    LoadRecentTaskCount();
    if (!failed.empty() && !m_bPause)
        PostSideBar(5, 0, {}, ";");
}

void CSyncInfoDlg::InitDBData(const std::vector<tagTaskTableRow>& finished,
                              const std::vector<tagTaskTableRow>& failed)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::InitDBData");
    // A list is emptied only if there are records to replace it; an empty vector leaves the rows
    // already shown.
    if (!finished.empty())
        m_SyncOkList.RemoveAll();
    if (!failed.empty())
        m_SyncFailList.RemoveAll();
    // Stored records get the task id 0 and no remaining time. The failed ones receive their file
    // id and failure code afterwards.
    const auto rowOf = [](const tagTaskTableRow& task) {
        CSyncTaskData row;
        row.SetTaskInfo(task.REL_DIR, 0, SyncRowStateOf(task.TYPE, task.STATE), task.TYPE, DisplayPathOf(task),
                        task.TOTAL_SIZE, task.END_TIME, task.REL_DIR);
        row.SetProgress(task.DEALED_SIZE, task.BEGIN_TIME, task.SPEED_TEXT, -1);
        return row;
    };
    // The engine gives its records oldest first: from the end, the lists are newest first.
    for (auto task = finished.rbegin(); task != finished.rend(); ++task)
        if (m_SyncOkList.GetCount() < kMaxHistoryRows)
            m_SyncOkList.Add(rowOf(*task));
    // The failures come second, because IsSyncCompleteTaskSaved has to see the completed rows
    // already in place.
    for (auto task = failed.rbegin(); task != failed.rend(); ++task) {
        CSyncTaskData row = rowOf(*task);
        // The file id must be set before DeleteSyncFailedTaskDB, which compares it for downloads.
        row.m_strFileId = task->FILE_ID;
        row.m_nFailCode = task->SYS_FAIL_REASON;
        TANSY_LOG(LOG_INFO, "InitDBData:增加失败数据之前删除旧数据");
        DeleteSyncFailedTaskDB(row);
        if (!IsSyncCompleteTaskSaved(row) && m_SyncFailList.GetCount() < kMaxHistoryRows) {
            TANSY_LOG(LOG_INFO, "InitDBData:增加失败任务,ErrorCode=%d,RelDir=%s,beginTime=%lld,EndTime=%lld",
                      row.m_nFailCode, row.m_strRelDir.c_str(), Ll(row.m_llBeginTime), Ll(row.m_llEndTime));
            m_SyncFailList.Add(row);
        }
    }
    theApp.LookOverSyncState();
}

// Removes the first failed record that belongs to the same file as the row and tells whether there
// was one. It works on m_SyncFailList, and the row passed in must not be an element of it.
bool CSyncInfoDlg::DeleteSyncFailedTaskDB(const CSyncTaskData& row)
{
    // The local path identifies the file if there is one, otherwise the shown path; both sides of
    // the comparison use the same rule.
    const auto keyOf = [](const CSyncTaskData& r) { return r.m_strLocalPath.empty() ? r.m_strShowPath : r.m_strLocalPath; };
    const std::string key = keyOf(row);
    const bool rename = row.m_nTaskType == FRENAMED || row.m_nTaskType == DRENAMED || row.m_nTaskType == SER_FRENAMED
                        || row.m_nTaskType == SER_DRENAMED;
    for (int i = 0; i < m_SyncFailList.GetCount(); ++i) {
        const CSyncTaskData& failed = *m_SyncFailList.GetAt(i);
        if (keyOf(failed) != key)
            continue;
        // A different task type only protects the record when the row has no known state and is no
        // rename. A row with a real state, such as a new upload, clears a failed download of the
        // same path too.
        if (failed.m_nTaskType != row.m_nTaskType && !rename && row.m_nRowState == SYNC_ROW_UNKNOWN)
            continue;
        TANSY_LOG(LOG_INFO, "DeleteSyncFailedTaskDB:FileName=%s,ErrorCode=%d,TaskType=%d", failed.m_strShowPath.c_str(),
                  failed.m_nFailCode, failed.m_nTaskType);
        // The same path can stand for another file in the cloud. A download that knows its file id
        // therefore only clears a failure with that id; without an id the path decides.
        if ((row.m_nTaskType == DOWNLOAD || row.m_nTaskType == INCDOWNLOAD) && !row.m_strFileId.empty()
            && row.m_strFileId != failed.m_strFileId) {
            TANSY_LOG(LOG_INFO, "FileName=%s,FileId=%s,TaskType=%d,FileId 不匹配，记录不存在或已经删除,需要保留失败记录",
                      failed.m_strShowPath.c_str(), row.m_strFileId.c_str(), row.m_nTaskType);
            continue;
        }
        // "failed" refers into the list and must not be used after this. The search ends here, so
        // the shifted indexes do no harm.
        m_SyncFailList.RemoveAt(i);
        // State 6 is posted only when the last failure has gone, the counterpart of state 5 for
        // the first one.
        if (m_SyncFailList.GetCount() == 0)
            PostSideBar(6, 0, {}, {});
        return true;
    }
    return false;
}

void CSyncInfoDlg::GenerateFailedTaskInfo(const tagTaskTableRow& task, CSyncTaskData& row)
{
    // A server rename is recorded under its new name, if it has one; all other failures keep
    // REL_DIR.
    const std::string path = IsServerRename(task.TYPE) && !task.NEW_DIR.empty() ? task.NEW_DIR : task.REL_DIR;
    row.SetFailInfo(path, task.TOTAL_SIZE, task.SYS_FAIL_REASON, task.BEGIN_TIME, task.TYPE, task.REL_DIR);
    row.m_nFailCode = task.SYS_FAIL_REASON;
}

// Adds a finished file to the next report: always to the count, and to the list of objects if
// there is room and an id is known. False means a folder or a full list, true that the file was
// counted, even when it was not listed.
bool CSyncInfoDlg::CreateRecentTaskStream(const tagTaskTableRow& task)
{
    switch (task.TYPE) {
    case DDEL: case DRENAMED: case DMOVED: case SER_DDEL: case SER_DRENAMED: case SER_DMOVED: case DCREATE:
    case SER_DCREATE:
        return false; // folders are not reported
    default:
        break;
    }
    // Counted before the limit is checked, so the reported number may be larger than the number of
    // objects listed.
    ++m_nRecentTaskCount;
    if (m_nRecentStreamCount >= static_cast<int>(TimelineEvent::kMaxObjects))
        return false;
    const std::string& path = task.NEW_DIR.empty() ? task.REL_DIR : task.NEW_DIR;
    TimelineEvent::tagObject object;
    // Without a '/' rfind gives npos, and npos + 1 is 0, so the whole path is the name.
    object.name = path.substr(path.rfind('/') + 1);
    object.kind = TimelineEvent::kFile;
    object.id = task.FILE_ID;
    object.type = TimelineEvent::FileType(path);
    object.time = static_cast<time_t>(task.END_TIME);
    if (object.id.empty()) {
        // The cloud's id of the file from the account's remote table: its name under its parent path.
        tagRemoteRow remote;
        remote.REMOTE_NAME = object.name;
        // The parent keeps its trailing slash: "/A1B2/docs/a.txt" gives "/A1B2/docs/". It comes
        // from REL_DIR even when the name was taken from NEW_DIR.
        remote.REMOTE_PATH = task.REL_DIR.substr(0, task.REL_DIR.rfind('/') + 1);
        if (IRemoteT* table = TANSYI_GetUserDB(); table && table->SelectByNameAndPath(remote))
            object.id = remote.REMOTE_ID;
    }
    if (object.id.empty())
        return true; // counted, not listed
    m_ssRecentTask << TimelineEvent::ObjectText(object);
    ++m_nRecentStreamCount;
    return true;
}

// Sends the finished files of a batch as one event and starts counting afresh. It returns 1
// whether or not anything was sent.
int CSyncInfoDlg::ReportRecentTask()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::ReportRecentTask");
    // Both counts are needed: after a restart the loaded number may be above 0 with no object to
    // list, and then nothing is sent but the count is still reset.
    if (m_nRecentStreamCount != 0 && m_nRecentTaskCount != 0) {
        tagNewEventReq req;
        req.eventType = "9";
        req.subObjects = m_ssRecentTask.str();
        req.objectNum = std::to_string(m_nRecentTaskCount);
        TANSY_LOG(LOG_INFO, "CSyncInfoDlg - ReportRecentTask - Count - %d - SubObjects - %s", m_nRecentTaskCount,
                  req.subObjects.c_str());
        tagNewEventRes res;
        // The callback travels as void*, so the compiler does not check its signature; a change to
        // NewEventReCallback has to match what NewEvent calls. The mission below is reported
        // whatever this returns.
        if (NewEvent(req, res, reinterpret_cast<void*>(&CSyncInfoDlg::NewEventReCallback), nullptr) == 0)
            TANSY_LOG(LOG_INFO, "CSyncInfoDlg - ReportRecentTask - Kestrel_SDK::NewEvent Success!");
        CFreeEnlargelogic::ReportMissionInfoComplete(kRecentTaskMission);
    }
    // Cleared first and saved second, so 0 is stored and the next start does not count these files
    // again.
    ClearRecentTask();
    SaveRecentTaskCount();
    return 1;
}

// Only logs the outcome. The counters were already reset when the event was handed over, so a
// failed event is not sent again from here.
void CSyncInfoDlg::NewEventReCallback(int result, const tagNewEventRes& res)
{
    (void)res;
    if (result == 0)
        TANSY_LOG(LOG_INFO, "CSyncInfoDlg NewEventReCallback Success!");
    else
        TANSY_LOG(LOG_INFO, "CSyncInfoDlg NewEventReCallback Failed(%d)!", result);
}

bool CSyncInfoDlg::LoadRecentTaskCount()
{
    IDatabase* db = theApp.UIDatabase();
    if (!db)
        return false;
    std::string count;
    // A missing key leaves the count as it is. atoi turns a text that is no number into 0.
    if (db->GetConfigValue(kRecentTaskCountKey, count)) {
        m_nRecentTaskCount = std::atoi(count.c_str());
        TANSY_LOG(LOG_INFO, "CSyncInfoDlg - LoadRecentTaskCount - %d - Success.", m_nRecentTaskCount);
        return true;
    }
    TANSY_LOG(LOG_INFO, "CSyncInfoDlg - LoadRecentTaskCount - %d - Failed.", m_nRecentTaskCount);
    return false;
}

// Stores the present count as text, overwriting the old value; false without a database or when
// writing fails.
bool CSyncInfoDlg::SaveRecentTaskCount()
{
    IDatabase* db = theApp.UIDatabase();
    if (!db)
        return false;
    const bool saved = db->SetConfigValue(kRecentTaskCountKey, std::to_string(m_nRecentTaskCount));
    // Either text is used as the format, so both must keep exactly one "%d".
    TANSY_LOG(LOG_INFO, saved ? "CSyncInfoDlg - SaveRecentTaskCount - %d - Success."
                              : "CSyncInfoDlg - SaveRecentTaskCount - %d - Failed.",
              m_nRecentTaskCount);
    return saved;
}

void CSyncInfoDlg::ClearRecentTask()
{
    // On a stream, clear() only resets the error flags; the text goes with str({}). Both are
    // needed for an empty and usable stream.
    m_ssRecentTask.clear();
    m_ssRecentTask.str({});
    m_nRecentStreamCount = 0;
    m_nRecentTaskCount = 0;
}
