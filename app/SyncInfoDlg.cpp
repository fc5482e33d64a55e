// The task-list window (SyncInfoDlg.h): creation, the message map, buttons and tabs, the timers, pause
// and resume, the disk-full messages and the scan state.
#include "app/SyncInfoDlg.h"

#include "app/ShutDownTipsDlg.h"
#include "app/Tansy.h"
#include "app/TrayTipDlg.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/DUIListView.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QCloseEvent>
#include <QListWidget>

#include <set>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

constexpr char kSyncInfoTitle[] = "同步详情";
// The pause button's label goes through a cycle: this text while a pause can be asked for,
// kPausing from the click until WM_TASK_PAUSE_END arrives, then kSyncAll until the resume. The
// label is display only; m_bPause decides what the next click does.
constexpr char kPauseAll[] = "全部暂停";
constexpr char kPausing[] = "暂停中";
constexpr char kSyncAll[] = "全部同步";
constexpr char kFailedCounter[] = "共有%1条同步失败记录";
constexpr char kLocalDiskFull[] = "同步磁盘空间已耗尽，请清理磁盘！";
constexpr char kCloudDiskFull[] = "云端磁盘空间已耗尽，请清理磁盘！";

// User-behaviour records of the window.
constexpr char kFailedTabRecord[] = "30300135";
constexpr char kPauseRecord[] = "30300134";
constexpr char kResumeRecord[] = "30300133";

// One column of a list; its place in the table is its column index. The widths of each table below
// add up to 538 (78 + 280 + 70 + 110 for the syncing list), so a column made wider needs another
// made narrower to keep the three lists equally wide.
struct tagColumnDef
{
    const char* header;
    int width;
    const char* form;
    bool format;
};

constexpr tagColumnDef kSyncingColumns[] = {{"状态", 78, "SyncStateForm", false},
                                            {"文件路径", 280, "SyncInfoForm", true},
                                            {"大小", 70, "JustTextForm", true},
                                            {"速度", 110, "JustTextForm", true}};
constexpr tagColumnDef kCompleteColumns[] = {{"状态", 78, "SyncStateForm", false},
                                             {"文件路径", 180, "LeftAlignFontForm", true},
                                             {"大小", 125, "JustTextForm", true},
                                             {"同步时间", 155, "JustTextForm", true}};
constexpr tagColumnDef kFailedColumns[] = {{"文件路径", 158, "FailedFileNameForm", false},
                                           {"失败原因", 200, "HL10Form", false},
                                           {"同步时间", 180, "JustTextForm", false}};

// N is deduced from the table, so a column added to a table is inserted without a count to adjust.
// A form the list refuses is logged and the loop goes on: the column stays, with its header and
// width.
template <size_t N> void InsertColumns(IDUIStatic* list, const tagColumnDef (&columns)[N])
{
    for (size_t i = 0; i < N; ++i) {
        const int index = static_cast<int>(i);
        DUIListInsertColumn(list, index, QString::fromUtf8(columns[i].header), columns[i].width);
        if (!DUIListSetColumnForm(list, index, QString::fromLatin1(columns[i].form)))
            TANSY_LOG(LOG_ERROR, "【界面】列表的列模板缺失：%s", columns[i].form);
        if (columns[i].format)
            DUIListSetColumnFormat(list, index, 1, 0, 0, 42);
    }
}

} // namespace

// Only sets up the timers and publishes the pointer; no control exists before Create. Both timers
// go through OnTimer, which tells them apart by id, so a round can also be run by a direct call.
CSyncInfoDlg::CSyncInfoDlg(QWidget* parent) : QDialog(parent), m_self(this)
{
    setObjectName(QStringLiteral("CSyncInfoDlg"));
    m_timer4.setInterval(1000);
    connect(&m_timer4, &QTimer::timeout, this, [this] { OnTimer(kTimerSecond); });
    // Single shot: each start gives one check after ten seconds, and OnTimer then looks again
    // whether tasks are running before it reports completion.
    m_timer3.setSingleShot(true);
    m_timer3.setInterval(10000);
    connect(&m_timer3, &QTimer::timeout, this, [this] { OnTimer(kTimerComplete); });
    theApp.m_pSyncInfoDlg = this;
}

