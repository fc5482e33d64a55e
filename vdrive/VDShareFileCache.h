// CVDShareFileCache: the drive's copy of the received shares, so that the received-shares folder and
// every shared folder open at once. The twin of the catalog cache (VDCache.h), with the same modes,
// result codes and receivers; it differs in what it lists and stores:
//
//   the received-shares folder   GetShareList (sndRcv "1"): share records, folders and files mixed,
//                                each naming its sharer and the sharees with their read state
//   a shared folder below it     SyncLs / ls like any cloud folder; its children are kept as share
//                                records holding only the folder or the file
//
// Memory holds one multimap from parent id to share records in arrival order; cache.db holds them in
// sfCatalogs and sfContents (VDShareFileCacheDb.h).
//
// Every request carries its parent id and the account generation it was made in: a completion stores
// under its own parent, never under whatever a later call named, and a completion of an earlier account
// stores nothing and tells nobody. Receivers are called with no lock of the cache held. A listing whose
// remaining pages fail replaces nothing. The list fetched at sign-in is stored under the received-shares
// folder's own id, where the folder's listings read it.
#pragma once

#include "VDCacheDefs.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct tagGetDiskParam;
struct tagGetDiskRet;
struct tagGetShareListReq;
struct tagGetShareListRsp;
struct tagDetailShareRspInfo;
struct tagShareListRequest;
struct tagShareDiskRequest;
struct VDShareFileCachePrivate;

// The received-shares folder's fixed catalog id.
inline constexpr const char* kReceivedSharesCatalogId = "00019700101000000067";

class CVDShareFileCache
{
public:
    static CVDShareFileCache* GetInstance();

    CVDShareFileCache(const CVDShareFileCache&) = delete;
    CVDShareFileCache& operator=(const CVDShareFileCache&) = delete;

    // As CVDCache::Initialize, with the tables sfCatalogs and sfContents.
    int Initialize(int mode, bool useDatabase, const std::string& databasePath, const std::string& account);
    // Forgets the account: outstanding listings, records, loaded parents and catalog names (the
    // receivers stay). VDCACHE_E_NOT_READY when not ready.
    int Destroy();

    // The received shares stored under catalogId appended to ret. In the sync mode or with force, listed
    // now (every page of 200); otherwise answered from memory while a background listing refreshes it.
    // The request's account, sndRcv, status, readStatus and retrievalItem are sent; the page is the
    // cache's own.
    int GetDisk(const std::string& catalogId, const tagGetShareListReq& req, tagGetShareListRsp& ret, bool force);
    // As GetDisk, answering the window startRange..endRange (positions from 0, end excluded) from memory
    // when the folder is loaded; either bound -1 or no number: GetDisk.
    int GetDiskEx(const std::string& catalogId, const tagGetShareListReq& req, tagGetShareListRsp& ret, bool force);
    int GetDiskFromCache(const std::string& catalogId, tagGetShareListRsp& ret);
    // Appends the records at positions start..end-1; totalNums is end - start whatever was appended.
    int GetDiskFromCacheEx(const std::string& catalogId, int64_t start, int64_t end, tagGetShareListRsp& ret);
    // Fetches the received-share list in the background (the sign-in fetch) and prefetches every shared
    // folder below it; catalogId is the key of the fetch (the user's root).
    int FetchShareCatalog(const std::string& catalogId, const tagGetShareListReq& req);

