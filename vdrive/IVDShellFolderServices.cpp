// The folder's services: the listing gate, comparisons, attributes, names, child objects and views,
// the info tip, the program's own views of the special items and the upload filter.
#include "IVDExtractIcon.h"
#include "IVDPidlEnumEx.h"
#include "IVDShellFolder.h"
#include "NaturalCompare.h"
#include "VDCache.h"
#include "VDModule.h"
#include "VDShellFolderSeams.h"
#include "VDSignIn.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "Public/inc/Untils/UploadFileCheck.h"
#include "platform/com/TaskMem.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/ShellView.h"
#include "platform/shell/StrRet.h"

#include <atomic>
#include <cstring>

namespace folderservices {
namespace {

constexpr uint32_t kNameUnits = 520;
constexpr size_t kDisplayUnits = 2600;
// Applied to the caller's requested bits when the folder itself is asked about rather than an item
// in it.
constexpr SFGAOF kJunctionMask = 0xA0000140;
// Differs from kCatalog in the single bit 0x80000000, which is added when the cache knows of
// subfolders.
constexpr SFGAOF kCatalogWithSubs = 0xE0000100;
constexpr SFGAOF kCatalog = 0x60000100;
constexpr SFGAOF kContent = 0x40000000;
constexpr SFGAOF kOtherSpecial = 0x20000000;
constexpr size_t kFilterChars = 259;

// Both makers are null until their setters are called, so each use loads the pointer once and
// tests it before calling.
std::atomic<VDViewFactory> g_viewFactory{nullptr};
std::atomic<VDDropTargetFactory> g_dropTargetFactory{nullptr};

// A list that is null and one that holds nothing but its terminator are treated alike: both mean
// the folder itself.
bool IsEmptyList(LPCITEMIDLIST list)
{
    return !list || VDPidlMgr::GetByteSize(list) <= vdpidl::kTerminator;
}

// A failure gives an empty text, so callers cannot tell it from an empty name. Where that matters,
// as in _CompareIDs, GetFullName is called directly.
std::u16string FullName(LPCITEMIDLIST list)
{
    char16_t buffer[kNameUnits];
    uint32_t length = kNameUnits;
    if (FAILED(VDPidlMgr::GetFullName(list, buffer, &length)))
        return {};
    return std::u16string(buffer);
}

// Needed before a comparison result is narrowed to 16 bits: a value such as 65536 would turn into
// 0 and read as equal.
int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Compares instead of subtracting, so distant values such as 64-bit sizes or times cannot
// overflow.
template <typename T> int Order(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int64_t TimeOf(LPCITEMIDLIST list)
{
    const LPITEMIDLIST last = VDPidlMgr::GetLastItem(list);
    if (!last)
        return 0;
    int64_t t = 0;
    // The time lies at a byte offset inside the item and need not be aligned for a 64-bit read, so
    // it is copied out.
    std::memcpy(&t, reinterpret_cast<const uint8_t*>(last) + vdpidl::kTime, sizeof(t));
    return t;
}

std::u16string SharerOf(LPCITEMIDLIST list)
{
    char16_t buffer[260];
    VDPidlMgr::GetColumnText(list, 1, buffer, 260);
    return buffer;
}

// Case-insensitive comparison of two texts (ASCII letters folded, other units by value).
int CompareNoCase(const std::u16string& a, const std::u16string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t ca = a[i], cb = b[i];
        if (ca >= u'A' && ca <= u'Z')
            ca = static_cast<char16_t>(ca - u'A' + u'a');
        if (cb >= u'A' && cb <= u'Z')
            cb = static_cast<char16_t>(cb - u'A' + u'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // The common part is equal, so the shorter text comes first: "ab" before "ABC".
    return Order(a.size(), b.size());
}

} // namespace
} // namespace folderservices

using namespace folderservices;

// Answers the maker set before. Null is accepted and takes the maker away, after which
// CreateViewObject answers E_NOTIMPL for views.
VDViewFactory VDSetViewFactory(VDViewFactory factory)
{
    return g_viewFactory.exchange(factory);
}

VDDropTargetFactory VDSetDropTargetFactory(VDDropTargetFactory factory)
{
    return g_dropTargetFactory.exchange(factory);
}

// Tells whether a folder is the received-shares entry itself, lies below it, or has nothing to do
// with it. The walk tests each item on the way down, so the depth below the entry does not matter.
int CIVDShellFolder::ShareListModeOf(LPCITEMIDLIST folder)
{
    if (IsEmptyList(folder))
        return SHARE_LIST_NONE;
    if (VDPidlMgr::GetSpecialIndex(folder) == VDSPECIAL_RECEIVED_SHARES)
        return SHARE_LIST_ROOT;
    for (LPCITEMIDLIST item = folder; item && VDPidlMgr::GetByteSize(item) > vdpidl::kTerminator;
         item = VDPidlMgr::GetNextItem(item))
        if (VDPidlMgr::GetItemSpecialIndex(item) == VDSPECIAL_RECEIVED_SHARES)
            return SHARE_LIST_INSIDE;
    return SHARE_LIST_NONE;
}

// The plain listing is the paged one with both bounds at -1. The two page answers are of no use
// here and are dropped.
HRESULT CIVDShellFolder::EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::EnumObjects");
    bool lastPage = false, noItems = true;
    return EnumObjectsEx(owner, flags, out, -1, -1, &lastPage, &noItems);
}

HRESULT CIVDShellFolder::EnumObjectsEx(HWND owner, SHCONTF flags, IEnumIDList** out, int first, int last,
                                       bool* lastPage, bool* noItems)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::EnumObjectsEx");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Without an owner window nobody asks on a person's behalf: no listing while nobody is signed in.
    if (!owner && !VDSignedInToProgram())
        return E_FAIL;
    // Sign-in happens on first use, and its failure becomes the listing's answer.
    if (!m_signedIn) {
        const HRESULT hr = _Login();
        if (FAILED(hr))
            return hr;
    }
    // The new object comes with one reference that belongs to this method. It is given back at the
    // end: after a successful QueryInterface the caller's reference keeps the object alive,
    // otherwise that release destroys it.
    CIVDPidlEnumEx* e = nullptr;
    if (FAILED(CreateComObjectRaw(&e)))
        return E_OUTOFMEMORY;
    const int shareMode = ShareListModeOf(m_pidl);
    // Without an owner window the listing is asked for with the cache flag set; with one,
    // m_cacheOnly decides.
    int fromCache = 1;
    if (owner) {
        TANSY_LOG(misc::LOG_DEBUG, "@@##hWnd=%p", static_cast<void*>(owner));
        fromCache = m_cacheOnly.load();
    } else {
        TANSY_LOG(misc::LOG_DEBUG, "@@##hWnd=%p  hWnd == 0", static_cast<void*>(owner));
    }
    bool ok = false;
    // Only when both bounds are -1 is the whole folder listed; a pair such as 0 and -1 goes to the
    // paged form.
    if (first == -1 && last == -1) {
        ok = e->Init(m_pidl, flags, fromCache, shareMode);
    } else {
        // The two flags go in as well as out: the caller's values are handed to InitEx and the new
        // ones written back. The locals stand in when a pointer is null, starting as not the last
        // page and no items.
        bool pageLast = lastPage ? *lastPage : false;
        bool pageEmpty = noItems ? *noItems : true;
        ok = e->InitEx(m_pidl, flags, fromCache, pageLast, pageEmpty, first, last, shareMode);
        if (lastPage)
            *lastPage = pageLast;
        if (noItems)
            *noItems = pageEmpty;
    }
    HRESULT hr = E_FAIL;
    if (ok)
        hr = e->QueryInterface(IID_IEnumIDList, reinterpret_cast<void**>(out));
    e->Release();
    return hr;
}

