// The host tests' namespace module: a root folder of three items (two folders), an enumerator, and a
// view that lists the folder in a widget inside the host's window and talks to the host's browser.
// Built as every shell module is (tansy_add_shell_module).
#include "HostTestProbe.h"

#include "platform/com/ComModules.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectMap.h"
#include "platform/com/TaskMem.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/DropFiles.h"
#include "platform/shell/PropertyPage.h"
#include "platform/shell/ShellExt.h"
#include "platform/shell/ShellMenu.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellView.h"
#include "platform/shell/StrRet.h"
#include "platform/shellqt/WidgetHandle.h"
#include "platform/shellqt/WindowMessage.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace hosttest;

namespace {

// An item: its name's UTF-8 bytes.
std::string NameOf(PCUITEMID_CHILD pidl)
{
    // An item starts with a two-byte size that counts itself, so Alpha has size 7 and its 5 name
    // bytes start at offset 2. The terminator has size 0 and gives an empty name.
    const USHORT cb = ILItemSize(pidl);
    return cb > 2 ? std::string(reinterpret_cast<const char*>(pidl) + 2, cb - 2) : std::string();
}

// The empty name stands for the root. The first two root items are folders with the same children;
// any other name has none.
std::vector<std::string> ChildrenOf(const std::string& folder)
{
    if (folder.empty())
        return {std::begin(kItems), std::end(kItems)};
    if (folder == kItems[0] || folder == kItems[1])
        return {std::begin(kSubItems), std::end(kSubItems)};
    return {};
}

bool IsFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() && (name == kItems[0] || name == kItems[1]);
}

// Each call appends one line and closes the file, so the line can be read as soon as the call
// returns. Without the variable nothing is logged.
void Log(const std::string& line)
{
    if (const char* file = std::getenv(kLogEnv))
        std::ofstream(file, std::ios::app) << line << "\n";
}

std::string Utf8(LPCWSTR text)
{
    return text ? QString::fromUtf16(text).toStdString() : std::string();
}

// Reads the file named by the variable afresh on each call, so a test can change it between calls.
// An unset variable and a file that cannot be opened both give an empty text, and white space at
// both ends is dropped.
std::string FileText(const char* env)
{
    const char* file = std::getenv(env);
    if (!file)
        return {};
    QFile in(QString::fromLocal8Bit(file));
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toStdString() : std::string();
}

// The paths of a selection's file list, joined with ";".
std::string FilesOf(IDataObject* data)
{
    if (!data)
        return {};
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium)))
        return {};
    std::string joined;
    const UINT count = DragQueryFileW(medium.hGlobal, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char16_t path[1024] = {};
        DragQueryFileW(medium.hGlobal, i, path, 1024);
        joined += (i ? ";" : "") + Utf8(path);
    }
    // The medium belongs to the caller once GetData succeeds, so it is released after the paths
    // are copied out.
    ReleaseStgMedium(&medium);
    return joined;
}

// Steers the host by folder name, so a test picks the answer by what it calls the folder, and logs
// each question with its answer.
class CTestCopyHook : public CComObject<CTestCopyHook, ICopyHookW>
{
public:
    UINT CopyCallback(HWND, UINT operation, UINT, LPCWSTR source, DWORD, LPCWSTR destination, DWORD) override
    {
        const std::string from = Utf8(source);
        const std::string name = from.substr(from.find_last_of('/') + 1);
        // rfind with position 0 matches only at the start: /tmp/keep2 gives IDNO and /tmp/my-keep
        // gives IDYES. The log shows the numbers, 6 for IDYES, 7 for IDNO and 2 for IDCANCEL.
        const UINT answer = name.rfind("keep", 0) == 0 ? IDNO : name.rfind("stop", 0) == 0 ? IDCANCEL : IDYES;
        Log("copyhook " + std::to_string(operation) + " " + from + " -> " + Utf8(destination) + " = " +
            std::to_string(answer));
        return answer;
    }
};