    // A shared folder's children (param.catalogID): folders into catalogList, files into contentList.
    int GetSubCatalogList(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force);
    int GetSubCatalogListEx(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force);
    int GetSubCatalogFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret);
    int GetSubCatalogFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret);

    // Lists the folder in the background and, for All, every folder below it in turn; path is the chain
    // of catalog ids above, each after a "/". The bool of All is not used; Sub lists a folder that is not
    // loaded yet (or with force, or in the sync mode) at once.
    int PrefetchAllCatalog(const std::string& path, const std::string& catalogId, bool unused);
    int PrefetchSubCatalog(const std::string& path, const std::string& catalogId, bool force);

    void AddLocalCatalogInfo(const std::string& catalogId, const LocalCatalogInfo& info);
    // "Brindle云盘/收到的分享/" followed by the names from the topmost known shared folder down to the
    // folder, separated by "/".
    std::string GetCatalogPath(const std::string& catalogId);
    // The catalog id the last GetDisk, GetDiskEx or FetchShareCatalog listed.
    std::string GetCurCatalogID();

    int AddEventReceiver(VDCacheEventReceiver receiver);
    int AddUpdatePageEventReceiver(VDCacheEventReceiver receiver);

    bool IsListing(const std::string& catalogId);
    bool IsLoaded(const std::string& catalogId);
    // Listing requests sent or being made, of any account; 0 once every completion has ended.
    static int RequestsOutstanding();

    // SDK completions: GetShareList, then ls.
    static void GetDiskCb(int result, const tagGetShareListRsp& ret);
    static void FirstGetCacheCb(int result, const tagGetShareListRsp& ret);
    static void FetchShareCatalogCb(int result, const tagGetShareListRsp& ret);
    static void GetSubCatalogCb(int result, const tagGetDiskRet& ret);
    static void FirstGetSubCatalogCacheCb(int result, const tagGetDiskRet& ret);
    static void PrefetchAllCatalogCb(int result, const tagGetDiskRet& ret);
    static void PrefetchSubCatalogCb(int result, const tagGetDiskRet& ret);

    // Share records as the cache reads them: a folder entry names a folder (id and name), a file entry
    // a file (id and name).
    static bool IsFolderEntry(const tagDetailShareRspInfo& record);
    static bool IsFileEntry(const tagDetailShareRspInfo& record);

private:
    CVDShareFileCache();
    ~CVDShareFileCache() = delete; // lives as long as the process

    void ForgetAccount();
    int MakeShareRequest(const std::string& parent, const std::string& key, const tagGetShareListReq& req,
                         bool firstPage, std::unique_ptr<tagShareListRequest>& request, int& mode);
    int MakeDiskRequest(const std::string& catalogId, const std::string& path,
                        std::unique_ptr<tagShareDiskRequest>& request, int& mode);
    int SendShare(std::unique_ptr<tagShareListRequest> request, void* completion);
    int SendDisk(std::unique_ptr<tagShareDiskRequest> request, void* completion);
    int ListSharesNow(tagShareListRequest& request, tagGetShareListRsp& ret, int mode);
    int ListFolderNow(tagShareDiskRequest& request, tagGetDiskRet& ret, int mode);
    static void PrefetchDone(int result, const tagGetDiskRet& ret, bool all);

    // With the account lock held by the caller (shared).
    bool CompareCache(const std::string& parent, const tagGetShareListRsp& listing);
    void UpdateCache(const std::string& parent, const tagGetShareListRsp& listing);
    void PushbackCache(const std::string& parent, const tagGetShareListRsp& page);
    bool CompareSubCatalogCache(const std::string& parent, const tagGetDiskRet& listing);
    void UpdateSubCatalogCache(const std::string& parent, const tagGetDiskRet& listing);
    void PushbackSubCatalogCache(const std::string& parent, const tagGetDiskRet& page);
    void LeaveInFlight(const std::string& key);
    void MarkLoaded(const std::string& parent);

    void DoPrefetchAllCatalog(const tagGetShareListRsp& listing, const std::string& parent);
    void DoPrefetchAllCatalog(const tagGetDiskRet& listing, const std::string& path);
    void DoPrefetchSubCatalog(const tagGetShareListRsp& listing, const std::string& parent);
    void DoPrefetchSubCatalog(const tagGetDiskRet& listing, const std::string& path);
    void NotifyListing(const std::string& parent);
    void NotifyPage(const std::string& parent);

    std::unique_ptr<VDShareFileCachePrivate> m_data;
    std::map<std::string, LocalCatalogInfo> m_names;
    std::mutex m_nameLock;
};