// Maps a special index to its place in the list. Index 4 gets 1 and index 1 gets 5, so 4 comes
// first. An index not listed gets 0 and sorts before the known ones.
int CIVDShellFolder::GetInternalSortIndex(int specialIndex)
{
    switch (specialIndex) {
    case 4: return 1;
    case 9: return 2;
    case 2: return 3;
    case 3: return 4;
    case 1: return 5;
    case 8: return 6;
    case 6: return 7;
    case 10: return 8;
    case 5: return 11;
    case 7: return 12;
    case 11: return 13;
    default: return 0;
    }
}

// Orders by kind first: special entries, then folders, then files. Two special entries go by their
// fixed rank, the others by full name. The column in lParam is ignored, so this order does not
// follow the view's sorting.
HRESULT CIVDShellFolder::CompareIDs(LPARAM /*lParam*/, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::CompareIDs");
    const std::u16string nameA = FullName(a);
    const std::u16string nameB = FullName(b);
    const int kindA = VDPidlMgr::GetItemType(a);
    const int kindB = VDPidlMgr::GetItemType(b);
    if (kindA != kindB) {
        if (kindA == VDPIDL_SPECIAL)
            return ResultFromShort(-1);
        if (kindB == VDPIDL_SPECIAL)
            return ResultFromShort(1);
        // Folders before files, whichever comes first.
        return ResultFromShort(kindA == VDPIDL_CATALOG ? -1 : 1);
    }
    if (kindA == VDPIDL_SPECIAL)
        return ResultFromShort(static_cast<int16_t>(Order(GetInternalSortIndex(VDPidlMgr::GetSpecialIndex(a)),
                                                          GetInternalSortIndex(VDPidlMgr::GetSpecialIndex(b)))));
    // Names are compared by code unit, so case counts and "10" comes before "9"; the view's own
    // ordering uses NaturalCompare instead.
    return ResultFromShort(static_cast<int16_t>(Sign(nameA.compare(nameB))));
}

