// The cloud view's windows: the view window ("VDViewClass") with its endpoint, the list with its
// loading bar and columns, the docked side bar, the events of all of them and of the host's browser
// window (one event filter, CVDViewEvents), and the switch between the two list modes.
#include "IVDShellView.h"

#include "IVDShellFolder.h"
#include "Util.h"
#include "VDListView.h"
#include "VDLoadingBar.h"
#include "VDModule.h"
#include "VDSignIn.h"
#include "VDViewMessages.h"
#include "VDViewRegistry.h"
#include "VDViewSeams.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/ini/Profile.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ShellPath.h"
#include "platform/shell/Stream.h"
#include "platform/shellqt/WidgetHandle.h"
#include "platform/shellqt/WindowMessage.h"
#include "sdk/KestrelSdk.h"
#include "skin/WndEndpoint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

// The events of the view's windows, in place of their window procedures.
class CVDViewEvents : public QObject
{
public:
    explicit CVDViewEvents(CIVDShellView* view) : m_view(view) {}

    // The windows served, kept as plain objects: a window being deleted is no longer of its class.
    void Watch(QObject* viewWindow, QObject* list);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnViewWindow(QEvent* event);
    bool OnList(QEvent* event);
    bool OnListKey(QObject* watched, QEvent* event);

    CIVDShellView* m_view;
    QObject* m_viewWindow = nullptr;
    QObject* m_list = nullptr;
    // The list's two views (report and icons), where its keys arrive.
    std::vector<QObject*> m_listViews;
};

// Here, where the events object is complete.
CIVDShellView::CIVDShellView() : m_channel(std::make_shared<SendChannel>()) {}

CIVDShellView::~CIVDShellView() = default;

namespace {

constexpr int kListControlId = 123;
constexpr int kDockedSideBarWidth = 240;

uint32_t GetLe32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// A request to the program's command window; nothing is sent when the program is not there.
void SendToProgram(uint64_t code)
{
    if (plat::EndpointClient::Exists(COMMAND_WINDOW_CLASS))
        plat::EndpointClient::SendToFirst(COMMAND_WINDOW_CLASS, plat::CopyData{code, 0, {}}, nullptr,
                                          plat::EndpointClient::kDefaultTimeoutMs);
}

// The browser windows' key events: F5 refreshes the view the browser shows now, found among the live
// views (never a view that has gone).
class CBrowserEvents : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F5)
            return false;
        CComPtr<CIVDShellView> shown;
        vdview::VisitViews([&](CVDListView*, QWidget* viewWindow, CIVDShellView* view) {
            if (viewWindow && viewWindow->parentWidget() == watched)
                shown = view;
            return !shown;
        });
        if (!shown)
            return false;
        shown->Refresh();
        return true;
    }
};

CBrowserEvents& BrowserEvents()
{
    static CBrowserEvents* events = new CBrowserEvents;
    return *events;
}

} // namespace

void CVDViewEvents::Watch(QObject* viewWindow, QObject* list)
{
    if (viewWindow) {
        m_viewWindow = viewWindow;
        viewWindow->installEventFilter(this);
    }
    if (list) {
        m_list = list;
        list->installEventFilter(this);
        for (QAbstractItemView* view : list->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly)) {
            m_listViews.push_back(view);
            view->installEventFilter(this);
        }
    }
}

bool CVDViewEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewWindow && m_viewWindow)
        return OnViewWindow(event);
    if (watched == m_list && m_list)
        return OnList(event);
    if (m_list && std::find(m_listViews.begin(), m_listViews.end(), watched) != m_listViews.end())
        return OnListKey(watched, event);
    return false;
}

bool CVDViewEvents::OnListKey(QObject* watched, QEvent* event)
{
    // The list's focus is the view's: activated with focus, or without it.
    if (event->type() == QEvent::FocusIn) {
        m_view->OnSetFocus();
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            m_view->OnKillFocus();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Backspace)
        return false;
    // Backspace in the list is Delete there (the label editor, a widget of its own, keeps its keys).
    QKeyEvent asDelete(QEvent::KeyPress, Qt::Key_Delete, key->modifiers());
    QCoreApplication::sendEvent(watched, &asDelete);
    return true;
}

