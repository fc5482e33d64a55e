// The local sync disk's view (IVDShellView2.h).
#include "IVDShellView2.h"

#include "ShellImageLists2.h"
#include "SyncDiskMonitor.h"

#include "Logger/FuncTrace.h"
#include "app/ShellViews.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "platform/shell/ShellMenu.h"
#include "platform/shell/ShellPath.h"
#include "platform/shell/ShellWindows.h"
#include "platform/shell/StrRet.h"
#include "platform/shell/Stream.h"
#include "platform/shellqt/DropTargetBridge.h"
#include "platform/shellqt/WidgetHandle.h"
#include "platform/shellqt/WindowMessage.h"
#include "vdrive/CloudSyncDirQuickLink_.h"
#include "vdrive/IVDShellFolder2.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include <mutex>

namespace syncview {
namespace {

// Shows the sync folder as an icon list inside a host browser window. CreateSyncDiskView makes the
// view and hands it the folder; CreateViewWindow then builds the widget and list, fills it and
// starts the monitor, and DestroyViewWindow undoes this. FillListView writes m_items and the list
// rows in the same order, and commands from either menu go through OnCommand, which maps selected
// rows back to m_items by index. Listing, opening and shortcut making can be replaced through one
// module-wide table of callbacks. That table, the count of open views and the previous listing's
// paths are shared by the module's views, each under its own mutex.
constexpr char kViewOpenLock[] = "EVENT_SYNVD_OPEN";
constexpr char16_t kStatusText[] = u"Brindle本地同步盘";
constexpr int kPathRole = Qt::UserRole + 1;
// Holds the item's type: 1 for a folder, which activation opens, and 2 for what ReadThroughFolder
// finds not to be one.
constexpr int kTypeRole = Qt::UserRole + 2;

struct tagServices
{
    std::mutex lock;
    SyncDiskViewServices services;
};

// A function-local static is built on first use, so the table can be set even while other static
// objects are still being initialised.
tagServices& Services()
{
    static tagServices services;
    return services;
}

// Returns a copy, so callbacks run without the lock held. One that calls VDSetSyncDiskViewServices
// does not deadlock, and a table swapped meanwhile does not affect a call in progress.
SyncDiskViewServices CurrentServices()
{
    tagServices& s = Services();
    std::lock_guard lock(s.lock);
    return s.services;
}

using ItemReader = std::function<void(IShellFolder* folder, PITEMID_CHILD child, SyncDiskViewItem& item)>;

// The item through the folder's own interface: names for parsing (the real path) and for showing,
// folders as sync folders.
void ReadThroughFolder(IShellFolder* folder, PITEMID_CHILD child, SyncDiskViewItem& item)
{
    // The two names are read independently: if one call fails, its field stays as the caller
    // passed it and the other is still filled.
    STRRET name{};
    if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_FORPARSING, &name)))
        StrRetToString(&name, child, item.fullPath);
    STRRET shown{};
    if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_NORMAL, &shown)))
        StrRetToString(&shown, child, item.name);
    // In and out value: it names the attribute asked about and comes back with what the item has.
    // A failed call counts as not a folder, giving type 2.
    SFGAOF attributes = SFGAO_FOLDER;
    PCUITEMID_CHILD one = child;
    item.type = SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)) && (attributes & SFGAO_FOLDER) ? 1 : 2;
}

// The folder's items in the folder's order.
std::vector<SyncDiskViewItem> ListOfFolder(IShellFolder* folder, const ItemReader& read = ReadThroughFolder)
{
    // A null folder, a failed enumeration or one that answers S_FALSE for "nothing to list" gives
    // this empty list, not an error.
    std::vector<SyncDiskViewItem> items;
    IEnumIDList* enumerator = nullptr;
    if (!folder || folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &enumerator) != S_OK ||
        !enumerator)
        return items;
    // The enumerated ids belong to this function. They are gathered first because sorting needs
    // them all, and each is freed once its item has been read.
    std::vector<PITEMID_CHILD> pidls;
    PITEMID_CHILD pidl = nullptr;
    ULONG fetched = 0;
    while (enumerator->Next(1, &pidl, &fetched) == S_OK && fetched == 1)
        pidls.push_back(pidl);
    enumerator->Release();
    std::stable_sort(pidls.begin(), pidls.end(), [folder](PITEMID_CHILD a, PITEMID_CHILD b) {
        // CompareIDs packs a signed 16-bit result into the low word of its HRESULT. A low word of
        // 0xFFFF becomes -1, so a sorts before b; without the narrowing cast it would read as
        // 65535. Equal items keep their enumeration order.
        return static_cast<int16_t>(static_cast<uint32_t>(folder->CompareIDs(0, a, b)) & 0xFFFF) < 0;
    });
    for (PITEMID_CHILD child : pidls) {
        SyncDiskViewItem item;
        read(folder, child, item);
        items.push_back(std::move(item));
        // The id is gone after this, so a reader must copy what it needs into the item and not
        // keep the pointer.
        ILFree(child);
    }
    return items;
}