// The view's ordering: -1, 0 or 1, or a failed HRESULT, also negative, when a name cannot be read.
// Such a failure is returned as it is, without being turned round for the direction.
int CIVDShellFolder::_CompareIDs(CIVDShellFolder* folder, const VDSortRequest* request, LPCITEMIDLIST a,
                                 LPCITEMIDLIST b)
{
    VDSortRequest fallback;
    fallback.folder = folder;
    if (!request)
        request = &fallback;
    // An empty list comes before a filled one and two empty ones are equal, whatever the column
    // and direction.
    const bool emptyA = IsEmptyList(a), emptyB = IsEmptyList(b);
    if (emptyA || emptyB)
        return emptyA && emptyB ? 0 : (emptyA ? -1 : 1);
    const int kindA = VDPidlMgr::GetItemType(a), kindB = VDPidlMgr::GetItemType(b);
    if (kindA == VDPIDL_SPECIAL)
        return 0;
    // The share view has the sharer as column 1, which moves size from 1 to 2 and time from 2 to
    // 3. A key past the last column compares as equal.
    const int lastColumn = request->shareView ? 3 : 2;
    if (request->key > lastColumn)
        return 0;
    // Returned before the direction is applied, so folders stay above files in descending order
    // too.
    if (kindA != kindB)
        return kindA == VDPIDL_CATALOG ? -1 : 1;
    int result = 0;
    const int key = request->key;
    const int sizeColumn = request->shareView ? 2 : 1;
    const int timeColumn = request->shareView ? 3 : 2;
    if (key == 0) {
        char16_t bufA[kNameUnits], bufB[kNameUnits];
        uint32_t lenA = kNameUnits, lenB = kNameUnits;
        HRESULT hr = VDPidlMgr::GetFullName(a, bufA, &lenA);
        if (FAILED(hr))
            return hr;
        hr = VDPidlMgr::GetFullName(b, bufB, &lenB);
        if (FAILED(hr))
            return hr;
        result = NaturalCompare(bufA, bufB);
    } else if (request->shareView && key == 1) {
        result = CompareNoCase(SharerOf(a), SharerOf(b));
    } else if (key == sizeColumn) {
        result = Order(static_cast<uint64_t>(VDPidlMgr::GetSize(a)), static_cast<uint64_t>(VDPidlMgr::GetSize(b)));
    } else if (key == timeColumn) {
        result = Order(TimeOf(a), TimeOf(b));
    }
    // Direction 0 turns the result round. Sizes 10 and 20 compare as -1, which becomes 1, so the
    // larger one comes first.
    return request->direction == 0 ? -result : result;
}

