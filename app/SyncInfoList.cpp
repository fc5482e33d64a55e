// What the task-list window shows (SyncInfoDlg.h): the seven visible rows of each list from the row
// lists at the vertical bar's position, the counter line and the tab switch, and the current task.
// The tips, the side bar's notifier and the list clicks are the window's next steps: until they are
// built their entries log what they were asked.
#include "app/SyncInfoDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/DUIListView.h"

#include "app/SyncInfoFormat.h"
#include "engine/TaskFailDetail.h"
#include "engine/tansyi.h"
#include "Public/inc/Database/IDatabase.h"

#include <QLabel>

#include <algorithm>
#include <ctime>

using misc::LOG_DEBUG;
using misc::LOG_INFO;

namespace {

// Tells FillList which of the three lists it paints, since their rows have different cells and
// control names.
enum ListKind
{
    kSyncingKind,
    kCompleteKind,
    kFailedKind,
};

// The operand is widened before the shift, because 4 << 30 does not fit a 32-bit int. FailureText
// compares with "greater than", so a file of exactly 4294967296 bytes is not called too large.
constexpr int64_t kFourGiB = int64_t{4} << 30;

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString TimeText(int64_t seconds)
{
    return Text(CSyncInfoFormat::CTimeToString(static_cast<std::time_t>(seconds)));
}

// The search is limited to one cell because names repeat within a row: "JustTextStatic" is used in
// columns 2 and 3 of the same item.
IDUIStatic* CellControl(IDUITVItem* item, int column, const char* name)
{
    return DUIFindControl(DUIItemGetCell(item, column), QString::fromLatin1(name), true);
}

} // namespace

std::string CSyncInfoDlg::SpeedToStr(double speed)
{
    return CSyncInfoFormat::SpeedToStr(speed);
}

// The order of the tests decides the text. A non-zero code wins over the size; only with code 0
// does the size explain the failure, and a size that explains nothing falls back to the
// description of code 0.
std::string CSyncInfoDlg::FailureText(int failCode, int64_t fileSize, int taskType)
{
    if (failCode != 0)
        return ErrorCodeDesMap::GetErrorCodeDesEx(failCode, taskType);
    if (fileSize == 0)
        return "不支持0KB文件同步";
    if (fileSize > kFourGiB)
        return "不支持大于4G文件同步";
    return ErrorCodeDesMap::GetErrorCodeDesEx(0, taskType);
}

// Puts the picture of a row state into the first cell of a list line. Each lookup can come back
// empty, in which case the line is logged and left as it was.
void CSyncInfoDlg::SetStateImage(IDUITVItem* cell, int rowState)
{
    if (!cell) {
        TANSY_LOG(LOG_INFO, "IDUITVItem *pFaceItem is NULL");
        return;
    }
    IDUIStatic* form = DUIItemGetCell(cell, 0);
    if (!form) {
        TANSY_LOG(LOG_INFO, "IDUIFormObj *pItemForm is NULL");
        return;
    }
    auto* logo = qobject_cast<QLabel*>(DUIFindControl(form, QStringLiteral("SYncStateLogo"), true));
    if (!logo) {
        TANSY_LOG(LOG_INFO, "IDUILogoObj *pItemLogoObj is NULL");
        return;
    }
    // The row state is the index, so the order here has to follow the state numbers: 4 and 5 share
    // the waiting picture, 6 and 7 the failed one.
    const QPixmap* images[] = {m_pImgUpload, m_pImgDownload, m_pImgRecycle, m_pImgSuspend,
                               m_pImgWait,   m_pImgWait,     m_pImgFailed,  m_pImgFailed};
    // The list lines are reused while scrolling, so a state outside 0 to 7 or a picture that is
    // not loaded sets an empty pixmap instead of keeping the previous row's. FillList passes -1
    // for a line without a row.
    logo->setPixmap(rowState >= 0 && rowState <= 7 && images[rowState] ? *images[rowState] : QPixmap());
}