void OpenInNewWindow(const std::string& utf8Path)
{
    if (!OpenShellWindow(utf8Path))
        CShellViews::OpenPlace(utf8Path);
}

// The real folder in the browser's window (which replaces this view), or in a new window. The browse
// is posted: the view's own widgets call this, and the browser deletes them when it shows the folder.
void OpenInHost(IShellBrowser* browser, const std::u16string& path, bool newWindow)
{
    std::string utf8Path = plat::TextCodec::Utf16ToUtf8(path);
    // Without a browser there is nothing to navigate, and without an application object there is
    // no event loop to post to, so both cases open a new window at once.
    if (newWindow || !browser || !QCoreApplication::instance()) {
        OpenInNewWindow(utf8Path);
        return;
    }
    // This reference keeps the browser alive until the posted call runs, since the view may
    // release its own before then. The lambda gives it back.
    browser->AddRef();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [browser, utf8Path = std::move(utf8Path)] {
            PIDLIST_ABSOLUTE target = ILCreateFromPath(utf8Path);
            const bool browsed =
                target && SUCCEEDED(browser->BrowseObject(target, SBSP_SAMEBROWSER | SBSP_ABSOLUTE));
            ILFree(target);
            browser->Release();
            // Reached when the path gives no id list or the browser refuses it. The lambda holds
            // only its own copy of the path and the browser, never the view, which the browse may
            // already have destroyed.
            if (!browsed)
                OpenInNewWindow(utf8Path);
        },
        Qt::QueuedConnection);
}

// "EVENT_SYNVD_OPEN", held while any view has a window: two holders of one name exclude each other
// even in one process, so the module counts its views.
std::mutex g_openLock;
// Guarded by g_openLock, as is g_openMutex, so the count and the named lock change together.
int g_openViews = 0;
std::unique_ptr<plat::NamedMutex> g_openMutex;

void ViewOpened()
{
    std::lock_guard lock(g_openLock);
    // Only the step from 0 to 1 takes the named lock; a second view just raises the count to 2. If
    // the lock can't be had, that is logged and the view still opens and is counted.
    if (g_openViews++ == 0) {
        g_openMutex = std::make_unique<plat::NamedMutex>(kViewOpenLock);
        if (!g_openMutex->TryLock())
            TANSY_LOG(misc::LOG_ERROR, "EVENT_SYNVD_OPEN is held elsewhere");
    }
}

void ViewClosed()
{
    std::lock_guard lock(g_openLock);
    // The first test keeps an unmatched close from taking the count below zero. With two views
    // open, the first close leaves 1 and keeps the lock, the second reaches 0 and drops it.
    if (g_openViews > 0 && --g_openViews == 0)
        g_openMutex.reset(); // unlocks
}