// Whether a folder has subfolders is asked of the cache, so the answer reflects what the cache
// holds at that moment.
SFGAOF CIVDShellFolder::AttributesOf(LPCITEMIDLIST item)
{
    switch (VDPidlMgr::GetItemType(item)) {
    case VDPIDL_CATALOG: {
        const std::string id = plat::TextCodec::Utf16ToAnsi(VDPidlMgr::IdOf(VDPidlMgr::GetLastItem(item)));
        return CVDCache::GetInstance()->HasSubCatalog(id) ? kCatalogWithSubs : kCatalog;
    }
    case VDPIDL_CONTENT:
        return kContent;
    case VDPIDL_SPECIAL: {
        const int index = VDPidlMgr::GetSpecialIndex(item);
        switch (index) {
        // These special entries can stand for a cloud folder and get folder attributes. The
        // catalog id comes from the link table; without one the entry counts as a folder with no
        // known subfolders.
        case 4: case 5: case 6: case 7: case 10: case 11: {
            const SymbolLink* row = CIVDPidlEnumEx::FindSymbolLink(index);
            if (!row || !row->catalogId)
                return kCatalog;
            return CVDCache::GetInstance()->HasSubCatalog(row->catalogId) ? kCatalogWithSubs : kCatalog;
        }
        default:
            return kOtherSpecial;
        }
    }
    default:
        // An unknown kind clears the whole mask, because the caller combines these values with
        // AND.
        return 0;
    }
}

HRESULT CIVDShellFolder::GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF* inOut)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetAttributesOf");
    if (!inOut)
        return E_POINTER;
    if (count == 0 || !items || IsEmptyList(items[0])) {
        *inOut &= kJunctionMask;
        return S_OK;
    }
    // What remains is what was asked for and what the items have in common. A folder and a file
    // together leave 0x60000100 & 0x40000000 = 0x40000000; a file and one of the other special
    // entries leave nothing.
    for (UINT i = 0; i < count; ++i)
        *inOut &= AttributesOf(items[i]);
    return S_OK;
}

// Gives one of three texts: the drive's own name for an empty list, the bare item name inside its
// folder, or a full path. The path starts at the temporary directory for parsing and at the
// drive's name for other uses.
HRESULT CIVDShellFolder::GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET* name)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetDisplayNameOf");
    if (!name)
        return E_POINTER;
    const std::u16string drive = VDModule::LoadString(101);
    std::u16string text;
    // The low byte of the flags says relative to what the name is wanted, the high byte for which
    // use. No use given, or a name inside the folder, leads to the short name.
    const DWORD high = flags & 0xFF00;
    if (IsEmptyList(pidl)) {
        text = drive;
        if (high == SHGDN_FORPARSING)
            text += u'/';
    } else if ((flags & 0xFF) == SHGDN_INFOLDER || high == 0) {
        char16_t buffer[260];
        VDPidlMgr::GetName(pidl, buffer, 260);
        text = buffer;
    } else {
        text = high == SHGDN_FORPARSING ? GetTempDirectory() : drive;
        text += u'/';
        // The item is relative to this folder, so the folder's own list is put in front to get the
        // full path. Either branch makes a new list, which is freed once the name has been read.
        LPITEMIDLIST whole = m_pidl ? VDPidlMgr::Concatenate(m_pidl, pidl) : VDPidlMgr::Copy(pidl);
        std::u16string full = FullName(whole);
        VDPidlMgr::Delete(whole);
        const std::u16string root = VDModule::LoadString(109);
        // When the host is Explorer and the path begins with text 109, its first part is cut off:
        // with a root of "R", "R/a/b" becomes "a/b" and plain "R" becomes empty.
        if (IsHostInExplorer() && full.compare(0, root.size(), root) == 0) {
            const size_t slash = full.find(u'/');
            full = slash == std::u16string::npos ? std::u16string() : full.substr(slash + 1);
        }
        text += full;
    }
    // Leaves room for the terminator within 2600 units, so the longest text is 2599.
    if (text.size() >= kDisplayUnits)
        text.resize(kDisplayUnits - 1);
    name->uType = STRRET_WSTR;
    // The string is allocated for the caller, who must free it, as is usual for a STRRET of type
    // STRRET_WSTR.
    name->pOleStr = SHStrDupW(text);
    return name->pOleStr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CIVDShellFolder::GetUIObjectOf(HWND /*owner*/, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid,
                                       UINT* /*reserved*/, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetUIObjectOf");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (count == 0 || !items) {
        TANSY_LOG(misc::LOG_ERROR, "CMyVirtualFolder::GetUIObjectOf() nCount=0");
        return E_INVALIDARG;
    }
    if (riid == IID_IExtractIconW) {
        CIVDExtractIcon* icon = nullptr;
        if (FAILED(CreateComObjectRaw(&icon)))
            return E_OUTOFMEMORY;
        // Only the first item decides the icon, even when several are passed. The icon object gets
        // its own copy because the array belongs to the caller.
        icon->SetItem(VDPidlMgr::Copy(items[0]));
        const HRESULT hr = icon->QueryInterface(riid, out);
        icon->Release();
        return hr;
    }
    if (riid == IID_IDropTarget) {
        // A drop can land on one item only, so several items have no common target.
        if (count != 1)
            return E_FAIL;
        const VDDropTargetFactory factory = g_dropTargetFactory.load();
        if (!factory)
            return E_NOINTERFACE;
        // The maker gets the list from the drive's root down, not just the item. It is freed as
        // soon as the maker returns, so a drop target that keeps it must copy it.
        LPITEMIDLIST whole = m_pidl ? VDPidlMgr::Concatenate(m_pidl, items[0]) : VDPidlMgr::Copy(items[0]);
        const HRESULT hr = factory(this, whole, reinterpret_cast<IDropTarget**>(out));
        VDPidlMgr::Delete(whole);
        return hr;
    }
    if (riid == IID_IContextMenu)
        return E_NOTIMPL;
    return E_NOINTERFACE;
}