bool CVDViewEvents::OnViewWindow(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        m_view->OnSize(size.width(), size.height());
        return false;
    }
    case QEvent::StyleChange:
        // The desktop's settings changed: the one-click setting may be another now.
        m_view->_UpdateShellSettings();
        return false;
    case QEvent::FocusIn:
        m_view->OnSetFocus();
        if (m_view->m_hwndList)
            m_view->m_hwndList->ActiveView()->setFocus();
        return false;
    case QEvent::FocusOut:
        m_view->OnKillFocus();
        return false;
    default:
        break;
    }
    const CWindowMessage* message = CWindowMessage::From(event);
    if (!message)
        return false;
    if (message->Message() == WM_VD_VIEW_POSTED_COPYDATA) {
        const auto* posted = static_cast<const CPostedCopyData*>(message);
        TANSY_LOG(misc::LOG_INFO, "%d", static_cast<int>(posted->Request().dwData));
        m_view->ShellServerProc(&posted->Request());
        return true;
    }
    if (message->Message() == WM_VD_COMMAND) {
        const UINT id = static_cast<UINT>(message->WParam() & 0xFFFF);
        m_view->OnCommand(id);
        // The menu bar's commands, and its refresh of the shown folder.
        if (id == IDM_VD_REFRESH_VIEW)
            m_view->OnRefresh();
        else if (id <= IDM_VD_MENUBAR_LAST || id == IDM_VD_REFRESH)
            m_view->OnSelectMenuBar(id);
        return true;
    }
    return false;
}

bool CVDViewEvents::OnList(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // The loading bar stays in the middle of the list; hidden while it moves, shown again only
        // while it is wanted.
        CVDLoadingBar* bar = m_view->m_hwndLoadingBar;
        if (bar) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            const bool visible = bar->isVisible();
            if (visible)
                bar->hide();
            bar->move(size.width() / 2 - CVDLoadingBar::kWidth / 2, size.height() / 2 - CVDLoadingBar::kHeight);
            if (visible && m_view->m_bShowLoadingBar)
                bar->show();
        }
        return false;
    }
    const CWindowMessage* message = CWindowMessage::From(event);
    if (!message)
        return false;
    switch (message->Message()) {
    case WM_VD_VIEW_ATTACH_SIDEBAR:
        m_view->AttachSideBar(reinterpret_cast<QWidget*>(message->WParam()));
        return true;
    case WM_VD_VIEW_SIDEBAR_EXPANDED:
        vdview::SideBarExpanded() = message->WParam() ? 1 : 0;
        if (m_view->m_hWnd)
            m_view->OnSize(m_view->m_hWnd->width(), m_view->m_hWnd->height());
        return true;
    case WM_VD_REFRESH_ALL_VIEWS:
        vdview::VisitViews([](CVDListView* list, QWidget*, CIVDShellView*) {
            QCoreApplication::postEvent(list, new CWindowMessage(WM_VD_REFRESH_VIEW, 0, 0));
            return true;
        });
        return true;
    case WM_VD_REFRESH_VIEW:
        m_view->Refresh();
        return true;
    case WM_VD_LIST_FILL_START:
        m_view->UpdateViewList();
        return true;
    case WM_VD_SIDEBAR_OPEN_VIEW:
        m_view->OpenProgramView(message->WParam());
        return true;
    case WM_VD_DOWNLOAD_SELECTED:
        if (const VDSelectionDownload download = VDGetViewSeams().downloadSelection)
            download(m_view);
        return true;
    case WM_VD_UPDATE_THUMBNAIL:
        if (message->WParam()) {
            // One item: the folder list and the id are the message's, freed here.
            LPITEMIDLIST folder = reinterpret_cast<LPITEMIDLIST>(message->WParam());
            std::unique_ptr<std::u16string> id(reinterpret_cast<std::u16string*>(message->LParam()));
            if (const VDThumbnailOne update = VDGetViewSeams().updateThumbnail; update && id)
                update(m_view, folder, *id);
            VDPidlMgr::Delete(folder);
        } else if (message->LParam()) {
            CIVDShellView::PostUpdateTbImg(reinterpret_cast<LPITEMIDLIST>(message->LParam()));
        }
        return true;
    case WM_VD_UPDATE_THUMBNAIL_LIST: {
        auto* batch = reinterpret_cast<ThumbnailUpdateBatch*>(message->LParam());
        const VDThumbnailBatch update = VDGetViewSeams().updateThumbnails;
        if (batch && !message->WParam() && update) {
            update(m_view, batch);
        } else if (batch) {
            // Nobody takes the batch: it goes here rather than stay behind.
            for (ThumbnailUpdateEntry* entry : *batch)
                delete entry;
            delete batch;
        }
        return true;
    }
    case WM_VD_LIST_FILL_PAGE:
        // The sender keeps the page and its range; a page without either is ignored.
        if (message->WParam() && message->LParam())
            const_cast<CWindowMessage*>(message)->result =
                m_view->DrawViewList(reinterpret_cast<IEnumIDList*>(message->WParam()),
                                     reinterpret_cast<const VDPageRange*>(message->LParam()));
        return true;
    default:
        return false;
    }
}

