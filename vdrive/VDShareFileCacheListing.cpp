// The share-file cache's listings (VDShareFileCache.h): requests, the SDK completions, the remaining
// pages, comparison and storing, and the prefetch of the shared folders' subtrees.
//
// A completion does its network work (the remaining pages) with no lock held, then stores under the
// account lock (shared) after checking that its request belongs to the current account, then calls
// receivers with no lock held. The SDK runs completions on its worker threads, several at once.
#include "VDShareFileCache.h"

#include "PreDownloadTbimg.h"
#include "VDShareFileCachePrivate.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/SQLConnection.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <unordered_map>

namespace {

// Entries per page, as the server is asked for them.
constexpr long long kSharePageSize = 200;
// The pause between the pages of a first listing.
constexpr auto kShareFirstListingPause = std::chrono::milliseconds(100);

// The user value must have been set from a tagShareListRequest pointer, as SendShare,
// ListSharesNow and the completions do; the cast back from void* cannot check it.
tagShareListRequest* ShareRequestOf(const tagGetShareListRsp& ret)
{
    return static_cast<tagShareListRequest*>(ret.pUser);
}

// The counterpart for folder listings: the user value must come from a tagShareDiskRequest
// pointer.
tagShareDiskRequest* DiskRequestOf(const tagGetDiskRet& ret)
{
    return static_cast<tagShareDiskRequest*>(ret.pUser);
}

bool NoChildren(const tagGetDiskRet& listing)
{
    return listing.catalogList.empty() && listing.contentList.empty();
}

// A decimal number of a request or a reply; false for a text that is none.
bool ReadNumber(const std::string& text, long long& value)
{
    // strtoll converts nothing in an empty text and leaves end on its terminator, so the last test
    // alone would take "" for 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would reject a good number.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Text that is not wholly a number counts as 0: "12x" gives 0 and not 12. A total read this way
// ends the paging loops, which then keep what the first page brought.
long long NumberOr0(const std::string& text)
{
    long long value = 0;
    return ReadNumber(text, value) ? value : 0;
}

// The pages of a share listing after the first, fetched blocking into ret (whose user value is the
// request); the total is ret's totalNums. VDCACHE_E_SDK when a page failed: ret then holds a short
// listing, which nobody stores.
int GetDiskRemain(tagGetShareListRsp& ret)
{
    XLOG_FUNC_TRACE("GetDiskRemain");
    tagShareListRequest* request = ShareRequestOf(ret);
    if (!request)
        return VDCACHE_E_OUT_OF_MEMORY;
    // Read once from the first reply; the totals in later pages are not looked at.
    const long long total = NumberOr0(ret.totalNums);
    // A request without a page (the sign-in fetch sends the caller's range, -1 by default) was answered
    // with the whole list.
    if (ret.detailShareRspInfoList.empty() || NumberOr0(request->endRange) < 1)
        return VDCACHE_OK;
    // Moves by the range asked for, not by the number of entries received. With a total of 450 and
    // a first page 1..200, it fetches 201..400 and 401..600, then sees 601 > 450 and ends. A total
    // of 200 ends at once, since 201 > 200. The request is left holding the range after the last
    // one fetched.
    for (;;) {
        const long long end = NumberOr0(request->endRange);
        request->startRange = std::to_string(end + 1);
        request->endRange = std::to_string(end + kSharePageSize);
        if (end + 1 > total)
            return VDCACHE_OK;
        tagGetShareListRsp page;
        // Without a completion the call blocks and fills page, so this must run with no lock of
        // the cache held.
        if (GetShareList(*request, page, nullptr, nullptr) != 0) {
            TANSY_LOG(misc::LOG_ERROR, "share listing failed at %lld of %lld", end + 1, total);
            return VDCACHE_E_SDK;
        }
        // An empty page ends the listing as complete even below the total, which covers entries
        // that went away while the pages were being fetched.
        if (page.detailShareRspInfoList.empty())
            return VDCACHE_OK;
        ret.detailShareRspInfoList.insert(ret.detailShareRspInfoList.end(), page.detailShareRspInfoList.begin(),
                                          page.detailShareRspInfoList.end());
    }
}

// The pages of a folder listing after the first, as the catalog cache fetches them.
int GetSubCatalogRemain(tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("GetSubCatalogRemain");
    tagShareDiskRequest* request = DiskRequestOf(ret);
    if (!request)
        return VDCACHE_E_OUT_OF_MEMORY;
    // Unlike GetDiskRemain, this counts the entries received. With 450 children it asks for
    // 201..400 and 401..600 and stops at 450; had the first page held 190, the next would start at
    // 191.
    long long total = NumberOr0(ret.nodeCount);
    long long count = static_cast<long long>(ret.catalogList.size() + ret.contentList.size());
    while (count < total) {
        request->startNumber = std::to_string(count + 1);
        request->endNumber = std::to_string(count + kSharePageSize);
        tagGetDiskRet page;
        if (SyncLs(*request, page) != 0) {
            TANSY_LOG(misc::LOG_ERROR, "listing of %s failed at %lld of %lld", request->catalogID.c_str(),
                      count + 1, total);
            return VDCACHE_E_SDK;
        }
        // Without this exit, an empty page whose total stays above count would be asked for again
        // without end, because count would not move.
        if (NoChildren(page))
            break;
        count += static_cast<long long>(page.catalogList.size() + page.contentList.size());
        // The newest total replaces the older one, so a folder that grows or shrinks during the
        // listing moves the end of the loop with it.
        total = NumberOr0(page.nodeCount);
        ret.catalogList.insert(ret.catalogList.end(), page.catalogList.begin(), page.catalogList.end());
        ret.contentList.insert(ret.contentList.end(), page.contentList.begin(), page.contentList.end());
    }
    return VDCACHE_OK;
}

// A folder listing's children as share records: the folders first, then the files.
std::vector<tagDetailShareRspInfo> RecordsOf(const tagGetDiskRet& listing)
{
    // The share info of these records stays empty, as a folder listing names no sharer or sharees.
    // CompareSubCatalogCache accordingly compares no read state.
    std::vector<tagDetailShareRspInfo> records;
    records.reserve(listing.catalogList.size() + listing.contentList.size());
    for (const tagCatalogInfo& info : listing.catalogList) {
        tagDetailShareRspInfo record;
        record.catalogInfo = info;
        records.push_back(std::move(record));
    }
    for (const tagContentInfo& info : listing.contentList) {
        tagDetailShareRspInfo record;
        record.contentInfo = info;
        records.push_back(std::move(record));
    }
    return records;
}

// What one share record is kept as: its folder, its file, or (a record naming both) the two apart, as
// cache.db keeps them; a record naming neither is not kept.
std::vector<tagDetailShareRspInfo> Entries(const tagDetailShareRspInfo& record)
{
    const bool folder = CVDShareFileCache::IsFolderEntry(record);
    const bool file = CVDShareFileCache::IsFileEntry(record);
    // The two flags differ when the record names exactly one of the two, which is the common case
    // and needs no split.
    if (folder != file)
        return {record};
    if (!folder)
        return {};
    // Both halves keep the share info, so one record naming folder F and file C is stored as two
    // entries with the same sharer and read state. CompareCache counts two ids for it and stays in
    // step.
    tagDetailShareRspInfo folderHalf = record;
    folderHalf.contentInfo = tagContentInfo();
    tagDetailShareRspInfo fileHalf = record;
    fileHalf.catalogInfo = tagCatalogInfo();
    return {folderHalf, fileHalf};
}

// The read state of account's entry among the record's sharees; false without one.
bool ReadStateOf(const tagDetailShareRspInfo& record, const std::string& account, std::string& state)
{
    // Unlike the function of the same name in VDShareFileCacheDb.cpp, this one tells a missing
    // entry (false) from an entry whose state is empty (true).
    for (const tagShareeInfo& sharee : record.shareInfo.shareeInfoList)
        if (sharee.sharee == account) {
            state = sharee.readStus;
            return true;
        }
    return false;
}

// Records of one parent written to memory and cache.db: in memory under the map lock, in cache.db in
// one transaction over a connection of its own (replace: the parent's rows and records go first). A
// connection that does not open changes neither.
void Store(VDShareFileCachePrivate& d, const std::string& parent, const std::vector<tagDetailShareRspInfo>& records,
           bool replace)
{
    // The caller holds the account lock shared, which keeps account, databasePath and useDatabase
    // in place while they are read here. Without a database the connection stays null and only
    // memory changes.
    misc::SQLConnection* connection = nullptr;
    if (d.useDatabase) {
        connection = misc::SQLConnectionFactory::GetConnection("sqlite3", d.databasePath.c_str(), nullptr, nullptr);
        if (!connection) {
            TANSY_LOG(misc::LOG_ERROR, "cache.db did not open: %s", d.databasePath.c_str());
            return;
        }
        // Checked before memory is touched, so that a transaction that does not begin leaves the
        // parent's old records in both places.
        if (!connection->BeginTransaction()) {
            TANSY_LOG(misc::LOG_ERROR, "cache.db: %s", connection->LastError().c_str());
            connection->Release();
            return;
        }
        if (replace) {
            sharefile::DeleteRecordByParentID(*connection, parent, true);
            sharefile::DeleteRecordByParentID(*connection, parent, false);
        }
    }
    {
        // Held from the erase to the last insert, so a reader sees the parent's old records or the
        // new ones but no half-filled folder. The database rows are written under it too, so
        // readers of the map wait for them.
        std::lock_guard lock(d.store.mapLock);
        if (replace)
            d.store.shares.erase(parent);
        for (const tagDetailShareRspInfo& record : records) {
            for (const tagDetailShareRspInfo& entry : Entries(record)) {
                // The upper bound is the place just behind the parent's last record; the entry
                // goes directly before it, which keeps arrival order within the parent.
                d.store.shares.emplace_hint(d.store.shares.upper_bound(parent), parent, entry);
                if (!connection)
                    continue;
                // Entries leaves each entry with a folder or a file but not both, so an entry that
                // is no folder is a file.
                if (CVDShareFileCache::IsFolderEntry(entry))
                    sharefile::AddCatalog(*connection, parent, entry, d.account);
                else
                    sharefile::AddContent(*connection, parent, entry, d.account);
            }
        }
    }
    if (!connection)
        return;
    // Memory is already changed at this point: a failed commit is logged, and the new records
    // still answer from memory.
    if (!connection->Commit())
        TANSY_LOG(misc::LOG_ERROR, "cache.db: the shares under %s were not stored: %s", parent.c_str(),
                  connection->LastError().c_str());
    connection->Release();
}

} // namespace

// ---- requests ----

int CVDShareFileCache::MakeShareRequest(const std::string& parent, const std::string& key,
                                        const tagGetShareListReq& req, bool firstPage,
                                        std::unique_ptr<tagShareListRequest>& request, int& mode)
{
    VDShareFileCachePrivate& d = *m_data;
    // Readiness, generation and mode are read under one hold of the lock, so they belong to the
    // same account. The lock ends with this method, which is why SendShare checks the generation
    // again.
    std::shared_lock accountLock(d.accountLock);
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    {
        std::lock_guard lock(d.currentLock);
        // Set before anything is sent, so GetCurCatalogID names this folder even when the listing
        // then fails.
        d.currentCatalogId = parent;
    }
    request.reset(new (std::nothrow) tagShareListRequest);
    if (!request)
        return VDCACHE_E_OUT_OF_MEMORY;
    // Copies just the base part, the fields the SDK reads, from the caller; the cache's own fields
    // below are set separately.
    static_cast<tagGetShareListReq&>(*request) = req;
    // Listings by page replace the caller's order and range, so that paging can continue from 200.
    // The sign-in fetch passes false and keeps its own range, which GetDiskRemain recognises by an
    // end below 1.
    if (firstPage) {
        request->order = "0";
        request->orderField = "0";
        request->startRange = "1";
        request->endRange = std::to_string(kSharePageSize);
    }
    // parent says where the records are stored, key under which name the request counts as
    // outstanding. They differ for the sign-in fetch alone, which stores under the received-shares
    // folder but is keyed by the id its caller gave.
    request->parent = parent;
    request->key = key;
    request->generation = d.generation;
    mode = d.mode;
    return VDCACHE_OK;
}

int CVDShareFileCache::MakeDiskRequest(const std::string& catalogId, const std::string& path,
                                       std::unique_ptr<tagShareDiskRequest>& request, int& mode)
{
    VDShareFileCachePrivate& d = *m_data;
    std::shared_lock accountLock(d.accountLock);
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    request.reset(new (std::nothrow) tagShareDiskRequest);
    if (!request)
        return VDCACHE_E_OUT_OF_MEMORY;
    // The account comes from the cache and not from the caller's parameters, of which the listing
    // methods pass on just the folder id and the path.
    request->MSISDN = d.account;
    request->catalogID = catalogId;
    request->filterType = "0";
    request->catalogType = "-1";
    request->startNumber = "1";
    request->endNumber = std::to_string(kSharePageSize);
    // Carried along so that the completion can build the paths of the folders below without
    // looking anything up.
    request->path = path;
    request->spareFlag = false;
    request->generation = d.generation;
    mode = d.mode;
    return VDCACHE_OK;
}

int CVDShareFileCache::SendShare(std::unique_ptr<tagShareListRequest> request, void* completion)
{
    VDShareFileCachePrivate& d = *m_data;
    std::shared_lock accountLock(d.accountLock);
    // The account may have changed between making the request and this point. Holding the lock
    // until the return keeps the generation valid over the send.
    if (request->generation != d.generation)
        return VDCACHE_E_NOT_READY;
    std::lock_guard lock(d.inFlightLock);
    // A listing with this key is already on its way, so the new request is freed here and the
    // earlier one's completion serves both calls. The caller gets success although nothing was
    // sent.
    if (d.inFlight.count(request->key))
        return VDCACHE_OK;
    tagShareListRequest* sent = request.get();
    tagGetShareListRsp unused;
    // The in-flight lock is held over the send: a completion that already runs on a worker waits
    // in LeaveInFlight until the key is inserted. Otherwise it could erase the key first, and the
    // late insert would block further listings of that key. When the send fails, the unique_ptr
    // still owns the request and frees it, and no key needs taking back.
    if (GetShareList(*sent, unused, completion, sent) != 0)
        return VDCACHE_E_SDK;
    request.release(); // the completion's now
    d.inFlight.insert(sent->key);
    return VDCACHE_OK;
}

int CVDShareFileCache::SendDisk(std::unique_ptr<tagShareDiskRequest> request, void* completion)
{
    VDShareFileCachePrivate& d = *m_data;
    std::shared_lock accountLock(d.accountLock);
    if (request->generation != d.generation)
        return VDCACHE_E_NOT_READY;
    std::lock_guard lock(d.inFlightLock);
    // Listings and prefetches of folders use the folder's id in the same set, so a folder has one
    // background listing at a time, whichever completion it was sent with.
    if (d.inFlight.count(request->catalogID))
        return VDCACHE_OK;
    tagShareDiskRequest* sent = request.get();
    // The same order as in SendShare: send under the in-flight lock, give up ownership, then
    // insert the key.
    if (ls(*sent, completion, sent) != 0)
        return VDCACHE_E_SDK;
    request.release();
    d.inFlight.insert(sent->catalogID);
    return VDCACHE_OK;
}

int CVDShareFileCache::ListSharesNow(tagShareListRequest& request, tagGetShareListRsp& ret, int mode)
{
    // Blocks the calling thread and does not enter the in-flight set, so it runs even while a
    // background listing of the same folder is outstanding.
    if (GetShareList(request, ret, nullptr, nullptr) != 0)
        return VDCACHE_E_SDK;
    // Lent to GetDiskRemain, which finds the range to continue in the request. It is cleared
    // before any return below, because the request dies with the caller's unique_ptr while ret
    // goes on to the user of the cache.
    ret.pUser = &request;
    const int result = GetDiskRemain(ret);
    ret.pUser = nullptr;
    // A short listing replaces nothing: the records known before stay.
    if (result != VDCACHE_OK)
        return result;
    {
        VDShareFileCachePrivate& d = *m_data;
        std::shared_lock accountLock(d.accountLock);
        if (request.generation != d.generation)
            return VDCACHE_OK; // answered, but of an account that is gone: not stored
        UpdateCache(request.parent, ret);
    }
    // Placed after the block above so that the account lock is free: the prefetch takes it again
    // and may itself wait for the network. Receivers are not called here, since the caller already
    // holds the answer.
    if (mode == VDCACHE_MODE_ASYNC_PREFETCH)
        DoPrefetchSubCatalog(ret, request.parent);
    return VDCACHE_OK;
}

int CVDShareFileCache::ListFolderNow(tagShareDiskRequest& request, tagGetDiskRet& ret, int mode)
{
    if (SyncLs(request, ret) != 0)
        return VDCACHE_E_SDK;
    // Lent and cleared as in ListSharesNow, so no pointer to the request leaves in ret.
    ret.pUser = &request;
    const int result = GetSubCatalogRemain(ret);
    ret.pUser = nullptr;
    if (result != VDCACHE_OK)
        return result;
    {
        VDShareFileCachePrivate& d = *m_data;
        std::shared_lock accountLock(d.accountLock);
        if (request.generation != d.generation)
            return VDCACHE_OK;
        UpdateSubCatalogCache(request.catalogID, ret);
    }
    // PrefetchSubCatalog passes the plain asynchronous mode to this method, so that the folders it
    // lists do not start a prefetch of their own and the descent ends one level down.
    if (mode == VDCACHE_MODE_ASYNC_PREFETCH)
        DoPrefetchSubCatalog(ret, request.path);
    return VDCACHE_OK;
}

// ---- the received-shares folder ----

int CVDShareFileCache::GetDisk(const std::string& catalogId, const tagGetShareListReq& req,
                               tagGetShareListRsp& ret, bool force)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetDisk");
    std::unique_ptr<tagShareListRequest> request;
    int mode = 0;
    if (const int made = MakeShareRequest(catalogId, catalogId, req, true, request, mode); made != VDCACHE_OK)
        return made;
    // In both cases ret is filled by the server's complete listing and the stored records are
    // replaced, whether or not anything differs.
    if (mode == VDCACHE_MODE_SYNC || force)
        return ListSharesNow(*request, ret, mode);
    // Appends nothing for a folder not known yet; its records then reach the caller page by page
    // through the receivers. The value returned below is that of the send, so ret can hold records
    // even when the call reports an error.
    GetDiskFromCache(catalogId, ret);
    return SendShare(std::move(request), reinterpret_cast<void*>(&CVDShareFileCache::GetDiskCb));
}