CSyncInfoDlg::~CSyncInfoDlg()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::~CSyncInfoDlg");
    // The receiver entry goes first, so that notifications are no longer directed to a window
    // being taken down. The application's pointer is cleared only if it still names this instance,
    // since a later instance would have overwritten it in its constructor.
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, nullptr);
    if (theApp.m_pSyncInfoDlg == this)
        theApp.m_pSyncInfoDlg = nullptr;
    // The count is saved before ClearRecentTask runs. The side-bar threads are stopped here in the
    // body because the thread, mutex and condition members are destroyed right after it, and
    // destroying a std::thread that is still joinable ends the program.
    SaveRecentTaskCount();
    ClearRecentTask();
    StopSideBarThreads();
}

bool CSyncInfoDlg::Create()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::Create");
    // A second call after success changes nothing and returns true. After a failure m_bCreated is
    // still false, so a later call tries again from the start.
    if (m_bCreated)
        return true;
    if (!OnCreate())
        return false;
    OnInitDialog();
    m_bCreated = true;
    // Entered as receiver last: a notification handled earlier would meet unbound controls and
    // lists without columns or rows.
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, this);
    return true;
}

bool CSyncInfoDlg::OnCreate()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnCreate");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_ERROR, "CSynInfoDlg::theApp.m_pDUIRes is NULL!");
        return false;
    }
    m_pDirectUI = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("SyncInfoDUI"), this);
    if (!m_pDirectUI) {
        TANSY_LOG(LOG_ERROR, "CSyncInfoDlg::m_pDirectUI is NULL!");
        return false;
    }
    BindControls();
    // BindControls must have run, as these calls use the pointers it fills. Only the horizontal
    // bars are handed over; the position and range of the vertical ones are set by this class, in
    // ApplyScrollRule and where the lists are reset.
    DUIListAttachScrollBars(m_pSyncingListView, nullptr, m_pSyncingHScrollBar);
    DUIListAttachScrollBars(m_pSyncCompleteListView, nullptr, m_pSyncComHScrollBar);
    DUIListAttachScrollBars(m_pSyncFailedListView, nullptr, m_pSyncFailedHScrollBar);
    // Qt delivers the mouse and wheel events of an item view to its viewport, so a filter on the
    // list itself would miss them. qobject_cast gives null for a missing list, which is then
    // skipped.
    for (IDUIStatic* list : {m_pSyncingListView, m_pSyncCompleteListView, m_pSyncFailedListView})
        if (auto* view = qobject_cast<QListWidget*>(list))
            view->viewport()->installEventFilter(this);
    return true;
}

