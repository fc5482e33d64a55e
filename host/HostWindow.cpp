/*
 * Shows one place at a time, either the computer root, a local folder or a folder of a namespace
 * module, and moves between them. Tree clicks, activated rows, typed addresses and requests from
 * views end in BrowseTo or ShowComputer; BrowseTo picks ShowLocal or ShowModule by the list's
 * first item, and the Show methods close the old view before SetCurrent records the new place.
 * m_localPath is non-empty only while a local folder is shown, which is how menus, keys and drops
 * tell it from a module list.
 */
#include "HostWindow.h"

#include "ContextMenuHost.h"
#include "CopyHooks.h"
#include "HostBrowser.h"
#include "HostPidl.h"
#include "Junctions.h"
#include "LocalFileOps.h"
#include "LocalPropertyPage.h"
#include "OverlayIdentifiers.h"
#include "ShellExtensions.h"

#include "app/ShellViews.h"
#include "platform/com/ComApi.h"
#include "platform/shell/MemStream.h"
#include "platform/shell/ShellWindows.h"
#include "platform/shell/StrRet.h"
#include "platform/shellqt/MimeDataObject.h"
#include "platform/shellqt/PropertyFrame.h"
#include "platform/shellqt/WidgetHandle.h"
#include "platform/shellqt/WindowMessage.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

const QString CHostWindow::kComputerName = QStringLiteral("计算机");

namespace {

// Tree items: what each one opens.
constexpr int kRoleKind = Qt::UserRole;
constexpr int kRolePidl = Qt::UserRole + 1; // the absolute list's bytes
// Set once a node's children were asked for, so that opening it again does not list them twice;
// BuildTree starts over with new items.
constexpr int kRoleFilled = Qt::UserRole + 2;
enum ItemKind
{
    kComputerItem = 1,
    kJunctionItem,
    kModuleItem,
};

// Keeps a copy of the list, terminator included, in a form QVariant can hold, so no tree or list
// item owns memory of the task allocator.
QByteArray Bytes(PCIDLIST_ABSOLUTE pidl)
{
    return QByteArray(reinterpret_cast<const char*>(pidl), static_cast<int>(ILGetSize(pidl)));
}

// The inverse of Bytes. The clone belongs to the caller, who frees it with ILFree and has to allow
// for null, since an item may carry no list: a file's row in a local folder has none.
PIDLIST_ABSOLUTE FromBytes(const QByteArray& bytes)
{
    return ILCloneChecked(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString DisplayName(IShellFolder* folder, PCUITEMID_CHILD child)
{
    STRRET name{};
    std::u16string text;
    if (FAILED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &name)) ||
        FAILED(StrRetToString(&name, child, text)))
        return {};
    return QString::fromStdU16String(text);
}

// The module's folder for a junction's list: its root object, initialised with the junction's list, and
// bound further down the module's items.
HRESULT BindFolder(REFCLSID clsid, PCIDLIST_ABSOLUTE junction, PCUIDLIST_RELATIVE rest, IShellFolder** out)
{
    CComPtr<IShellFolder> root;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellFolder, root.PutVoid());
    if (FAILED(hr))
        return hr;
    CComPtr<IPersistFolder> persist;
    // IPersistFolder is optional: a root without it is used as created, but one that has it must
    // accept the junction's list before it is asked for anything else.
    if (SUCCEEDED(root->QueryInterface(IID_IPersistFolder, persist.PutVoid()))) {
        hr = persist->Initialize(junction);
        if (FAILED(hr))
            return hr;
    }
    // Nothing below the junction means the root itself; Detach passes its reference to the caller.
    // Otherwise the root binds down the whole remainder in one call.
    if (!rest || ILIsEmpty(rest)) {
        *out = root.Detach();
        return S_OK;
    }
    return root->BindToObject(rest, nullptr, IID_IShellFolder, reinterpret_cast<void**>(out));
}

} // namespace

// The lambda reads m_listFolder each time it is called, so it follows the place shown at that
// moment; a place without a module list gives E_FAIL and no target.
CHostWindow::CHostWindow(QWidget* parent)
    : QMainWindow(parent), m_listDrops([this](IDropTarget** target) {
          return m_listFolder ? m_listFolder->CreateViewObject(HwndOf(this), IID_IDropTarget,
                                                                reinterpret_cast<void**>(target))
                              : E_FAIL;
      })
{
    setObjectName(QStringLiteral("hostWindow"));
    resize(760, 480);
    // The window holds this one reference until its destructor; views that keep their own
    // references may outlive the window, which is why the destructor detaches the browser before
    // releasing it.
    CreateComObjectRaw(&m_browser, this);
    // The modules find the window the user works in through the shell-windows table.
    RegisterShellWindow(HwndOf(this), m_browser);
    SetShellWindowOpener(&CHostWindow::OpenNewWindow);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    m_address = new QLineEdit(central);
    m_address->setObjectName(QStringLiteral("address"));
    layout->addWidget(m_address);

    auto* splitter = new QSplitter(central);
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setHeaderHidden(true);
    m_stack = new QStackedWidget(splitter);
    m_items = new QListWidget(m_stack);
    m_items->setObjectName(QStringLiteral("items"));
    m_viewArea = new QWidget(m_stack);
    m_viewArea->setObjectName(QStringLiteral("viewArea"));
    auto* viewLayout = new QVBoxLayout(m_viewArea);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_items);
    m_stack->addWidget(m_viewArea);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_stack);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 560});
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("status"));

    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        if (OpenAddress(m_address->text()) != 0) {
            statusBar()->showMessage(QStringLiteral("找不到“%1”").arg(m_address->text()));
            m_address->setText(m_addressText);
        }
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { ExpandJunction(item); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { OnTreeClicked(item); });
    connect(m_items, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { OnItemActivated(item); });
    m_items->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drags reach a module folder's list (m_listDrops); a local folder's list takes none.
    m_items->setAcceptDrops(true);
    m_items->viewport()->setAcceptDrops(true);
    // Context menus open on the right button's release and on the menu key (eventFilter), the same on
    // every platform; the platform's own context-menu events are not wanted on top.
    m_items->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tree->setContextMenuPolicy(Qt::PreventContextMenu);
    // Both levels are watched because Qt delivers key presses to the widget itself and mouse and
    // drop events to its viewport.
    m_items->installEventFilter(this);
    m_tree->installEventFilter(this);
    m_items->viewport()->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);

    // ShowComputer has to come before OpenEndpoint, which opens under m_addressText as its title;
    // SetCurrent keeps that title in step from then on.
    BuildTree();
    ShowComputer();
    OpenEndpoint();
}