int CVDShareFileCache::GetDiskEx(const std::string& catalogId, const tagGetShareListReq& req,
                                 tagGetShareListRsp& ret, bool force)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetDiskEx");
    long long start = 0;
    long long end = 0;
    // A text that is no number falls back to GetDisk just as -1 does. With "0" and "50" on a
    // loaded folder, the first 50 records come from memory, while the request sent below still
    // asks for 1..200 and refreshes the whole folder.
    if (!ReadNumber(req.startRange, start) || !ReadNumber(req.endRange, end) || start == -1 || end == -1)
        return GetDisk(catalogId, req, ret, force);
    std::unique_ptr<tagShareListRequest> request;
    int mode = 0;
    if (const int made = MakeShareRequest(catalogId, catalogId, req, true, request, mode); made != VDCACHE_OK)
        return made;
    // Read before the request goes out, because its completion may mark the folder as loaded while
    // this method is still running.
    const bool loaded = IsLoaded(catalogId);
    // The window does not apply here: a listing made now returns all its entries.
    if (mode == VDCACHE_MODE_SYNC || force)
        return ListSharesNow(*request, ret, mode);
    // A folder not listed yet reaches the caller through the page receivers.
    if (loaded)
        GetDiskFromCacheEx(catalogId, start, end, ret);
    return SendShare(std::move(request), reinterpret_cast<void*>(&CVDShareFileCache::GetDiskCb));
}