// One class serves both overlays: Letter picks the lines of the list file that concern it, and
// Priority ranks it. By the shell's convention a lower number goes first, so E with 1 comes before
// S with 5.
template <char Letter, int Priority> class CTestOverlay : public CComObject<CTestOverlay<Letter, Priority>, IShellIconOverlayIdentifier>
{
public:
    HRESULT IsMemberOf(LPCWSTR path, DWORD) override
    {
        const std::string wanted = std::string(1, Letter) + " " + Utf8(path);
        const QString list = QString::fromStdString(FileText(kOverlayListEnv));
        for (const QString& line : list.split(QLatin1Char('\n')))
            if (line.trimmed().toStdString() == wanted)
                return S_OK;
        return S_FALSE;
    }
    HRESULT GetOverlayInfo(LPWSTR iconFile, int size, int* index, DWORD* flags) override
    {
        const char* icon = std::getenv(kOverlayIconEnv);
        const std::u16string file = QString::fromLocal8Bit(icon ? icon : "").toStdU16String();
        // The size counts characters including the terminator: a 10-character path needs at least
        // 11, and anything less is refused before the buffer is written.
        if (!iconFile || size <= static_cast<int>(file.size()))
            return E_INVALIDARG;
        std::memcpy(iconFile, file.c_str(), (file.size() + 1) * sizeof(char16_t));
        *index = 0;
        *flags = 0x2 | 0x1; // ISIOI_ICONFILE | ISIOI_ICONINDEX
        return S_OK;
    }
    HRESULT GetPriority(int* priority) override
    {
        *priority = Priority;
        return S_OK;
    }
};
using CTestOverlaySynced = CTestOverlay<'S', 5>;
using CTestOverlayError = CTestOverlay<'E', 1>;

// Initialize has to come first: it turns the selection into the text that InvokeCommand logs
// later. Offsets count from the first id given to QueryContextMenu, 0 for the command and 1 for
// the one in the submenu, and GetCommandString names its verbs by the same numbers.
class CTestContextMenu : public CComObject<CTestContextMenu, IShellExtInit, IContextMenu>
{
public:
    HRESULT Initialize(PCIDLIST_ABSOLUTE, IDataObject* data, HKEY) override
    {
        m_files = FilesOf(data);
        return S_OK;
    }
    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override
    {
        // Two ids are needed, first and first + 1; with fewer, or when only the default item is
        // wanted, the menu stays as it is and 0 ids are reported.
        if ((flags & CMF_DEFAULTONLY) || last < first + 1)
            return MakeHResult(0);
        const std::u16string command = QString::fromUtf8(kMenuCommand).toStdU16String();
        const std::u16string submenu = QString::fromUtf8(kMenuSubmenu).toStdU16String();
        const std::u16string sub = QString::fromUtf8(kMenuSubCommand).toStdU16String();
        InsertMenuW(menu, index, MF_BYPOSITION | MF_STRING, first, command.c_str());
        HMENU popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, first + 1, sub.c_str());
        // The popup takes no id of its own, and once inserted it belongs to the menu and is
        // destroyed with it.
        InsertMenuW(menu, index + 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(popup), submenu.c_str());
        // The result carries the highest offset used plus one, so the host can give the next
        // extension its ids from first + 2.
        return MakeHResult(2);
    }
    HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override
    {
        if (!info || !IsVerbOffset(info->lpVerb))
            return E_INVALIDARG;
        Log("invoke " + std::to_string(VerbOffset(info->lpVerb)) + " " + m_files + " in " +
            (info->lpDirectory ? info->lpDirectory : ""));
        return S_OK;
    }
    HRESULT GetCommandString(uintptr_t command, UINT kind, UINT*, char* name, UINT size) override
    {
        const char* verb = command == 0 ? "testcmd" : command == 1 ? "testsub" : nullptr;
        // testcmd has 7 characters and needs a size of 8, so a size equal to the length is refused
        // to leave room for the terminator.
        if (kind != GCS_VERBA || !verb || size <= std::strlen(verb))
            return E_INVALIDARG;
        std::strcpy(name, verb);
        return S_OK;
    }

private:
    std::string m_files;
};

// The namespace folder's menu for one of its items.
class CTestItemMenu : public CComObject<CTestItemMenu, IContextMenu>
{
public:
    explicit CTestItemMenu(std::string name) : m_name(std::move(name)) {}
    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT, UINT) override
    {
        const std::u16string text = QString::fromUtf8(kItemCommand).toStdU16String();
        InsertMenuW(menu, index, MF_BYPOSITION | MF_STRING, first, text.c_str());
        return MakeHResult(1);
    }
    HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override
    {
        Log("item " + std::to_string(VerbOffset(info->lpVerb)) + " " + m_name);
        return S_OK;
    }
    HRESULT GetCommandString(uintptr_t, UINT, UINT*, char*, UINT) override { return E_NOTIMPL; }

private:
    std::string m_name;
};

// A page with one checkbox, made in Activate and deleted in Deactivate. Toggling it marks the page
// dirty and tells the site, and Apply logs the state and clears the mark. Pages made by the
// property sheet carry the selected files; one made through its class id has none.
class CTestPage : public CComObject<CTestPage, IPropertyPage>
{
public:
    CTestPage() = default;
    explicit CTestPage(std::string files) : m_files(std::move(files)) {}
    // The checkbox's handler uses this object, so the checkbox must not outlive it.
    void FinalRelease() { Deactivate(); }