void CSyncInfoDlg::BindControls()
{
    // A control the form lacks is logged and its feature stays off: every use checks for it.
    const auto find = [this](const char* name) {
        IDUIStatic* control = DUIFindControl(m_pDirectUI, QString::fromLatin1(name), true);
        if (!control)
            TANSY_LOG(LOG_ERROR, "【界面】同步详情窗口缺少控件：%s", name);
        return control;
    };
    m_pCloseBtn = find("CloseBtn");
    m_pMinBtn = find("MinBtn");
    m_pOkBtn = find("OkBtn");
    m_pSyncPauseBtn = find("SyncPauseBtn");
    m_pClearBtn = find("ClearBtn");
    m_pSyncingRadio = find("SyncingRadio");
    m_pSyncCompleteRadio = find("SyncCompleteRadio");
    m_pSyncFailedRadio = find("SyncFailedRadio");
    m_pSyncingForm = find("SyncingForm");
    m_pSyncCompleteForm = find("SyncCompleteForm");
    m_pSyncFailedForm = find("SyncFailedForm");
    m_pSyncStateForm = find("SyncStateForm");
    // These five row forms are looked up without the log line of find. They are the templates
    // named in the column tables, and InsertColumns logs a template that a list cannot take.
    m_pSyncInfoForm = DUIFindControl(m_pDirectUI, QStringLiteral("SyncInfoForm"), true);
    m_pJustTextForm = DUIFindControl(m_pDirectUI, QStringLiteral("JustTextForm"), true);
    m_pLeftAlignFontForm = DUIFindControl(m_pDirectUI, QStringLiteral("LeftAlignFontForm"), true);
    m_pHL10Form = DUIFindControl(m_pDirectUI, QStringLiteral("HL10Form"), true);
    m_pFailedFileNameForm = DUIFindControl(m_pDirectUI, QStringLiteral("FailedFileNameForm"), true);
    m_pSyncingListView = find("SyncingListView");
    m_pSyncCompleteListView = find("SyncCompleteListView");
    m_pSyncFailedListView = find("SyncFailedListView");
    m_pSyncingScrollBar = find("SyncingScrollBar");
    m_pSyncCompleteScrollBar = find("SyncCompleteScrollBar");
    m_pSyncFailedScrollBar = find("SyncFailedScrollBar");
    m_pSyncingHScrollBar = find("SyncingHScrollBar");
    m_pSyncComHScrollBar = find("SyncComHScrollBar");
    m_pSyncFailedHScrollBar = find("SyncFailedHScrollBar");
    m_pSyncInfoStatic = find("SyncInfoStatic");
    m_pSyncInfoSyncingStatic = find("SyncInfoSyncingStatic");
    m_pShutdownAfterSync = find("ShutdownAfterSync");
    // The state images come from the skin resource, not from the form; OnCreate has already
    // checked that the resource is there.
    m_pImgDownload = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("SyncInfo_StateImage_Download"));
    m_pImgUpload = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("SyncInfo_StateImage_Upload"));
    m_pImgWait = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("SyncInfo_StateImage_Wait"));
    m_pImgFailed = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("SyncInfo_StateImage_Failed"));
    m_pImgSuspend = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("SyncInfo_StateImage_Suspend"));
    m_pImgRecycle = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("SyncInfo_StateImage_Recycle"));
}

void CSyncInfoDlg::OnInitDialog()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnInitDialog");
    XLOGGER::XLogStartup(u"SyncInfoXlogger2");
    setWindowTitle(QString::fromUtf8(kSyncInfoTitle));
    m_strTipTitle = theApp.m_strTipTitle.empty() ? L"Brindle提示" : theApp.m_strTipTitle;
    SetPauseText(QString::fromUtf8(kPauseAll));
    DUISetVisible(m_pSyncInfoStatic, true);
    DUISetVisible(m_pShutdownAfterSync, false);
    DUISetVisible(m_pSyncStateForm, false);
    // Checking the radio and showing the tab are two separate steps, and both are needed: OnTimer
    // and ClearHistory find the current tab from the checked radio, not from the form that is
    // visible.
    DUISetCheckState(m_pSyncingRadio, 1);
    TabChangeShow(0);

    InsertColumns(m_pSyncingListView, kSyncingColumns);
    InsertColumns(m_pSyncCompleteListView, kCompleteColumns);
    InsertColumns(m_pSyncFailedListView, kFailedColumns);
    // The lists always hold seven rows; the rows shown start at the vertical bar's position.
    const std::pair<IDUIStatic*, IDUIStatic*> lists[] = {{m_pSyncFailedListView, m_pSyncFailedScrollBar},
                                                         {m_pSyncingListView, m_pSyncingScrollBar},
                                                         {m_pSyncCompleteListView, m_pSyncCompleteScrollBar}};
    for (const auto& [list, bar] : lists) {
        // The rows are made once and reused: longer lists are shown by moving the start position,
        // not by adding items. They come after InsertColumns so that each row is made with its
        // columns in place.
        for (int row = 0; row < kVisibleRows; ++row)
            DUIListInsertItem(list, row, QString(), 0);
        DUIListRefresh(list);
        DUISetVisible(bar, false);
        DUIScrollSetPos(bar, 0);
    }
    // Started once columns, rows and bars are ready, because the first round already refreshes the
    // syncing list.
    m_timer4.start();
    PostSideBar(7, 0, {}, {});
}

