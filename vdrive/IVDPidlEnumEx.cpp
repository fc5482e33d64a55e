/*
 * Turns one folder's catalog listing into a chain of item-ID lists and serves it through
 * IEnumIDList. Init or InitEx resolves the folder to a catalog id and a special index, asks the
 * listing source for the records, then appends symbol links, folders and files in that order.
 * m_head and m_tail hold the chain, and m_current is the cursor that Next, Skip and Reset move.
 * The chain owns its lists until Destroy frees them. Filling appends, so a second Init without
 * Destroy adds to the earlier items. The listing source is shared by all enumerators.
 */
#include "IVDPidlEnumEx.h"

#include "CloudPathMap.h"
#include "VDCache.h"
#include "VDModule.h"
#include "VDUserRegistry.h"

#include "Public/inc/Untils/StringConvert.h"
#include "sdk/KestrelSdk.h"
#include "platform/com/TaskMem.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr DWORD kFolders = 0x20;
constexpr DWORD kNonFolders = 0x40;
constexpr char kRootId[] = "00019700101000000001";
constexpr int kSyncFolderFlags = static_cast<int>(0x80000005u);
constexpr size_t kPathIdUnits = 50;

// Rows are listed in table order and end at the row whose specialIndex is 0, so a new row must go
// before that one and have a non-zero index. A parentIndex of 0 keeps a row out of listings, yet
// FindSymbolLink still finds it, so it can supply an id and a name. A null catalogId leaves
// FolderCatalog with an empty id.
constexpr SymbolLink kSymbolLinks[] = {
    {VDSPECIAL_CLOUD_ROOT, 0, 109, kRootId, VDPIDL_SPECIAL},
    {VDSPECIAL_MESSAGES, 0, 106, nullptr, VDPIDL_SPECIAL},
    {VDSPECIAL_CONTACTS, 0, 107, nullptr, VDPIDL_SPECIAL},
    {VDSPECIAL_CALENDAR, 0, 105, nullptr, VDPIDL_SPECIAL},
    {VDSPECIAL_NOTES, 0, 114, nullptr, VDPIDL_SPECIAL},
    {VDSPECIAL_RECEIVED_SHARES, VDSPECIAL_CLOUD_ROOT, 233, "", VDPIDL_SPECIAL},
    {VDSPECIAL_PHONE_VIDEOS, VDSPECIAL_CLOUD_ROOT, 122, "00019700101000000044", VDPIDL_SPECIAL},
    {VDSPECIAL_PHONE_PICTURES, VDSPECIAL_CLOUD_ROOT, 111, "00019700101000000043", VDPIDL_SPECIAL},
    {VDSPECIAL_PHONE_DOCUMENTS, VDSPECIAL_CLOUD_ROOT, 110, "00019700101000000046", VDPIDL_SPECIAL},
    {0, 0, 0, nullptr, 0},
};

// The server's own catalogs that the symbol links stand in for.
constexpr const char* kHiddenCatalogIds[] = {"00019700101000000043", "00019700101000000044",
                                             "00019700101000000046", "00019700101000000067"};
constexpr size_t kUserPrefixedIdChars = 32;
constexpr size_t kCatalogIdChars = 20;

// The catalog cache, as the enumerator asks it.
class CCacheSource final : public IVDListingSource
{
public:
    int GetDisk(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDCache::GetInstance()->GetDisk(param, ret, false, false);
    }
    int GetDiskEx(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDCache::GetInstance()->GetDiskEx(param, ret, false);
    }
    int GetDiskFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDCache::GetInstance()->GetDiskFromCache(param, ret);
    }
    int GetDiskFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDCache::GetInstance()->GetDiskFromCacheEx(param, ret);
    }
};

CCacheSource g_cacheSource;
// Null means g_cacheSource answers. The pointer is not owned: a source set here must stay alive
// until it has been replaced and no listing still uses it.
std::atomic<IVDListingSource*> g_source{nullptr};

IVDListingSource& Source()
{
    IVDListingSource* source = g_source.load();
    return source ? *source : g_cacheSource;
}

// An id the item cannot hold whole would name another item: such records are left out.
bool IdFits(const std::string& id, const char* what, const std::string& name)
{
    // The length is measured after conversion, because the item stores UTF-16 units and the narrow
    // text can have a different count. An id of exactly kMaxIdChars units still fits.
    if (plat::TextCodec::AnsiToUtf16(id).size() <= vdpidl::kMaxIdChars)
        return true;
    TANSY_LOG(misc::LOG_ERROR, "%s \"%s\" left out: its id %s is longer than %zu characters", what, name.c_str(),
              id.c_str(), vdpidl::kMaxIdChars);
    return false;
}

} // namespace