int CHostWindow::OpenEndpoint()
{
    return m_endpoint.Open(SHELL_VIEW_CLASS, m_addressText.toStdString(),
                           [this](const plat::CopyData& message) { return OnViewMessage(message); });
}

// Handles a message that the program sends to open views. The answer 1 means that the message was
// taken as meant for this window, 0 that it did not concern it or could not be read.
int CHostWindow::OnViewMessage(const plat::CopyData& message)
{
    // What the window shows, as the program names places: a local folder's path.
    const std::string shown = m_localPath.empty() ? m_addressText.toStdString() : m_localPath;
    switch (message.dwData) {
    case CShellViews::kRefreshView: {
        std::string folder;
        std::vector<std::string> syncPaths;
        if (!CShellViews::DecodeRefresh(message.bytes, folder, syncPaths) ||
            !CShellViews::ShouldRefresh(shown, folder, syncPaths))
            return 0;
        Refresh();
        return 1;
    }
    case CShellViews::kItemChanged: {
        // The item's text is UTF-16LE; a window showing its folder asks the item's overlay again (or
        // reads the folder again when the item came or went).
        const std::u16string path(reinterpret_cast<const char16_t*>(message.bytes.data()), message.bytes.size() / 2);
        const std::string item = QDir::cleanPath(QString::fromStdU16String(path)).toStdString();
        // Only direct children count: with /home/u/Docs shown, /home/u/Docs/a.txt is handled and
        // /home/u/Docs/sub/a.txt is not. Places that are no local folder leave m_localPath empty
        // and are passed over.
        if (m_localPath.empty() || QFileInfo(QString::fromStdString(item)).absolutePath().toStdString() != m_localPath)
            return 0;
        ReaskOverlay(item);
        return 1;
    }
    case CShellViews::kSettingChange:
        // A module's view rereads its state itself when its window is told (WM_SETTINGCHANGE); the local
        // view asks its items' overlays again.
        if (m_view && m_viewWidget)
            SendWindowMessage(m_viewWidget, WM_SETTINGCHANGE, 0, 0);
        else if (!m_localPath.empty())
            Refresh();
        return 1;
    default:
        return 0;
    }
}

// The order matters. The window first leaves the shell-windows table and closes its endpoint, so
// that no new request finds it. CloseView then runs while the browser is still attached, because a
// view may ask it for a state stream when saving. Only afterwards is the browser cut off and the
// window's reference given up.
CHostWindow::~CHostWindow()
{
    RevokeShellWindow(HwndOf(this));
    m_endpoint.Close();
    delete m_menu.data();
    delete m_propertyFrame.data();
    m_menuHost.reset();
    CloseView();
    ILFree(m_current);
    if (m_browser) {
        m_browser->Detach();
        m_browser->Release();
    }
}

IShellBrowser* CHostWindow::Browser()
{
    return m_browser;
}

QWidget* CHostWindow::ViewArea() const
{
    return m_viewArea;
}

QWidget* CHostWindow::StatusWidget() const
{
    return const_cast<CHostWindow*>(this)->statusBar();
}

QWidget* CHostWindow::TreeWidget() const
{
    return m_tree;
}

QString CHostWindow::Address() const
{
    return m_addressText;
}

// Throws away the whole tree, expansions included, and lists the junctions anew. Each junction
// gets an expand arrow unconditionally; its folder is asked for children only in ExpandJunction.
void CHostWindow::BuildTree()
{
    m_tree->clear();
    auto* computer = new QTreeWidgetItem(m_tree, {kComputerName});
    computer->setData(0, kRoleKind, kComputerItem);
    for (const SJunction& junction : CJunctions::List()) {
        auto* item = new QTreeWidgetItem(computer, {QString::fromStdString(junction.name)});
        PIDLIST_ABSOLUTE pidl = CHostPidl::Junction(junction.clsid);
        item->setData(0, kRoleKind, kJunctionItem);
        item->setData(0, kRolePidl, Bytes(pidl));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        ILFree(pidl);
    }
    computer->setExpanded(true);
}