// The item's icon with its sync-state overlay drawn over it.
QIcon ItemIcon(ShellImageLists2& lists, const std::u16string& path, int overlay)
{
    // With no image the icon is empty, but the row is still added with its text.
    QImage image = lists.GetIcon(path, ShellImageLists2::kLargeList);
    if (image.isNull())
        return {};
    const VDImageList* large = lists.GetImageHandle(ShellImageLists2::kLargeList);
    // Overlay 0 means no state to show. It becomes -1 here, as does a missing image list, and the
    // plain icon is used.
    const int overlayIndex = large && overlay ? large->OverlayImage(overlay) : -1;
    if (overlayIndex >= 0) {
        // QPainter can't paint on every image format, indexed ones for example, so the icon is
        // converted to one that it can and that keeps transparency.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.drawImage(0, 0, large->Image(overlayIndex));
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace
} // namespace syncview

using namespace syncview;

// The view's window: the list filling it, the host's window messages, right clicks and the menu key.
class CSyncDiskViewWidget : public QWidget
{
public:
    // The drop bridge gets a callback, not a target, so the folder is asked for one through the
    // view, and the request fails once the view has detached.
    CSyncDiskViewWidget(CIVDShellView2* view, QWidget* parent)
        : QWidget(parent), m_view(view), m_drops([this](IDropTarget** target) {
              return m_view ? m_view->MakeDropTarget(target) : E_FAIL;
          })
    {
        setObjectName(QStringLiteral("VDViewClass2"));
    }
    // Called by the view just before it deletes this widget, so events delivered during
    // destruction no longer reach the view.
    void Detach()
    {
        m_view = nullptr;
        m_drops.Reset();
    }

protected:
    bool event(QEvent* event) override
    {
        if (const CWindowMessage* message = CWindowMessage::From(event)) {
            if (m_view && message->Message() == WM_SETTINGCHANGE)
                m_view->OnSettingChange();
            // Host messages end here whether or not they were acted on; they never reach QWidget's
            // own handling.
            return true;
        }
        return QWidget::event(event);
    }
    // Installed on both the list and its viewport, so the watched object tells them apart: drag
    // events on the list itself are swallowed, those on the viewport go to the drop bridge.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A drag over the list goes to the folder's drop target; the list itself takes none.
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave ||
            type == QEvent::Drop)
            return qobject_cast<QListWidget*>(watched) ? true : m_drops.OnEvent(event);
        // The menu opens on a right click's release, or by the menu key.
        if (m_view && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            m_view->ShowPopMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (m_view && event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // A right click also produces a context menu event with the Mouse reason. It is
            // swallowed, because the button release has its own branch above and the menu would
            // otherwise open twice.
            if (menu->reason() != QContextMenuEvent::Mouse)
                m_view->ShowPopMenu(menu->globalPos());
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Not owned; null after Detach, so each use tests it first.
    CIVDShellView2* m_view;
    CDropTargetBridge m_drops;
};

// Returns the table that was in force, so a caller can put it back later. Views pick up the new
// one at their next fill or command.
SyncDiskViewServices VDSetSyncDiskViewServices(SyncDiskViewServices services)
{
    tagServices& s = Services();
    std::lock_guard lock(s.lock);
    std::swap(s.services, services);
    return services;
}

HRESULT CreateSyncDiskView(IShellFolder* folder, LPCITEMIDLIST folderList, IShellView** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CIVDShellView2* view = nullptr;
    HRESULT hr = CreateComObjectRaw(&view);
    if (FAILED(hr))
        return hr;
    // On failure the reference obtained at creation is released here; on success that same
    // reference passes to the caller through out.
    hr = view->_Init(folder, folderList);
    if (FAILED(hr)) {
        view->Release();
        return hr;
    }
    *out = view;
    return S_OK;
}

// Gives the last path component, ignoring trailing slashes: "/data/Docs/" is trimmed to
// "/data/Docs" and yields "Docs". A path without a slash is returned whole. "/" is not trimmed,
// because the loop keeps one character, and yields an empty name.
std::u16string SyncDiskShortcutName(const std::u16string& fullPath)
{
    std::u16string path = fullPath;
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

CIVDShellView2::CIVDShellView2() = default;

CIVDShellView2::~CIVDShellView2()
{
    FinalRelease();
}

// Each pointer is nulled once released, so the destructor can run this again after an earlier call
// without freeing anything twice.
void CIVDShellView2::FinalRelease()
{
    XLOG_FUNC_TRACE("CIVDShellView2::FinalRelease");
    DestroyViewWindow();
    if (m_pidlRoot) {
        ILFree(m_pidlRoot);
        m_pidlRoot = nullptr;
    }
    if (m_folder) {
        m_folder->Release();
        m_folder = nullptr;
    }
}

HRESULT CIVDShellView2::_Init(IShellFolder* folder, LPCITEMIDLIST folderList)
{
    XLOG_FUNC_TRACE("CIVDShellView2::_Init");
    if (!folder) {
        TANSY_LOG(misc::LOG_ERROR, "CIVDShellView2::_Init() pFolder==NULL");
        return E_FAIL;
    }
    // The new folder is referenced before the old one is released, so passing the folder already
    // held can't drop its last reference in between.
    folder->AddRef();
    if (m_folder)
        m_folder->Release();
    m_folder = folder;
    if (m_pidlRoot)
        ILFree(m_pidlRoot);
    // The view keeps its own clone, so the caller still owns the list it passed. A null list is
    // accepted and leaves the root null.
    m_pidlRoot = folderList ? ILClone(folderList) : nullptr;
    return S_OK;
}

HRESULT CIVDShellView2::GetWindow(HWND* hwnd)
{
    if (!hwnd)
        return E_POINTER;
    *hwnd = HwndOf(m_window.data());
    return m_window ? S_OK : E_FAIL;
}

HRESULT CIVDShellView2::GetCurrentInfo(FOLDERSETTINGS* settings)
{
    if (!settings)
        return E_POINTER;
    *settings = m_settings;
    return S_OK;
}

// Writes two 32-bit values, 1 and the view mode. Saving is best effort: a missing browser or
// stream, or a failed write, still returns S_OK.
HRESULT CIVDShellView2::SaveViewState()
{
    XLOG_FUNC_TRACE("CIVDShellView2::SaveViewState");
    IStream* stream = nullptr;
    if (m_browser && SUCCEEDED(m_browser->GetViewStateStream(STGM_WRITE, &stream)) && stream) {
        const uint32_t values[2] = {1, m_settings.ViewMode};
        ULONG written = 0;
        stream->Write(values, sizeof values, &written);
        stream->Release();
    }
    return S_OK;
}

HRESULT CIVDShellView2::CreateViewWindow(IShellView*, const FOLDERSETTINGS* settings, IShellBrowser* browser, RECT*,
                                         HWND* hwnd)
{
    XLOG_FUNC_TRACE("CIVDShellView2::CreateViewWindow");
    if (!hwnd || !browser)
        return E_INVALIDARG;
    *hwnd = nullptr;
    if (!m_folder) {
        TANSY_LOG(misc::LOG_ERROR, "CIVDShellView2::CreateViewWindow() m_pFolder==NULL");
        return E_FAIL;
    }
    HWND parent = nullptr;
    if (FAILED(browser->GetWindow(&parent)) || !parent)
        return E_FAIL;
    // A second call without a destroy in between tears the old window down first, so one view
    // never holds two monitors or two places in the open count.
    if (m_list || m_monitor)
        DestroyViewWindow();
    m_browser = browser;
    // Held until DestroyViewWindow, which needs the browser to take the menus down.
    m_browser->AddRef();
    if (settings)
        m_settings = *settings;

    // As a child of the host's widget, this window can be deleted by the host before
    // DestroyViewWindow runs, so that method checks m_window before touching it.
    auto* window = new CSyncDiskViewWidget(this, WidgetOf(parent));
    m_window = window;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Always the icon view, whatever mode the browser passes.
    m_list = new QListWidget(m_window);
    m_list->setObjectName(QStringLiteral("SyncDiskList"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setIconSize(QSize(ShellImageLists2::kLargeSide, ShellImageLists2::kLargeSide));
    m_list->setGridSize(QSize(96, 84));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    // Mouse and drag events arrive at the viewport, while the menu key's event goes to the list,
    // which has the focus. The filter therefore has to be on both.
    m_list->viewport()->installEventFilter(window);
    m_list->installEventFilter(window);
    layout->addWidget(m_list);
    // The window is the context object of both connections, so they end with it and the captured
    // view pointer is not used afterwards.
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, m_window, [this] { EnableMenuBtn(); });
    QObject::connect(m_list, &QListWidget::itemActivated, m_window, [this](QListWidgetItem* item) {
        if (item->data(kTypeRole).toInt() == 1)
            OpenDir(item->data(kPathRole).toString().toStdU16String(), false);
    });

    ShellImageLists2& lists = ShellImageLists2::Module();
    // The image lists are shared by the module, so only the first view initialises them. This must
    // precede FillListView, which draws its icons from them.
    if (!lists.GetImageHandle(ShellImageLists2::kLargeList))
        lists.InitImageList();
    FillListView();
    ViewOpened();
    // Remembers that this view is in the open count, so that DestroyViewWindow takes it out
    // exactly once.
    m_counted = true;
    m_monitor = std::make_unique<CSyncDiskMonitor>(ShellImageLists2::kConfigLockName);
    m_monitor->Start();
    m_window->show();
    *hwnd = HwndOf(m_window.data());
    return S_OK;
}

HRESULT CIVDShellView2::DestroyViewWindow()
{
    // After the host has deleted the area, m_list still holds its old value, so this test passes
    // and the monitor, count and browser are still cleaned up.
    if (!m_list && !m_monitor)
        return E_FAIL;
    XLOG_FUNC_TRACE("CIVDShellView2::DestroyViewWindow");
    if (!m_window) { // the host deleted its view area, and the list with it
        m_list = nullptr;
        m_popup = nullptr;
    }
    // Must come before the browser is released: deactivating uses it to remove the menus from the
    // host's frame.
    UIActivate(SVUIA_DEACTIVATE);
    if (m_monitor) {
        m_monitor->Stop();
        m_monitor.reset();
    }
    if (m_counted) {
        ViewClosed();
        m_counted = false;
    }
    if (m_window) {
        // Detach comes before the delete so the dying widget can't call back into the view.
        static_cast<CSyncDiskViewWidget*>(m_window.data())->Detach();
        delete m_window.data(); // with the list and the popup menu
    }
    m_window = nullptr;
    m_list = nullptr;
    m_popup = nullptr;
    m_items.clear();
    if (m_browser) {
        m_browser->Release();
        m_browser = nullptr;
    }
    return S_OK;
}

HRESULT CIVDShellView2::Refresh()
{
    XLOG_FUNC_TRACE("CIVDShellView2::Refresh");
    if (!m_list)
        return E_FAIL;
    FillListView();
    // Refilling drops the selection, so the commands that need one have to be greyed again.
    EnableMenuBtn();
    return S_OK;
}

void CIVDShellView2::FillListView()
{
    XLOG_FUNC_TRACE("CIVDShellView2::_FillListView");
    static std::mutex previousLock;
    static ShellImageLists2::PathSet previous; // the last listing's paths, shared by the module's views
    m_list->clear();
    const SyncDiskViewServices services = CurrentServices();
    // A registered lister replaces the folder's own listing completely. Whatever order it returns
    // is the order of the rows, and Selected depends on the two matching.
    m_items = services.list ? services.list(m_folder) : ListOfFolder(m_folder);
    ShellImageLists2& lists = ShellImageLists2::Module();
    {
        ShellImageLists2::PathSet current;
        for (const SyncDiskViewItem& item : m_items)
            current.insert(item.fullPath);
        // The lock spans the comparison and the replacement, so two views filling at once can't
        // both work from the same old listing.
        std::lock_guard lock(previousLock);
        // Copied before the call, so previous receives the full listing even if the call alters
        // its arguments.
        ShellImageLists2::PathSet next = current;
        lists.UpLocalImageList(current, previous);
        previous = std::move(next);
    }
    std::map<std::u16string, int> states;
    lists.GetNimbraSyncDirInfo(states); // one read of the state file per fill
    for (const SyncDiskViewItem& item : m_items) {
        const auto state = states.find(item.fullPath);
        // A path with no entry in the state map gets overlay 0, which ItemIcon draws as the plain
        // icon.
        const int overlay = state == states.end() ? 0 : ShellImageLists2::OverlayOfState(state->second);
        auto* row = new QListWidgetItem(ItemIcon(lists, item.fullPath, overlay), QString::fromStdU16String(item.name));
        row->setData(kPathRole, QString::fromStdU16String(item.fullPath));
        row->setData(kTypeRole, item.type);
        row->setData(Qt::UserRole + 3, overlay);
        // The list takes ownership of the row; the clear at the next fill deletes it.
        m_list->addItem(row);
    }
}

HRESULT CIVDShellView2::UIActivate(UINT state)
{
    if (state == m_state)
        return S_OK;
    ViewActivate(state);
    if (state != SVUIA_DEACTIVATE && m_browser) {
        LRESULT result = 0;
        // One status bar part whose right edge is -1, which means it reaches the end of the bar.
        LPARAM edge = -1;
        m_browser->SendControlMsg(FCW_STATUS, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&edge), &result);
        m_browser->SendControlMsg(FCW_STATUS, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(kStatusText), &result);
    }
    return S_OK;
}

void CIVDShellView2::ViewActivate(UINT state)
{
    XLOG_FUNC_TRACE("CIVDShellView2::_ViewActivate");
    if (state == m_state)
        return;
    // Moving between the focused and unfocused states also starts from nothing: the old menu is
    // removed and a new one built, because the File entries differ.
    ViewDeactivate();
    if (state != SVUIA_DEACTIVATE && m_browser) {
        // The host adds no menus of its own: the view's File and Help menus are its own popups.
        m_hMenu = CreateMenu();
        OLEMENUGROUPWIDTHS widths{};
        m_browser->InsertMenusSB(m_hMenu, &widths);
        HMENU file = CreatePopupMenu();
        HMENU help = CreatePopupMenu();
        AppendMenuW(m_hMenu, MF_POPUP, reinterpret_cast<uintptr_t>(file), u"文件(&F)");
        AppendMenuW(m_hMenu, MF_POPUP, reinterpret_cast<uintptr_t>(help), u"帮助(&H)");
        AppendMenuW(help, MF_STRING, kSyncViewAbout, u"关于Brindle同步盘(&A)");
        if (state == SVUIA_ACTIVATE_FOCUS) {
            // Each insert goes to position 0 and pushes the earlier ones down, so the code runs
            // bottom to top. The finished menu reads open, open in new window, shortcut, refresh,
            // separator.
            InsertMenuW(file, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
            InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, kSyncViewRefresh, u"刷新(&E)");
            InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, kSyncViewShortcut, u"创建快捷方式(&Q)");
            InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, kSyncViewOpenNew, u"在新窗口中打开(&A)");
            InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, kSyncViewOpen, u"打开(&O)");
        }
        m_browser->SetMenuSB(m_hMenu, nullptr, HwndOf(m_window.data()));
        m_state = state;
        // The new entries start out enabled, so they are matched to the current selection straight
        // away.
        EnableMenuBtn();
    }
    // Also records the state when there is no browser and so no menu was built.
    m_state = state;
}