    HRESULT SetPageSite(IPropertyPageSite* site) override
    {
        m_site = site;
        return S_OK;
    }
    HRESULT Activate(HWND parent, const RECT*, BOOL) override
    {
        m_check = new QCheckBox(QStringLiteral("已同步"), WidgetOf(parent));
        m_check->setObjectName(QString::fromLatin1(kPageCheckName));
        QObject::connect(m_check, &QCheckBox::toggled, m_check, [this] {
            m_dirty = true;
            if (m_site)
                m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
        });
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        delete m_check;
        m_check = nullptr;
        return S_OK;
    }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override
    {
        const std::u16string title = QString::fromUtf8(kPageTitle).toStdU16String();
        // The title is allocated with CoTaskMemAlloc because the caller frees it with
        // CoTaskMemFree.
        auto* text = static_cast<LPWSTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(char16_t)));
        std::memcpy(text, title.c_str(), (title.size() + 1) * sizeof(char16_t));
        *info = PROPPAGEINFO{sizeof(PROPPAGEINFO), text, SIZE{200, 100}, nullptr, nullptr, 0};
        return S_OK;
    }
    HRESULT SetObjects(ULONG, IUnknown**) override { return S_OK; }
    HRESULT Show(UINT) override { return S_OK; }
    HRESULT Move(const RECT*) override { return S_OK; }
    HRESULT IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT Apply() override
    {
        Log("apply " + std::string(m_check && m_check->isChecked() ? "checked" : "unchecked") + " " + m_files);
        m_dirty = false;
        return S_OK;
    }
    HRESULT Help(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    std::string m_files;
    CComPtr<IPropertyPageSite> m_site;
    QCheckBox* m_check = nullptr;
    bool m_dirty = false;
};

class CTestPropertySheet : public CComObject<CTestPropertySheet, IShellExtInit, IShellPropSheetExt>
{
public:
    HRESULT Initialize(PCIDLIST_ABSOLUTE, IDataObject* data, HKEY) override
    {
        m_files = FilesOf(data);
        return S_OK;
    }
    HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) override
    {
        CTestPage* page = nullptr;
        if (FAILED(CreateComObjectRaw(&page, m_files)))
            return E_OUTOFMEMORY;
        HPROPSHEETPAGE handle = CreatePropertySheetPage(page);
        page->Release();
        // A refused page stays with this method, which must destroy it; an accepted one belongs to
        // the sheet.
        if (!addPage(handle, lParam))
            DestroyPropertySheetPage(handle);
        return S_OK;
    }
    HRESULT ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) override { return E_NOTIMPL; }

private:
    std::string m_files;
};

class CTestEnum : public CComObject<CTestEnum, IEnumIDList>
{
public:
    explicit CTestEnum(std::vector<std::string> names) : m_names(std::move(names)) {}
    // With three names left, a request for two returns S_OK, and the next one for two returns one
    // item and S_FALSE. Each item is a new allocation that the caller frees, and fetched may be
    // null.
    HRESULT Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) override
    {
        ULONG n = 0;
        while (n < count && m_next < m_names.size()) {
            const std::string& name = m_names[m_next++];
            items[n++] = ILCreateItem(name.data(), name.size());
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        m_next += count;
        return m_next <= m_names.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumIDList** out) override { return CreateComObject<CTestEnum>(IID_IEnumIDList, reinterpret_cast<void**>(out), m_names); }

private:
    std::vector<std::string> m_names;
    size_t m_next = 0;
};

// Works between CreateViewWindow, which takes a reference to the browser and builds the list
// inside the browser's window, and DestroyViewWindow, which drops both. In between, an activated
// folder goes to BrowseObject, and a settings message makes the view write to the status text.
class CTestView : public CComObject<CTestView, IShellView>
{
public:
    explicit CTestView(std::string folder) : m_folder(std::move(folder)) {}
    void FinalRelease() { DestroyViewWindow(); }