std::u16string SymbolLink::DisplayName() const
{
    return VDModule::LoadString(nameId);
}

// The first two ids hide a catalog wherever they occur in its id. The ids in kHiddenCatalogIds
// count only as the last 20 characters of a 32-character id, behind a 12-character user prefix. So
// a prefixed 00019700101000000043 is hidden, while the same 20 characters alone are not.
bool IsHideCatalog(const std::string& id)
{
    if (id.find("00019700101000000502") != std::string::npos || id.find("00019700101000000500") != std::string::npos)
        return true;
    if (id.size() != kUserPrefixedIdChars)
        return false;
    const std::string tail = id.substr(kUserPrefixedIdChars - kCatalogIdChars);
    for (const char* hidden : kHiddenCatalogIds)
        if (tail == hidden)
            return true;
    return false;
}

void CIVDPidlEnumEx::SetListingSource(IVDListingSource* source)
{
    g_source.store(source);
}

const SymbolLink* CIVDPidlEnumEx::FindSymbolLink(intptr_t specialIndex)
{
    for (const SymbolLink* row = kSymbolLinks; row->specialIndex != 0; ++row)
        if (row->specialIndex == specialIndex)
            return row;
    return nullptr;
}

// Compares two keys that may each be an index or an id. An index never equals an id, and 0 counts
// as an index, so a null pointer is not dereferenced. A larger value must point to a UTF-16 id
// that ends in zero or fills kMaxIdChars units; two ids that agree in all those units are equal
// without a terminator being read.
bool CIVDPidlEnumEx::IsCatalogEqual(intptr_t a, intptr_t b)
{
    // A value up to 0xFFFF is a special index; anything else points to a UTF-16 catalog id.
    const auto isIndex = [](intptr_t v) { return static_cast<uintptr_t>(v) <= 0xFFFF; };
    if (isIndex(a) || isIndex(b))
        return isIndex(a) && isIndex(b) && static_cast<int16_t>(a) == static_cast<int16_t>(b);
    const auto* left = reinterpret_cast<const char16_t*>(a);
    const auto* right = reinterpret_cast<const char16_t*>(b);
    for (size_t i = 0; i < vdpidl::kMaxIdChars; ++i) {
        if (left[i] != right[i])
            return false;
        if (left[i] == 0)
            return true;
    }
    return true;
}

// Catalog type "7" marks a sync folder, whose flags are unsigned literals beyond the range of int
// and therefore need the cast. The share type picks the variant: type "7" with share type "2"
// gives 0x80000007, and with an empty or unknown share type 0x80000005. Share type "2" on any
// other catalog gives VDOVERLAY_SHARED.
int CIVDPidlEnumEx::FolderFlags(const std::string& catalogType, const std::string& shareType)
{
    const bool syncFolder = catalogType == "7";
    if (shareType == "1")
        return syncFolder ? static_cast<int>(0x80000008u) : VDOVERLAY_SHARED_LINK;
    if (shareType == "2")
        return syncFolder ? static_cast<int>(0x80000007u) : VDOVERLAY_SHARED;
    if (shareType == "3")
        return syncFolder ? static_cast<int>(0x80000009u) : VDOVERLAY_SHARED_BOTH;
    return syncFolder ? kSyncFolderFlags : VDOVERLAY_NONE;
}

int CIVDPidlEnumEx::FileFlags(const std::string& shareType)
{
    if (shareType == "1")
        return VDOVERLAY_SHARED_LINK;
    if (shareType == "2")
        return VDOVERLAY_SHARED;
    if (shareType == "3")
        return VDOVERLAY_SHARED_BOTH;
    return VDOVERLAY_NONE;
}

