// The task-list window besides painting (SyncInfoDlg.h): the side-bar notifier that passes the
// window's sync states on to the virtual drive's side bar, the answer to the side bar's request for its
// marks, the mouse wheel over the lists and a row's double click that opens the file's folder.
//
//   window ─ CSideBarQueue ─ notifier thread ─ CTansyApp::SetSideBarSyncIconState
//   1136 ─ InitSideBarSyncState ─ sender thread: 5 × (interval, code 501 with the five marks)
#include "app/SyncInfoDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/DUIListView.h"
#include "skin/UIMsgEvent.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <filesystem>

using misc::LOG_INFO;

namespace {

std::chrono::milliseconds g_sideBarInterval{1000};
CSyncInfoDlg::FolderOpener g_folderOpener;

bool PathExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

void CSyncInfoDlg::StartSideBarNotifier()
{
    if (m_notifier.joinable())
        return;
    m_notifier = std::thread([this] {
        while (std::optional<SideBarSyncState> state = m_sideBarQueue.Take())
            theApp.SetSideBarSyncIconState(state->nState, state->nCount, state->strSpeed, state->strDirs);
    });
}

void CSyncInfoDlg::SetSideBarInterval(std::chrono::milliseconds interval)
{
    g_sideBarInterval = interval;
}

void CSyncInfoDlg::InitSideBarSyncState()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::InitSideBarSyncState");
    // One sender: a request while it runs starts its five sends over again instead of a second thread.
    std::lock_guard<std::mutex> lock(m_senderLock);
    m_nSendsLeft = kSideBarSends;
    if (!m_sender.joinable())
        m_sender = std::thread([this, interval = g_sideBarInterval] { SendSideBarMarks(interval); });
    m_senderWake.notify_all();
}

void CSyncInfoDlg::SendSideBarMarks(std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock(m_senderLock);
    while (!m_bSenderStop) {
        m_senderWake.wait(lock, [this] { return m_bSenderStop || m_nSendsLeft > 0; });
        if (m_senderWake.wait_for(lock, interval, [this] { return m_bSenderStop; }))
            break;
        --m_nSendsLeft;
        lock.unlock();
        // Read anew before each send: the notifier may have changed them meanwhile.
        const CSideBarState::Marks marks = theApp.m_sideBar.GetMarks();
        const int32_t values[] = {marks.remoteScan, marks.state3, marks.state7, marks.state4, marks.state5};
        plat::CopyData msg;
        msg.dwData = kSideBarMarksCode;
        msg.bytes.resize(sizeof values);
        std::memcpy(msg.bytes.data(), values, sizeof values);
        Untils::SendCopyData2VD(msg);
        lock.lock();
    }
}

void CSyncInfoDlg::StopSideBarThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_senderLock);
        m_bSenderStop = true;
    }
    m_senderWake.notify_all();
    if (m_sender.joinable())
        m_sender.join();
    m_sideBarQueue.Close();
    if (m_notifier.joinable())
        m_notifier.join();
}

bool CSyncInfoDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The lists' own bars never move (seven rows each): a wheel over a list moves the form's bar.
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        OnMouseWheel(wheel->angleDelta().y());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CSyncInfoDlg::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

void CSyncInfoDlg::OnMouseWheel(int delta)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnMouseWheel");
    IDUIStatic* bar = nullptr;
    CSyncTaskData* rows = nullptr;
    void (CSyncInfoDlg::*paint)() = nullptr;
    if (DUIGetCheckState(m_pSyncingRadio) == 1)
        bar = m_pSyncingScrollBar, rows = &m_SyncingList, paint = &CSyncInfoDlg::RefreshListSyncing;
    else if (DUIGetCheckState(m_pSyncCompleteRadio) == 1)
        bar = m_pSyncCompleteScrollBar, rows = &m_SyncOkList, paint = &CSyncInfoDlg::RefreshListSyncOk;
    else if (DUIGetCheckState(m_pSyncFailedRadio) == 1)
        bar = m_pSyncFailedScrollBar, rows = &m_SyncFailList, paint = &CSyncInfoDlg::RefreshListSyncFail;
    if (!bar)
        return;
    const int count = rows->GetCount();
    int position = 0;
    if (count >= kVisibleRows) {
        const int at = DUIScrollGetPos(bar);
        position = delta > 0 ? at - 1 : delta < 0 ? at + 1 : at;
        // Inside the rows: the seven painted rows always name rows of the list.
        position = std::clamp(position, 0, count - kVisibleRows);
    }
    DUIScrollSetPos(bar, position);
    (this->*paint)();
}