// Switches to tab 0 (syncing), 1 (complete) or 2 (failed); other numbers change nothing. The form
// and buttons are set first, then the counter line, the scroll bar and at last the rows.
void CSyncInfoDlg::TabChangeShow(int tab)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::TabChangeShow");
    if (tab < 0 || tab > 2)
        return;
    IDUIStatic* radios[] = {m_pSyncingRadio, m_pSyncCompleteRadio, m_pSyncFailedRadio};
    IDUIStatic* forms[] = {m_pSyncingForm, m_pSyncCompleteForm, m_pSyncFailedForm};
    DUISetCheckState(radios[tab], 1);
    for (int i = 0; i < 3; ++i)
        DUISetVisible(forms[i], i == tab);
    DUISetVisible(m_pSyncPauseBtn, tab == 0);
    DUISetVisible(m_pShutdownAfterSync, tab == 0);
    // Tab 0 hides the clear button, so its caption is only written for the two history tabs.
    DUISetVisible(m_pClearBtn, tab != 0);
    if (tab == 1)
        DUISetText(m_pClearBtn, QStringLiteral("清除历史记录"));
    else if (tab == 2)
        DUISetText(m_pClearBtn, QStringLiteral("清除失败记录"));
    // This has to come before ShowTaskNumInfo, which hides the same label again on tab 0, where a
    // separate label carries the count.
    DUISetVisible(m_pSyncInfoStatic, true);
    ShowTaskNumInfo(tab);
    if (tab == 0) {
        // The bar is adjusted before the list is painted, because FillList takes its first row
        // from the bar's position.
        ApplyScrollRule(m_pSyncingScrollBar, m_SyncingList.GetCount());
        RefreshListSyncing();
    } else if (tab == 1) {
        ApplyScrollRule(m_pSyncCompleteScrollBar, m_SyncOkList.GetCount());
        RefreshListSyncOk();
    } else {
        ApplyScrollRule(m_pSyncFailedScrollBar, m_SyncFailList.GetCount());
        RefreshListSyncFail();
    }
}

// Writes the counter line for the given tab. The syncing tab uses its own label and the complete
// tab hides that one, so the two do not show together on either.
void CSyncInfoDlg::ShowTaskNumInfo(int tab)
{
    if (tab == 0) {
        int count = 0;
        // While paused the loop does not run at all; the count stays 0 and the label is hidden
        // below.
        for (int i = 0; !m_bPause && i < m_SyncingList.GetCount(); ++i) {
            const int state = m_SyncingList.GetAt(i)->m_nRowState;
            // The row states 3 and 6 are left out, so rows with the states 0, 4 and 3 count as two
            // files.
            count += state == 0 || state == 1 || state == 2 || state == 4 || state == 5 || state == 7;
        }
        DUISetText(m_pSyncInfoSyncingStatic, QStringLiteral("正在同步%1个文件").arg(count));
        DUISetVisible(m_pSyncInfoStatic, false);
        DUISetVisible(m_pSyncInfoSyncingStatic, count != 0);
    } else if (tab == 1) {
        DUISetText(m_pSyncInfoStatic, m_SyncOkList.GetCount() ? QStringLiteral("最近同步的%1条记录").arg(m_SyncOkList.GetCount())
                                                              : QStringLiteral("暂无同步记录"));
        DUISetVisible(m_pSyncInfoStatic, true);
        DUISetVisible(m_pSyncInfoSyncingStatic, false);
    } else if (tab == 2) {
        WriteFailedCounter();
    }
}

void CSyncInfoDlg::RefreshListSyncing()
{
    FillList(m_pSyncingListView, m_pSyncingScrollBar, m_SyncingList, kSyncingKind);
}

void CSyncInfoDlg::RefreshListSyncOk()
{
    FillList(m_pSyncCompleteListView, m_pSyncCompleteScrollBar, m_SyncOkList, kCompleteKind);
}

void CSyncInfoDlg::RefreshListSyncFail()
{
    FillList(m_pSyncFailedListView, m_pSyncFailedScrollBar, m_SyncFailList, kFailedKind);
}