int CVDShareFileCache::FetchShareCatalog(const std::string& catalogId, const tagGetShareListReq& req)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::FetchShareCatalog");
    std::unique_ptr<tagShareListRequest> request;
    int mode = 0;
    // Stored where the received-shares folder's own listings read it.
    if (const int made = MakeShareRequest(kReceivedSharesCatalogId, catalogId, req, false, request, mode);
        made != VDCACHE_OK)
        return made;
    // The key is the caller's id, so an outstanding sign-in fetch does not hold back a GetDisk of
    // the received-shares folder, which is keyed by its own id.
    return SendShare(std::move(request), reinterpret_cast<void*>(&CVDShareFileCache::FetchShareCatalogCb));
}

// ---- the shared folders ----

int CVDShareFileCache::GetSubCatalogList(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetSubCatalogList");
    std::unique_ptr<tagShareDiskRequest> request;
    int mode = 0;
    if (const int made = MakeDiskRequest(param.catalogID, param.path, request, mode); made != VDCACHE_OK)
        return made;
    if (mode == VDCACHE_MODE_SYNC || force)
        return ListFolderNow(*request, ret, mode);
    // As in GetDisk, memory answers first and the value returned is that of the send.
    GetSubCatalogFromCache(param, ret);
    return SendDisk(std::move(request), reinterpret_cast<void*>(&CVDShareFileCache::GetSubCatalogCb));
}

