// The catalog cache's listings (VDCache.h): requests, the SDK completions, the remaining pages,
// comparison and storing, and the prefetch of subtrees.
//
// A completion does its network work (the remaining pages) with no lock held, then stores under the
// account lock (shared) after checking that its request belongs to the current account, then calls
// receivers with no lock held. The SDK runs completions on its worker threads, several at once.
#include "VDCache.h"

#include "VDCacheDb.h"
#include "VDCachePrivate.h"
#include "PreDownloadTbimg.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/SQLConnection.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <unordered_map>

namespace {

// Children per page, as the server is asked for them.
constexpr long long kPageSize = 200;
// The pause between the pages of a first listing, so that a large folder does not flood the server
// while each page already reaches the view.
constexpr auto kFirstListingPause = std::chrono::milliseconds(100);

// The user value is the pointer Send gave to ls, lent here without ownership. Each completion
// wraps it in a unique_ptr itself, and exactly one of them may do so.
tagVDCacheRequest* RequestOf(const tagGetDiskRet& ret)
{
    return static_cast<tagVDCacheRequest*>(ret.pUser);
}

bool Empty(const tagGetDiskRet& listing)
{
    return listing.catalogList.empty() && listing.contentList.empty();
}

// The pages after the first, fetched blocking into ret (whose user value is the request); the total is
// the first page's nodeCount. VDCACHE_E_SDK when a page failed: ret then holds a short listing.
int GetDiskRemain(tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("GetDiskRemain");
    tagVDCacheRequest& request = *RequestOf(ret);
    // Child catalogs and files count together towards the total. With nodeCount 450 and 200
    // children in the first page, the loop asks for 201 to 400 and then 401 to 600, receives 50
    // and stops at 450.
    long long total = VDCacheDecimal(ret.nodeCount);
    long long count = static_cast<long long>(ret.catalogList.size() + ret.contentList.size());
    while (count < total) {
        // The server's positions start at 1 and include the end. The next start follows from what
        // really arrived: after a page of only 150, count is 350 and the next request starts at
        // 351. The request's own bounds are overwritten.
        request.startNumber = std::to_string(count + 1);
        request.endNumber = std::to_string(count + kPageSize);
        tagGetDiskRet page;
        if (SyncLs(request, page) != 0) {
            TANSY_LOG(misc::LOG_ERROR, "listing of %s failed at %lld of %lld", request.catalogID.c_str(),
                      count + 1, total);
            return VDCACHE_E_SDK;
        }
        // An empty page ends the listing as complete. Without this stop a total larger than what
        // the server delivers would repeat the same request forever.
        if (Empty(page))
            break;
        count += static_cast<long long>(page.catalogList.size() + page.contentList.size());
        // The newest total counts, so a folder that grows or shrinks while it is being read still
        // ends the loop at the right place.
        total = VDCacheDecimal(page.nodeCount);
        ret.catalogList.insert(ret.catalogList.end(), page.catalogList.begin(), page.catalogList.end());
        ret.contentList.insert(ret.contentList.end(), page.contentList.begin(), page.contentList.end());
    }
    return VDCACHE_OK;
}

// The children of one parent written to cache.db in one transaction over a connection of its own;
// replace: the parent's rows are deleted first. A batch that fails leaves the file as it was.
void StoreRows(const VDCachePrivate& d, const std::string& parent, const tagGetDiskRet& listing, bool replace)
{
    // Without the database the cache lives in memory alone. The failures below also leave memory
    // as it is; the file merely lacks this listing until a later store.
    if (!d.useDatabase)
        return;
    misc::SQLConnection* connection =
        misc::SQLConnectionFactory::GetConnection("sqlite3", d.databasePath.c_str(), nullptr, nullptr);
    if (!connection) {
        TANSY_LOG(misc::LOG_ERROR, "cache.db did not open: %s", d.databasePath.c_str());
        return;
    }
    if (!connection->BeginTransaction()) {
        TANSY_LOG(misc::LOG_ERROR, "cache.db: %s", connection->LastError().c_str());
        connection->Release();
        return;
    }
    // Both deletes run even if the listing has no child of that kind, so a parent that lost its
    // last file also loses its old rows in contents.
    if (replace)
        DeleteRecordByParentID(*connection, parent, VDCacheTable::Catalogs);
    for (const tagCatalogInfo& info : listing.catalogList)
        AddCatalog(*connection, parent, info);
    if (replace)
        DeleteRecordByParentID(*connection, parent, VDCacheTable::Contents);
    for (const tagContentInfo& info : listing.contentList)
        AddContent(*connection, parent, info);
    if (!connection->Commit())
        TANSY_LOG(misc::LOG_ERROR, "cache.db: the children of %s were not stored: %s", parent.c_str(),
                  connection->LastError().c_str());
    connection->Release();
}

// Inserts behind the children the parent already has, which keeps the server's order within a page
// and from page to page. The map accepts equal keys, so clearing old children first is the
// caller's task.
template <class Record>
void Append(std::multimap<std::string, Record>& map, const std::string& parent,
            const std::vector<Record>& records)
{
    for (const Record& record : records)
        map.emplace_hint(map.upper_bound(parent), parent, record);
}

} // namespace