// Paints the visible lines of one list from the rows at the scroll position. With the bar at 5 and
// 8 rows, the lines show rows 5, 6 and 7 and the other four are blanked. The controls are reused,
// so a line without a row has to be cleared explicitly.
void CSyncInfoDlg::FillList(IDUIStatic* list, IDUIStatic* bar, CSyncTaskData& rows, int kind)
{
    const int first = std::max(DUIScrollGetPos(bar), 0);
    for (int r = 0; r < kVisibleRows; ++r) {
        IDUITVItem* item = DUIListGetItem(list, r);
        if (!item)
            break;
        // Past the end of the rows this is null, and everything below takes null as a blank line.
        const CSyncTaskData* row = rows.GetAt(first + r);
        if (kind == kFailedKind) {
            IDUIStatic* path = CellControl(item, 0, "FailedStatic");
            DUISetText(path, row ? Text(row->m_strShowPath) : QString());
            DUISetVisible(path, row != nullptr);
            DUISetText(CellControl(item, 1, "HL10Static"),
                       row ? Text(FailureText(row->m_nFailCode, row->m_llFileSize, row->m_nTaskType)) : QString());
            if (!row || row->m_llBeginTime)
                DUISetText(CellControl(item, 2, "JustTextStatic"), row ? TimeText(row->m_llBeginTime) : QString());
            continue;
        }
        // In the syncing list a pause overrides each row's own state, without changing the state
        // stored in the row. The complete list ignores the pause.
        SetStateImage(item, row ? (kind == kSyncingKind && m_bPause ? SYNC_ROW_SUSPEND : row->m_nRowState) : -1);
        // Sizes are shown whole: version downloads are not held to the engine's 4 GB limit.
        const QString size =
            row ? Text(CSyncInfoFormat::FormatFileSize(static_cast<uint64_t>(std::max<int64_t>(row->m_llFileSize, 0))))
                : QString();
        // A negative size was raised to 0 above, as the cast to unsigned would otherwise turn it
        // into an enormous number.
        DUISetText(CellControl(item, 2, "JustTextStatic"), size);
        if (kind == kCompleteKind) {
            IDUIStatic* path = CellControl(item, 1, "Static1");
            DUISetText(path, row ? Text(row->m_strShowPath) : QString());
            DUISetVisible(path, row != nullptr);
            if (row)
                TANSY_LOG(LOG_DEBUG, "【界面】lTime同步完成时间为%lld", static_cast<long long>(row->m_llBeginTime));
            if (!row || row->m_llBeginTime)
                DUISetText(CellControl(item, 3, "JustTextStatic"), row ? TimeText(row->m_llBeginTime) : QString());
            continue;
        }
        IDUIStatic* waiting = CellControl(item, 1, "FileDirStatic2");
        IDUIStatic* running = CellControl(item, 1, "FileDirStatic");
        IDUIStatic* progress = CellControl(item, 1, "SyncProgress");
        // Only the id is meant to match here: FindTask also accepts an equal path and type, and
        // "\x01" with -2 is a pair that ordinary rows do not have. Without a row the search is
        // skipped.
        const int current = row ? FindTask(m_CurTaskList, row->m_nTaskId, "\x01", -2) : -1;
        const CSyncTaskData* cur = current >= 0 ? m_CurTaskList.GetAt(current) : nullptr;
        if (cur) {
            // The division is done in double, since whole numbers would give 0 until the file is
            // complete. The result is cut, so 999 of 1000 bytes are 99, and a size of 0 gives 0
            // instead of a division by zero.
            int percent = cur->m_llFileSize > 0 ? static_cast<int>(static_cast<double>(cur->m_llDealedSize)
                                                                   / static_cast<double>(cur->m_llFileSize) * 100)
                                                : 0;
            // The first few percent are raised to 4, so 20 of 1000 bytes, which is 2 percent, sets
            // the bar to 4. Exactly 0 stays 0.
            percent = percent >= 1 && percent <= 3 ? 4 : percent;
            DUISetText(running, Text(cur->m_strShowPath));
            DUISetValue(progress, percent);
        } else {
            if (row)
                TANSY_LOG(LOG_DEBUG, "Not Current Task, %s", row->m_strShowPath.c_str());
            DUISetText(waiting, row ? Text(row->m_strShowPath) : QString());
        }
        // A line shows either the waiting text or the running text with its progress bar. All
        // three are set each time because the line may have shown the other kind before.
        DUISetVisible(waiting, row && !cur);
        DUISetVisible(running, cur != nullptr);
        DUISetVisible(progress, cur != nullptr);
        // The speed text comes from the syncing row, not from its copy in m_CurTaskList, and is
        // blank while paused or disconnected.
        DUISetText(CellControl(item, 3, "JustTextStatic"),
                   row && !m_bPause && !m_bNetDisconnected ? Text(row->m_strSpeed) : QString());
    }
    DUIListRefresh(list);
}

