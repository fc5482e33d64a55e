// The received shares in the enumerator: the shares at the top of "收到的分享" (a folder share or a
// file share each, the sharer in the column text) and the children of a shared folder, with the
// limited flag of shares that refuse changes and each item's cloud path in the id-to-path map.
#include "IVDPidlEnumEx.h"

#include "Util.h"
#include "VDCache.h"
#include "VDNotice.h"
#include "VDShareFileCache.h"
#include "VDSignIn.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <chrono>

namespace shareenum {
namespace {

// Bits of grfFlags, tested independently of each other: 0x20 lets folders through, 0x40 files,
// 0x60 both, and with neither bit a listing adds no items.
constexpr DWORD kShareFolders = 0x20;
constexpr DWORD kShareFiles = 0x40;
// Stands as the first part of the path built for a top-level share that brings no path of its own,
// and is searched for in a file's parent id to recognise files lying directly under it.
constexpr char kShareRootId[] = "00019700101000000001";
constexpr int kNoNetwork = -10;
constexpr int kNetworkText = 154;
constexpr int kListFailedText = 256;
// The share type of a share that refuses the sharee's changes, and the sharee role that does.
constexpr char kReadOnlyShareType[] = "5";
constexpr char kReadOnlyRole[] = "2";

// The source in use while no other one is set. It holds no state and only forwards to the
// CVDShareFileCache singleton, so one static instance can serve all enumerators.
class CShareCacheSource final : public IVDShareListingSource
{
public:
    int GetDiskEx(const std::string& catalogId, const tagGetShareListReq& req, tagGetShareListRsp& rsp) override
    {
        return CVDShareFileCache::GetInstance()->GetDiskEx(catalogId, req, rsp, false);
    }
    int GetDiskFromCacheEx(const std::string& catalogId, int64_t start, int64_t end, tagGetShareListRsp& rsp) override
    {
        return CVDShareFileCache::GetInstance()->GetDiskFromCacheEx(catalogId, start, end, rsp);
    }
    int GetSubCatalogList(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDShareFileCache::GetInstance()->GetSubCatalogList(param, ret, false);
    }
    int GetSubCatalogListEx(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDShareFileCache::GetInstance()->GetSubCatalogListEx(param, ret, false);
    }
    int GetSubCatalogFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDShareFileCache::GetInstance()->GetSubCatalogFromCache(param, ret);
    }
    int GetSubCatalogFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret) override
    {
        return CVDShareFileCache::GetInstance()->GetSubCatalogFromCacheEx(param, ret);
    }
};

CShareCacheSource g_shareCacheSource;
// Null stands for g_shareCacheSource. The pointer is not owned: whoever sets a source must keep it
// alive until it is replaced and the listings that already fetched it have ended.
std::atomic<IVDShareListingSource*> g_shareSource{nullptr};

IVDShareListingSource& ShareSource()
{
    // Loaded once into a local, so a source reset to null by another thread between the test and
    // the use cannot lead to a null reference.
    IVDShareListingSource* source = g_shareSource.load();
    return source ? *source : g_shareCacheSource;
}

// Steady clock milliseconds: the difference between the start and end log lines is the duration of
// the listing, but a single value is not a time of day.
long long Ticks()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The id of the folder's last item (a special item's fixed id), at most 128 characters.
std::string LastId(LPCITEMIDLIST folder)
{
    char16_t buffer[129];
    // Goes in as the room in the buffer and is read back as the length of the id, so the view
    // below needs no terminator.
    uint32_t length = 129;
    VDPidlMgr::GetID(folder, buffer, &length);
    return plat::TextCodec::Utf16ToAnsi(std::u16string_view(buffer, length));
}

void StartShareUsers()
{
    CVDCache* cache = CVDCache::GetInstance();
    if (!cache->HasInitShareUser())
        cache->InitShareUser(1);
}

} // namespace
} // namespace shareenum

using namespace shareenum;

// Null brings back the cache source. The change reaches every enumerator of the process, since the
// source is a global and not a member.
void CIVDPidlEnumEx::SetShareListingSource(IVDShareListingSource* source)
{
    g_shareSource.store(source);
}

// The whole listing without pages: the range is -1 to -1, and the lastPage and noItems that the
// shared helpers fill in are dropped here.
bool CIVDPidlEnumEx::AddShareFilePidls(LPCITEMIDLIST folder, int shareMode, DWORD grfFlags, int fromCache)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx::AddShareFilePidls");
    bool lastPage = false, noItems = true;
    if (shareMode == SHARE_LIST_ROOT) {
        const std::string id = LastId(folder);
        TANSY_LOG(misc::LOG_INFO, "GetShareList函数开始时间：%lld毫秒", Ticks());
        const bool ok = GetShareFile(grfFlags, id, fromCache, -1, -1, lastPage, noItems);
        TANSY_LOG(misc::LOG_INFO, "GetShareList函数结束时间：%lld毫秒", Ticks());
        // Runs after the listing whatever its result, and does nothing when the share users are
        // already initialised, so every root listing may call it.
        StartShareUsers();
        return ok;
    }
    return ListInsideShare(folder, grfFlags, fromCache, false, -1, -1, lastPage, noItems);
}