namespace {

// A posted notification's payloads, freed when the call is done with them or when the call is dropped
// unrun (the program quitting with calls still queued).
struct CPostedNotify
{
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;

    ~CPostedNotify() { FreeNotifyPayload(message, wParam, lParam); }
};

} // namespace

void CSyncInfoDlg::PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // The payload is held through a shared pointer so that copies of the queued call share one
    // CPostedNotify. Copying the struct itself would run its destructor twice and free the payload
    // twice. It is freed even if the window has gone and HandleMessage is not called.
    const std::shared_ptr<CPostedNotify> posted(new CPostedNotify{message, wParam, lParam});
    CGuiCalls::Post([self = m_self, posted] {
        if (self)
            self->HandleMessage(posted->message, posted->wParam, posted->lParam);
    });
}

intptr_t CSyncInfoDlg::HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // Only meaningful for the messages whose wParam is a task row. Others carry something else in
    // the same place: WM_TASK_REMOVE_ALL a character string, WM_SHOW_TIPS and
    // WM_TASK_SHOW_COMPLETE_TIP a plain number, WM_SCAN_COMPARE a pointer to a byte. The cast
    // alone reads nothing, so it is harmless for those. A handler that wants to keep the row must
    // copy it, since the payload is freed after the call.
    auto* task = reinterpret_cast<tagTaskTableRow*>(wParam);
    switch (message) {
    case WM_TASK_ADD:
        WinProcTaskAdd(task);
        break;
    case WM_TASK_CHANGE:
        WinProcTaskChange(task);
        break;
    case WM_TASK_CURTASK_CHANGE:
        WinProcTaskCurTskChange(task);
        break;
    case WM_TASK_INIT:
        WinProcTaskInit();
        break;
    case WM_TASK_LOCAL_COUNT:
    case WM_TASK_SCANLOCAL_COUNT:
        break;
    case WM_TASK_SHOW_TIPS:
        ShowTips(0, {});
        break;
    case WM_TASK_REMOVE_ALL:
        WinProcTaskRemoveAll(reinterpret_cast<const char*>(wParam));
        break;
    case WM_TASK_REMOVE_ONE:
        WinProcTaskRemoveOne(task);
        break;
    case WM_LOCAL_DISK_FULL:
        WinProcDiskFull(true);
        break;
    case WM_CLOUD_DISK_FULL:
        WinProcDiskFull(false);
        break;
    case WM_TASK_ZERO_CONTENT_FILE:
    case WM_TASK_ABOVE_4G_FILE:
    case WM_TASK_OVER_DIRECTORY_NUM:
        WinProcFailureRow(message, task);
        break;
    case WM_TASK_SHOW_COMPLETE_TIP:
        ShowCompleteTip(static_cast<int>(wParam));
        break;
    case WM_TASK_FAILED:
        // Changes no list; the result only tells whether a row came with the message.
        return task ? 0 : -1;
    case WM_SCAN_COMPARE:
        WinProcScanCompare(wParam, lParam);
        break;
    case WM_INIT_SIDEBAR_SYNC_STATE:
        InitSideBarSyncState();
        break;
    case WM_TASK_PAUSE_END:
        WinProcPauseEnd();
        break;
    case WM_SHOW_TIPS: {
        // The text is optional: a null lParam becomes an empty string. It is read through the
        // pointer before the caller frees the payload.
        const auto* text = reinterpret_cast<const std::wstring*>(lParam);
        return OnShowtipInSyncinfo(static_cast<int>(wParam), text ? *text : std::wstring());
    }
    case WM_TASK_PAUSE_SWITCH:
        OnBtnClickSyncPause();
        break;
    case WM_SHOW_DISCONNECT_INFO:
        OnShowDisConnectInfo();
        break;
    default:
        break;
    }
    return 0;
}