int CVDShareFileCache::GetSubCatalogListEx(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetSubCatalogListEx");
    long long start = 0;
    long long end = 0;
    // The window rules are those of GetDiskEx: it selects from memory, while the request made
    // below covers the folder from its first page.
    if (!ReadNumber(param.startNumber, start) || !ReadNumber(param.endNumber, end) || start == -1 || end == -1)
        return GetSubCatalogList(param, ret, force);
    std::unique_ptr<tagShareDiskRequest> request;
    int mode = 0;
    if (const int made = MakeDiskRequest(param.catalogID, param.path, request, mode); made != VDCACHE_OK)
        return made;
    const bool loaded = IsLoaded(param.catalogID);
    if (mode == VDCACHE_MODE_SYNC || force)
        return ListFolderNow(*request, ret, mode);
    if (loaded)
        GetSubCatalogFromCacheEx(param, ret);
    return SendDisk(std::move(request), reinterpret_cast<void*>(&CVDShareFileCache::GetSubCatalogCb));
}

// ---- memory and cache.db ----

bool CVDShareFileCache::CompareCache(const std::string& parent, const tagGetShareListRsp& listing)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::CompareCache");
    VDShareFileCachePrivate& d = *m_data;
    // True means that the listing differs from memory. The update time, the share type and the
    // signed-in account's read state decide; the order of the entries does not. The pointers lead
    // into listing, which is not changed while they are used.
    std::unordered_map<std::string, const tagDetailShareRspInfo*> byId;
    for (const tagDetailShareRspInfo& record : listing.detailShareRspInfoList) {
        // Two separate tests, not an either-or: a record naming a folder and a file adds both ids,
        // matching the two entries that Store made of it.
        if (IsFolderEntry(record))
            byId.emplace(record.catalogInfo.catalogID, &record);
        if (IsFileEntry(record))
            byId.emplace(record.contentInfo.contentID, &record);
    }
    std::lock_guard lock(d.store.mapLock);
    const auto [first, last] = d.store.shares.equal_range(parent);
    // An added or removed entry shows in the count. With equal counts, an exchanged one shows as a
    // stored id that the listing lacks, so it is enough to walk the stored side.
    if (static_cast<size_t>(std::distance(first, last)) != byId.size())
        return true;
    for (auto it = first; it != last; ++it) {
        const tagDetailShareRspInfo& stored = it->second;
        if (IsFolderEntry(stored)) {
            const auto found = byId.find(stored.catalogInfo.catalogID);
            if (found == byId.end() || found->second->catalogInfo.updateTime != stored.catalogInfo.updateTime ||
                found->second->catalogInfo.shareType != stored.catalogInfo.shareType)
                return true;
        } else {
            const auto found = byId.find(stored.contentInfo.contentID);
            if (found == byId.end() || found->second->contentInfo.updateTime != stored.contentInfo.updateTime ||
                found->second->contentInfo.shareType != stored.contentInfo.shareType)
                return true;
        }
        // The lookup cannot miss, as both branches above have returned when the id was not found.
        const tagDetailShareRspInfo& listed = *byId.find(IsFolderEntry(stored) ? stored.catalogInfo.catalogID
                                                                               : stored.contentInfo.contentID)
                                                   ->second;
        std::string storedState;
        std::string listedState;
        // An account missing among the sharees on either side counts as a difference, so such a
        // listing is stored again. This is what makes a share read on another device show up, even
        // though its update time stays the same.
        if (!ReadStateOf(stored, d.account, storedState) || !ReadStateOf(listed, d.account, listedState) ||
            storedState != listedState)
            return true;
    }
    return false;
}