// ---- requests ----

int CVDCache::MakeRequest(const std::string& catalogId, const std::string& path, bool sorted, bool refresh,
                          std::unique_ptr<tagVDCacheRequest>& request, int& mode)
{
    VDCachePrivate& d = *m_data;
    // Account, generation and mode are read under one hold of the lock, so they belong to the same
    // account. The lock is free again before the request is sent, which is why Send compares the
    // generation once more.
    std::shared_lock accountLock(d.accountLock);
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    request.reset(new (std::nothrow) tagVDCacheRequest);
    if (!request)
        return VDCACHE_E_OUT_OF_MEMORY;
    request->MSISDN = d.account;
    request->catalogID = catalogId;
    request->filterType = "0";
    // Prefetches leave the sort type unset. That does no harm to the comparison with memory, which
    // goes by id and not by order.
    if (sorted)
        request->contentSortType = "0";
    request->catalogType = "-1";
    request->startNumber = "1";
    request->endNumber = std::to_string(kPageSize);
    request->path = path;
    // The flag travels with the request to GetDiskCb, where it makes the listing replace memory
    // without being compared first.
    request->spareFlag = refresh;
    request->generation = d.generation;
    mode = d.mode;
    return VDCACHE_OK;
}

int CVDCache::Send(std::unique_ptr<tagVDCacheRequest> request, void* completion)
{
    VDCachePrivate& d = *m_data;
    std::shared_lock accountLock(d.accountLock);
    if (request->generation != d.generation)
        return VDCACHE_E_NOT_READY; // the account changed since the call began
    // Held across both ls and the insert: a fast completion has to wait in LeaveInFlight until the
    // id is in the set. Otherwise it could erase first, and the late insert would block the
    // catalog for good.
    std::lock_guard lock(d.inFlightLock);
    if (d.inFlight.count(request->catalogID))
        return VDCACHE_OK;
    tagVDCacheRequest* sent = request.get();
    // On refusal the unique_ptr still owns the request and deletes it. On success sent stays valid
    // up to the insert, since a completion frees the request only after LeaveInFlight, and the
    // account cannot change while its lock is held here.
    if (ls(*sent, completion, sent) != 0)
        return VDCACHE_E_SDK;
    request.release(); // the completion's now
    d.inFlight.insert(sent->catalogID);
    return VDCACHE_OK;
}

int CVDCache::ListNow(tagVDCacheRequest& request, tagGetDiskRet& ret, int mode)
{
    if (SyncLs(request, ret) != 0)
        return VDCACHE_E_SDK;
    // GetDiskRemain finds its request through the user value. The request dies when the caller
    // returns while ret lives on, so the pointer is taken out again right after.
    ret.pUser = &request;
    const int result = GetDiskRemain(ret);
    ret.pUser = nullptr;
    // A short listing replaces nothing: the children known before stay.
    if (result != VDCACHE_OK)
        return result;
    {
        VDCachePrivate& d = *m_data;
        // The lock is taken only now, so that an account change does not have to wait for the
        // network.
        std::shared_lock accountLock(d.accountLock);
        if (request.generation != d.generation)
            return VDCACHE_OK; // answered, but of an account that is gone: not stored
        // Stored without a comparison and without telling the receivers, as the caller has the new
        // children in ret.
        UpdateCache(request.catalogID, ret);
    }
    if (mode == VDCACHE_MODE_ASYNC_PREFETCH)
        DoPrefetchSubCatalog(ret, request.path);
    return VDCACHE_OK;
}