HRESULT CIVDShellView::CreateViewWindow(IShellView* /*previous*/, const FOLDERSETTINGS* settings,
                                        IShellBrowser* browser, RECT* rect, HWND* hwnd)
{
    XLOG_FUNC_TRACE("CIVDShellView::CreateViewWindow");
    if (!m_pFolder) {
        TANSY_LOG(misc::LOG_ERROR, "CIVDShellView::CreateViewWindow() m_pFolder==NULL");
        return E_FAIL;
    }
    if (!settings || !browser || !rect || !hwnd)
        return E_INVALIDARG;
    *hwnd = nullptr;
    // A sync-folder link opens the local folder in its place; no view is made for it.
    // A view that makes no window is dropped by its host: the folder gives back its reference too.
    if (BrowseToSyncFolder(browser)) {
        m_pFolder->ForgetView(this);
        return E_FAIL;
    }
    m_FolderSettings = *settings;
    IStream* state = nullptr;
    if (SUCCEEDED(browser->GetViewStateStream(STGM_READ, &state)) && state) {
        uint8_t bytes[8];
        ULONG read = 0;
        if (SUCCEEDED(state->Read(bytes, sizeof bytes, &read)) && read == sizeof bytes)
            m_FolderSettings.ViewMode = GetLe32(bytes + 4);
        state->Release();
    }
    HWND parent = nullptr;
    if (FAILED(browser->GetWindow(&parent)) || !parent) {
        m_pFolder->ForgetView(this);
        return E_FAIL;
    }
    m_hwndBrowser = WidgetOf(parent);
    m_pShellBrowser = browser;
    browser->AddRef();
    QWidget*& watched = vdview::WatchedBrowser();
    if (!watched)
        vdview::SideBarExpanded() = 1;

    m_events = std::make_unique<CVDViewEvents>(this);
    m_hWnd = new QWidget(m_hwndBrowser);
    m_hWnd->setObjectName(QString::fromStdU16String(VDModule::LoadString(104)));
    m_hWnd->setFocusPolicy(Qt::StrongFocus);
    m_hWnd->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    m_events->Watch(m_hWnd, nullptr);
    OnCreate();
    *hwnd = HwndOf(m_hWnd);

    // The program and the caches reach the view through its endpoint (same user only).
    m_endpoint = std::make_unique<CWndEndpoint>();
    const std::string title = QString::fromStdU16String(VDPidlMgr::NameOf(VDPidlMgr::GetLastItem(m_pidlFolder))).toStdString();
    const int opened = m_endpoint->Open(VD_VIEW_CLASS, title, [this](const plat::CopyData& request) {
        return ShellServerProc(&request);
    });
    if (opened != 0)
        TANSY_LOG(misc::LOG_ERROR, "the view's endpoint did not open (%d)", opened);

    if (!watched) {
        SendToProgram(VD_COPYDATA_VIEW_OPENED);
        watched = m_hwndBrowser;
        m_hwndBrowser->installEventFilter(&BrowserEvents());
        // The next view of this thread watches the next browser window and tells the program again.
        QObject::connect(m_hwndBrowser, &QObject::destroyed, &BrowserEvents(), [slot = &watched] { *slot = nullptr; });
    }

    if (!CIVDShellFolder::IsHostInExplorer()) {
        ModifyStyle(0, LVS_SINGLESEL);
        vdview::SetFileDialogView(this);
    }
    return S_OK;
}