void CVDShareFileCache::UpdateCache(const std::string& parent, const tagGetShareListRsp& listing)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::UpdateCache");
    Store(*m_data, parent, listing.detailShareRspInfoList, true);
    // Marked after the records are in, so a thread that sees the parent as loaded finds them.
    MarkLoaded(parent);
}

void CVDShareFileCache::PushbackCache(const std::string& parent, const tagGetShareListRsp& page)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::PushbackCache");
    // Appends one page behind those already stored and leaves the parent unmarked, since more
    // pages may follow; FirstGetCacheCb marks it at the end.
    Store(*m_data, parent, page.detailShareRspInfoList, false);
}

bool CVDShareFileCache::CompareSubCatalogCache(const std::string& parent, const tagGetDiskRet& listing)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::CompareSubCatalogCache");
    VDShareFileCachePrivate& d = *m_data;
    // Folders and files are indexed apart, so a file whose id equals a folder's is not mistaken
    // for it.
    std::unordered_map<std::string, const tagCatalogInfo*> catalogById;
    for (const tagCatalogInfo& info : listing.catalogList)
        catalogById.emplace(info.catalogID, &info);
    std::unordered_map<std::string, const tagContentInfo*> contentById;
    for (const tagContentInfo& info : listing.contentList)
        contentById.emplace(info.contentID, &info);
    std::lock_guard lock(d.store.mapLock);
    const auto [first, last] = d.store.shares.equal_range(parent);
    // RecordsOf makes one record per child, so the two list sizes together are the count to expect
    // in memory.
    if (static_cast<size_t>(std::distance(first, last)) != listing.catalogList.size() + listing.contentList.size())
        return true;
    for (auto it = first; it != last; ++it) {
        const tagDetailShareRspInfo& stored = it->second;
        if (IsFolderEntry(stored)) {
            const auto found = catalogById.find(stored.catalogInfo.catalogID);
            if (found == catalogById.end() || found->second->updateTime != stored.catalogInfo.updateTime ||
                found->second->shareType != stored.catalogInfo.shareType)
                return true;
        } else {
            const auto found = contentById.find(stored.contentInfo.contentID);
            if (found == contentById.end() || found->second->updateTime != stored.contentInfo.updateTime ||
                found->second->shareType != stored.contentInfo.shareType)
                return true;
        }
    }
    return false;
}

void CVDShareFileCache::UpdateSubCatalogCache(const std::string& parent, const tagGetDiskRet& listing)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::UpdateSubCatalogCache");
    // The listing becomes share records first, so that folders below the received shares live in
    // the same map and tables as the shares themselves.
    Store(*m_data, parent, RecordsOf(listing), true);
    MarkLoaded(parent);
}