HRESULT CIVDShellFolder::BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* /*bc*/, REFIID riid, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::BindToObject");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (riid != IID_IShellFolder)
        return E_NOINTERFACE;
    CIVDShellFolder* folder = nullptr;
    const HRESULT made = CreateComObjectRaw(&folder);
    if (FAILED(made))
        return made;
    // The new folder must know its whole place in the drive, so the child's list is put behind
    // this folder's own; at the root the child's list is enough.
    LPITEMIDLIST whole = m_pidl ? VDPidlMgr::Concatenate(m_pidl, pidl) : VDPidlMgr::Copy(pidl);
    folder->SetFolderList(whole);
    // Freed here although the folder was just given it, so SetFolderList has to keep a copy.
    VDPidlMgr::Delete(whole);
    const HRESULT hr = folder->QueryInterface(riid, out);
    folder->Release();
    return hr;
}

HRESULT CIVDShellFolder::BindToStorage(PCUIDLIST_RELATIVE /*pidl*/, IBindCtx* /*bc*/, REFIID /*riid*/, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::BindToStorage");
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT CIVDShellFolder::CreateViewObject(HWND /*owner*/, REFIID riid, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::CreateViewObject");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (riid == IID_IShellView) {
        // The result is kept but tested only after the special entries, so their own views are
        // asked for even when sign-in fails.
        HRESULT hr = m_signedIn ? S_OK : _Login();
        const int special = m_pidl ? VDPidlMgr::GetSpecialIndex(m_pidl) : -1;
        // These entries have no folder view: the request goes to ShellNimbraView and the host gets
        // E_NOTIMPL. The indexes must match the cases handled there.
        if (special == 1 || special == 2 || special == 3 || special == 8) {
            ShellNimbraView(VDPidlMgr::GetLastItem(m_pidl));
            return E_NOTIMPL;
        }
        if (FAILED(hr))
            return hr;
        const VDViewFactory factory = g_viewFactory.load();
        if (!factory)
            return E_NOTIMPL;
        IShellView* view = nullptr;
        hr = factory(this, m_pidl, &view);
        if (FAILED(hr) || !view)
            return FAILED(hr) ? hr : E_FAIL;
        // The folder holds one reference to its latest view. The earlier one is given back first,
        // then the maker's reference is kept in m_view and AddRef provides the one the caller
        // owns.
        if (m_view)
            m_view->Release();
        m_view = view; // the folder's reference
        view->AddRef();
        *out = view;
        return S_OK;
    }
    if (riid == IID_IDropTarget) {
        // A null list tells the maker that the target is this folder itself; GetUIObjectOf passes
        // an item's list instead.
        const VDDropTargetFactory factory = g_dropTargetFactory.load();
        return factory ? factory(this, nullptr, reinterpret_cast<IDropTarget**>(out)) : E_NOINTERFACE;
    }
    return E_NOINTERFACE;
}