void CSyncInfoDlg::customEvent(QEvent* event)
{
    // From returns null for events that are not skin messages; those go on to QDialog.
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return QDialog::customEvent(event);
    switch (msg->Msg()) {
    case WM_DUI_LBUTTONUP:
        OnDUILButtonUp(msg->Control());
        break;
    case WM_DUI_TABSELCHANGED:
        OnDUITabSelChanged(static_cast<int>(msg->WParam()));
        break;
    case WM_DUI_LVNOTIFY:
        OnListViewNotify(reinterpret_cast<const void*>(msg->WParam()));
        break;
    case WM_DUI_VSCROLL:
        OnVScrollNotify();
        break;
    default:
        break;
    }
}

void CSyncInfoDlg::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the window lives as long as the program.
    event->ignore();
    hide();
}

void CSyncInfoDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Restored from the task bar: the minimise button is drawn afresh (it was last drawn pressed).
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        DUIRedraw(m_pMinBtn);
}

void CSyncInfoDlg::OnDUILButtonUp(QWidget* control)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnDUILButtonUp");
    // Must come before the comparisons: a control missing from the form is a null member, so a
    // null argument would match the first missing one and run its action.
    if (!control)
        return;
    if (control == m_pCloseBtn || control == m_pOkBtn) {
        hide();
    } else if (control == m_pMinBtn) {
        showMinimized();
    } else if (control == m_pSyncPauseBtn) {
        OnBtnClickSyncPause();
    } else if (control == m_pClearBtn) {
        ClearHistory();
    } else if (control == m_pSyncingRadio) {
        TabChangeShow(0);
    } else if (control == m_pSyncCompleteRadio) {
        TabChangeShow(1);
    } else if (control == m_pSyncFailedRadio) {
        RecordBehavior(kFailedTabRecord);
        TabChangeShow(2);
    }
}

int CSyncInfoDlg::OnDUITabSelChanged(int tab)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnDUITabSelChanged");
    // Gives -1 if one of the three tab forms is missing. An index outside 0 to 2 is ignored and
    // still gives 0.
    if (!m_pSyncingForm || !m_pSyncCompleteForm || !m_pSyncFailedForm)
        return -1;
    if (tab >= 0 && tab <= 2)
        TabChangeShow(tab);
    return 0;
}

void CSyncInfoDlg::ClearHistory()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::ClearHistory");
    // Works on the tab that is checked, so on the syncing tab the button does nothing. In both
    // branches the engine's history is cleared along with the list shown, and the bar goes back to
    // 0 before the refresh, because the refresh takes its first row from the bar's position.
    if (DUIGetCheckState(m_pSyncCompleteRadio) == 1) {
        TANSYI_ClearHistory();
        m_SyncOkList.RemoveAll();
        if (DUIIsVisible(m_pSyncCompleteScrollBar)) {
            DUIScrollSetPos(m_pSyncCompleteScrollBar, 0);
            DUISetVisible(m_pSyncCompleteScrollBar, false);
        }
        RefreshListSyncOk();
        ShowTaskNumInfo(1);
    } else if (DUIGetCheckState(m_pSyncFailedRadio) == 1) {
        TANSYI_ClearUnFinishHistory();
        m_SyncFailList.RemoveAll();
        if (DUIIsVisible(m_pSyncFailedScrollBar)) {
            DUIScrollSetPos(m_pSyncFailedScrollBar, 0);
            DUISetVisible(m_pSyncFailedScrollBar, false);
        }
        RefreshListSyncFail();
        WriteFailedCounter();
        if (!m_bPause)
            PostSideBar(6, 0, {}, {});
    }
}

void CSyncInfoDlg::WriteFailedCounter()
{
    DUISetText(m_pSyncInfoStatic, QString::fromUtf8(kFailedCounter).arg(m_SyncFailList.GetCount()));
    DUISetVisible(m_pSyncInfoStatic, true);
    DUISetVisible(m_pSyncInfoSyncingStatic, false);
}