bool CIVDShellView::BrowseToSyncFolder(IShellBrowser* browser)
{
    const std::u16string id = VDPidlMgr::IdOf(VDPidlMgr::GetLastItem(m_pidlFolder));
    if (id.find(u"SyncDir") == std::u16string::npos)
        return false;
    const size_t colon = id.find(u':');
    const std::string number =
        colon == std::u16string::npos ? std::string() : QString::fromStdU16String(id.substr(colon + 1)).toStdString();
    const int n = std::atoi(number.c_str());
    std::vector<std::string> paths;
    GetSyncDirPath(paths);
    if (n < 0 || n >= static_cast<int>(paths.size()))
        return true;
    PIDLIST_ABSOLUTE target = ILCreateFromPath(paths[static_cast<size_t>(n)]);
    if (target) {
        browser->BrowseObject(target, 0);
        ILFree(target);
    }
    return true;
}

void CIVDShellView::GetSyncDirPath(std::vector<std::string>& paths)
{
    plat::RegKey key;
    if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) != plat::kErrorSuccess)
        return;
    std::string value;
    if (key.QueryString("SyncDirPath", value) != plat::kErrorSuccess)
        return;
    // Each path ends with ";".
    size_t start = 0;
    for (size_t end = value.find(';'); end != std::string::npos; end = value.find(';', start)) {
        if (end > start)
            paths.push_back(value.substr(start, end - start));
        start = end + 1;
    }
}

void CIVDShellView::OnCreate()
{
    XLOG_FUNC_TRACE("CIVDShellView::OnCreate");
    if (!_CreateListView())
        return;
    const int columns = Util::IsCurRevShareDir(m_pidlFolder) ? _InitShareView() : _InitListView();
    if (Util::ParIsRevShareDir(m_pidlFolder)) {
        // A share opened for the first time is accepted.
        PidlListNode node;
        node.pidl = m_pidlFolder;
        Util::ReplyShareAndRefresh(&node);
    }
    if (columns) {
        m_nRefreshKind = 0;
        PostUpdateMainWnd(false);
    }
}

bool CIVDShellView::_CreateListView()
{
    auto* list = new CVDListView(m_dwListStyle, m_hWnd);
    list->setProperty("controlId", kListControlId);
    list->setGeometry(0, 0, 0, 0);
    m_hwndList = list;
    list->isBoundSyncFolder = [this](LPCITEMIDLIST item) { return IsBoundSyncFolder(item); };
    list->onBeginLabelEdit = [this](int row) { return OnBeginLabelEdit(row) != 0; };
    WatchHeader();
    _UpdateShellSettings();
    m_hwndLoadingBar = new CVDLoadingBar(list);
    m_hwndLoadingBar->move(0, 0);
    m_hwndLoadingBar->show();
    vdview::AddView(list, m_hWnd, this);
    m_events->Watch(nullptr, list);
    list->onSelectionChanged = [this](int row, bool was, bool is) { OnItemChanged(row, was, is); };
    list->show();
    if (m_pidlFolder && VDGetViewSeams().sideBar) {
        QWidget* focus = QApplication::focusWidget();
        vdview::QueueSideBar(list);
        if (focus)
            focus->setFocus();
    }
    return true;
}

void CIVDShellView::InsertColumns(const int (&strings)[4], const int (&widths)[4], int count)
{
    if (m_bColumnsSet || !m_hwndList)
        return;
    m_bColumnsSet = true;
    m_hwndList->SetRedraw(false);
    DeleteCtrlItem();
    m_hwndList->SetRedraw(true);
    for (int i = 0; i < count; ++i)
        m_hwndList->InsertColumn(i, QString::fromStdU16String(VDModule::LoadString(strings[i])).left(20), widths[i],
                                 100);
}

int CIVDShellView::_InitListView()
{
    InsertColumns({237, 238, 239, 0}, {240, 125, 125, 0}, 3);
    return 1;
}

int CIVDShellView::_InitShareView()
{
    InsertColumns({237, 241, 238, 240}, {240, 125, 125, 125}, 4);
    return 1;
}

void CIVDShellView::AttachSideBar(QWidget* sideBar)
{
    if (!sideBar || !m_hWnd)
        return;
    m_pSideBar = sideBar;
    sideBar->setParent(m_hWnd);
    const int width = m_hWnd->width();
    const int height = m_hWnd->height();
    sideBar->setMinimumHeight(height >= 500 ? 0 : 500);
    sideBar->setGeometry(width - kDockedSideBarWidth, 0, kDockedSideBarWidth, height);
    sideBar->show();
    if (m_hwndList)
        m_hwndList->setGeometry(0, 0, width - kDockedSideBarWidth, height);
    // A thread whose last side bar the user collapsed shows the new one collapsed too.
    OnSize(width, height);
    QCoreApplication::postEvent(sideBar, new CWindowMessage(WM_VD_SIDEBAR_LIST_FILLED, 0, 0));
    m_hWnd->activateWindow();
}