void CSyncInfoDlg::OnVScrollNotify()
{
    if (!m_pSyncingRadio || !m_pSyncCompleteRadio || !m_pSyncFailedRadio)
        return;
    if (DUIGetCheckState(m_pSyncingRadio) == 1)
        RefreshListSyncing();
    else if (DUIGetCheckState(m_pSyncCompleteRadio) == 1)
        RefreshListSyncOk();
    else if (DUIGetCheckState(m_pSyncFailedRadio) == 1)
        RefreshListSyncFail();
}

int CSyncInfoDlg::OnListViewNotify(const void* record)
{
    const auto* notify = static_cast<const tagDUILVNotify*>(record);
    if (!notify || !notify->list)
        return -1;
    if (notify->code == DUI_LVN_ITEMHOVER || notify->code == DUI_LVN_ROWCLICK) {
        // The lists show no selection.
        DUIListClearSel(notify->list);
        return 0;
    }
    if (notify->code != DUI_LVN_ITEMCTRLCLICK || !notify->value)
        return 0;
    const QString name = reinterpret_cast<const QObject*>(notify->value)->objectName();
    IDUIStatic* bar = nullptr;
    CSyncTaskData* rows = nullptr;
    if (name == QLatin1String("Static1"))
        bar = m_pSyncCompleteScrollBar, rows = &m_SyncOkList;
    else if (name == QLatin1String("FileDirStatic") || name == QLatin1String("FileDirStatic2"))
        bar = m_pSyncingScrollBar, rows = &m_SyncingList;
    else if (name == QLatin1String("FailedStatic"))
        bar = m_pSyncFailedScrollBar, rows = &m_SyncFailList;
    if (!rows)
        return 0;
    if (const CSyncTaskData* row = rows->GetAt(notify->index + std::max(DUIScrollGetPos(bar), 0)))
        OpenFolderAndSelectItem(row->m_strShowPath);
    return 0;
}

void CSyncInfoDlg::SetFolderOpener(FolderOpener opener)
{
    g_folderOpener = std::move(opener);
}

void CSyncInfoDlg::OpenFolderAndSelectItem(const std::string& path)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OpenFolderAndSelectItem");
    TANSY_LOG(LOG_INFO, "【界面】双击同步记录,strFilePath=%s", path.c_str());
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        TANSY_LOG(LOG_INFO, "【界面】文件路径找不到''");
        return;
    }
    const auto open = [](const std::string& folder, const std::string& selected) {
        if (g_folderOpener) {
            g_folderOpener(folder, selected);
            return;
        }
        // The shell host opens the folder with the file selected; without one, the desktop's file
        // manager opens the folder.
        const std::string name = selected.empty() ? std::string() : selected.substr(selected.rfind('/') + 1);
        if (!theApp.OpenInShellHost(folder, name))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    };
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (PathExists(folder)) {
        if (PathExists(path)) {
            TANSY_LOG(LOG_INFO, "【界面】打开文件夹并选中任何文件");
            open(folder, path);
        } else {
            TANSY_LOG(LOG_INFO, "【界面】打开文件夹不选中任何文件");
            open(folder, {});
        }
        return;
    }
    // The folder went: its nearest parent that is still there (the root at last).
    std::string parent = folder;
    while (!parent.empty() && parent != "/" && !PathExists(parent)) {
        const size_t up = parent.rfind('/');
        parent = up == 0 || up == std::string::npos ? "/" : parent.substr(0, up);
    }
    TANSY_LOG(LOG_INFO, "【界面】打开某一父级目录");
    open(parent, {});
}