void CIVDShellView2::ViewDeactivate()
{
    if (m_state == SVUIA_DEACTIVATE)
        return;
    if (m_hMenu) {
        if (m_browser) {
            // The host lets go of the menu before it is destroyed; otherwise its frame would still
            // show a dead handle. DestroyMenu takes the File and Help popups with it.
            m_browser->SetMenuSB(nullptr, nullptr, nullptr);
            m_browser->RemoveMenusSB(m_hMenu);
        }
        DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
    }
    m_state = SVUIA_DEACTIVATE;
}

void CIVDShellView2::EnableMenuBtn()
{
    if (!m_hMenu || !m_list)
        return;
    const UINT flags = m_list->selectedItems().isEmpty() ? MF_BYCOMMAND | MF_GRAYED : MF_BYCOMMAND | MF_ENABLED;
    // File is found by position: it is the first popup ViewActivate appends, and the host puts
    // none before it.
    HMENU file = GetSubMenu(m_hMenu, 0);
    if (!file)
        return;
    // Refresh is left out because it needs no selection. In the unfocused state File has no
    // entries, and enabling a missing id has no effect.
    for (UINT id : {kSyncViewOpen, kSyncViewShortcut, kSyncViewOpenNew})
        EnableMenuItem(file, id, flags);
}