// A junction's or a module folder's children, asked of its folder when first opened.
void CHostWindow::ExpandJunction(QTreeWidgetItem* item)
{
    const int kind = item->data(0, kRoleKind).toInt();
    if ((kind != kJunctionItem && kind != kModuleItem) || item->data(0, kRoleFilled).toBool())
        return;
    // Marked before the folder is asked, so a module that fails is not asked again at each
    // opening, only after BuildTree.
    item->setData(0, kRoleFilled, true);
    PIDLIST_ABSOLUTE pidl = FromBytes(item->data(0, kRolePidl).toByteArray());
    CLSID clsid{};
    PCUIDLIST_RELATIVE rest = nullptr;
    CComPtr<IShellFolder> folder;
    CComPtr<IEnumIDList> items;
    PIDLIST_ABSOLUTE junction = nullptr;
    // rest points into pidl, so pidl is freed only at the end. BindFolder wants the junction alone
    // and the remaining items separately, hence the second list.
    if (pidl && CHostPidl::JunctionOf(pidl, &clsid, &rest)) {
        junction = CHostPidl::Junction(clsid);
        if (SUCCEEDED(BindFolder(clsid, junction, rest, &folder)) &&
            folder->EnumObjects(HwndOf(this), SHCONTF_FOLDERS, &items) == S_OK) {
            PITEMID_CHILD child = nullptr;
            ULONG fetched = 0;
            while (items->Next(1, &child, &fetched) == S_OK && fetched == 1) {
                auto* sub = new QTreeWidgetItem(item, {DisplayName(folder.Get(), child)});
                PIDLIST_ABSOLUTE full = ILCombine(pidl, child);
                sub->setData(0, kRoleKind, kModuleItem);
                sub->setData(0, kRolePidl, Bytes(full));
                // The mask is both question and answer: it goes in naming the one attribute
                // wanted, and that bit is still set on return only if the child has subfolders.
                SFGAOF attributes = SFGAO_HASSUBFOLDER;
                PCUITEMID_CHILD one[] = {child};
                if (SUCCEEDED(folder->GetAttributesOf(1, one, &attributes)) && (attributes & SFGAO_HASSUBFOLDER))
                    sub->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                ILFree(full);
                ILFree(child);
            }
        }
    }
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    ILFree(junction);
    ILFree(pidl);
}

void CHostWindow::OnTreeClicked(QTreeWidgetItem* item)
{
    if (item->data(0, kRoleKind).toInt() == kComputerItem) {
        ShowComputer();
        return;
    }
    PIDLIST_ABSOLUTE pidl = FromBytes(item->data(0, kRolePidl).toByteArray());
    if (pidl)
        BrowseTo(pidl);
    ILFree(pidl);
}

void CHostWindow::OnItemActivated(QListWidgetItem* item)
{
    // The list is cloned first because BrowseTo clears m_items and so deletes the activated item;
    // item must not be used after that call.
    PIDLIST_ABSOLUTE pidl = FromBytes(item->data(kRolePidl).toByteArray());
    if (pidl)
        BrowseTo(pidl);
    ILFree(pidl);
}

// Accepts four forms: an empty text or the computer's name, an absolute path, a class id written
// after two colons, and a junction's display name. Paths are cleaned first, so /home/u/../v
// becomes /home/v. Returns 0 when the place is shown and -1 when it is not.
int CHostWindow::OpenAddress(const QString& text)
{
    const QString address = text.trimmed();
    if (address.isEmpty() || address == kComputerName)
        return ShowComputer();
    if (address.startsWith(QLatin1Char('/'))) {
        PIDLIST_ABSOLUTE pidl = CHostPidl::Path(QDir::cleanPath(address).toStdString());
        const int result = pidl ? BrowseTo(pidl) : -1;
        ILFree(pidl);
        return result;
    }
    std::optional<GUID> clsid;
    if (address.startsWith(QStringLiteral("::")))
        clsid = plat::GuidFromString(address.mid(2).toStdString());
    for (const SJunction& junction : CJunctions::List())
        if (!clsid && QString::fromStdString(junction.name) == address)
            clsid = junction.clsid;
    if (!clsid)
        return -1;
    PIDLIST_ABSOLUTE pidl = CHostPidl::Junction(*clsid);
    const int result = BrowseTo(pidl);
    ILFree(pidl);
    return result;
}

// The place is opened before the window is shown, so a bad path never flashes an empty window.
// Once shown, the window deletes itself on closing; the caller gets no pointer to it.
bool CHostWindow::OpenNewWindow(const std::string& path)
{
    auto* window = new CHostWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (window->OpenAddress(QString::fromStdString(path)) != 0) {
        delete window;
        return false;
    }
    window->show();
    return true;
}

void CHostWindow::changeEvent(QEvent* event)
{
    // Qt sends this event on both gaining and losing activation; only the gain makes this the
    // window that modules treat as current.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SetForegroundShellWindow(HwndOf(this));
    QMainWindow::changeEvent(event);
}

// The list stays the caller's. An empty list is the computer root, a path item a local folder, a
// junction item a module; any other list gives -1 and leaves the shown place as it was.
int CHostWindow::BrowseTo(PCIDLIST_ABSOLUTE pidl)
{
    // The window the user navigates in is the one a module sends elsewhere.
    SetForegroundShellWindow(HwndOf(this));
    if (!pidl || ILIsEmpty(pidl))
        return ShowComputer();
    std::string path;
    if (CHostPidl::PathOf(pidl, path))
        return ShowLocal(path);
    CLSID clsid{};
    PCUIDLIST_RELATIVE rest = nullptr;
    if (CHostPidl::JunctionOf(pidl, &clsid, &rest))
        return ShowModule(clsid, rest);
    return -1;
}

int CHostWindow::OpenSelected(const QString& folder, const QString& item)
{
    if (OpenAddress(folder) != 0 || m_localPath.empty())
        return -1;
    const QList<QListWidgetItem*> found = m_items->findItems(item, Qt::MatchExactly);
    if (found.isEmpty())
        return 0;
    m_items->clearSelection();
    m_items->setCurrentItem(found.front());
    found.front()->setSelected(true);
    m_items->scrollToItem(found.front());
    return 0;
}

// Ends the current view and forgets the module folder; it may be called with no view open. The
// view saves its state first, into streams that ViewStateStream handed out, and only then are
// their bytes copied to m_viewStates, before m_openStates is cleared. If several streams have the
// same key, the last one opened wins.
void CHostWindow::CloseView()
{
    if (m_view) {
        m_view->SaveViewState();
        m_view->UIActivate(SVUIA_DEACTIVATE);
        m_view->DestroyViewWindow();
    }
    for (const auto& [key, stream] : m_openStates)
        m_viewStates[key] = stream->Bytes();
    m_view.Release();
    m_viewFolder.Release();
    m_listFolder.Release();
    m_listDrops.Reset();
    m_viewWidget = nullptr;
    m_openStates.clear();
}

