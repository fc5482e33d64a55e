// The sync disk's folder object: identity and start-up, listing, navigation to the real folders,
// comparing, attributes, names and the objects it hands out.
#include "IVDShellFolder2.h"

#include "GlobalSettings.h"
#include "IVDDropTarget2.h"
#include "IVDExtractIcon2.h"
#include "IVDPidlEnumEx2.h"
#include "LumenfoldClasses.h"
#include "VDModule.h"
#include "VDSignIn.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "platform/shell/ShellPath.h"
#include "platform/shell/ShellView.h"
#include "platform/shell/ShellWindows.h"
#include "platform/shell/StrRet.h"
#include "sdk/KestrelSdk.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Null until VDSetSyncViewFactory is called; until then CreateViewObject answers E_NOTIMPL for the
// root's view.
std::atomic<VDSyncViewFactory> g_syncViewFactory{nullptr};
// The absolute list of the first Initialize: the mark that the process's start-up has run.
std::mutex g_syncRootLock;
// Kept for the life of the process. Only whether it is null matters here; its content is not read
// again.
LPITEMIDLIST g_syncRoot = nullptr;

constexpr SFGAOF kSyncRootAttributes = 0xA0000140;   // has subfolders, folder, drop target, property sheet
constexpr SFGAOF kSyncFolderAttributes = 0x60000100; // file system, folder, drop target
constexpr SFGAOF kSyncFileAttributes = 0x40000000;   // file system
// The parts of the paths that take part in CompareIDs (the buffers of the original hold 260 units).
constexpr size_t kSyncCompareUnits = 259;
constexpr int32_t kSyncNameUnits = 259;

// A null list and a list holding just the terminator both mean the sync root itself.
bool IsEmptySyncItem(LPCITEMIDLIST list)
{
    return !list || ILItemSize(list) == 0;
}

// Brings a comparison result of any size down to -1, 0 or 1, so that multiplying it by a direction
// cannot overflow.
int SyncSign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

HRESULT SyncAnswer(int value)
{
    return static_cast<HRESULT>(value);
}

} // namespace

// Returns the previous factory so that a caller can put it back later; exchange does both in one
// step.
VDSyncViewFactory VDSetSyncViewFactory(VDSyncViewFactory factory)
{
    return g_syncViewFactory.exchange(factory);
}

HRESULT CIVDShellFolder2::FinalConstruct()
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::FinalConstruct");
    m_pidl = nullptr;
    return S_OK;
}

void CIVDShellFolder2::FinalRelease()
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::FinalRelease");
    VDPidlMgr2::Delete(m_pidl);
    m_pidl = nullptr;
}

void CIVDShellFolder2::SetFolderList(LPCITEMIDLIST list)
{
    // Frees before copying, so a caller must not pass this folder's own list. The argument stays
    // the caller's, as BindToObject relies on.
    VDPidlMgr2::Delete(m_pidl);
    m_pidl = list ? VDPidlMgr2::Copy(list) : nullptr;
}

HRESULT CIVDShellFolder2::GetClassID(CLSID* clsid)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::GetClassID");
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_IVDShellFolder2;
    return S_OK;
}

// Only the first call with a list reads the global settings; null and later calls return S_OK
// without doing anything.
HRESULT CIVDShellFolder2::Initialize(PCIDLIST_ABSOLUTE pidl)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::Initialize");
    if (!pidl)
        return S_OK;
    {
        // Test and store happen under one lock, so two threads cannot both run the start-up. The
        // block ends before GetGlobalSettings, which therefore runs without the lock.
        std::lock_guard<std::mutex> guard(g_syncRootLock);
        if (g_syncRoot)
            return S_OK;
        g_syncRoot = ILClone(pidl);
    }
    // The view's image lists and thumbnail service start with the view's helpers.
    const HRESULT settings = ::GetGlobalSettings();
    // Other success codes are folded into S_OK, so the host sees either S_OK or a failure.
    return FAILED(settings) ? settings : S_OK;
}

HRESULT CIVDShellFolder2::ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE* pidl, ULONG*)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::ParseDisplayName");
    // The output is cleared even though the call is refused, so a caller that frees it regardless
    // finds null.
    if (pidl)
        *pidl = nullptr;
    return E_NOTIMPL;
}

