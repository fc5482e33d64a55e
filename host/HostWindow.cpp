#include "HostWindow.h"

#include "HostBrowser.h"
#include "HostPidl.h"
#include "Junctions.h"

#include "app/ShellViews.h"
#include "platform/com/ComApi.h"
#include "platform/shell/MemStream.h"
#include "platform/shell/StrRet.h"
#include "platform/shellqt/WidgetHandle.h"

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
constexpr int kRoleFilled = Qt::UserRole + 2;
enum ItemKind
{
    kComputerItem = 1,
    kJunctionItem,
    kModuleItem,
};

QByteArray Bytes(PCIDLIST_ABSOLUTE pidl)
{
    return QByteArray(reinterpret_cast<const char*>(pidl), static_cast<int>(ILGetSize(pidl)));
}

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
    if (SUCCEEDED(root->QueryInterface(IID_IPersistFolder, persist.PutVoid()))) {
        hr = persist->Initialize(junction);
        if (FAILED(hr))
            return hr;
    }
    if (!rest || ILIsEmpty(rest)) {
        *out = root.Detach();
        return S_OK;
    }
    return root->BindToObject(rest, nullptr, IID_IShellFolder, reinterpret_cast<void**>(out));
}

} // namespace

CHostWindow::CHostWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("hostWindow"));
    resize(760, 480);
    CreateComObjectRaw(&m_browser, this);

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

    BuildTree();
    ShowComputer();
    OpenEndpoint();
}

int CHostWindow::OpenEndpoint()
{
    return m_endpoint.Open(SHELL_VIEW_CLASS, m_addressText.toStdString(),
                           [this](const plat::CopyData& message) { return OnViewMessage(message); });
}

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
        // The item's text is UTF-16LE; a window showing its folder reads the folder again.
        const std::u16string path(reinterpret_cast<const char16_t*>(message.bytes.data()), message.bytes.size() / 2);
        const std::string item = QString::fromStdU16String(path).toStdString();
        if (m_localPath.empty() || QFileInfo(QString::fromStdString(item)).absolutePath().toStdString() != m_localPath)
            return 0;
        Refresh();
        return 1;
    }
    case CShellViews::kSettingChange:
        Refresh();
        return 1;
    default:
        return 0;
    }
}

CHostWindow::~CHostWindow()
{
    m_endpoint.Close();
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
    item->setData(0, kRoleFilled, true);
    PIDLIST_ABSOLUTE pidl = FromBytes(item->data(0, kRolePidl).toByteArray());
    CLSID clsid{};
    PCUIDLIST_RELATIVE rest = nullptr;
    CComPtr<IShellFolder> folder;
    CComPtr<IEnumIDList> items;
    PIDLIST_ABSOLUTE junction = nullptr;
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
    PIDLIST_ABSOLUTE pidl = FromBytes(item->data(kRolePidl).toByteArray());
    if (pidl)
        BrowseTo(pidl);
    ILFree(pidl);
}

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

int CHostWindow::BrowseTo(PCIDLIST_ABSOLUTE pidl)
{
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
    m_viewWidget = nullptr;
    m_openStates.clear();
}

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
    if (!QFileInfo(folder).isDir() || !dir.isReadable())
        return -1;
    CloseView();
    m_localPath = path;
    m_items->clear();
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo& entry : entries) {
        auto* item = new QListWidgetItem(entry.fileName(), m_items);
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

int CHostWindow::ShowModule(REFCLSID clsid, PCUIDLIST_RELATIVE rest)
{
    PIDLIST_ABSOLUTE junction = CHostPidl::Junction(clsid);
    CComPtr<IShellFolder> folder;
    CComPtr<IShellView> view;
    HRESULT hr = BindFolder(clsid, junction, rest, &folder);
    if (SUCCEEDED(hr))
        hr = folder->CreateViewObject(HwndOf(this), IID_IShellView, view.PutVoid());
    if (FAILED(hr) || !view) {
        ILFree(junction);
        return -1;
    }
    QString name;
    for (const SJunction& j : CJunctions::List())
        if (j.clsid == clsid)
            name = QString::fromStdString(j.name);
    PIDLIST_ABSOLUTE full = ILCombine(junction, rest);
    ILFree(junction);

    CComPtr<IShellView> previous = m_view;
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
    m_view = view;
    m_viewFolder = folder;
    m_viewWidget = WidgetOf(hwnd);
    m_viewArea->layout()->addWidget(m_viewWidget);
    m_viewWidget->show();
    m_view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    return 0;
}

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

HRESULT CHostWindow::BrowseFromView(PCUIDLIST_RELATIVE pidl, UINT flags)
{
    PIDLIST_ABSOLUTE target = nullptr;
    if (flags & SBSP_PARENT) {
        target = m_current ? ILClone(m_current) : nullptr;
        std::string path;
        if (target && CHostPidl::PathOf(target, path)) {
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