// Takes ownership of pidl and frees the list held before, so a caller must never pass m_current
// itself. The address also serves as the key of saved view states and as the endpoint's title.
void CHostWindow::SetCurrent(PIDLIST_ABSOLUTE pidl, const QString& address)
{
    ILFree(m_current);
    m_current = pidl;
    m_addressText = address;
    m_address->setText(address);
    setWindowTitle(address);
    m_endpoint.SetTitle(address.toStdString());
}

int CHostWindow::ShowComputer()
{
    CloseView();
    m_localPath.clear();
    m_items->clear();
    for (const SJunction& junction : CJunctions::List()) {
        auto* item = new QListWidgetItem(QString::fromStdString(junction.name), m_items);
        PIDLIST_ABSOLUTE pidl = CHostPidl::Junction(junction.clsid);
        item->setData(kRolePidl, Bytes(pidl));
        ILFree(pidl);
    }
    m_stack->setCurrentWidget(m_items);
    SetCurrent(CHostPidl::Computer(), kComputerName);
    statusBar()->showMessage(QStringLiteral("%1 个项目").arg(m_items->count()));
    return 0;
}

int CHostWindow::ShowLocal(const std::string& path)
{
    const QString folder = QString::fromStdString(path);
    QDir dir(folder);
    // Checked before CloseView, so a missing or unreadable folder leaves the present place on
    // screen.
    if (!QFileInfo(folder).isDir() || !dir.isReadable())
        return -1;
    CloseView();
    m_localPath = path;
    m_items->clear();
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::DirsFirst | QDir::Name);
    QFileIconProvider icons;
    for (const QFileInfo& entry : entries) {
        auto* item = new QListWidgetItem(icons.icon(entry), entry.fileName(), m_items);
        item->setData(kPathRole, entry.absoluteFilePath());
        AskOverlay(item);
        if (entry.isDir()) {
            PIDLIST_ABSOLUTE pidl = CHostPidl::Path(entry.absoluteFilePath().toStdString());
            if (pidl)
                item->setData(kRolePidl, Bytes(pidl));
            ILFree(pidl);
        }
    }
    m_stack->setCurrentWidget(m_items);
    SetCurrent(CHostPidl::Path(path), folder);
    statusBar()->showMessage(QStringLiteral("%1 个项目").arg(m_items->count()));
    return 0;
}

// Opens a module's folder either in the view it provides or, when it answers E_NOTIMPL, as a plain
// list. Binding the folder and creating the view object happen while the old place is still shown;
// only CreateViewWindow comes after CloseView, and its failure leads to the computer root.
int CHostWindow::ShowModule(REFCLSID clsid, PCUIDLIST_RELATIVE rest)
{
    PIDLIST_ABSOLUTE junction = CHostPidl::Junction(clsid);
    CComPtr<IShellFolder> folder;
    CComPtr<IShellView> view;
    HRESULT hr = BindFolder(clsid, junction, rest, &folder);
    if (SUCCEEDED(hr))
        hr = folder->CreateViewObject(HwndOf(this), IID_IShellView, view.PutVoid());
    QString name;
    for (const SJunction& j : CJunctions::List())
        if (j.clsid == clsid)
            name = QString::fromStdString(j.name);
    // A module folder without a view of its own for the place: the host lists its items.
    if (hr == E_NOTIMPL && folder) {
        PIDLIST_ABSOLUTE full = ILCombine(junction, rest);
        ILFree(junction);
        // ShowModuleList takes over full and either frees it or makes it m_current.
        return ShowModuleList(folder.Get(), full, name);
    }
    if (FAILED(hr) || !view) {
        ILFree(junction);
        return -1;
    }
    PIDLIST_ABSOLUTE full = ILCombine(junction, rest);
    ILFree(junction);

    // Kept so that the old view object survives CloseView and can be handed to CreateViewWindow as
    // the previous view.
    CComPtr<IShellView> previous = m_view;
    // The old view closes before SetCurrent, so a stream it opens while saving is still filed
    // under the old address.
    CloseView();
    m_localPath.clear();
    // The place is current before the view is made, so that the view reads its own state stream.
    SetCurrent(full, name);
    m_stack->setCurrentWidget(m_viewArea);
    FOLDERSETTINGS settings{FVM_DETAILS, 0};
    RECT rect{0, 0, m_viewArea->width(), m_viewArea->height()};
    HWND hwnd = nullptr;
    hr = view->CreateViewWindow(previous.Get(), &settings, m_browser, &rect, &hwnd);
    if (FAILED(hr) || !hwnd) {
        ShowComputer();
        return -1;
    }
    // Stored only after the window exists: had m_view been set earlier, ShowComputer in the
    // failure branch above would call into a view without a window.
    m_view = view;
    m_viewFolder = folder;
    m_viewWidget = WidgetOf(hwnd);
    m_viewArea->layout()->addWidget(m_viewWidget);
    m_viewWidget->show();
    m_view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    return 0;
}

// The enumeration is obtained before CloseView, so a refusal keeps the present place. The caller's
// reference keeps folder alive until m_listFolder takes its own.
int CHostWindow::ShowModuleList(IShellFolder* folder, PIDLIST_ABSOLUTE full, const QString& name)
{
    CComPtr<IEnumIDList> children;
    if (folder->EnumObjects(HwndOf(this), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &children) != S_OK || !children) {
        ILFree(full);
        return -1;
    }
    CloseView();
    m_localPath.clear();
    m_items->clear();
    QFileIconProvider icons;
    PITEMID_CHILD child = nullptr;
    ULONG fetched = 0;
    while (children->Next(1, &child, &fetched) == S_OK && fetched == 1) {
        auto* item = new QListWidgetItem(icons.icon(QFileIconProvider::Folder), DisplayName(folder, child), m_items);
        PIDLIST_ABSOLUTE pidl = ILCombine(full, child);
        item->setData(kRolePidl, Bytes(pidl));
        ILFree(pidl);
        ILFree(child);
    }
    m_listFolder = folder;
    m_stack->setCurrentWidget(m_items);
    SetCurrent(full, name);
    statusBar()->showMessage(QStringLiteral("%1 个项目").arg(m_items->count()));
    return 0;
}