// Takes a progress notice for a task in m_SyncingList: lowers the batch total, updates the row and
// mirrors it into m_CurTaskList, from which FillList draws the progress. A task that is not in the
// syncing list is ignored.
void CSyncInfoDlg::SetCurTaskInfo(const tagTaskTableRow& task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::SetCurTaskInfo");
    TANSY_LOG(LOG_INFO, "【界面】SetCurTaskInfo,RelDir=%s", task.REL_DIR.c_str());
    const int found = FindTask(m_SyncingList, task.ID, task.REL_DIR, task.TYPE);
    if (found < 0)
        return;
    CSyncTaskData& row = *m_SyncingList.GetAt(found);
    // Only the newly transferred part leaves the total: with 300 bytes stored and 500 reported,
    // 200 are subtracted. It has to be computed before SetProgress is given the new count. A count
    // that did not grow leaves the total alone.
    if (task.DEALED_SIZE > row.m_llDealedSize) {
        // Never below 0: a late progress after the batch emptied would otherwise wrap the total.
        const auto progress = static_cast<uint64_t>(task.DEALED_SIZE - row.m_llDealedSize);
        m_llSizeAll = m_llSizeAll >= progress ? m_llSizeAll - progress : 0;
        TANSY_LOG(LOG_INFO, "【界面】任务进度，SizeAll=%llu,pTaskSize=%llu", static_cast<unsigned long long>(m_llSizeAll),
                  static_cast<unsigned long long>(progress));
    }
    row.SetProgress(task.DEALED_SIZE, task.BEGIN_TIME, task.SPEED_TEXT,
                    RemainingSeconds(task, static_cast<int64_t>(std::time(nullptr))));
    // This follows SetProgress, which was given the task's speed text, so that a late notice
    // cannot bring a speed back while the network is down. Text and number are reset together.
    if (m_bNetDisconnected) {
        TANSY_LOG(LOG_INFO, "【界面】断网状态，将速度设为空");
        row.SetSpeed({});
        row.m_dSpeed = 0;
    } else {
        row.m_dSpeed = task.SPEED;
        TANSY_LOG(LOG_INFO, "【界面】修改当前任务信息：找到并修改,RelDir=%s,Speed=%s,DealedSize=%lld,BeginTime=%lld",
                  task.REL_DIR.c_str(), task.SPEED_TEXT.c_str(), static_cast<long long>(task.DEALED_SIZE),
                  static_cast<long long>(task.BEGIN_TIME));
    }
    // The copy is made after all changes to the row, so both lists hold the same speed and
    // progress. A task not yet current is appended.
    const int current = FindTask(m_CurTaskList, row.m_nTaskId, row.m_strRelDir, row.m_nTaskType);
    if (current >= 0)
        m_CurTaskList.GetAt(current)->Copy(row);
    else
        m_CurTaskList.Add(CSyncTaskData().Copy(row));
    RefreshTaskTipsInfo();
}

// Estimates the time left from the average speed since SPEED_START; -1 stands for "not known".
// With 1000 bytes in 10 seconds the average is 100 per second, and 5000 remaining bytes give 50.
int64_t CSyncInfoDlg::RemainingSeconds(const tagTaskTableRow& task, int64_t now)
{
    // Zero bytes would make the average 0 and the last division invalid, so there is no estimate
    // yet.
    if (task.SPEED_START == 0 || task.SPEED_BYTES == 0)
        return -1;
    const auto elapsed = static_cast<int32_t>(now - task.SPEED_START);
    // Within the first second, or after the clock was set back, there is no usable interval to
    // divide by.
    if (elapsed <= 0)
        return -1;
    const double perSecond = static_cast<double>(task.SPEED_BYTES) / elapsed;
    return static_cast<int64_t>(static_cast<double>(task.TOTAL_SIZE - task.DEALED_SIZE) / perSecond);
}

// Gives the first current task. Without one, the row is copied from the list object, which is
// itself a CSyncTaskData, and false tells the caller that it is no task.
bool CSyncInfoDlg::GetCurTaskInfo(CSyncTaskData& row)
{
    if (m_CurTaskList.GetCount() > 0) {
        row.Copy(*m_CurTaskList.GetAt(0));
        return true;
    }
    row.Copy(m_CurTaskList);
    return false;
}

int CSyncInfoDlg::GetCurrentTaskNum(const std::string& pattern)
{
    IDatabase* db = theApp.UIDatabase();
    // -1 means that there is no database, which callers can tell from a count of 0.
    return db ? db->GetUnfinishedTaskCount(pattern) : -1;
}

// Call this while the row is still in its list: the callers pass a reference into m_SyncingList
// and remove that element only afterwards.
void CSyncInfoDlg::RemoveCurrentOf(const CSyncTaskData& row)
{
    if (const int current = FindTask(m_CurTaskList, row.m_nTaskId, row.m_strRelDir, row.m_nTaskType); current >= 0)
        m_CurTaskList.RemoveAt(current);
}