// Gives up the folder's reference, but only if view is the one it holds. An older view reporting
// late must not drop the newer one.
void CIVDShellFolder::ForgetView(IShellView* view)
{
    if (!view || m_view != view)
        return;
    // Cleared before the release, since that may destroy the view, and code running then must not
    // find the old pointer here.
    m_view = nullptr;
    view->Release();
}

HRESULT CIVDShellFolder::GetInfoTip(DWORD /*flags*/, LPWSTR* tip)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetInfoTip");
    if (!tip)
        return E_POINTER;
    *tip = SHStrDupW(VDModule::LoadString(102));
    return *tip ? S_OK : E_OUTOFMEMORY;
}

HRESULT CIVDShellFolder::GetInfoFlags(DWORD* /*flags*/)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetInfoFlags");
    return E_NOTIMPL;
}

HRESULT CIVDShellFolder::ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE* pidl, ULONG*)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::ParseDisplayName");
    if (pidl)
        *pidl = nullptr;
    return E_NOTIMPL;
}

HRESULT CIVDShellFolder::SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD* newPidl)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::SetNameOf");
    if (newPidl)
        *newPidl = nullptr;
    return E_NOTIMPL;
}

// Picks the view for one special item. It answers 1 when there is no item or nobody is signed in,
// and 0 in the other cases, including an index it does not handle.
int CIVDShellFolder::ShellNimbraView(LPCITEMIDLIST special)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::ShellNimbraView");
    if (!special)
        return 1;
    if (CVDSignIn::Instance().Account().empty())
        return 1;
    const char* verb = nullptr;
    switch (VDPidlMgr::GetItemSpecialIndex(special)) {
    case 1:
        verb = "calender";
        break;
    // Opening the messages also clears the new-message mark, in the account's settings file and in
    // memory. Without an account folder only the mark in memory is cleared.
    case 2: {
        verb = "message";
        const std::string folder = CVDSignIn::AccountFolder(CVDSignIn::Instance().Account());
        if (!folder.empty())
            plat::WriteProfileString("Lumenfold", "NewFunctionMsg", "0", plat::Folders::Join(folder, "NimbraSet.ini"));
        CVDSignIn::Instance().newFunctionMsg = 0;
        break;
    }
    case 3:
        verb = "contact";
        break;
    case 8:
        // The notes client does not exist here.
        TANSY_LOG(misc::LOG_INFO, "the notes client would be started");
        return 0;
    default:
        return 0;
    }
    // The program's helper for these views does not exist here: the request is logged (its verb only;
    // the sign-in record it would carry stays out of the log).
    TANSY_LOG(misc::LOG_INFO, "the program's own view would be opened: %s", verb);
    return 0;
}

bool VDSignedInToProgram()
{
    return CVDSignIn::Instance().IsProgramSignedIn();
}

// Reads the suffix filter from the SDK's settings on each call, so an edit counts from the next
// file on. If the entry is missing the filter is empty. The decision itself is made by the
// overload that takes the filter.
bool IsForbidSuffix(const std::u16string& name)
{
    const std::string file =
        plat::Folders::Join(CVDSignIn::Instance().SdkConfigDir(), "sdkconfig.ini");
    const std::string filter = plat::GetProfileString("SDK", "UploadFilterSuffix", "", file, kFilterChars);
    return IsForbidSuffix(plat::TextCodec::Utf16ToUtf8(name), filter);
}