int CVDCache::GetDisk(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force, bool refresh)
{
    XLOG_FUNC_TRACE("CVDCache::GetDisk");
    std::unique_ptr<tagVDCacheRequest> request;
    int mode = 0;
    if (const int made = MakeRequest(param.catalogID, param.path, true, refresh, request, mode);
        made != VDCACHE_OK)
        return made;
    if (mode == VDCACHE_MODE_SYNC || force)
        return ListNow(*request, ret, mode);
    // From here the caller no longer owns the request. If it is not sent, the error is returned
    // and ret stays untouched; if the catalog is being listed already, memory still answers below.
    const int sent = Send(std::move(request), reinterpret_cast<void*>(&CVDCache::GetDiskCb));
    if (sent != VDCACHE_OK)
        return sent;
    GetDiskFromCache(param, ret);
    return VDCACHE_OK;
}

int CVDCache::GetDiskEx(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force)
{
    XLOG_FUNC_TRACE("CVDCache::GetDiskEx");
    if (VDCacheDecimal(param.startNumber) == -1 || VDCacheDecimal(param.endNumber) == -1)
        return GetDisk(param, ret, force, false);
    // The window is not passed on: the request starts with positions 1 to 200 as always, and the
    // background listing covers the whole catalog.
    std::unique_ptr<tagVDCacheRequest> request;
    int mode = 0;
    if (const int made = MakeRequest(param.catalogID, param.path, true, false, request, mode);
        made != VDCACHE_OK)
        return made;
    // In this branch ret receives every child, not just the window.
    if (mode == VDCACHE_MODE_SYNC || force)
        return ListNow(*request, ret, mode);
    // A catalog not listed yet reaches the caller through the page receivers.
    if (IsLoaded(param.catalogID))
        GetDiskFromCacheEx(param, ret);
    // The result is that of sending, so an error can come back together with a window already
    // filled from memory.
    return Send(std::move(request), reinterpret_cast<void*>(&CVDCache::GetDiskCb));
}

// ---- memory and cache.db ----

bool CVDCache::CompareCache(const std::string& parent, const tagGetDiskRet& listing)
{
    XLOG_FUNC_TRACE("CVDCache::CompareCache");
    VDCachePrivate& d = *m_data;
    // Held to the end, since the ranges are iterators into maps that another completion may
    // change.
    std::lock_guard lock(d.mapLock);
    const auto catalogs = d.catalogs.equal_range(parent);
    const auto contents = d.contents.equal_range(parent);
    // The cheap test comes first and also carries the rest: with equal counts it is enough to look
    // up each known child in the listing. Known a, b against listed a, c passes here with 2 and 2,
    // then b is not found and the answer is true.
    if (static_cast<size_t>(std::distance(catalogs.first, catalogs.second)) != listing.catalogList.size() ||
        static_cast<size_t>(std::distance(contents.first, contents.second)) != listing.contentList.size())
        return true;
    std::unordered_map<std::string, const tagCatalogInfo*> catalogById;
    for (const tagCatalogInfo& info : listing.catalogList)
        catalogById.emplace(info.catalogID, &info);
    std::unordered_map<std::string, const tagContentInfo*> contentById;
    for (const tagContentInfo& info : listing.contentList)
        contentById.emplace(info.contentID, &info);
    for (auto it = catalogs.first; it != catalogs.second; ++it) {
        // Only id, updateTime and shareType decide. A record whose other fields differ while these
        // stay the same counts as unchanged.
        const auto found = catalogById.find(it->second.catalogID);
        if (found == catalogById.end() || found->second->updateTime != it->second.updateTime ||
            found->second->shareType != it->second.shareType)
            return true;
    }
    for (auto it = contents.first; it != contents.second; ++it) {
        const auto found = contentById.find(it->second.contentID);
        if (found == contentById.end() || found->second->updateTime != it->second.updateTime ||
            found->second->shareType != it->second.shareType)
            return true;
    }
    return false;
}

void CVDCache::UpdateCache(const std::string& parent, const tagGetDiskRet& listing)
{
    XLOG_FUNC_TRACE("CVDCache::UpdateCache");
    VDCachePrivate& d = *m_data;
    {
        // Erasing and refilling happen under one hold, so a reader sees either the old children or
        // the new ones, never a half-filled parent.
        std::lock_guard lock(d.mapLock);
        d.catalogs.erase(parent);
        Append(d.catalogs, parent, listing.catalogList);
        d.contents.erase(parent);
        Append(d.contents, parent, listing.contentList);
    }
    // The disk work runs after the map lock is released, so readers of memory do not wait for it;
    // the caller's account lock keeps the path and the account in place meanwhile.
    StoreRows(d, parent, listing, true);
    MarkLoaded(parent);
}