void CIVDShellView2::ShowPopMenu(const QPoint& globalPos)
{
    XLOG_FUNC_TRACE("CIVDShellView2::ShowPopMenu");
    if (!m_list)
        return;
    if (!m_popup)
        m_popup = new QMenu(m_window);
    // The menu is reused between clicks. Clearing deletes the old actions and their connections,
    // so a command is not run twice.
    m_popup->clear();
    const bool selected = !m_list->selectedItems().isEmpty();
    const struct
    {
        UINT id;
        const char16_t* text;
        bool needsSelection;
    } entries[] = {{kSyncViewOpen, u"打开(&O)", true},
                   {kSyncViewOpenNew, u"在新窗口中打开(&A)", true},
                   {kSyncViewShortcut, u"创建快捷方式(&Q)", true},
                   {kSyncViewRefresh, u"刷新(&E)", false}};
    for (const auto& entry : entries) {
        if (entry.needsSelection && !selected)
            continue;
        QAction* action = m_popup->addAction(QString::fromUtf16(entry.text));
        // Copied because popup returns at once and the action fires later, when the local table is
        // gone.
        const UINT id = entry.id;
        QObject::connect(action, &QAction::triggered, m_popup, [this, id] { OnCommand(id); });
    }
    m_popup->popup(globalPos);
}