void CIVDShellView::OnCommand(UINT id)
{
    if (const VDMenuCommand command = VDGetViewSeams().menuCommand)
        command(m_pFolder, m_pidlFolder, id, nullptr);
}

void CIVDShellView::OnSelectMenuBar(UINT id)
{
    XLOG_FUNC_TRACE("CIVDShellView::OnSelectMenuBar");
    if (const VDMenuCommand command = VDGetViewSeams().menuCommand)
        command(nullptr, nullptr, id, nullptr);
    // The program's own windows: check for updates, settings, about.
    if (id == IDM_VD_CHECK_UPDATE)
        SendToProgram(VD_COPYDATA_SHOW_UPGRADE);
    else if (id == IDM_VD_SETTINGS)
        SendToProgram(VD_COPYDATA_SHOW_SETTINGS);
    else if (id == IDM_VD_ABOUT)
        SendToProgram(VD_COPYDATA_SHOW_HELP);
    else if (id == IDM_VD_REFRESH)
        RefreshCatolog(m_pidlFolder);
}

bool CIVDShellView::RefreshCatolog(LPCITEMIDLIST folder)
{
    if (!folder)
        return false;
    if (const VDMenuCommand command = VDGetViewSeams().menuCommand) {
        PidlListNode node;
        node.pidl = const_cast<LPITEMIDLIST>(folder);
        const int done = command(nullptr, nullptr, IDM_VD_REFRESH, &node);
        node.pidl = nullptr;
        return done != 0;
    }
    // Without the menus' runner the view lists its own folder again.
    return VDPidlMgr::IsEqualID(VDPidlMgr::GetLastItem(folder), VDPidlMgr::GetLastItem(m_pidlFolder)) &&
           SUCCEEDED(Refresh());
}

std::string CIVDShellView::GetPath()
{
    XLOG_FUNC_TRACE("CIVDShellView::GetPath");
    QFileDialog chooser(m_hWnd, QStringLiteral("请选择路径: "));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    if (chooser.exec() != QDialog::Accepted)
        return std::string();
    const QStringList chosen = chooser.selectedFiles();
    // Paths stay UTF-8 from here to the file calls.
    return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

void CIVDShellView::_UpdateShellSettings()
{
    if (!m_hwndList)
        return;
    // The desktop's style says whether items open with one click (else two, the classic way).
    QWidget* styled = m_hWnd ? m_hWnd.data() : static_cast<QWidget*>(m_hwndList.data());
    const bool oneClick = styled->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, styled) != 0;
    m_hwndList->SetExtendedStyle(oneClick ? LVS_EX_UNDERLINEHOT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TRACKSELECT : 0);
}

bool CIVDShellView::OpenProgramView(WPARAM which)
{
    XLOG_FUNC_TRACE("CIVDShellView::OpenProgramView");
    struct Special
    {
        int index;
        const char16_t* name;
        const char* operation;
    };
    static const Special kSpecials[] = {{VDSPECIAL_MESSAGES, u"短彩信", "30300106"},
                                        {VDSPECIAL_CONTACTS, u"通讯录", "30300105"},
                                        {VDSPECIAL_CALENDAR, u"日历", "30300104"},
                                        {VDSPECIAL_NOTES, u"Brindle笔记", "30300113"}};
    if (which < 1 || which > std::size(kSpecials))
        return false;
    const Special& special = kSpecials[which - 1];
    LPITEMIDLIST list = VDPidlMgr::Create(VDItemFields{VDPIDL_SPECIAL, special.name, {}, special.index});
    if (!list)
        return false;
    // The view's own opener when one is set, else the folder's request to the program.
    if (const VDProgramView open = VDGetViewSeams().programView)
        open(this, list);
    else if (m_pFolder)
        m_pFolder->ShellNimbraView(list);
    VDPidlMgr::Delete(list);
    tagUserBehaviorLog record;
    record.key = special.operation;
    record.owner = CVDSignIn::Instance().Account();
    record.reqChunnel = "10000024";
    record.result = "0";
    record.devType = "PC";
    record.oprStartTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")).toStdString();
    record.time = record.oprStartTime;
    RecordOprLogExAndXML(record, true);
    return true;
}

