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

#include <QDateTime>

#include <cstdio>

using misc::LOG_INFO;

namespace {

enum ListKind
{
    kSyncingKind,
    kCompleteKind,
    kFailedKind,
};

// "%.2f" without trailing zeros and without a trailing ".".
QString Trimmed(double value)
{
    QString text = QString::asprintf("%.2f", value);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text;
}

QString FormatFileSize(uint64_t bytes)
{
    const auto size = static_cast<float>(bytes);
    if (size / 1e12f >= 1)
        return Trimmed(size / (1024.f * 1024.f * 1024.f * 1024.f)) + "TB";
    if (size / 1e9f >= 1)
        return Trimmed(size / (1024.f * 1024.f * 1024.f)) + "GB";
    if (size / 1e6f >= 1)
        return Trimmed(size / (1024.f * 1024.f)) + "MB";
    return Trimmed(std::max(size / 1024.f, 0.01f)) + "KB";
}

QString TimeText(int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

IDUIStatic* CellControl(IDUITVItem* item, int column, const char* name)
{
    return DUIFindControl(DUIItemGetCell(item, column), QString::fromLatin1(name), true);
}

} // namespace

std::string CSyncInfoDlg::SpeedToStr(double speed)
{
    if (speed < 1)
        return "0B/S";
    char text[32];
    if (speed < 1024)
        std::snprintf(text, sizeof text, "%.1fB/S", speed);
    else if (speed < 1048576)
        std::snprintf(text, sizeof text, "%.1fKB/S", speed / 1024);
    else if (speed < 1073741824)
        std::snprintf(text, sizeof text, "%.1fMB/S", speed / 1048576);
    else
        std::snprintf(text, sizeof text, "%.1fGB/S", speed / 1073741824);
    return text;
}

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
    DUISetVisible(m_pClearBtn, tab != 0);
    if (tab == 1)
        DUISetText(m_pClearBtn, QStringLiteral("清除历史记录"));
    else if (tab == 2)
        DUISetText(m_pClearBtn, QStringLiteral("清除失败记录"));
    DUISetVisible(m_pSyncInfoStatic, true);
    ShowTaskNumInfo(tab);
    if (tab == 0) {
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

void CSyncInfoDlg::ShowTaskNumInfo(int tab)
{
    if (tab == 0) {
        int count = 0;
        for (int i = 0; !m_bPause && i < m_SyncingList.GetCount(); ++i) {
            const int state = m_SyncingList.GetAt(i)->m_nRowState;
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

void CSyncInfoDlg::FillList(IDUIStatic* list, IDUIStatic* bar, CSyncTaskData& rows, int kind)
{
    const QPixmap* images[] = {m_pImgUpload, m_pImgDownload, m_pImgRecycle, m_pImgSuspend,
                               m_pImgWait,   m_pImgWait,     m_pImgFailed,  m_pImgFailed};
    const int first = DUIScrollGetPos(bar);
    for (int r = 0; r < kVisibleRows; ++r) {
        IDUITVItem* item = DUIListGetItem(list, r);
        if (!item)
            break;
        const CSyncTaskData* row = rows.GetAt(first + r);
        if (kind == kFailedKind) {
            IDUIStatic* path = CellControl(item, 0, "FailedStatic");
            DUISetText(path, row ? QString::fromStdString(row->m_strShowPath) : QString());
            DUISetVisible(path, row != nullptr);
            DUISetText(CellControl(item, 1, "HL10Static"),
                       row ? (row->m_nFailCode == 0 && row->m_llFileSize == 0 ? QStringLiteral("不支持0KB文件同步")
                                                                               : QStringLiteral("同步失败"))
                           : QString());
            DUISetText(CellControl(item, 2, "JustTextStatic"),
                       row && row->m_llBeginTime ? TimeText(row->m_llBeginTime) : QString());
            continue;
        }
        IDUIStatic* logo = CellControl(item, 0, "SYncStateLogo");
        const int state = row ? (kind == kSyncingKind && m_bPause ? SYNC_ROW_SUSPEND : row->m_nRowState) : -1;
        if (auto* label = qobject_cast<QLabel*>(logo))
            label->setPixmap(state >= 0 && state <= 7 && images[state] ? *images[state] : QPixmap());
        const QString size = row ? FormatFileSize(static_cast<uint64_t>(std::max<int64_t>(row->m_llFileSize, 0)))
                                 : QString();
        DUISetText(CellControl(item, 2, "JustTextStatic"), size);
        if (kind == kCompleteKind) {
            IDUIStatic* path = CellControl(item, 1, "Static1");
            DUISetText(path, row ? QString::fromStdString(row->m_strShowPath) : QString());
            DUISetVisible(path, row != nullptr);
            DUISetText(CellControl(item, 3, "JustTextStatic"),
                       row && row->m_llBeginTime ? TimeText(row->m_llBeginTime) : QString());
            continue;
        }
        IDUIStatic* waiting = CellControl(item, 1, "FileDirStatic2");
        IDUIStatic* running = CellControl(item, 1, "FileDirStatic");
        IDUIStatic* progress = CellControl(item, 1, "SyncProgress");
        const int current = row ? FindTask(m_CurTaskList, row->m_nTaskId, "\x01", -2) : -1;
        const CSyncTaskData* cur = current >= 0 ? m_CurTaskList.GetAt(current) : nullptr;
        if (cur) {
            int percent = cur->m_llFileSize
                              ? static_cast<int>(static_cast<double>(cur->m_llDealedSize) / cur->m_llFileSize * 100)
                              : 0;
            percent = percent >= 1 && percent <= 3 ? 4 : percent;
            DUISetText(running, QString::fromStdString(cur->m_strShowPath));
            DUISetValue(progress, percent);
        } else {
            DUISetText(waiting, row ? QString::fromStdString(row->m_strShowPath) : QString());
        }
        DUISetVisible(waiting, row && !cur);
        DUISetVisible(running, cur != nullptr);
        DUISetVisible(progress, cur != nullptr);
        DUISetText(CellControl(item, 3, "JustTextStatic"),
                   row && !m_bPause && !m_bNetDisconnected ? QString::fromStdString(row->m_strSpeed) : QString());
    }
    DUIListRefresh(list);
}

void CSyncInfoDlg::SetCurTaskInfo(const tagTaskTableRow& task)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::SetCurTaskInfo");
    TANSY_LOG(LOG_INFO, "【界面】SetCurTaskInfo,RelDir=%s", task.REL_DIR.c_str());
    const int found = FindTask(m_SyncingList, task.ID, task.REL_DIR, task.TYPE);
    if (found < 0)
        return;
    CSyncTaskData& row = *m_SyncingList.GetAt(found);
    if (task.DEALED_SIZE > row.m_llDealedSize) {
        const auto progress = static_cast<uint64_t>(task.DEALED_SIZE - row.m_llDealedSize);
        m_llSizeAll = m_llSizeAll >= progress ? m_llSizeAll - progress : 0;
    }
    row.SetProgress(task.DEALED_SIZE, task.BEGIN_TIME, task.SPEED_TEXT, -1);
    row.m_dSpeed = task.SPEED;
    const int current = FindTask(m_CurTaskList, row.m_nTaskId, row.m_strRelDir, row.m_nTaskType);
    if (current >= 0)
        m_CurTaskList.GetAt(current)->Copy(row);
    else
        m_CurTaskList.Add(CSyncTaskData().Copy(row));
}

void CSyncInfoDlg::RemoveTask(const std::string& remoteId)
{
    const std::string prefix = "/" + remoteId + "/";
    for (CSyncTaskData* list : {&m_SyncingList, &m_CurTaskList})
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetAt(i)->m_strRelDir.compare(0, prefix.size(), prefix) == 0)
                list->RemoveAt(i);
    if (!IsSyncing())
        m_llSizeAll = 0;
}

void CSyncInfoDlg::RemoveTask(const tagTaskTableRow& task)
{
    for (CSyncTaskData* list : {&m_SyncingList, &m_CurTaskList})
        if (const int found = FindTask(*list, task.ID, task.REL_DIR, task.TYPE); found >= 0)
            list->RemoveAt(found);
}

bool CSyncInfoDlg::IsSyncCompleteTaskSaved(const CSyncTaskData& row)
{
    for (int i = 0; i < m_SyncOkList.GetCount(); ++i) {
        const CSyncTaskData* done = m_SyncOkList.GetAt(i);
        if (done->m_strShowPath == row.m_strShowPath && done->m_nTaskType == row.m_nTaskType)
            return true;
    }
    return false;
}

void CSyncInfoDlg::ShowTips(int kind, const std::wstring& text)
{
    TANSY_LOG(LOG_INFO, "【界面】ShowTips %d %s (tips not built yet)", kind, WideToUtf8(text).c_str());
}

void CSyncInfoDlg::ShowCompleteTip(int argument)
{
    TANSY_LOG(LOG_INFO, "【界面】ShowCompleteTip %d (tips not built yet)", argument);
}

void CSyncInfoDlg::InitSideBarSyncState()
{
    TANSY_LOG(LOG_INFO, "【界面】InitSideBarSyncState (side-bar notifier not built yet)");
}

void CSyncInfoDlg::OnShowDisConnectInfo()
{
    TANSY_LOG(LOG_INFO, "【界面】OnShowDisConnectInfo (network-lost notice not built yet)");
}

void CSyncInfoDlg::OnListViewNotify(const void* notify)
{
    (void)notify;
}

void CSyncInfoDlg::RefreshTaskTipsInfo() {}