// A view refreshes itself in place. Any other place is browsed to again, from a clone, since
// SetCurrent frees m_current while BrowseTo is still working with its argument.
void CHostWindow::Refresh()
{
    BuildTree();
    if (m_view) {
        m_view->Refresh();
        return;
    }
    PIDLIST_ABSOLUTE current = m_current ? ILClone(m_current) : nullptr;
    BrowseTo(current);
    ILFree(current);
}

// Works out an absolute target from the flags: the parent of the current place, an item below it,
// or the given list itself, where null means the computer root. S_OK tells the view only that the
// move is queued; a place that will not open is reported in the status line later.
HRESULT CHostWindow::BrowseFromView(PCUIDLIST_RELATIVE pidl, UINT flags)
{
    PIDLIST_ABSOLUTE target = nullptr;
    if (flags & SBSP_PARENT) {
        target = m_current ? ILClone(m_current) : nullptr;
        std::string path;
        if (target && CHostPidl::PathOf(target, path)) {
            // A path list is a single item holding the full path, so cutting the last id would
            // leave the computer root; the parent is taken from the text instead, /home/u for
            // /home/u/Docs.
            ILFree(target);
            target = CHostPidl::Path(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
        } else if (target) {
            ILRemoveLastID(target);
        }
    } else if (flags & SBSP_RELATIVE) {
        if (!pidl || !m_current)
            return E_INVALIDARG;
        target = ILCombine(m_current, pidl);
    } else {
        target = pidl ? ILClone(pidl) : CHostPidl::Computer();
    }
    if (!target)
        return E_OUTOFMEMORY;
    // The view that asks may be the one this replaces: go there once its call has returned.
    QByteArray bytes = Bytes(target);
    ILFree(target);
    // The bytes are captured by value, because target is already freed and the view's own list may
    // be gone when the queued call runs.
    QMetaObject::invokeMethod(this, [this, bytes] {
        PIDLIST_ABSOLUTE place = FromBytes(bytes);
        if (place && BrowseTo(place) != 0)
            statusBar()->showMessage(QStringLiteral("无法打开该位置"));
        ILFree(place);
    }, Qt::QueuedConnection);
    return S_OK;
}

void CHostWindow::SetStatusText(const QString& text)
{
    statusBar()->showMessage(text);
}

// Serves a view that loads or saves its state, keyed by the shown address. Reading gives a new
// stream filled from m_viewStates, or E_FAIL when nothing was saved for this place; any other mode
// starts with an empty stream.
HRESULT CHostWindow::ViewStateStream(DWORD mode, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    const std::string key = m_addressText.toStdString();
    CMemStream* memory = nullptr;
    HRESULT hr = CreateComObjectRaw(&memory);
    if (FAILED(hr))
        return hr;
    CComPtr<CMemStream> kept;
    kept.Attach(memory);
    if (mode == STGM_READ) {
        const auto found = m_viewStates.find(key);
        if (found == m_viewStates.end())
            return E_FAIL;
        kept->Assign(found->second.data(), found->second.size());
    } else {
        m_openStates.emplace_back(key, kept);
    }
    // A written stream's bytes are kept when its view closes (CloseView).
    *stream = kept.Detach();
    return S_OK;
}

QMenu* CHostWindow::ContextMenu() const
{
    return qobject_cast<QMenu*>(m_menu.data());
}

COverlayIdentifiers& CHostWindow::Overlays()
{
    if (!m_overlays)
        m_overlays = std::make_unique<COverlayIdentifiers>();
    return *m_overlays;
}

// Asks anew for the row's overlay, using the path stored under kPathRole, which must be set
// before. A hidden folder without write access is passed as directory, read-only and hidden
// together. The icon is composed from the plain file icon each time, so a repeated call does not
// stack overlays.
void CHostWindow::AskOverlay(QListWidgetItem* item)
{
    const QString path = item->data(kPathRole).toString();
    const QFileInfo info(path);
    DWORD attributes = info.isDir() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!info.isWritable())
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (info.isHidden())
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    const int overlay = Overlays().OverlayOf(path.toStdString(), attributes);
    item->setData(kOverlayRole, overlay);
    item->setIcon(Overlays().Compose(QFileIconProvider().icon(info), overlay));
}

void CHostWindow::ReaskOverlay(const std::string& path)
{
    const QString wanted = QString::fromStdString(path);
    const bool exists = QFileInfo::exists(wanted) || QFileInfo(wanted).isSymLink();
    for (int i = 0; i < m_items->count(); ++i) {
        if (m_items->item(i)->data(kPathRole).toString() != wanted)
            continue;
        if (!exists)
            break;
        AskOverlay(m_items->item(i));
        return;
    }
    // An item the list does not show yet, or one that is gone: the folder is read again.
    Refresh();
}

std::vector<std::string> CHostWindow::SelectedPaths() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < m_items->count(); ++i)
        if (m_items->item(i)->isSelected())
            paths.push_back(m_items->item(i)->data(kPathRole).toString().toStdString());
    return paths;
}

// A drag over a module folder's plain list goes to the folder's drop target, as the file manager
// hands a drag over a folder's window to it; over a local folder, files are copied there.
bool CHostWindow::OnListDrag(QEvent* event)
{
    // DragLeave is kept out because its event is no QDropEvent and must not be cast to one; it
    // goes to m_listDrops in either case.
    if (event->type() != QEvent::DragLeave && !m_listFolder && !m_localPath.empty())
        return OnLocalDrop(static_cast<QDropEvent*>(event));
    return m_listDrops.OnEvent(event);
}