HRESULT CIVDShellView::Refresh()
{
    if (!m_hwndList)
        return E_FAIL;
    m_nRefreshKind = 1;
    PostUpdateMainWnd(false);
    return S_OK;
}

bool CIVDShellView::ModifyStyle(DWORD remove, DWORD add)
{
    bool same = false;
    vdview::VisitViews([&](CVDListView* list, QWidget*, CIVDShellView* view) {
        if (!view || !list)
            return true;
        const DWORD style = (list->Style() & ~remove) | add;
        if (style == list->Style()) {
            same = true;
            return false;
        }
        list->SetStyle(style);
        vdview::SetListStyle(style);
        m_dwListStyle = style;
        // The pictures of the new mode, from this view's own image lists.
        const auto& byId = (add & LVS_REPORT) && !m_ImageLists.smallIconOfItem.empty() ? m_ImageLists.smallIconOfItem
                                                                                       : m_ImageLists.thumbOfItem;
        if (byId.empty()) {
            if (const VDThumbnailDownload download = VDGetViewSeams().beginDownload)
                download(m_pidlFolder, m_nSortDirection, m_nSortColumn);
        } else {
            bool changed = false;
            for (int row = 0; row < list->ItemCount(); ++row) {
                const auto found = byId.find(VDPidlMgr::IdOf(list->ItemData(row)));
                if (found != byId.end() && list->ItemImage(row) != found->second)
                    changed = list->SetItemImage(row, found->second) || changed;
            }
            if (changed)
                list->update();
        }
        return true;
    });
    if (same)
        return false;
    const std::string file = SettingsFile();
    if (!file.empty())
        plat::WriteProfileString("Lumenfold", "VDViewStyle", (vdview::ListStyle() & LVS_REPORT) ? "1" : "0", file);
    return true;
}

HRESULT CIVDShellView::DestroyViewWindow()
{
    XLOG_FUNC_TRACE("CIVDShellView::DestroyViewWindow");
    TANSY_LOG(misc::LOG_INFO, "DestroyViewWindow");
    // The view-list thread stops first; its waits for the GUI thread end with the quit flag, so this
    // wait is bounded and never waits for the thread it runs on.
    QuitViewListThread();
    if (m_listThreadEnded && !m_listThreadEnded->Wait(2000))
        TANSY_LOG(misc::LOG_ERROR, "the view-list thread is still listing; it ends by itself");
    TANSY_LOG(misc::LOG_INFO, "while DestroyViewWindow");
    if (m_endpoint)
        m_endpoint->Close();
    vdview::ForgetFileDialogView(this);
    SetTbClearFlag();
    _DestoryMyImageList();
    CComPtr<CIVDShellView> registered = m_hwndList ? vdview::RemoveView(m_hwndList) : CComPtr<CIVDShellView>();
    CComPtr<CIVDShellView> self(this);
    const bool hadList = m_hwndList;
    if (hadList) {
        UIActivate(SVUIA_DEACTIVATE);
        m_hwndList->removeEventFilter(m_events.get());
        for (QAbstractItemView* shown : m_hwndList->findChildren<QAbstractItemView*>())
            shown->removeEventFilter(m_events.get());
        m_hwndList->onSelectionChanged = nullptr;
        m_hwndList->onBeginLabelEdit = nullptr;
        m_hwndList->isBoundSyncFolder = nullptr;
    }
    if (m_hWnd) {
        // The side bar closes before the window that holds it.
        if (m_pSideBar) {
            SendWindowMessage(m_pSideBar, WM_VD_SIDEBAR_VIEW_CLOSING);
            delete m_pSideBar.data();
        }
        DeleteCtrlItem();
        m_hWnd->removeEventFilter(m_events.get());
        delete m_hWnd.data();
    }
    m_hWnd = nullptr;
    if (hadList)
        ShowToolbarButton(true);
    if (m_pShellBrowser)
        m_pShellBrowser->Release();
    m_pShellBrowser = nullptr;
    m_uState = SVUIA_DEACTIVATE;
    SetCanDestroyView(false);
    // The last reference of the folder on this view goes with the window (the view keeps its folder).
    if (m_pFolder)
        m_pFolder->ForgetView(this);
    return hadList ? S_OK : E_FAIL;
}