    HRESULT GetWindow(HWND* hwnd) override
    {
        *hwnd = HwndOf(m_list);
        return m_list ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }
    HRESULT UIActivate(UINT) override { return S_OK; }
    HRESULT Refresh() override
    {
        if (m_list) {
            m_list->clear();
            for (const std::string& name : ChildrenOf(m_folder))
                m_list->addItem(QString::fromStdString(name));
        }
        return S_OK;
    }
    HRESULT CreateViewWindow(IShellView*, const FOLDERSETTINGS*, IShellBrowser* browser, RECT*, HWND* hwnd) override
    {
        HWND parent = nullptr;
        if (!browser || !hwnd || FAILED(browser->GetWindow(&parent)))
            return E_INVALIDARG;
        m_browser = browser;
        m_list = new QListWidget(WidgetOf(parent));
        m_list->setObjectName(QString::fromLatin1(kViewListName));
        // The view's window rereads the state file when told that the settings changed.
        m_list->installEventFilter(&m_messages);
        m_messages.view = this;
        Refresh();
        // A double click on a folder opens it in the same window, as the file manager's views do.
        QObject::connect(m_list, &QListWidget::itemActivated, m_list, [this](QListWidgetItem* item) {
            const std::string name = item->text().toStdString();
            if (!IsFolder(m_folder, name) || !m_browser)
                return;
            // The item is named relative to this folder, hence SBSP_RELATIVE; the list made for
            // the call is freed right after it.
            PITEMID_CHILD child = ILCreateItem(name.data(), name.size());
            m_browser->BrowseObject(child, SBSP_RELATIVE | SBSP_SAMEBROWSER);
            ILFree(child);
        });
        browser->SetStatusTextSB(kViewStatus);
        *hwnd = HwndOf(m_list);
        return S_OK;
    }
    HRESULT DestroyViewWindow() override
    {
        delete m_list;
        m_list = nullptr;
        // Letting the browser go here ends a possible cycle between a browser holding its view and
        // a view holding its browser.
        m_browser.Release();
        return S_OK;
    }
    HRESULT GetCurrentInfo(FOLDERSETTINGS* settings) override
    {
        *settings = FOLDERSETTINGS{FVM_DETAILS, 0};
        return S_OK;
    }
    HRESULT AddPropertySheetPages(DWORD, LPFNADDPROPSHEETPAGE, LPARAM) override { return E_NOTIMPL; }
    HRESULT SaveViewState() override { return S_OK; }
    HRESULT SelectItem(PCUITEMID_CHILD, UINT) override { return E_NOTIMPL; }
    HRESULT GetItemObject(UINT, REFIID, void**) override { return E_NOTIMPL; }

    void OnSettingChange()
    {
        const std::u16string text = std::u16string(kStatePrefix) + QString::fromStdString(FileText(kStateFileEnv)).toStdU16String();
        if (m_browser)
            m_browser->SetStatusTextSB(text.c_str());
    }

private:
    struct CMessages : QObject
    {
        CTestView* view = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            const CWindowMessage* message = CWindowMessage::From(event);
            // Other events pass on to the list; only the settings message is consumed.
            if (!message || message->Message() != WM_SETTINGCHANGE)
                return false;
            view->OnSettingChange();
            return true;
        }
    };
    std::string m_folder;
    CComPtr<IShellBrowser> m_browser;
    QListWidget* m_list = nullptr;
    CMessages m_messages;
};

// One class serves the root and its subfolders: made by class id it has an empty name and is the
// root, and BindToObject makes one per folder from the item's name. Listing, attributes and views
// all follow from that name through ChildrenOf and IsFolder.
class CTestNamespace : public CComObject<CTestNamespace, IShellFolder, IPersistFolder2>
{
public:
    CTestNamespace() = default;
    explicit CTestNamespace(std::string folder) : m_folder(std::move(folder)) {}
    void FinalRelease() { ILFree(m_root); }