// Files dropped on a local folder (the one shown, or the folder row under the pointer) are copied
// there, the copy hooks asked for every folder, as the file manager copies a drop. The file list is
// read only at the drop: a cloud drive's list starts its download when read.
bool CHostWindow::OnLocalDrop(QDropEvent* drag)
{
    const bool files = drag->mimeData() && drag->mimeData()->hasFormat(QStringLiteral("text/uri-list"));
    if (!files) {
        drag->setDropAction(Qt::IgnoreAction);
        drag->ignore();
        return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (drag->type() != QEvent::Drop)
        return true;
    std::string folder = m_localPath;
    // Dropping on a folder's row copies into that folder; on a file's row or empty space the shown
    // folder is the target.
    if (QListWidgetItem* item = m_items->itemAt(drag->position().toPoint())) {
        const QString path = item->data(kPathRole).toString();
        if (QFileInfo(path).isDir())
            folder = path.toStdString();
    }
    std::vector<std::string> sources;
    for (const QUrl& url : drag->mimeData()->urls())
        if (url.isLocalFile())
            sources.push_back(QDir::cleanPath(url.toLocalFile()).toStdString());
    if (sources.empty())
        return true;
    CCopyHooks hooks;
    CLocalFileOps ops(HwndOf(this), hooks);
    const SFileOpResult result = ops.Copy(sources, folder);
    // The refresh comes before the message because ShowLocal writes its own item count to the
    // status line and would overwrite the result.
    Refresh();
    statusBar()->showMessage(QStringLiteral("已完成 %1 个项目").arg(result.done));
    return true;
}

// Routes the events of list and tree: drags to OnListDrag, right clicks and the menu key to the
// context menus, shortcuts to RunLocalCommand. True means that the event is used up and the widget
// does not see it.
bool CHostWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool dragEvent =
        type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop;
    if (dragEvent && watched == m_items->viewport())
        return OnListDrag(event);
    // An ignored drag goes on to the list itself, which must not take it after all.
    if (dragEvent && watched == m_items)
        return true;
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_items->viewport() || watched == m_tree->viewport())) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            if (watched == m_tree->viewport())
                OnTreeContextMenu(mouse->position().toPoint());
            else
                OnLocalContextMenu(mouse->position().toPoint());
            return true;
        }
    }
    if (event->type() != QEvent::KeyPress || (watched != m_items && watched != m_tree))
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool menuKey = key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        // The menu key opens the menu at the current item, as a right click there does.
        if (watched == m_tree) {
            QTreeWidgetItem* current = m_tree->currentItem();
            OnTreeContextMenu(current ? m_tree->visualItemRect(current).center() : QPoint(4, 4));
        } else {
            QListWidgetItem* current = m_items->currentItem();
            // Selected first, so that OnLocalContextMenu finds the item selected and keeps the
            // rest of the selection, which it would clear for an unselected one.
            if (current && !current->isSelected())
                current->setSelected(true);
            OnLocalContextMenu(current ? m_items->visualItemRect(current).center() : QPoint(4, 4));
        }
        return true;
    }
    // The file shortcuts apply to a local folder only; other keys in the tree or in a module's
    // list go on to the widget.
    if (watched != m_items || m_localPath.empty())
        return QMainWindow::eventFilter(watched, event);
    UINT command = 0;
    if (key->matches(QKeySequence::Copy))
        command = kCmdCopy;
    else if (key->matches(QKeySequence::Cut))
        command = kCmdCut;
    else if (key->matches(QKeySequence::Paste))
        command = kCmdPaste;
    else if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier)
        command = kCmdDelete;
    else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::AltModifier)
        command = kCmdProperties;
    else if (key->key() == Qt::Key_F5)
        command = kCmdRefresh;
    if (command == 0)
        return QMainWindow::eventFilter(watched, event);
    const std::vector<std::string> selection = SelectedPaths();
    if (selection.empty() && command != kCmdPaste && command != kCmdRefresh)
        return true;
    RunLocalCommand(command, selection);
    return true;
}

// Builds the menu for a local folder in steps: settle the selection, add the host's commands, let
// the registered handlers merge theirs, then show it. Without a selection it is the menu of the
// folder's empty space, with other commands and class keys.
void CHostWindow::OnLocalContextMenu(const QPoint& at)
{
    if (m_localPath.empty())
        return;
    // A right click on an item that is not selected selects it alone first.
    QListWidgetItem* under = m_items->itemAt(at);
    if (under && !under->isSelected()) {
        m_items->clearSelection();
        under->setSelected(true);
    }
    if (!under)
        m_items->clearSelection();
    m_items->setCurrentItem(under, QItemSelectionModel::NoUpdate);
    const std::vector<std::string> selection = SelectedPaths();

    m_menuHost = std::make_unique<CContextMenuHost>();
    HMENU menu = m_menuHost->Menu();
    PIDLIST_ABSOLUTE folder = CHostPidl::Path(m_localPath);
    size_t tail = 0;
    std::vector<std::string> classKeys;
    // Held by the window rather than this call, because the menu is shown without waiting and a
    // command is chosen after this method has returned.
    m_menuData = std::make_unique<QMimeData>();
    if (selection.empty()) {
        AppendMenuW(menu, MF_STRING, kCmdRefresh, u"刷新");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | (QApplication::clipboard()->mimeData() &&
                                               QApplication::clipboard()->mimeData()->hasUrls() ? 0 : MF_GRAYED),
                    kCmdPaste, u"粘贴");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kCmdProperties, u"属性");
        // The last 2 of 5 items stay at the bottom: handlers insert at position 3, right after the
        // paste command.
        tail = 2;
        classKeys = CShellExtensions::BackgroundKeys();
    } else {
        AppendMenuW(menu, MF_STRING | MF_DEFAULT, kCmdOpen, u"打开");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kCmdCut, u"剪切");
        AppendMenuW(menu, MF_STRING, kCmdCopy, u"复制");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kCmdDelete, u"删除");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kCmdProperties, u"属性");
        // Nine items, seven of them trailing, so handlers insert at position 2, between the two
        // adjacent separators. When no handler adds anything, Merge drops one of the two.
        tail = 7;
        bool anyFile = false;
        bool anyFolder = false;
        QList<QUrl> urls;
        for (const std::string& path : selection) {
            (QFileInfo(QString::fromStdString(path)).isDir() ? anyFolder : anyFile) = true;
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        }
        m_menuData->setUrls(urls);
        // The handlers every selected item has: a mixed selection gets those of all file-system items.
        classKeys = anyFile && anyFolder ? std::vector<std::string>{"AllFilesystemObjects"}
                    : anyFolder          ? CShellExtensions::FolderKeys()
                                         : CShellExtensions::FileKeys();
    }
    // A folder's empty space has no selection: its handlers get the folder alone, as the file manager
    // gives it, and tell a background from a selected folder by that.
    CComPtr<IDataObject> data;
    if (!selection.empty())
        CMimeDataObject::FromMimeData(m_menuData.get(), &data);
    m_menuHost->AddRegistered(classKeys, folder, data.Get());
    ILFree(folder);
    m_menuHost->Merge(CMF_NORMAL | CMF_EXPLORE | (selection.empty() ? 0 : CMF_CANRENAME), tail);
    PopUp(m_items->viewport()->mapToGlobal(at), m_localPath, tail);
}