void CVDShareFileCache::PushbackSubCatalogCache(const std::string& parent, const tagGetDiskRet& page)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::PushbackSubCatalogCache");
    Store(*m_data, parent, RecordsOf(page), false);
}

void CVDShareFileCache::LeaveInFlight(const std::string& key)
{
    // Once the key is gone, the same folder can be requested again. Completions call this only
    // after their generation check: for an earlier account's request, the key could by now belong
    // to a request of the current one.
    std::lock_guard lock(m_data->inFlightLock);
    m_data->inFlight.erase(key);
}

void CVDShareFileCache::MarkLoaded(const std::string& parent)
{
    std::lock_guard lock(m_data->store.loadedLock);
    m_data->store.loaded.insert(parent);
}

// ---- completions of share listings ----

void CVDShareFileCache::GetDiskCb(int result, const tagGetShareListRsp& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetDiskCb");
    // Ownership is not taken yet, because the branch for a folder not loaded hands the same
    // request to FirstGetCacheCb, which takes it. Taking it here as well would free it twice.
    tagShareListRequest* request = ShareRequestOf(ret);
    if (!request)
        return;
    CVDShareFileCache& cache = *GetInstance();
    VDShareFileCachePrivate& d = *cache.m_data;
    const std::string parent = request->parent;
    // The first listing shows its pages as they come; a loaded folder is fetched whole and
    // compared, so that the view is not disturbed without a change.
    if (!cache.IsLoaded(parent))
        return FirstGetCacheCb(result, ret);
    std::unique_ptr<tagShareListRequest> owned(request);

    bool complete = result == 0;
    tagGetShareListRsp listing;
    if (complete) {
        // A copy, because ret is const and GetDiskRemain appends the further pages to the listing
        // it is given.
        listing = ret;
        listing.pUser = request;
        complete = GetDiskRemain(listing) == VDCACHE_OK;
    }
    // A failed listing, of its first page or a later one, tells the view and replaces nothing.
    bool notify = !complete;
    int mode = 0;
    {
        // Taken after the network work, so a change of account need not wait for the pages. The
        // generation is then compared under the lock, and stays valid until the records are
        // stored.
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        mode = d.mode;
        if (complete) {
            if (cache.CompareCache(parent, listing)) {
                cache.UpdateCache(parent, listing);
                notify = true;
            } else if (listing.detailShareRspInfoList.empty()) {
                // An empty folder that was empty before is still reported, although nothing is
                // stored anew.
                notify = true;
            }
        }
        // Done before the receivers are called: one that lists the folder again at once gets a new
        // request, where SendShare would otherwise drop it as already outstanding.
        cache.LeaveInFlight(request->key);
    }
    if (notify)
        cache.NotifyListing(parent);
    // Runs with the account lock released, since PrefetchSubCatalog takes it again and lists
    // folders that are not loaded on this very thread.
    if (result == 0 && mode == VDCACHE_MODE_ASYNC_PREFETCH)
        cache.DoPrefetchSubCatalog(ret, parent);
}

void CVDShareFileCache::FirstGetCacheCb(int result, const tagGetShareListRsp& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::FirstGetCacheCb");
    tagShareListRequest* request = ShareRequestOf(ret);
    if (!request)
        return;
    // From here each return frees the request, except the one after a successful send of the next
    // page.
    std::unique_ptr<tagShareListRequest> owned(request);
    CVDShareFileCache& cache = *GetInstance();
    VDShareFileCachePrivate& d = *cache.m_data;
    const std::string parent = request->parent;

    // Stays true for a failed or empty page, which therefore ends the listing. The pages gathered
    // so far remain, and the parent counts as loaded, so the next listing goes through the
    // comparison in GetDiskCb and replaces them if they differ.
    bool last = true;
    {
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        if (result == 0 && !ret.detailShareRspInfoList.empty()) {
            cache.PushbackCache(parent, ret);
            // The range moves on before the test. With a total of 450, the pages end at 200, 400
            // and 600; after the third, 601 > 450 makes it the last. With a total of 200, the
            // first page is already the last, since 201 > 200.
            const long long end = NumberOr0(request->endRange);
            request->startRange = std::to_string(end + 1);
            request->endRange = std::to_string(end + kSharePageSize);
            last = end + 1 > NumberOr0(ret.totalNums);
        }
        if (last) {
            cache.LeaveInFlight(request->key);
            cache.MarkLoaded(parent);
        }
    }
    // Called for the failed or empty page too, so the receivers also learn that the listing has
    // ended.
    cache.NotifyPage(parent);
    if (last)
        return;

    // Slept with no lock held, so a change of account is not delayed by the pause. It may happen
    // meanwhile, hence the second generation check below.
    std::this_thread::sleep_for(kShareFirstListingPause);
    std::shared_lock accountLock(d.accountLock);
    if (request->generation != d.generation)
        return;
    tagGetShareListRsp unused;
    // The next page completes in this same function. The key stays in flight from the first page
    // to the last, so no other background listing under that key can mix its pages with these.
    if (GetShareList(*request, unused, reinterpret_cast<void*>(&CVDShareFileCache::FirstGetCacheCb), request) ==
        0) {
        owned.release(); // the next page's completion has it
        return;
    }
    // A send that fails ends the listing like a last page would. The receivers have already been
    // told of the page just stored.
    cache.LeaveInFlight(request->key);
    cache.MarkLoaded(parent);
}