// The paged form: start and end are handed down and the caller gets lastPage and noItems. The
// caller must set both beforehand, because some paths leave them untouched.
bool CIVDPidlEnumEx::AddShareFilePidlsEx(LPCITEMIDLIST folder, int shareMode, DWORD grfFlags, int fromCache,
                                         int start, int end, bool& lastPage, bool& noItems)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx::AddShareFilePidlsEx");
    if (shareMode == SHARE_LIST_ROOT) {
        const std::string id = LastId(folder);
        TANSY_LOG(misc::LOG_INFO, "GetShareList函数开始时间：%lld毫秒", Ticks());
        const bool ok = GetShareFile(grfFlags, id, fromCache, start, end, lastPage, noItems);
        TANSY_LOG(misc::LOG_INFO, "GetShareList函数结束时间：%lld毫秒", Ticks());
        // Repeats the test inside StartShareUsers so that the log line appears only when the
        // initialisation is really about to run.
        if (!CVDCache::GetInstance()->HasInitShareUser()) {
            TANSY_LOG(misc::LOG_INFO, "Another Get List");
            StartShareUsers();
        }
        return ok;
    }
    return ListInsideShare(folder, grfFlags, fromCache, true, start, end, lastPage, noItems);
}

bool CIVDPidlEnumEx::GetShareFile(DWORD grfFlags, const std::string& catalogId, int fromCache, int start, int end,
                                  bool& lastPage, bool& noItems)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx::GetShareFile");
    tagGetShareListReq req;
    req.account = CVDSignIn::Instance().Account();
    req.sndRcv = "1";
    req.status = "2";
    req.readStatus = "0";
    req.retrievalItem = "0";
    tagGetShareListRsp rsp;
    int result = 0;
    // The cache is asked by number and needs no request; the server call takes the same range as
    // text inside req.
    if (fromCache) {
        result = ShareSource().GetDiskFromCacheEx(catalogId, start, end, rsp);
    } else {
        req.startRange = std::to_string(start);
        req.endRange = std::to_string(end);
        result = ShareSource().GetDiskEx(catalogId, req, rsp);
    }
    // Counted before rsp is moved away and before the result is tested, so lastPage is written on
    // a failed call too. For the range 0 to 50, 30 records give 30 < 50, the last page; 50 records
    // give false, and one more request is needed to find the end. The range -1 to -1 gives n < 0,
    // which is never true.
    const int64_t n = static_cast<int64_t>(rsp.detailShareRspInfoList.size());
    lastPage = n < static_cast<int64_t>(end) - start;
    if (n > 0)
        noItems = false;
    // Only the missing network is shown to the user; other errors end silently with false, unlike
    // in ListInsideShare, which has a notice for them as well.
    if (result != 0) {
        if (result == kNoNetwork)
            VDShowNotice(kNetworkText);
        return false;
    }
    return CreateVDShareFileRootPidlItem(std::move(rsp), grfFlags);
}

// Turns each share record into items. The folder half and the file half of a record are tested
// separately, and a half without an id or a name, or not asked for in grfFlags, adds nothing.
bool CIVDPidlEnumEx::CreateVDShareFileRootPidlItem(tagGetShareListRsp response, DWORD grfFlags)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx::CreateVDShareFileRootPidlItem");
    for (const tagDetailShareRspInfo& share : response.detailShareRspInfoList) {
        const tagCatalogInfo& catalog = share.catalogInfo;
        const tagContentInfo& content = share.contentInfo;
        const std::string& sharer = share.shareInfo.sharer;
        // Stays empty when there is no sharer or the catalog part has the read-only type. Both
        // halves of the record use the same text.
        std::u16string column;
        if (!sharer.empty() && catalog.shareType != kReadOnlyShareType)
            column = plat::TextCodec::AnsiToUtf16(sharer);
        if (!catalog.catalogID.empty() && !catalog.catalogName.empty() && (grfFlags & kShareFolders)) {
            // The path is recorded so that ListInsideShare can find it by id when the folder is
            // opened. Without a path in the record, a folder "77" gets "00019700101000000001/77".
            AddAllPaths(catalog.catalogID, catalog.path.empty() ? std::string(kShareRootId) + "/" + catalog.catalogID
                                                                : catalog.path);
            const uint8_t limited = share.shareInfo.shareType == kReadOnlyShareType ? 1 : 0;
            AppendOrFree(MakeFolderItem(catalog, 0, column.c_str(), limited));
        }
        if (!content.contentID.empty() && !content.contentName.empty() && (grfFlags & kShareFiles)) {
            // A share record without a sharee says nothing of the rights: changes are refused.
            const auto& sharees = share.shareInfo.shareeInfoList;
            // Only the first sharee's role counts. The empty test must stay in front, since
            // front() on an empty list is undefined.
            const uint8_t limited = sharees.empty() || sharees.front().role == kReadOnlyRole ? 1 : 0;
            AppendOrFree(MakeFileItem(content, 0, column.c_str(), limited));
            AddAllPaths(content.contentID, std::string(kShareRootId) + "/" + content.contentID);
        }
    }
    // Tells whether the answer held records, not whether items were appended: records filtered out
    // by grfFlags still give true, and a successful but empty answer gives false.
    return !response.detailShareRspInfoList.empty();
}