HRESULT CIVDShellFolder2::SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD* newPidl)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::SetNameOf");
    if (newPidl)
        *newPidl = nullptr;
    return E_NOTIMPL;
}

HRESULT CIVDShellFolder2::EnumObjects(HWND /*owner*/, SHCONTF flags, IEnumIDList** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::EnumObjects");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Asynchronous fast items (SHCONTF_ENABLE_ASYNC | SHCONTF_FASTITEMS) are not offered.
    if ((flags & 0x8000) && (flags & 0x2000))
        return E_FAIL;
    CIVDPidlEnumEx2* items = nullptr;
    const HRESULT made = CreateComObjectRaw(&items);
    if (FAILED(made))
        return made;
    items->_Init(m_pidl, flags);
    // On success the caller holds a reference of its own, and the Release below drops the one from
    // the creation. If the interface is refused, that Release destroys the enumerator.
    const HRESULT hr = items->QueryInterface(IID_IEnumIDList, reinterpret_cast<void**>(out));
    items->Release();
    return hr;
}

HRESULT CIVDShellFolder2::BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* /*bc*/, REFIID riid, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::BindToObject");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (riid != IID_IShellFolder)
        return E_NOINTERFACE;
    CIVDShellFolder2* folder = nullptr;
    const HRESULT made = CreateComObjectRaw(&folder);
    if (FAILED(made))
        return made;
    // The child's list is this folder's list followed by pidl, so it stays relative to the sync
    // root at any depth. SetFolderList takes a copy, which is why the joined list is deleted right
    // after.
    LPITEMIDLIST whole = VDPidlMgr2::Concatenate(m_pidl, pidl);
    folder->SetFolderList(whole);
    VDPidlMgr2::Delete(whole);
    const HRESULT hr = folder->QueryInterface(riid, out);
    folder->Release();
    return hr;
}

HRESULT CIVDShellFolder2::BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::BindToStorage");
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

// Hands out two things: the view, which exists only for the sync root, and a drop target. Asking
// for the view of a folder below the root has a side effect: the real folder is opened in a host
// window.
HRESULT CIVDShellFolder2::CreateViewObject(HWND /*owner*/, REFIID riid, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::CreateViewObject");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (riid == IID_IShellView) {
        // An empty path marks the sync root, since an item below it names a real folder.
        const std::u16string path = VDPidlMgr2::FullNameOf(m_pidl);
        if (path.empty()) {
            // Must come before RecordOprLog, which writes the signed-in account into its record.
            // Both run even when no factory is set.
            _InitLoginInfoFromRegistry();
            RecordOprLog();
            const VDSyncViewFactory factory = g_syncViewFactory.load();
            if (!factory)
                return E_NOTIMPL;
            IShellView* view = nullptr;
            const HRESULT hr = factory(this, m_pidl, &view);
            // A factory that reports success without a view is turned into E_FAIL, so S_OK always
            // comes with a view. The factory's reference passes straight to the caller.
            if (FAILED(hr) || !view)
                return FAILED(hr) ? hr : E_FAIL;
            *out = view;
            return S_OK;
        }
        // A sync folder is shown as the real folder it is; it has no view here.
        OpenForder(path);
        // The refusal is intended: the folder has been sent to OpenForder, and the host gets no
        // view from this object.
        return E_NOINTERFACE;
    }
    if (riid == IID_IDropTarget) {
        CIVDDropTarget2* target = nullptr;
        const HRESULT made = CreateComObjectRaw(&target);
        if (FAILED(made))
            return made;
        // The target is given neither the folder nor its list; each request makes a new one.
        target->_Init();
        const HRESULT hr = target->QueryInterface(riid, out);
        target->Release();
        return hr;
    }
    return E_NOINTERFACE;
}