// Offers a menu for junctions and module items only; the computer node gets none. The open command
// leads, and a tail of 0 puts the handlers' items at the end.
void CHostWindow::OnTreeContextMenu(const QPoint& at)
{
    QTreeWidgetItem* item = m_tree->itemAt(at);
    if (!item)
        return;
    m_tree->setCurrentItem(item);
    const int kind = item->data(0, kRoleKind).toInt();
    if (kind != kJunctionItem && kind != kModuleItem)
        return;
    PIDLIST_ABSOLUTE pidl = FromBytes(item->data(0, kRolePidl).toByteArray());
    CLSID clsid{};
    PCUIDLIST_RELATIVE rest = nullptr;
    if (!pidl || !CHostPidl::JunctionOf(pidl, &clsid, &rest)) {
        ILFree(pidl);
        return;
    }
    m_menuHost = std::make_unique<CContextMenuHost>();
    m_menuData.reset();
    AppendMenuW(m_menuHost->Menu(), MF_STRING | MF_DEFAULT, kCmdOpen, u"打开");
    AppendMenuW(m_menuHost->Menu(), MF_SEPARATOR, 0, nullptr);
    if (kind == kJunctionItem) {
        // A namespace root: the handlers registered under its class.
        m_menuHost->AddRegistered(CShellExtensions::ClassKeys(clsid), pidl, nullptr);
    } else {
        // An item inside a module: its folder's own menu for it (GetUIObjectOf).
        PIDLIST_ABSOLUTE parent = ILClone(pidl);
        // For a list of junction, A and B the parent is junction and A: BindFolder opens A from
        // parentRest, and B, the last id, is the child the menu is asked for.
        ILRemoveLastID(parent);
        CLSID parentClsid{};
        PCUIDLIST_RELATIVE parentRest = nullptr;
        PIDLIST_ABSOLUTE junction = CHostPidl::Junction(clsid);
        CComPtr<IShellFolder> folder;
        if (parent && CHostPidl::JunctionOf(parent, &parentClsid, &parentRest) &&
            SUCCEEDED(BindFolder(clsid, junction, parentRest, &folder))) {
            PCUITEMID_CHILD child[] = {ILFindLastID(pidl)};
            CComPtr<IContextMenu> menu;
            if (SUCCEEDED(folder->GetUIObjectOf(HwndOf(this), 1, child, IID_IContextMenu, nullptr, menu.PutVoid())) && menu)
                m_menuHost->Add(menu.Get());
        }
        ILFree(junction);
        ILFree(parent);
    }
    m_menuHost->Merge(CMF_NORMAL | CMF_EXPLORE, 0);
    // "打开" browses to the item the menu was asked for.
    const QByteArray place = item->data(0, kRolePidl).toByteArray();
    ILFree(pidl);
    PopUp(m_tree->viewport()->mapToGlobal(at), {}, 0);
    // PopUp was given no directory, so its own slot ignores ids below kFirstHandlerId. The open
    // command is therefore connected here, with the list's bytes copied, since BuildTree may have
    // deleted the tree item by then.
    if (QMenu* shown = ContextMenu())
        connect(shown, &QMenu::triggered, this, [this, place](QAction* action) {
            if (action->data().toUInt() != kCmdOpen)
                return;
            PIDLIST_ABSOLUTE target = FromBytes(place);
            if (target)
                BrowseTo(target);
            ILFree(target);
        });
}

// Shows the merged menu and returns at once; the choice arrives later through triggered. Ids from
// kFirstHandlerId (0x100) up go to the handlers in m_menuHost, lower ones to RunLocalCommand, the
// latter only when a directory was given.
void CHostWindow::PopUp(const QPoint& global, const std::string& directory, size_t)
{
    delete m_menu.data();
    QMenu* shown = m_menuHost->BuildMenu(this);
    m_menu = shown;
    shown->setAttribute(Qt::WA_DeleteOnClose);
    const bool local = !directory.empty();
    // Taken now and captured, so the command acts on the items the menu was opened for even if the
    // selection changes.
    const std::vector<std::string> selection = local ? SelectedPaths() : std::vector<std::string>();
    connect(shown, &QMenu::triggered, this, [this, directory, selection, local](QAction* action) {
        const UINT id = action->data().toUInt();
        if (id >= CContextMenuHost::kFirstHandlerId) {
            if (m_menuHost)
                m_menuHost->Invoke(id, HwndOf(this), directory);
        } else if (local) {
            RunLocalCommand(id, selection);
        }
    });
    shown->popup(global);
}