void CSyncInfoDlg::ApplyScrollRule(IDUIStatic* bar, int rows)
{
    // Exactly seven rows already show the bar. The current info is read first so that the fields
    // not set here, such as the page size, go back unchanged. With 10 rows and a page of 7, nMax
    // becomes 10 + 7 - 6 = 11. Below seven rows the position returns to 0, or the list would start
    // at a row that no longer exists.
    if (rows >= kVisibleRows) {
        tagDUIScrollInfo info;
        DUIScrollGetInfo(bar, info);
        info.nMin = 0;
        info.nMax = rows + info.nPage - 6;
        DUIScrollSetInfo(bar, info);
        DUISetVisible(bar, true);
    } else {
        DUIScrollSetPos(bar, 0);
        DUISetVisible(bar, false);
    }
}

void CSyncInfoDlg::RecordBehavior(const char* code)
{
    CTansyApp::RecordUserBehavior(code, WideToUtf8(theApp.m_strLoginAccount));
}

void CSyncInfoDlg::SetPauseText(const QString& text)
{
    DUISetText(m_pSyncPauseBtn, text);
}

// The distinct sync folders (first components of the rows' relative paths) in byte order, joined by
// ";". A row with an empty relative path adds nothing; complete tells whether one was met.
std::string CSyncInfoDlg::SyncFolders(bool skipEmpty, bool& complete) const
{
    complete = true;
    std::set<std::string> folders;
    // The cast is only there to call the list's accessors from a const method; the rows are read
    // and not changed.
    auto& rows = const_cast<CSyncTaskData&>(m_SyncingList);
    for (int i = 0; i < rows.GetCount(); ++i) {
        const std::string& relDir = rows.GetAt(i)->m_strRelDir;
        if (relDir.empty()) {
            // With skipEmpty false, one such row makes the whole result empty. With true the
            // others are still collected, and complete stays false to report the gap.
            complete = false;
            if (!skipEmpty)
                return {};
            continue;
        }
        // Drops the leading character, which the empty check above makes possible, then cuts at
        // the next slash. Rows "/pics/a.png", "/docs/b.txt" and "/docs/c.txt" give "docs;pics"; a
        // path with no further slash is taken whole.
        const std::string rest = relDir.substr(1);
        folders.insert(rest.substr(0, rest.find('/')));
    }
    std::string joined;
    for (const std::string& folder : folders)
        joined += (joined.empty() ? "" : ";") + folder;
    return joined;
}

void CSyncInfoDlg::PostSideBar(int state, int count, const std::string& speed, const std::string& dirs)
{
    // Only queues the record. Among the calls in this source, a count other than 0 goes with state
    // 4 alone.
    m_sideBarQueue.Push({state, count, speed, dirs});
}

void CSyncInfoDlg::OnBtnClickSyncPause()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnBtnClickSyncPause");
    QString text;
    if (m_bPause) {
        RecordBehavior(kResumeRecord);
        TANSY_LOG(LOG_INFO, "【界面】恢复同步");
        m_bPause = false;
        // Without the network the engine stays paused: the sign-in after the network's return resumes it.
        if (theApp.GetTrayState() != APP_STATE_DISCONNECT)
            TANSYI_ResumeSync(false);
        // With tasks in the list, only the state set by a pause turns into syncing; a disconnected
        // tray keeps its state. With an empty list there is nothing to resume, so the tray returns
        // to normal.
        if (IsSyncing() && theApp.GetTrayState() == APP_STATE_RECONNECTED)
            theApp.SetTrayState(APP_STATE_SYNCING);
        else if (!IsSyncing() && theApp.GetTrayState() != APP_STATE_NORMAL)
            theApp.SetTrayState(APP_STATE_NORMAL);
        theApp.UpdataAllView();
        text = QString::fromUtf8(kPauseAll);
        if (IsSyncing()) {
            bool complete = true;
            PostSideBar(4, m_SyncingList.GetCount(), {}, SyncFolders(true, complete));
        } else {
            PostSideBar(4, 0, {}, {});
            PostSideBar(7, 0, {}, {});
        }
    } else {
        RecordBehavior(kPauseRecord);
        m_bPause = true;
        // Stays 0 until WinProcPauseEnd reports that the engine has come to rest; m_bPause is set
        // at once.
        m_bPauseDone = 0;
        TANSYI_PauseSync(false);
        theApp.SetTrayState(APP_STATE_RECONNECTED);
        theApp.UpdataAllView();
        text = QString::fromUtf8(kPausing);
        // Blocks the button, not this method: the tray and WM_TASK_PAUSE_SWITCH can still resume
        // during the pausing. WinProcPauseEnd enables it again.
        DUIEnable(m_pSyncPauseBtn, false);
        TANSY_LOG(LOG_INFO, "【界面】暂停");
        PostSideBar(3, 0, {}, {});
    }
    // Needed here because OnTimer leaves the syncing list alone while paused; without it the rows
    // would stay as last drawn before the pause.
    RefreshListSyncing();
    SetPauseText(text);
}