// All six numbers must be read, so a text with only year, month and day yields 0. struct tm counts
// years from 1900 and months from 0: a text starting with 2024 and 03 becomes tm_year 124 and
// tm_mon 2. The -1 with which mktime reports failure becomes 0 too.
int64_t CIVDPidlEnumEx::ConvertTime(const std::string& updateTime)
{
    struct tm local {};
    const std::string text = updateTime.substr(0, 32);
    if (std::sscanf(text.c_str(), "%04d%02d%02d%02d%02d%02d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &local.tm_sec) != 6)
        return 0;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = 0;
    const time_t t = mktime(&local);
    return t == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

LPITEMIDLIST CIVDPidlEnumEx::MakeFolderItem(const tagCatalogInfo& catalog, int flags, const char16_t* column,
                                            uint8_t limited)
{
    if (!IdFits(catalog.catalogID, "folder", catalog.catalogName))
        return nullptr;
    const std::u16string name = plat::TextCodec::AnsiToUtf16(catalog.catalogName);
    const std::u16string id = plat::TextCodec::AnsiToUtf16(catalog.catalogID);
    VDItemFields fields;
    fields.kind = VDPIDL_CATALOG;
    fields.name = name;
    fields.id = id;
    fields.flags = flags;
    fields.time = ConvertTime(catalog.updateTime);
    // A string view must not be built from a null pointer, so a null column becomes an empty view.
    fields.column = column ? std::u16string_view(column) : std::u16string_view();
    fields.limited = limited;
    return VDPidlMgr::Create(fields);
}

LPITEMIDLIST CIVDPidlEnumEx::MakeFileItem(const tagContentInfo& content, int flags, const char16_t* column,
                                          uint8_t limited)
{
    if (!IdFits(content.contentID, "file", content.contentName))
        return nullptr;
    const std::u16string name = plat::TextCodec::AnsiToUtf16(content.contentName);
    const std::u16string id = plat::TextCodec::AnsiToUtf16(content.contentID);
    VDItemFields fields;
    fields.kind = VDPIDL_CONTENT;
    fields.name = name;
    fields.id = id;
    fields.flags = flags;
    fields.size = StringToInt64(content.contentSize);
    fields.time = ConvertTime(content.updateTime);
    fields.column = column ? std::u16string_view(column) : std::u16string_view();
    fields.limited = limited;
    return VDPidlMgr::Create(fields);
}

// Only the last item of the list decides. A special item takes its id from its symbol-link row, so
// the phone pictures folder gives 00019700101000000043 along with its index. An ordinary catalog
// gives its stored id and special index 0, which later makes InitSymbolLinks add nothing. On false
// both outputs are already cleared and must not be used.
bool CIVDPidlEnumEx::FolderCatalog(LPCITEMIDLIST folder, std::string& catalogId, intptr_t& specialIndex)
{
    catalogId = kRootId;
    specialIndex = VDSPECIAL_CLOUD_ROOT;
    // No list, or an empty one, is the namespace root.
    if (!folder || VDPidlMgr::GetByteSize(folder) <= vdpidl::kTerminator)
        return true;
    const LPITEMIDLIST last = VDPidlMgr::GetLastItem(folder);
    if (!VDPidlMgr::IsVDPidl(folder) || !last)
        return false;
    catalogId.clear();
    specialIndex = 0;
    const int index = VDPidlMgr::GetItemSpecialIndex(last);
    if (index >= 0) {
        specialIndex = index;
        if (const SymbolLink* row = FindSymbolLink(index); row && row->catalogId)
            catalogId = row->catalogId;
        return true;
    }
    catalogId = plat::TextCodec::Utf16ToAnsi(VDPidlMgr::IdOf(last));
    return true;
}

// Accepts null so that the result of a Make or Create call can be passed straight in. A record
// that makes no item, or an item that gets no node, is dropped and the rest of the listing goes
// on.
void CIVDPidlEnumEx::AppendOrFree(LPITEMIDLIST pidl)
{
    if (pidl && !AddToEnumList(pidl))
        VDPidlMgr::Delete(pidl);
}

void CIVDPidlEnumEx::CreateVDFilePidlItem(LPCITEMIDLIST /*folder*/, tagGetDiskRet listing, DWORD grfFlags)
{
    // Folders are appended before files, and Next keeps that order. The hidden ids are checked for
    // folders only.
    if (grfFlags & kFolders)
        for (const tagCatalogInfo& catalog : listing.catalogList)
            if (!IsHideCatalog(catalog.catalogID))
                AppendOrFree(MakeFolderItem(catalog, FolderFlags(catalog.catalogType, catalog.shareType), nullptr, 0));
    if (grfFlags & kNonFolders)
        for (const tagContentInfo& content : listing.contentList)
            AppendOrFree(MakeFileItem(content, FileFlags(content.shareType), nullptr, 0));
}

bool CIVDPidlEnumEx::Init(LPCITEMIDLIST folder, DWORD grfFlags, int fromCache, int shareMode)
{
    std::string catalogId;
    intptr_t specialIndex = 0;
    if (!FolderCatalog(folder, catalogId, specialIndex))
        return false;
    const bool root = !folder || VDPidlMgr::GetByteSize(folder) <= vdpidl::kTerminator;
    tagGetDiskRet listing;
    if (shareMode == SHARE_LIST_NONE) {
        tagGetDiskParam param;
        param.catalogID = catalogId;
        int result = 0;
        // The root goes through GetDisk whatever fromCache says; only other folders follow the
        // flag. InitEx differs here, since it follows the flag for the root as well.
        if (root)
            result = Source().GetDisk(param, listing);
        else
            result = fromCache ? Source().GetDiskFromCache(param, listing) : Source().GetDisk(param, listing);
        if (result != 0) {
            if (!root)
                TANSY_LOG(misc::LOG_ERROR, "GetDisk from cache failed! ErrorCode: %d", result);
            return false;
        }
    }
    // Runs only after the fetch has succeeded, so a failed listing returns false with nothing
    // appended.
    InitSymbolLinks(specialIndex);
    CreateVDFilePidlItem(folder, std::move(listing), grfFlags);
    // The share listing's result does not decide: the enumerator is handed out, empty when it failed.
    if (shareMode != SHARE_LIST_NONE)
        AddShareFilePidls(folder, shareMode, grfFlags, fromCache);
    return true;
}

bool CIVDPidlEnumEx::InitEx(LPCITEMIDLIST folder, DWORD grfFlags, int fromCache, bool& lastPage, bool& noItems,
                            int start, int end, int shareMode)
{
    std::string catalogId;
    intptr_t specialIndex = 0;
    if (!FolderCatalog(folder, catalogId, specialIndex))
        return false;
    const bool root = !folder || VDPidlMgr::GetByteSize(folder) <= vdpidl::kTerminator;
    tagGetDiskRet listing;
    if (shareMode == SHARE_LIST_NONE) {
        tagGetDiskParam param;
        param.catalogID = catalogId;
        param.startNumber = std::to_string(start);
        param.endNumber = std::to_string(end);
        const int result = fromCache ? Source().GetDiskFromCacheEx(param, listing) : Source().GetDiskEx(param, listing);
        if (result != 0) {
            if (!root)
                TANSY_LOG(misc::LOG_ERROR, "GetDisk from cache failed! ErrorCode: %d", result);
            return false;
        }
    }
    // The links are not among the numbered records and are not counted in n, so the page at 0 can
    // return more items than end - start. Adding them on later pages would show them again.
    if (start == 0)
        InitSymbolLinks(specialIndex);
    if (shareMode != SHARE_LIST_NONE) {
        AddShareFilePidlsEx(folder, shareMode, grfFlags, fromCache, start, end, lastPage, noItems);
        return true;
    }
    const size_t n = listing.catalogList.size() + listing.contentList.size();
    if (n == 0) {
        lastPage = true;
        return true;
    }
    // A short page is the last one: for start 0 and end 100, 40 records set lastPage and 100 do
    // not. If the folder holds exactly 100, the next page comes back empty and the branch above
    // sets it. The count is taken before hidden catalogs and grfFlags remove anything, so
    // filtering does not make a full page look short. It must also precede the move of listing.
    lastPage = static_cast<int64_t>(n) < static_cast<int64_t>(end) - start;
    CreateVDFilePidlItem(folder, std::move(listing), grfFlags);
    noItems = false;
    return true;
}

void CIVDPidlEnumEx::InitSymbolLinks(intptr_t parentIndex)
{
    // Parent 0 marks the rows that are never listed; an ordinary folder has no special index.
    if (parentIndex <= 0)
        return;
    const std::u16string userId = VDCurrentUserId();
    for (const SymbolLink* row = kSymbolLinks; row->specialIndex != 0; ++row) {
        if (!IsCatalogEqual(row->parentIndex, parentIndex))
            continue;
        const bool phoneFolder = row->specialIndex == VDSPECIAL_PHONE_VIDEOS ||
                                 row->specialIndex == VDSPECIAL_PHONE_PICTURES ||
                                 row->specialIndex == VDSPECIAL_PHONE_DOCUMENTS;
        const std::string ownId = row->catalogId ? row->catalogId : "";
        // The table holds the phone folders' ids without the user's id, which the sync check gets
        // in front; the other rows are checked by their bare id.
        const std::string checkId = phoneFolder ? plat::TextCodec::Utf16ToAnsi(userId) + ownId : ownId;
        const std::u16string name = row->DisplayName();
        VDItemFields fields;
        fields.kind = VDPIDL_SPECIAL;
        fields.name = name;
        // The item gets the special index but no catalog id. When it is opened, FolderCatalog uses
        // this index to find the id in the table again.
        fields.specialIndex = static_cast<int>(row->specialIndex);
        fields.flags = IsFolderLocalSynFolder(checkId.c_str()) == 1 ? kSyncFolderFlags : 0;
        AppendOrFree(VDPidlMgr::Create(fields));
    }
}

// Takes ownership only on success. When Next has already run off the end, m_current is null while
// the chain is not empty; the new node then becomes the cursor, so a later Next returns it without
// a Reset. m_tail is read only when m_head is set.
bool CIVDPidlEnumEx::AddToEnumList(LPITEMIDLIST pidl)
{
    auto* node = static_cast<EnumListNode*>(SHAlloc(sizeof(EnumListNode)));
    if (!node)
        return false;
    node->next = nullptr;
    node->pidl = pidl;
    if (!m_head) {
        m_head = m_current = node;
    } else {
        m_tail->next = node;
        if (!m_current)
            m_current = node;
    }
    m_tail = node;
    return true;
}

// Nodes come from SHAlloc and must go back through SHFree. The next pointer is read before its
// node is freed. Clearing all three pointers makes a second call harmless and lets the enumerator
// be filled again.
bool CIVDPidlEnumEx::Destroy()
{
    while (m_head) {
        EnumListNode* next = m_head->next;
        VDPidlMgr::Delete(m_head->pidl);
        SHFree(m_head);
        m_head = next;
    }
    m_current = m_tail = nullptr;
    return true;
}

// Each list handed out is a copy that the caller must free, so it outlives the enumerator. If a
// copy fails, the cursor stays on that item and S_FALSE reports the shorter count; a later call
// tries the same item again. With 3 items left and celt 5, the caller gets 3 and S_FALSE. A celt
// of 0 gives S_OK.
HRESULT CIVDPidlEnumEx::Next(ULONG celt, PITEMID_CHILD* rgelt, ULONG* pceltFetched)
{
    if (celt > 0 && !rgelt)
        return E_POINTER;
    ULONG fetched = 0;
    while (fetched < celt && m_current) {
        LPITEMIDLIST copy = VDPidlMgr::Copy(m_current->pidl);
        if (!copy)
            break;
        rgelt[fetched++] = copy;
        m_current = m_current->next;
    }
    if (pceltFetched)
        *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
}

HRESULT CIVDPidlEnumEx::Skip(ULONG celt)
{
    ULONG skipped = 0;
    // Running off the end leaves the cursor null, so Next then returns nothing until Reset or a
    // newly added item.
    while (skipped < celt && m_current) {
        m_current = m_current->next;
        ++skipped;
    }
    return skipped == celt ? S_OK : S_FALSE;
}

HRESULT CIVDPidlEnumEx::Reset()
{
    m_current = m_head;
    return S_OK;
}

HRESULT CIVDPidlEnumEx::Clone(IEnumIDList** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

bool CIVDPidlEnumEx::AddAllPaths(const std::string& id, const std::string& path)
{
    CloudPathMap::Set(id, path);
    return true;
}

std::string CIVDPidlEnumEx::GetAllPaths(const std::string& id)
{
    return CloudPathMap::Get(id);
}

std::string CIVDPidlEnumEx::GetPidlPath(LPCITEMIDLIST list)
{
    char16_t id[kPathIdUnits] = {};
    // Goes in as the capacity of the buffer and afterwards bounds the view built from it. The map
    // is keyed by narrow ids, hence the conversion. An empty map entry counts as no entry and
    // falls through to the built path.
    uint32_t length = kPathIdUnits;
    VDPidlMgr::GetID(list, id, &length);
    const std::string path = GetAllPaths(plat::TextCodec::Utf16ToAnsi(std::u16string_view(id, length)));
    if (!path.empty())
        return path;
    return plat::TextCodec::Utf16ToAnsi(VDPidlMgr::GetCloudPath(list));
}