void CVDCache::PushbackCache(const std::string& parent, const tagGetDiskRet& page)
{
    XLOG_FUNC_TRACE("CVDCache::PushbackCache");
    VDCachePrivate& d = *m_data;
    {
        std::lock_guard lock(d.mapLock);
        Append(d.catalogs, parent, page.catalogList);
        Append(d.contents, parent, page.contentList);
    }
    // Nothing is deleted, or each page would remove the rows of the page before. The catalog is
    // not marked loaded here either; FirstGetCacheCb does that once the last page is in.
    StoreRows(d, parent, page, false);
}

void CVDCache::LeaveInFlight(const std::string& parent)
{
    std::lock_guard lock(m_data->inFlightLock);
    m_data->inFlight.erase(parent);
}

void CVDCache::MarkLoaded(const std::string& parent)
{
    std::lock_guard lock(m_data->loadedLock);
    m_data->loaded.insert(parent);
}

// ---- completions ----

void CVDCache::GetDiskCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDCache::GetDiskCb");
    tagVDCacheRequest* request = RequestOf(ret);
    if (!request)
        return;
    CVDCache& cache = *GetInstance();
    VDCachePrivate& d = *cache.m_data;
    const std::string parent = request->catalogID;
    // Decided before the request gets an owner here: FirstGetCacheCb takes ownership itself, and
    // two owners would delete it twice.
    if (!cache.IsLoaded(parent))
        return FirstGetCacheCb(result, ret);
    std::unique_ptr<tagVDCacheRequest> owned(request);

    bool complete = result == 0;
    tagGetDiskRet listing;
    if (complete) {
        // ret is const and holds the first page only, so the further pages are collected in a
        // copy.
        listing = ret;
        listing.pUser = request;
        complete = GetDiskRemain(listing) == VDCACHE_OK;
    }
    // A failed listing, of the first page or a later one, still tells the view so that it stops waiting;
    // it replaces nothing.
    bool notify = !complete;
    int mode = 0;
    {
        std::shared_lock accountLock(d.accountLock);
        // The id is not taken out of the in-flight set on this way out: the set now belongs to the
        // new account, which may be listing a catalog of the same id.
        if (request->generation != d.generation)
            return; // of an account that is gone
        mode = d.mode;
        if (complete) {
            if (request->spareFlag || cache.CompareCache(parent, listing)) {
                cache.UpdateCache(parent, listing);
                notify = true;
            } else if (Empty(listing)) {
                notify = true;
            }
        }
        // Done before the receivers are called, so a receiver that asks for the catalog again can
        // start a new listing.
        cache.LeaveInFlight(parent);
    }
    if (notify)
        cache.NotifyListing(parent);
    // Both result and ret speak of the first page, so a later page that failed does not hold the
    // prefetch back.
    if (result == 0 && mode == VDCACHE_MODE_ASYNC_PREFETCH)
        cache.DoPrefetchSubCatalog(ret, request->path);
}

void CVDCache::FirstGetCacheCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDCache::FirstGetCacheCb");
    tagVDCacheRequest* request = RequestOf(ret);
    if (!request)
        return;
    std::unique_ptr<tagVDCacheRequest> owned(request);
    CVDCache& cache = *GetInstance();
    VDCachePrivate& d = *cache.m_data;
    const std::string parent = request->catalogID;

    // A failed or empty page leaves this true and so ends the listing with the pages stored so
    // far. The catalog then counts as loaded, and its next background listing takes the comparing
    // way in GetDiskCb, which replaces the children if they differ.
    bool last = true;
    {
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        if (result == 0 && !Empty(ret)) {
            cache.PushbackCache(parent, ret);
            // One request object serves all pages, its bounds moved on by 200 each time. With
            // nodeCount 450 the ends 200 and 400 give 201 and 401, so more follows; the end 600
            // gives 601, which is above 450 and makes that page the last.
            const long long end = VDCacheDecimal(request->endNumber);
            request->startNumber = std::to_string(end + 1);
            request->endNumber = std::to_string(end + kPageSize);
            last = end + 1 > VDCacheDecimal(ret.nodeCount);
        }
        // Marked loaded before the receivers hear of the last page, so that what they ask next is
        // answered as for a listed catalog.
        if (last) {
            cache.LeaveInFlight(parent);
            cache.MarkLoaded(parent);
        }
    }
    cache.NotifyPage(parent);
    if (last)
        return;

    // No lock is held during the pause, so an account change can go ahead; the generation is
    // therefore checked again after it.
    std::this_thread::sleep_for(kFirstListingPause);
    std::shared_lock accountLock(d.accountLock);
    if (request->generation != d.generation)
        return;
    // Once ls accepts the request, the next completion may already be running and may delete it,
    // so nothing after this call may read it; release only lets go of the pointer.
    if (ls(*request, reinterpret_cast<void*>(&CVDCache::FirstGetCacheCb), request) == 0) {
        owned.release(); // the next page's completion has it
        return;
    }
    // A refused page ends the listing as the last page would. If the id stayed in the set, Send
    // would answer every later request for this catalog without sending anything.
    cache.LeaveInFlight(parent);
    cache.MarkLoaded(parent);
}