// Decides the identity of items, so it ignores the sort column in lParam and minds case: "Docs"
// and "docs" are different items here but equal in _CompareIDs. Paths that agree in their first
// 259 units count as the same item.
HRESULT CIVDShellFolder2::CompareIDs(LPARAM /*lParam*/, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::CompareIDs");
    const std::u16string first = VDPidlMgr2::FullNameOf(a).substr(0, kSyncCompareUnits);
    const std::u16string second = VDPidlMgr2::FullNameOf(b).substr(0, kSyncCompareUnits);
    const int typeA = VDPidlMgr2::GetItemType(a);
    const int typeB = VDPidlMgr2::GetItemType(b);
    // Folders come before every other type, whatever their names.
    if (typeA != typeB)
        return SyncAnswer(typeA == VDSYNCDIR_FOLDER ? -1 : 1);
    // Code unit by code unit, with case (std::u16string compares char16_t as unsigned values).
    return SyncAnswer(SyncSign(first.compare(second)));
}

// The order the view sorts by: empty items first, then the type, then the full name without regard
// to case. Each answer is multiplied by the direction, so a descending sort reverses all three
// steps, and folders come last.
int CIVDShellFolder2::_CompareIDs(const VDSyncSortRequest* request, LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::_CompareIDs");
    // Used when no request is given: first column, ascending.
    const VDSyncSortRequest plain{this, 0, 1};
    const VDSyncSortRequest& sort = request ? *request : plain;
    const int direction = sort.ascending ? 1 : -1;
    const bool emptyA = IsEmptySyncItem(a);
    const bool emptyB = IsEmptySyncItem(b);
    // Two empty items are equal; a single empty one comes first when ascending and last when
    // descending.
    if (emptyA || emptyB)
        return emptyA && emptyB ? 0 : (emptyA ? -direction : direction);
    // Columns above 1 have no order here, so all non-empty items compare equal under them.
    if (sort.column > 1)
        return 0;
    const int typeA = VDPidlMgr2::GetItemType(a);
    const int typeB = VDPidlMgr2::GetItemType(b);
    if (typeA != typeB)
        return (typeA == VDSYNCDIR_FOLDER ? -1 : 1) * direction;
    // Column 1 separates items by type alone; two folders or two files are equal.
    if (sort.column == 1)
        return 0;
    const std::u16string first = VDPidlMgr2::FullNameOf(a);
    const std::u16string second = VDPidlMgr2::FullNameOf(b);
    const int order =
        QString::fromStdU16String(first).compare(QString::fromStdU16String(second), Qt::CaseInsensitive);
    // For "b" against "a" in a descending sort, the comparison is positive, the sign is 1, and 1 *
    // -1 puts "b" first.
    return SyncSign(order) * direction;
}

// Answers with the complete attribute set; the mask the caller passes in inOut is not looked at.
HRESULT CIVDShellFolder2::GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF* inOut)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::GetAttributesOf");
    if (!inOut)
        return E_POINTER;
    // No items, or an empty first item, asks about the sync root itself.
    if (count == 0 || !items || IsEmptySyncItem(items[0])) {
        *inOut = kSyncRootAttributes;
        return S_OK;
    }
    // Starts with all bits set and keeps what the items have in common: a folder and a file give
    // 0x60000100 & 0x40000000 = 0x40000000, file system only.
    SFGAOF attributes = ~SFGAOF(0);
    for (UINT i = 0; i < count; ++i) {
        switch (VDPidlMgr2::GetItemType(items[i])) {
        case VDSYNCDIR_FOLDER:
            attributes &= kSyncFolderAttributes;
            break;
        case VDSYNCDIR_FILE:
            attributes &= kSyncFileAttributes;
            break;
        default:
            // An unknown type clears everything, and the later ANDs cannot bring a bit back.
            attributes = 0;
        }
    }
    *inOut = attributes;
    return S_OK;
}

HRESULT CIVDShellFolder2::GetUIObjectOf(HWND /*owner*/, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid,
                                        UINT* /*reserved*/, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::GetUIObjectOf");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Tested before the interface, so a call without items gets E_INVALIDARG whatever it asks for.
    if (count == 0 || !items) {
        TANSY_LOG(misc::LOG_ERROR, "CMyVirtualFolder::GetUIObjectOf() nCount=0");
        return E_INVALIDARG;
    }
    if (riid != IID_IExtractIconW)
        return E_NOINTERFACE;
    CIVDExtractIcon2* icon = nullptr;
    const HRESULT made = CreateComObjectRaw(&icon);
    if (FAILED(made))
        return made;
    // Only the first item decides the icon, even when several are passed.
    icon->_Init(items[0]);
    const HRESULT hr = icon->QueryInterface(riid, out);
    icon->Release();
    return hr;
}