void CVDShareFileCache::FetchShareCatalogCb(int result, const tagGetShareListRsp& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::FetchShareCatalogCb");
    tagShareListRequest* request = ShareRequestOf(ret);
    if (!request)
        return;
    std::unique_ptr<tagShareListRequest> owned(request);
    CVDShareFileCache& cache = *GetInstance();
    VDShareFileCachePrivate& d = *cache.m_data;
    const std::string parent = request->parent;

    // The whole list, so that what is stored as the folder's listing is not its first page alone.
    bool complete = result == 0;
    tagGetShareListRsp listing;
    if (complete) {
        // Copied for the same reason as in GetDiskCb: the remaining pages are appended to it,
        // while ret keeps what the SDK delivered.
        listing = ret;
        listing.pUser = request;
        complete = GetDiskRemain(listing) == VDCACHE_OK;
    }
    {
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        // An empty list compares as equal to a folder with no records, so without the first test a
        // folder with no shares would not be marked as loaded. No receiver is called for this
        // fetch.
        if (complete && (!cache.IsLoaded(parent) || cache.CompareCache(parent, listing)))
            cache.UpdateCache(parent, listing);
        // The key is the id given to FetchShareCatalog and not parent, so erasing parent here
        // would leave the fetch outstanding.
        cache.LeaveInFlight(request->key);
    }
    // Thumbnails are queued for a complete list, whether or not it differed from memory.
    if (complete)
        PreDownloadTbimgThreadPool::Queue(new PreDownloadSpecShareTbimgJob, new SpecDownloadPara(std::string(), listing));
    // Starts the walk through the shared folders; the lock is free again, as the requests it sends
    // need it.
    if (result == 0)
        cache.DoPrefetchAllCatalog(ret, parent);
}

// ---- completions of folder listings ----

void CVDShareFileCache::GetSubCatalogCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetSubCatalogCb");
    tagShareDiskRequest* request = DiskRequestOf(ret);
    if (!request)
        return;
    CVDShareFileCache& cache = *GetInstance();
    VDShareFileCachePrivate& d = *cache.m_data;
    // The folder id serves as parent and as in-flight key alike, so there is no separate key as in
    // a share request.
    const std::string parent = request->catalogID;
    // As in GetDiskCb, the request is passed on before anything here owns it.
    if (!cache.IsLoaded(parent))
        return FirstGetSubCatalogCacheCb(result, ret);
    std::unique_ptr<tagShareDiskRequest> owned(request);

    bool complete = result == 0;
    tagGetDiskRet listing;
    if (complete) {
        listing = ret;
        listing.pUser = request;
        complete = GetSubCatalogRemain(listing) == VDCACHE_OK;
    }
    bool notify = !complete;
    int mode = 0;
    {
        // Locked after the remaining pages are fetched, and the generation is checked before
        // anything is compared or stored.
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        mode = d.mode;
        if (complete) {
            if (cache.CompareSubCatalogCache(parent, listing)) {
                cache.UpdateSubCatalogCache(parent, listing);
                notify = true;
            } else if (NoChildren(listing)) {
                notify = true;
            }
        }
        // Left before the receivers are called, so that one of them can ask for the folder again.
        cache.LeaveInFlight(parent);
    }
    if (notify)
        cache.NotifyListing(parent);
    // The request is still alive, as owned keeps it until the return; its path is the start of the
    // paths of the folders below.
    if (result == 0 && mode == VDCACHE_MODE_ASYNC_PREFETCH)
        cache.DoPrefetchSubCatalog(ret, request->path);
}

void CVDShareFileCache::FirstGetSubCatalogCacheCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::FirstGetSubCatalogCacheCb");
    tagShareDiskRequest* request = DiskRequestOf(ret);
    if (!request)
        return;
    std::unique_ptr<tagShareDiskRequest> owned(request);
    CVDShareFileCache& cache = *GetInstance();
    VDShareFileCachePrivate& d = *cache.m_data;
    const std::string parent = request->catalogID;

    // As in FirstGetCacheCb, a failed or empty page keeps this value and closes the listing with
    // the pages stored so far.
    bool last = true;
    {
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        if (result == 0 && !NoChildren(ret)) {
            cache.PushbackSubCatalogCache(parent, ret);
            // Moves by the range asked for. With 201 children, the second page asks for 201..400
            // and is the last, since 401 > 201.
            const long long end = NumberOr0(request->endNumber);
            request->startNumber = std::to_string(end + 1);
            request->endNumber = std::to_string(end + kSharePageSize);
            last = end + 1 > NumberOr0(ret.nodeCount);
        }
        if (last) {
            cache.LeaveInFlight(parent);
            cache.MarkLoaded(parent);
        }
    }
    cache.NotifyPage(parent);
    if (last)
        return;

    // The pause and the check after it follow FirstGetCacheCb: no lock during the sleep, and no
    // further page for an account that has gone.
    std::this_thread::sleep_for(kShareFirstListingPause);
    std::shared_lock accountLock(d.accountLock);
    if (request->generation != d.generation)
        return;
    if (ls(*request, reinterpret_cast<void*>(&CVDShareFileCache::FirstGetSubCatalogCacheCb), request) == 0) {
        // The completion of the page just sent owns the request now; freeing it here would take it
        // away from a worker that may already be using it.
        owned.release();
        return;
    }
    // No completion will follow a failed send, so the key and the loaded mark are settled here.
    // Otherwise the folder would stay outstanding and SendDisk would drop later requests for it.
    cache.LeaveInFlight(parent);
    cache.MarkLoaded(parent);
}

// ---- prefetch ----

int CVDShareFileCache::PrefetchAllCatalog(const std::string& path, const std::string& catalogId, bool)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::PrefetchAllCatalog");
    std::unique_ptr<tagShareDiskRequest> request;
    int mode = 0;
    if (const int made = MakeDiskRequest(catalogId, path, request, mode); made != VDCACHE_OK)
        return made;
    // The walk goes on from the completion: PrefetchDone stores the folder and calls
    // DoPrefetchAllCatalog for the folders in it, until a folder has none. If the folder is
    // already being listed, nothing is sent and this call succeeds.
    return SendDisk(std::move(request), reinterpret_cast<void*>(&CVDShareFileCache::PrefetchAllCatalogCb));
}