// Returns copies in row order, not in the order of clicking, so the result stays valid if a
// command refills the list or destroys the view. The size check skips rows that have no matching
// item.
std::vector<SyncDiskViewItem> CIVDShellView2::Selected() const
{
    std::vector<SyncDiskViewItem> selected;
    if (!m_list)
        return selected;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        if (item->isSelected() && static_cast<size_t>(row) < m_items.size())
            selected.push_back(m_items[static_cast<size_t>(row)]);
    }
    return selected;
}

HRESULT CIVDShellView2::MakeDropTarget(IDropTarget** target)
{
    return m_folder ? m_folder->CreateViewObject(nullptr, IID_IDropTarget, reinterpret_cast<void**>(target))
                    : E_FAIL;
}

void CIVDShellView2::OpenDir(const std::u16string& path, bool newWindow)
{
    XLOG_FUNC_TRACE("CIVDShellView2::OpenDir");
    // A registered opener takes over entirely. Otherwise OpenInHost is used, which also copes with
    // a null browser.
    const SyncDiskViewServices services = CurrentServices();
    if (services.openDir)
        services.openDir(m_browser, path, newWindow);
    else
        OpenInHost(m_browser, path, newWindow);
}

void CIVDShellView2::OnCommand(UINT id)
{
    XLOG_FUNC_TRACE("CIVDShellView2::OnCommand");
    const std::vector<SyncDiskViewItem> selected = Selected();
    switch (id) {
    case kSyncViewOpen: {
        // Last to first: every one but the first selected in a new window, the first in this one.
        std::vector<std::u16string> folders;
        for (const SyncDiskViewItem& item : selected)
            if (item.type == 1)
                folders.push_back(item.fullPath);
        // Counts down without going below zero, and does nothing when no folder is selected. With
        // three folders, i is 2, 1, 0: the third and second get new windows, then the first
        // replaces this view.
        for (size_t i = folders.size(); i-- > 0;)
            OpenDir(folders[i], i != 0);
        break;
    }
    case kSyncViewOpenNew:
        for (const SyncDiskViewItem& item : selected)
            if (item.type == 1)
                OpenDir(item.fullPath, true);
        break;
    case kSyncViewShortcut: {
        const SyncDiskViewServices services = CurrentServices();
        for (size_t i = selected.size(); i-- > 0;) {
            const std::u16string name = SyncDiskShortcutName(selected[i].fullPath);
            // A missing service and a failed call are treated alike: the item is logged and the
            // loop goes on to the next.
            if (!services.createQuickLink || !services.createQuickLink(name, selected[i].fullPath))
                TANSY_LOG(misc::LOG_ERROR, "no shortcut for %s",
                          plat::TextCodec::Utf16ToUtf8(selected[i].fullPath).c_str());
        }
        break;
    }
    case kSyncViewRefresh:
        Refresh();
        break;
    case kSyncViewAbout:
        QMessageBox::information(m_window, QStringLiteral("关于"), QStringLiteral("关于Brindle同步盘内容"));
        break;
    default:
        break;
    }
}