// Lists the children of one shared folder for both the paged and the unpaged entry. Anything but a
// catalog item is turned down without a notice and without a request.
bool CIVDPidlEnumEx::ListInsideShare(LPCITEMIDLIST folder, DWORD grfFlags, int fromCache, bool paged, int start,
                                     int end, bool& lastPage, bool& noItems)
{
    if (!folder || VDPidlMgr::GetItemType(folder) != VDPIDL_CATALOG)
        return false;
    tagGetDiskParam param;
    param.MSISDN = CVDSignIn::Instance().Account();
    param.catalogID = LastId(folder);
    param.filterType = "0";
    param.catalogType = "-1";
    param.startNumber = "-1";
    // The map filled by earlier listings comes first; the path derived from the item list is the
    // fallback for a folder whose id was never recorded.
    param.path = GetAllPaths(param.catalogID);
    if (param.path.empty())
        param.path = GetPidlPath(folder);
    tagGetDiskRet listing;
    int result = 0;
    if (paged) {
        // Replaces the "-1" set above, which is the start number that unpaged requests keep.
        param.startNumber = std::to_string(start);
        param.endNumber = std::to_string(end);
        result = fromCache ? ShareSource().GetSubCatalogFromCacheEx(param, listing)
                           : ShareSource().GetSubCatalogListEx(param, listing);
    } else {
        result = fromCache ? ShareSource().GetSubCatalogFromCache(param, listing)
                           : ShareSource().GetSubCatalogList(param, listing);
    }
    // Every failure shows a notice here, and lastPage and noItems keep the values the caller gave
    // them.
    if (result != 0) {
        VDShowNotice(result == kNoNetwork ? kNetworkText : kListFailedText);
        return false;
    }
    if (paged) {
        // Folders and files fill a page together: 5 folders and 15 files complete the range 0 to
        // 20, so lastPage is false. An empty page is a success that ends the paging and leaves
        // noItems as it was.
        const int64_t n = static_cast<int64_t>(listing.catalogList.size() + listing.contentList.size());
        if (n == 0) {
            lastPage = true;
            return true;
        }
        lastPage = n < static_cast<int64_t>(end) - start;
        noItems = false;
    }
    CreateVDShareFilePidlItem(folder, std::move(listing), grfFlags, paged);
    return true;
}

void CIVDPidlEnumEx::CreateVDShareFilePidlItem(LPCITEMIDLIST folder, tagGetDiskRet listing, DWORD grfFlags,
                                               bool paged)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx::CreateVDShareFilePidlItem");
    // Children of a share that refuses changes refuse them too, whichever way they are listed.
    const uint8_t limited = static_cast<uint8_t>(Util::IsCurLimitedItem(folder) ? 1 : 0);
    const std::string folderPath = GetPidlPath(folder);
    if (grfFlags & kShareFolders)
        for (const tagCatalogInfo& catalog : listing.catalogList) {
            // A folder that comes without a path is not recorded; opening it later relies on the
            // GetPidlPath fallback in ListInsideShare.
            if (!catalog.path.empty())
                AddAllPaths(catalog.catalogID, catalog.path);
            AppendOrFree(MakeFolderItem(catalog, 0, nullptr, limited));
        }
    if (grfFlags & kShareFiles)
        for (const tagContentInfo& content : listing.contentList) {
            AppendOrFree(MakeFileItem(content, 0, nullptr, limited));
            // File paths are recorded by paged listings only.
            if (!paged)
                continue;
            // A parent id containing the root id gives root/file id; otherwise the opened folder's
            // path is the prefix, so file "7" in "A/B" becomes "A/B/7". With no folder path
            // nothing is recorded.
            if (content.parentCatalogId.find(kShareRootId) != std::string::npos)
                AddAllPaths(content.contentID, std::string(kShareRootId) + "/" + content.contentID);
            else if (!folderPath.empty())
                AddAllPaths(content.contentID, folderPath + "/" + content.contentID);
        }
}
