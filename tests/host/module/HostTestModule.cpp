// The host tests' namespace module: a root folder of three items (two folders), an enumerator, and a
// view that lists the folder in a widget inside the host's window and talks to the host's browser.
// Built as every shell module is (tansy_add_shell_module).
#include "HostTestProbe.h"

#include "platform/com/ComModules.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectMap.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellView.h"
#include "platform/shell/StrRet.h"
#include "platform/shellqt/WidgetHandle.h"

#include <QListWidget>

#include <cstring>
#include <string>
#include <vector>

using namespace hosttest;

namespace {

// An item: its name's UTF-8 bytes.
std::string NameOf(PCUITEMID_CHILD pidl)
{
    const USHORT cb = ILItemSize(pidl);
    return cb > 2 ? std::string(reinterpret_cast<const char*>(pidl) + 2, cb - 2) : std::string();
}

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

class CTestEnum : public CComObject<CTestEnum, IEnumIDList>
{
public:
    explicit CTestEnum(std::vector<std::string> names) : m_names(std::move(names)) {}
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
        Refresh();
        // A double click on a folder opens it in the same window, as the file manager's views do.
        QObject::connect(m_list, &QListWidget::itemActivated, m_list, [this](QListWidgetItem* item) {
            const std::string name = item->text().toStdString();
            if (!IsFolder(m_folder, name) || !m_browser)
                return;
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

private:
    std::string m_folder;
    CComPtr<IShellBrowser> m_browser;
    QListWidget* m_list = nullptr;
};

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
        return *pidl ? S_OK : E_FAIL;
    }
    HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT EnumObjects(HWND, SHCONTF flags, IEnumIDList** out) override
    {
        std::vector<std::string> names;
        for (const std::string& name : ChildrenOf(m_folder))
            if ((flags & (IsFolder(m_folder, name) ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS)) != 0)
                names.push_back(name);
        return CreateComObject<CTestEnum>(IID_IEnumIDList, reinterpret_cast<void**>(out), std::move(names));
    }
    HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx*, REFIID riid, void** out) override
    {
        *out = nullptr;
        const std::string name = NameOf(pidl);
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
        const int c = NameOf(a).compare(NameOf(b));
        return ResultFromShort(static_cast<int16_t>(c < 0 ? -1 : c > 0 ? 1 : 0));
    }
    HRESULT CreateViewObject(HWND, REFIID riid, void** out) override
    {
        return CreateComObject<CTestView>(riid, out, m_folder);
    }
    HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF* inOut) override
    {
        SFGAOF all = ~SFGAOF{0};
        for (UINT i = 0; i < count; ++i)
            all &= IsFolder(m_folder, NameOf(items[i])) ? (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_BROWSABLE)
                                                          : SFGAO_CANCOPY;
        *inOut &= all;
        return S_OK;
    }
    HRESULT GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void** out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF, STRRET* name) override
    {
        const QString text = QString::fromStdString(NameOf(pidl));
        name->uType = STRRET_WSTR;
        name->pOleStr = SHStrDupW(text.toStdU16String());
        return name->pOleStr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override { return E_NOTIMPL; }

private:
    std::string m_folder;
    PIDLIST_ABSOLUTE m_root = nullptr;
};

const CClassRegistration kNamespaceRegistration{"测试云盘"};

const CObjectEntry kObjectMap[] = {
    ObjectEntry<CTestNamespace>(kClsidTestNamespace, &kNamespaceRegistration),
};

std::string OwnPath()
{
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
    return CObjectMap::Unregister(kObjectMap, RegScope::Classes);
}