void CHostWindow::RunLocalCommand(UINT id, const std::vector<std::string>& selection)
{
    switch (id) {
    case kCmdOpen:
        // One folder opens in this window. A file, or several items with folders among them, go
        // one by one to the desktop's default programs.
        if (selection.size() == 1 && QFileInfo(QString::fromStdString(selection.front())).isDir())
            OpenAddress(QString::fromStdString(selection.front()));
        else
            for (const std::string& path : selection)
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
        return;
    case kCmdCut:
    case kCmdCopy: {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const std::string& path : selection)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        mime->setUrls(urls);
        // The desktop's own mark of a cut, so that other file managers move the items too.
        QByteArray marked = id == kCmdCut ? "cut" : "copy";
        for (const QUrl& url : urls)
            marked += "\n" + url.toEncoded();
        mime->setData(QStringLiteral("x-special/gnome-copied-files"), marked);
        QApplication::clipboard()->setMimeData(mime);
        m_cutPaths = id == kCmdCut ? selection : std::vector<std::string>();
        statusBar()->showMessage(QStringLiteral("已%1 %2 个项目").arg(id == kCmdCut ? QStringLiteral("剪切") : QStringLiteral("复制")).arg(selection.size()));
        return;
    }
    case kCmdPaste:
    case kCmdDelete: {
        std::vector<std::string> sources;
        bool cut = false;
        if (id == kCmdPaste) {
            const QMimeData* mime = QApplication::clipboard()->mimeData();
            if (!mime || !mime->hasUrls() || m_localPath.empty())
                return;
            for (const QUrl& url : mime->urls())
                if (url.isLocalFile())
                    sources.push_back(QDir::cleanPath(url.toLocalFile()).toStdString());
            // A move happens only if the clipboard still holds exactly the paths cut here, in the
            // same order. If /a/1 and /a/2 were cut and another program has since put /a/3 on the
            // clipboard, the paste copies.
            cut = !m_cutPaths.empty() && sources == m_cutPaths;
        }
        CCopyHooks hooks;
        CLocalFileOps ops(HwndOf(this), hooks);
        const SFileOpResult result = id == kCmdDelete ? ops.Delete(selection)
                                     : cut             ? ops.Move(sources, m_localPath)
                                                       : ops.Copy(sources, m_localPath);
        // Once something has moved the cut is spent, and a further paste of the same paths would
        // be a copy; when nothing moved, the cut stays pending.
        if (cut && result.done > 0)
            m_cutPaths.clear();
        Refresh();
        QString message = QStringLiteral("已完成 %1 个项目").arg(result.done);
        if (result.skipped > 0)
            message += QStringLiteral("，跳过 %1 个").arg(result.skipped);
        if (result.cancelled)
            message += QStringLiteral("，操作已取消");
        if (!result.failed.empty())
            message += QStringLiteral("，%1 个项目无法完成").arg(result.failed.size());
        statusBar()->showMessage(message);
        return;
    }
    case kCmdProperties:
        ShowProperties(selection.empty() ? std::vector<std::string>{m_localPath} : selection);
        return;
    case kCmdRefresh:
        Refresh();
        return;
    default:
        return;
    }
}

namespace {

// Receives each page from AddPages; lParam carries the address of the caller's vector, and 1 tells
// the handler that the page was accepted.
BOOL CollectPage(HPROPSHEETPAGE page, LPARAM lParam)
{
    reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(lParam)->push_back(page);
    return 1;
}

} // namespace

// Shows one sheet for all the paths, with the general page first and the handlers' pages after it.
// An earlier sheet is deleted, so a window has one at most. The frame deletes itself on closing,
// and the method returns without waiting for that.
void CHostWindow::ShowProperties(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    delete m_propertyFrame.data();
    const QFileInfo first(QString::fromStdString(paths.front()));
    const QString caption = paths.size() == 1 ? QStringLiteral("%1 属性").arg(first.fileName())
                                              : QStringLiteral("%1 个项目 属性").arg(paths.size());
    auto* frame = new CPropertyFrame(this, caption, {});
    frame->setAttribute(Qt::WA_DeleteOnClose);
    CComPtr<CLocalPropertyPage> general;
    CLocalPropertyPage* page = nullptr;
    if (SUCCEEDED(CreateComObjectRaw(&page, paths))) {
        general.Attach(page);
        frame->AddPage(general.Get());
    }
    // The property-sheet handlers registered for the items add their pages.
    bool anyFolder = false;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        anyFolder = anyFolder || QFileInfo(QString::fromStdString(path)).isDir();
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    }
    QMimeData mime;
    mime.setUrls(urls);
    CComPtr<IDataObject> data;
    CMimeDataObject::FromMimeData(&mime, &data);
    PIDLIST_ABSOLUTE folder = CHostPidl::Path(first.absolutePath().toStdString());
    std::vector<HPROPSHEETPAGE> pages;
    // One folder among the items is enough for the folder keys; files alone get the file keys. A
    // handler that rejects the selection in Initialize adds no pages.
    for (const CLSID& clsid : CShellExtensions::Handlers(anyFolder ? CShellExtensions::FolderKeys() : CShellExtensions::FileKeys(),
                                                         CShellExtensions::kPropertySheet)) {
        CComPtr<IShellPropSheetExt> sheet;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellPropSheetExt, sheet.PutVoid())) || !sheet)
            continue;
        CComPtr<IShellExtInit> init;
        if (SUCCEEDED(sheet->QueryInterface(IID_IShellExtInit, init.PutVoid())) && init &&
            FAILED(init->Initialize(folder, data.Get(), nullptr)))
            continue;
        sheet->AddPages(&CollectPage, reinterpret_cast<LPARAM>(&pages));
    }
    ILFree(folder);
    frame->AddPages(pages);
    m_propertyFrame = frame;
    frame->show();
}