void CSyncInfoDlg::WinProcPauseEnd()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::WinProcPauseEnd");
    TANSY_LOG(LOG_INFO, "【界面】收到暂停完毕的通知");
    m_bPauseDone = 1;
    // The text follows the state now: a resume while pausing (1140) must not leave "全部同步" on a
    // running sync.
    const QString text = QString::fromUtf8(m_bPause ? kSyncAll : kPauseAll);
    SetPauseText(text);
    TANSY_LOG(LOG_INFO, "【界面】设置前是暂停中，设置的数据是(%s),设置后的数据是(%s)", text.toUtf8().constData(),
              DUIGetText(m_pSyncPauseBtn).toUtf8().constData());
    DUIEnable(m_pSyncPauseBtn, true);
    TANSY_LOG(LOG_INFO, "【界面】Enable");
}

void CSyncInfoDlg::WinProcDiskFull(bool local)
{
    XLOG_FUNC_TRACE(local ? "CSyncInfoDlg::WinProcLocalDiskFull" : "CSyncInfoDlg::WinProcCloudDiskFull");
    // Set here and not left to the click action, which is skipped when the user has already
    // paused; a scan during that pause may have moved the tray to syncing.
    if (theApp.GetTrayState() != APP_STATE_RECONNECTED)
        theApp.SetTrayState(APP_STATE_RECONNECTED);
    m_bDiskFullPause = 1;
    // A full disk pauses; it never resumes a sync the user paused.
    if (!m_bPause)
        OnBtnClickSyncPause();
    ShowUIMessageBox(QString::fromUtf8(local ? kLocalDiskFull : kCloudDiskFull),
                     QString::fromStdWString(m_strTipTitle), UIMB_ONEBUTTON, UIMB_ICONWARN,
                     QString::fromUtf8(kNoMoreTipsText), this);
    (local ? g_bLocalDiskFullPosted : g_bCloudSpaceFullPosted) = false;
    m_bDiskFullPause = 0;
}

void CSyncInfoDlg::WinProcScanCompare(uintptr_t wParam, intptr_t lParam)
{
    const auto* scanning = reinterpret_cast<const uint8_t*>(wParam);
    const auto* changed = reinterpret_cast<const uint8_t*>(lParam);
    // Both values arrive as pointers to bytes; if either is null the message is dropped and the
    // scan state stays as it was.
    if (scanning && changed)
        RefreshScanAndCompareState(*scanning != 0, *changed != 0);
}