int CVDShareFileCache::PrefetchSubCatalog(const std::string& path, const std::string& catalogId, bool force)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::PrefetchSubCatalog");
    std::unique_ptr<tagShareDiskRequest> request;
    int mode = 0;
    if (const int made = MakeDiskRequest(catalogId, path, request, mode); made != VDCACHE_OK)
        return made;
    // Blocks the caller, which may be an SDK worker running a completion. The listing itself is
    // thrown away, as storing it is the purpose; the plain asynchronous mode keeps ListFolderNow
    // from going deeper, whatever mode the cache is in.
    if (mode == VDCACHE_MODE_SYNC || force || !IsLoaded(catalogId)) {
        tagGetDiskRet ret;
        return ListFolderNow(*request, ret, VDCACHE_MODE_ASYNC);
    }
    return SendDisk(std::move(request), reinterpret_cast<void*>(&CVDShareFileCache::PrefetchSubCatalogCb));
}

void CVDShareFileCache::PrefetchAllCatalogCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::PrefetchAllCatalogCb");
    // The SDK hands back no more than the request, so the choice between the whole subtree and one
    // level lies in which completion was sent.
    PrefetchDone(result, ret, true);
}

void CVDShareFileCache::PrefetchSubCatalogCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::PrefetchSubCatalogCb");
    PrefetchDone(result, ret, false);
}

void CVDShareFileCache::PrefetchDone(int result, const tagGetDiskRet& ret, bool all)
{
    tagShareDiskRequest* request = DiskRequestOf(ret);
    if (!request)
        return;
    std::unique_ptr<tagShareDiskRequest> owned(request);
    CVDShareFileCache& cache = *GetInstance();
    VDShareFileCachePrivate& d = *cache.m_data;
    const std::string parent = request->catalogID;

    bool complete = result == 0;
    // The whole folder is gathered before storing, so a prefetch cut short leaves the records as
    // they were. No receiver is called in either case.
    tagGetDiskRet listing;
    if (complete) {
        listing = ret;
        listing.pUser = request;
        complete = GetSubCatalogRemain(listing) == VDCACHE_OK;
    }
    {
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        // The first test lets an empty folder be marked as loaded, since it compares as equal to
        // no records at all.
        if (complete && (!cache.IsLoaded(parent) || cache.CompareSubCatalogCache(parent, listing)))
            cache.UpdateSubCatalogCache(parent, listing);
        cache.LeaveInFlight(parent);
    }
    if (complete && all)
        PreDownloadTbimgThreadPool::Queue(new PreDownloadShareTbimgJob, new DownloadPara(parent, listing));
    // Uses ret, whose user value still points to the request that owned keeps alive, so that the
    // folders below learn their parent's id from it.
    if (result == 0 && all)
        cache.DoPrefetchAllCatalog(ret, request->path);
}

void CVDShareFileCache::DoPrefetchAllCatalog(const tagGetShareListRsp& listing, const std::string& parent)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::DoPrefetchAllCatalog");
    for (const tagDetailShareRspInfo& record : listing.detailShareRspInfoList) {
        if (!IsFolderEntry(record))
            continue;
        const tagCatalogInfo& folder = record.catalogInfo;
        // The name is recorded before the folder is requested, so GetCatalogPath can name it
        // without waiting for the listing. The parent is the one the share record gives.
        AddLocalCatalogInfo(folder.catalogID, LocalCatalogInfo(folder.catalogName, folder.parentCatalogID));
        // The path grows by one id per level: a shared folder F under parent P is sent with "P/F",
        // and a folder G inside it later with "P/F/G".
        PrefetchAllCatalog(parent + "/" + folder.catalogID, folder.catalogID, false);
    }
}

void CVDShareFileCache::DoPrefetchAllCatalog(const tagGetDiskRet& listing, const std::string& path)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::DoPrefetchAllCatalog");
    // The parent's id comes from the request here, not from the entry. A listing without a request
    // gives an empty parent id.
    const tagShareDiskRequest* request = DiskRequestOf(listing);
    for (const tagCatalogInfo& folder : listing.catalogList) {
        AddLocalCatalogInfo(folder.catalogID,
                            LocalCatalogInfo(folder.catalogName, request ? request->catalogID : std::string()));
        PrefetchAllCatalog(path + "/" + folder.catalogID, folder.catalogID, false);
    }
}

void CVDShareFileCache::DoPrefetchSubCatalog(const tagGetShareListRsp& listing, const std::string& parent)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::DoPrefetchSubCatalog");
    // Goes one level down and no further. A folder not loaded yet is listed before the loop moves
    // on, so many new shares are fetched one after another on this thread.
    for (const tagDetailShareRspInfo& record : listing.detailShareRspInfoList)
        if (IsFolderEntry(record))
            PrefetchSubCatalog(parent + "/" + record.catalogInfo.catalogID, record.catalogInfo.catalogID, false);
}

void CVDShareFileCache::DoPrefetchSubCatalog(const tagGetDiskRet& listing, const std::string& path)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::DoPrefetchSubCatalog");
    // The path comes as an argument because ListFolderNow has already cleared the user value by
    // the time it calls this.
    for (const tagCatalogInfo& folder : listing.catalogList)
        PrefetchSubCatalog(path + "/" + folder.catalogID, folder.catalogID, false);
}