    HRESULT GetClassID(CLSID* clsid) override
    {
        *clsid = kClsidTestNamespace;
        return S_OK;
    }
    HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) override
    {
        ILFree(m_root);
        m_root = pidl ? ILClone(pidl) : nullptr;
        return S_OK;
    }
    HRESULT GetCurFolder(PIDLIST_ABSOLUTE* pidl) override
    {
        *pidl = m_root ? ILClone(m_root) : nullptr;
        // Fails until Initialize has given a list, which BindToObject does not do for the
        // subfolders it makes.
        return *pidl ? S_OK : E_FAIL;
    }
    HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT EnumObjects(HWND, SHCONTF flags, IEnumIDList** out) override
    {
        std::vector<std::string> names;
        // Folders and other items are asked for by separate flags: with only SHCONTF_FOLDERS the
        // root gives its first two items and leaves out the third.
        for (const std::string& name : ChildrenOf(m_folder))
            if ((flags & (IsFolder(m_folder, name) ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS)) != 0)
                names.push_back(name);
        return CreateComObject<CTestEnum>(IID_IEnumIDList, reinterpret_cast<void**>(out), std::move(names));
    }
    HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx*, REFIID riid, void** out) override
    {
        *out = nullptr;
        const std::string name = NameOf(pidl);
        // Binding goes one level at a time: the item must be a folder of the root and the last in
        // the list, so a longer path such as Alpha followed by Inner is refused.
        if (!IsFolder(m_folder, name) || !ILIsEmpty(ILGetNext(pidl)))
            return E_INVALIDARG;
        return CreateComObject<CTestNamespace>(riid, out, name);
    }
    HRESULT BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override
    {
        // Compares the name bytes of the first item of each list; the sign goes back in the code
        // part of the result, as IShellFolder requires, and the sort column is ignored.
        const int c = NameOf(a).compare(NameOf(b));
        return ResultFromShort(static_cast<int16_t>(c < 0 ? -1 : c > 0 ? 1 : 0));
    }
    HRESULT CreateViewObject(HWND, REFIID riid, void** out) override
    {
        return CreateComObject<CTestView>(riid, out, m_folder);
    }
    HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF* inOut) override
    {
        // Starts with all bits set and keeps those common to all items, then those the caller
        // asked about. Alpha and readme.txt together share nothing, so the result is 0; for no
        // items the caller's bits stay as they are.
        SFGAOF all = ~SFGAOF{0};
        for (UINT i = 0; i < count; ++i)
            all &= IsFolder(m_folder, NameOf(items[i])) ? (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_BROWSABLE)
                                                          : SFGAO_CANCOPY;
        *inOut &= all;
        return S_OK;
    }
    HRESULT GetUIObjectOf(HWND, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT*, void** out) override
    {
        *out = nullptr;
        // Menus are offered for a single item only; requests for other interfaces get
        // E_NOINTERFACE.
        if (count != 1 || riid != IID_IContextMenu)
            return E_NOINTERFACE;
        return CreateComObject<CTestItemMenu>(riid, out, NameOf(items[0]));
    }
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF, STRRET* name) override
    {
        const QString text = QString::fromStdString(NameOf(pidl));
        name->uType = STRRET_WSTR;
        // The string is a fresh allocation that passes to the caller along with the STRRET. The
        // flags are ignored: every kind of name is the same text.
        name->pOleStr = SHStrDupW(text.toStdU16String());
        return name->pOleStr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override { return E_NOTIMPL; }

private:
    std::string m_folder;
    PIDLIST_ABSOLUTE m_root = nullptr;
};

const CClassRegistration kNamespaceRegistration{"测试云盘"};
const CClassRegistration kCopyHookRegistration{"Test copy hook"};
const CClassRegistration kSyncedRegistration{"Test overlay (synced)"};
const CClassRegistration kErrorRegistration{"Test overlay (error)"};
const CClassRegistration kMenuRegistration{"Test context menu"};
const CClassRegistration kSheetRegistration{"Test property sheet"};
const CClassRegistration kPageRegistration{"Test property page"};

// Creation by class id, registration and its removal all work from this table, so a class left out
// of it could be neither created by the host nor registered.
const CObjectEntry kObjectMap[] = {
    ObjectEntry<CTestNamespace>(kClsidTestNamespace, &kNamespaceRegistration),
    ObjectEntry<CTestCopyHook>(kClsidCopyHook, &kCopyHookRegistration),
    ObjectEntry<CTestOverlaySynced>(kClsidOverlaySynced, &kSyncedRegistration),
    ObjectEntry<CTestOverlayError>(kClsidOverlayError, &kErrorRegistration),
    ObjectEntry<CTestContextMenu>(kClsidContextMenu, &kMenuRegistration),
    ObjectEntry<CTestPropertySheet>(kClsidPropertySheet, &kSheetRegistration),
    ObjectEntry<CTestPage>(kClsidTestPage, &kPageRegistration),
};

std::string OwnPath()
{
    // Any address inside this library would do; a function in the unnamed namespace cannot resolve
    // to another module's symbol.
    return CComModules::PathOf(reinterpret_cast<const void*>(&OwnPath));
}

} // namespace

COM_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    return CObjectMap::GetClassObject(kObjectMap, clsid, riid, out);
}

COM_MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    return CObjectMap::CanUnloadNow();
}

COM_MODULE_EXPORT HRESULT DllRegisterServer()
{
    return CObjectMap::Register(kObjectMap, OwnPath(), RegScope::Classes);
}

COM_MODULE_EXPORT HRESULT DllUnregisterServer()
{
    // The scope must match the one used for registering, or the entries would be looked for in the
    // wrong place.
    return CObjectMap::Unregister(kObjectMap, RegScope::Classes);
}