// Common end of both RemoveTask forms. As long as something is still syncing nothing is touched;
// otherwise the batch is closed by emptying the current tasks and the total and posting state 7.
void CSyncInfoDlg::AfterRemoval(bool bySyncFolder)
{
    if (IsSyncing())
        return;
    // Only the syncing state is taken back, so a tray that shows something else keeps it.
    if (theApp.GetTrayState() == APP_STATE_SYNCING) {
        theApp.SetTrayState(APP_STATE_NORMAL);
        TANSY_LOG(LOG_INFO, "SetTrayState APP_STATE_NORMAL by SyncInfo RemoveTask");
    }
    m_CurTaskList.Clear();
    m_llSizeAll = 0;
    PostSideBar(7, 0, {}, {});
    // State 3 follows state 7 only when a whole folder was removed during a pause; removing a
    // single task does not post it.
    if (bySyncFolder && m_bPause)
        PostSideBar(3, 0, {}, {});
}

// Drops everything the window holds for one folder: syncing rows with their current copies, then
// completed and failed records.
void CSyncInfoDlg::RemoveTask(const std::string& remoteId)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::RemoveTask");
    TANSY_LOG(LOG_INFO, "【界面】取消绑定，删除同步任务，remoteID=%s", remoteId.c_str());
    // The folder's rows are those whose first component is the remote id: "/A1B2/..." (not "/A1B2X/...").
    const std::string prefix = "/" + remoteId + "/";
    const auto under = [&prefix](const CSyncTaskData& row) { return row.m_strRelDir.compare(0, prefix.size(), prefix) == 0; };
    // The index moves on only when a row stays. After a removal the next row has slid into the
    // same place and would be skipped by an increment.
    for (int i = 0; i < m_SyncingList.GetCount();) {
        const CSyncTaskData& row = *m_SyncingList.GetAt(i);
        if (!under(row)) {
            ++i;
            continue;
        }
        RemoveCurrentOf(row);
        TANSY_LOG(LOG_INFO, "【界面】删除同步任务，找到该任务记录，删除之:RelDir=%s", row.m_strRelDir.c_str());
        m_SyncingList.RemoveAt(i);
    }
    // The two histories are handled by one loop, each with its own log line; both formats take
    // exactly one string.
    const std::pair<CSyncTaskData*, const char*> history[] = {
        {&m_SyncOkList, "【界面】解绑，删除该目录的完成记录,RelDir=%s"}, {&m_SyncFailList, "【界面】解绑，删除该目录的失败记录,RelDir=%s"}};
    for (const auto& [list, line] : history)
        for (int i = 0; i < list->GetCount();) {
            if (!under(*list->GetAt(i))) {
                ++i;
                continue;
            }
            // Logged before the removal, because the path is read from the row that is about to
            // go.
            TANSY_LOG(LOG_INFO, line, list->GetAt(i)->m_strRelDir.c_str());
            list->RemoveAt(i);
        }
    if (!IsSyncing())
        TANSY_LOG(LOG_INFO, "【界面】删除同步任务，全部删除！");
    AfterRemoval(true);
}

// Removes one task from the syncing list and its current copy. AfterRemoval runs even if no row
// was found.
void CSyncInfoDlg::RemoveTask(const tagTaskTableRow& task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::RemoveTask");
    int found = -1;
    // The id is searched through the whole list before path and type are tried. FindTask would
    // stop at the first row that matches either way: if row 0 has the path and type and row 3 the
    // id, this takes row 3 and FindTask row 0.
    for (int i = 0; found < 0 && i < m_SyncingList.GetCount(); ++i)
        if (m_SyncingList.GetAt(i)->m_nTaskId == task.ID)
            found = i;
    for (int i = 0; found < 0 && i < m_SyncingList.GetCount(); ++i)
        if (m_SyncingList.GetAt(i)->m_strRelDir == task.REL_DIR && m_SyncingList.GetAt(i)->m_nTaskType == task.TYPE)
            found = i;
    if (found >= 0) {
        RemoveCurrentOf(*m_SyncingList.GetAt(found));
        m_SyncingList.RemoveAt(found);
    }
    AfterRemoval(false);
}

// Compares the shown path and the type, not the id, since InitDBData gives stored rows the id 0.
// InitDBData uses it to leave out a failure whose file is already among the completed ones.
bool CSyncInfoDlg::IsSyncCompleteTaskSaved(const CSyncTaskData& row)
{
    for (int i = 0; i < m_SyncOkList.GetCount(); ++i) {
        const CSyncTaskData* done = m_SyncOkList.GetAt(i);
        if (done->m_strShowPath == row.m_strShowPath && done->m_nTaskType == row.m_nTaskType)
            return true;
    }
    return false;
}