// The count covers the whole module, not this view alone.
int CIVDShellView2::OpenViews()
{
    std::lock_guard lock(g_openLock);
    return g_openViews;
}

// The sync-disk folder's side: its view maker, its item lists and shortcuts.
namespace syncview {
namespace {

HRESULT MakeViewOfFolder(CIVDShellFolder2* folder, LPCITEMIDLIST folderList, IShellView** out)
{
    return CreateSyncDiskView(static_cast<IShellFolder*>(folder), folderList, out);
}

} // namespace
} // namespace syncview

// Connects the view to its folder class. Only openDir is left unset in the table, so opening goes
// through OpenInHost.
void RegisterSyncDiskView()
{
    VDSetSyncViewFactory(&MakeViewOfFolder);
    SyncDiskViewServices services;
    services.list = [](IShellFolder* folder) {
        // ListOfFolder still enumerates and sorts through the folder; only the reading of each
        // item is replaced, taking path, name and type straight from the id.
        return ListOfFolder(folder, [](IShellFolder*, PITEMID_CHILD child, SyncDiskViewItem& item) {
            item.fullPath = VDPidlMgr2::FullNameOf(child);
            item.name = VDPidlMgr2::NameOf(child);
            item.type = VDPidlMgr2::GetItemType(child);
        });
    };
    services.createQuickLink = [](const std::u16string& name, const std::u16string& target) {
        return CCloudSyncDirQuickLink_::CreateQuickLink(name, target, u"");
    };
    VDSetSyncDiskViewServices(std::move(services));
}