HRESULT CIVDShellFolder2::GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET* name)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::GetDisplayNameOf");
    if (!name)
        return E_POINTER;
    // The bits above the low byte say what the name is for; the low byte chooses between the
    // normal and the in-folder form. For an item, SHGDN_FORPARSING (0x8000) is refused, while
    // SHGDN_FORADDRESSBAR with SHGDN_INFOLDER passes.
    const DWORD high = flags & 0xFF00;
    std::u16string text;
    if (!IsEmptySyncItem(pidl)) {
        // Only the plain name, in the folder or for the address bar: no parsing or editing name.
        if ((high != 0 && high != SHGDN_FORADDRESSBAR) || (flags & 0xFF) > SHGDN_INFOLDER)
            return E_INVALIDARG;
        text = VDPidlMgr2::NameOf(pidl).substr(0, kSyncNameUnits);
    } else {
        text = VDModule::LoadString(393);
        // Compared as a whole: the slash is added for SHGDN_FORPARSING alone, not when it is
        // combined with SHGDN_FORADDRESSBAR.
        if (high == SHGDN_FORPARSING)
            text += u'/';
    }
    name->uType = STRRET_WSTR;
    // The copy passes to the caller, who frees it. On a failed allocation the pointer is null and
    // the result says so.
    name->pOleStr = SHStrDupW(text);
    return name->pOleStr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CIVDShellFolder2::GetInfoTip(DWORD /*flags*/, LPWSTR* tip)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::GetInfoTip");
    if (!tip)
        return E_POINTER;
    *tip = SHStrDupW(VDModule::LoadString(102));
    return *tip ? S_OK : E_OUTOFMEMORY;
}

HRESULT CIVDShellFolder2::GetInfoFlags(DWORD* /*flags*/)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::GetInfoFlags");
    return E_NOTIMPL;
}

// Sends the foreground host window to the path. False means there was no such window, the path
// gave no list, or the browser refused; OpenForder then tries another way.
bool RecalcText(const std::u16string& path)
{
    XLOG_FUNC_TRACE("RecalcText");
    IShellBrowser* browser = FindShellBrowser(GetForegroundShellWindow());
    if (!browser)
        return false;
    // The desktop's parse of a local path: the host's path list.
    PIDLIST_ABSOLUTE target = ILCreateFromPath(plat::TextCodec::Utf16ToUtf8(path));
    // The test of target comes first, so a path that could not be parsed is never handed to the
    // browser. The list and the browser reference are released on both outcomes.
    const bool browsed = target && SUCCEEDED(browser->BrowseObject(target, SBSP_SAMEBROWSER | SBSP_ABSOLUTE));
    ILFree(target);
    browser->Release();
    return browsed;
}

// Reuses the foreground window if it can and otherwise asks for a host window of its own. Failure
// is only logged, because CreateViewObject gives the same answer either way.
void CIVDShellFolder2::OpenForder(const std::u16string& path)
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::OpenForder");
    if (RecalcText(path))
        return;
    if (!OpenShellWindow(plat::TextCodec::Utf16ToUtf8(path)))
        TANSY_LOG(misc::LOG_ERROR, "no host window took the sync folder");
}

bool CIVDShellFolder2::_InitLoginInfoFromRegistry()
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::_InitLoginInfoFromRegistry");
    // The account is the one the cloud drive's folder keeps; its sign-in reads the same record.
    return CVDSignIn::Instance().InitLoginInfoFromRegistry();
}

// Called each time the view of the sync root is requested. The account is whatever CVDSignIn holds
// at that moment, which is why the sign-in record is read first.
void CIVDShellFolder2::RecordOprLog()
{
    XLOG_FUNC_TRACE("CIVDShellFolder2::RecordOprLog");
    tagUserBehaviorLog record;
    record.key = kOprLogKey;
    record.owner = CVDSignIn::Instance().Account();
    record.reqChunnel = "10000004";
    record.result = "0";
    record.devType = "PC";
    RecordOprLogExAndXML(record, true);
}