void CSyncInfoDlg::RefreshScanAndCompareState(bool scanning, bool changed)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::RefreshScanAndCompareState");
    if (scanning) {
        m_bScanning = true;
        // A running transfer already has its own tray state and tip, so the scan shows itself only
        // when the list is empty or paused.
        if ((!IsSyncing() || m_bPause) && !m_bDiskFullPause) {
            if (theApp.GetTrayState() != APP_STATE_SYNCING)
                theApp.SetTrayState(APP_STATE_SYNCING);
            theApp.RefreshScanAndCompareTipsInfo(true);
        }
        return;
    }
    m_bScanning = false;
    if (!changed) {
        // A scan that found nothing takes its tip away unless a transfer is running. If paused,
        // the tray goes back to the paused state; if idle, control falls through to the last test
        // and the tray becomes normal.
        if (!(IsSyncing() && !m_bPause)) {
            theApp.RefreshScanAndCompareTipsInfo(false);
            if (m_bPause) {
                if (theApp.GetTrayState() != APP_STATE_RECONNECTED)
                    theApp.SetTrayState(APP_STATE_RECONNECTED);
                return;
            }
        }
    } else if (m_bPause) {
        // Changes were found but the user has paused: the paused state comes back in place of the
        // one the scan set.
        if (theApp.GetTrayState() != APP_STATE_RECONNECTED)
            theApp.SetTrayState(APP_STATE_RECONNECTED);
        return;
    }
    // Reached only when not paused. With tasks in the list the tray is left as it is.
    if (theApp.GetTrayState() != APP_STATE_NORMAL && !IsSyncing())
        theApp.SetTrayState(APP_STATE_NORMAL);
}

void CSyncInfoDlg::OnTimer(int id)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnTimer");
    if (id == kTimerSecond) {
        if (!m_bPause) {
            // The total is built anew each second, and speeds of 1.0 or less are left out: 2048,
            // 0.5 and 1024 give 3072. While paused the sum is not touched and keeps its last
            // value.
            m_dTotalSpeed = 0;
            if (IsSyncing()) {
                for (int i = 0; i < m_SyncingList.GetCount(); ++i)
                    if (const double speed = m_SyncingList.GetAt(i)->m_dSpeed; speed > 1.0)
                        m_dTotalSpeed += speed;
                // A row without a relative path names no folder; the round still ends normally.
                bool complete = true;
                const std::string folders = SyncFolders(true, complete);
                PostSideBar(4, m_SyncingList.GetCount(), SpeedToStr(m_dTotalSpeed), folders);
            }
            RefreshTaskTipsInfo();
        }
        if (DUIGetCheckState(m_pSyncingRadio) == 1) {
            if (!m_bPause) {
                // The bar is settled before the list is drawn, since it decides the first row
                // shown. Only this tab stands still during a pause; the other two are refreshed
                // every second regardless.
                ApplyScrollRule(m_pSyncingScrollBar, m_SyncingList.GetCount());
                ShowTaskNumInfo(0);
                RefreshListSyncing();
            }
        } else if (DUIGetCheckState(m_pSyncCompleteRadio) == 1) {
            ApplyScrollRule(m_pSyncCompleteScrollBar, m_SyncOkList.GetCount());
            ShowTaskNumInfo(1);
            RefreshListSyncOk();
        } else if (DUIGetCheckState(m_pSyncFailedRadio) == 1) {
            ApplyScrollRule(m_pSyncFailedScrollBar, m_SyncFailList.GetCount());
            WriteFailedCounter();
            RefreshListSyncFail();
        }
        return;
    }
    if (id != kTimerComplete)
        return;
    // A single-shot timer has stopped by itself when it fires; this also cancels a pending one
    // when the round is run by a direct call.
    m_timer3.stop();
    // Tasks that arrived during the wait cancel the completion: no tip, no shutdown, and the
    // shutdown mark stays set for the next time.
    if (IsSyncing())
        return;
    ShowCompleteTip(1);
    if (DUIGetCheckState(m_pShutdownAfterSync) == 1) {
        // Cleared before the dialog opens, so the mark serves for one completion only, whatever
        // the dialog's outcome.
        DUISetCheckState(m_pShutdownAfterSync, 0);
        CShutDownTipsDlg shutdown;
        shutdown.m_nCountdown = CShutDownTipsDlg::kCountdownSeconds;
        if (shutdown.Create())
            shutdown.DoModal();
    }
    DUISetCheckState(m_pShutdownAfterSync, 0);
}