// ---- prefetch ----

int CVDCache::PrefetchAllCatalog(const std::string& path, const std::string& catalogId, bool)
{
    XLOG_FUNC_TRACE("CVDCache::PrefetchAllCatalog");
    return Prefetch(path, catalogId, reinterpret_cast<void*>(&CVDCache::PrefetchAllCatalogCb));
}

int CVDCache::PrefetchSubCatalog(const std::string& path, const std::string& catalogId, bool)
{
    XLOG_FUNC_TRACE("CVDCache::PrefetchSubCatalog");
    return Prefetch(path, catalogId, reinterpret_cast<void*>(&CVDCache::PrefetchSubCatalogCb));
}

int CVDCache::Prefetch(const std::string& path, const std::string& catalogId, void* completion)
{
    std::unique_ptr<tagVDCacheRequest> request;
    int mode = 0;
    // Neither sorted nor marked as a refresh. The two public prefetches differ only in the
    // completion, which decides whether the listing goes on into the children.
    if (const int made = MakeRequest(catalogId, path, false, false, request, mode); made != VDCACHE_OK)
        return made;
    return Send(std::move(request), completion);
}

void CVDCache::PrefetchAllCatalogCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDCache::PrefetchAllCatalogCb");
    PrefetchDone(result, ret, true);
}

void CVDCache::PrefetchSubCatalogCb(int result, const tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDCache::PrefetchSubCatalogCb");
    PrefetchDone(result, ret, false);
}

void CVDCache::PrefetchDone(int result, const tagGetDiskRet& ret, bool all)
{
    tagVDCacheRequest* request = RequestOf(ret);
    if (!request)
        return;
    std::unique_ptr<tagVDCacheRequest> owned(request);
    CVDCache& cache = *GetInstance();
    VDCachePrivate& d = *cache.m_data;
    const std::string parent = request->catalogID;

    bool complete = result == 0;
    tagGetDiskRet listing;
    if (complete) {
        listing = ret;
        listing.pUser = request;
        complete = GetDiskRemain(listing) == VDCACHE_OK;
    }
    {
        std::shared_lock accountLock(d.accountLock);
        if (request->generation != d.generation)
            return;
        // An unchanged catalog costs no write to cache.db, and a changed one is stored without
        // telling any receiver.
        if (complete && cache.CompareCache(parent, listing))
            cache.UpdateCache(parent, listing);
        cache.LeaveInFlight(parent);
    }
    // Queued after the account lock is released and only for a full listing; the job gets the
    // catalog's id and all its pages.
    if (complete && all)
        PreDownloadTbimgThreadPool::Queue(new PreDownloadTbimgJob, new DownloadPara(parent, listing));
    // The walk down the tree goes from completion to completion, not by nested calls: each listed
    // catalog requests its own children, until one has no child catalogs.
    if (result == 0 && all)
        cache.DoPrefetchAllCatalog(ret, request->path);
}

void CVDCache::DoPrefetchAllCatalog(const tagGetDiskRet& listing, const std::string& path)
{
    XLOG_FUNC_TRACE("CVDCache::DoPrefetchAllCatalog");
    for (const tagCatalogInfo& info : listing.catalogList) {
        // The name is recorded before the child is requested, so that GetCatalogPath can already
        // build the child's path when its listing arrives and thumbnails are queued.
        AddLocalCatalogInfo(info.catalogID, LocalCatalogInfo(info.catalogName, info.parentCatalogID));
        // With the path "/a" and the child b the request carries "/a/b". A child that cannot be
        // sent is skipped and the others still go out.
        PrefetchAllCatalog(path + "/" + info.catalogID, info.catalogID, false);
    }
}

void CVDCache::DoPrefetchSubCatalog(const tagGetDiskRet& listing, const std::string& path)
{
    XLOG_FUNC_TRACE("CVDCache::DoPrefetchSubCatalog");
    // Goes one level down only, since PrefetchSubCatalogCb starts no further prefetch. No names
    // are recorded on this way.
    for (const tagCatalogInfo& info : listing.catalogList)
        PrefetchSubCatalog(path + "/" + info.catalogID, info.catalogID, false);
}
