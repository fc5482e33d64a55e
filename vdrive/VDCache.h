// CVDCache: the drive's copy of the cloud disk's folder tree, so that a cloud folder opens at once.
// For every catalog whose children were listed it holds the child catalogs and files in memory and in
// the account's cache.db (VDCacheDb.h). The cloud-drive folder, its enumerator and view, the download
// tasks and the thumbnail pre-download ask it for one catalog's children.
//
//   caller --GetDisk--> sync mode: SyncLs page by page -> store -> answer
//                       async:     answer from memory, ls in the background (once per catalog at a time)
//   SDK worker --GetDiskCb--> never listed: FirstGetCacheCb, page by page (200 each, 100 ms apart),
//                             each page stored and told to the page receivers
//                             listed:       all pages, compared with memory; replaced and told to the
//                             listing receivers only when it changed (or the caller asked to refresh)
//
// One object per process (GetInstance), re-initialised at every account change: Destroy, then
// Initialize with the new account's cache.db. Every request carries the account generation it was
// made in; a completion of an earlier account stores nothing and tells nobody. Receivers are called
// with no lock of the cache held, so they may call the cache again. A listing whose remaining pages
// fail replaces nothing: the children known before stay.
#pragma once

#include "VDCacheDefs.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct tagGetDiskParam;
struct tagGetDiskRet;
struct tagItemGetListRet;
struct tagVDCacheRequest;
struct VDCachePrivate;

class CVDCache
{
public:
    static CVDCache* GetInstance();

    CVDCache(const CVDCache&) = delete;
    CVDCache& operator=(const CVDCache&) = delete;

    // Takes the mode, the database switch, the path of cache.db and the account (sent with every
    // listing); with the database, makes or upgrades the tables and loads every stored row. Ready
    // unless cache.db did not open (VDCACHE_E_DATABASE, not ready); a schema statement that failed
    // also answers VDCACHE_E_DATABASE, with the cache ready.
    int Initialize(int mode, bool useDatabase, const std::string& databasePath, const std::string& account);
    // Forgets the account: outstanding listings, children, loaded catalogs and catalog names (the
    // receivers stay). VDCACHE_E_NOT_READY when not ready.
    int Destroy();

    // The children of param.catalogID (child catalogs first, then files) appended to ret. In the sync
    // mode or with force, listed now (every page); otherwise answered from memory while a background
    // listing refreshes it (refresh: tell the listing receivers even when nothing changed).
    int GetDisk(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force, bool refresh);
    // As GetDisk, answering the window startNumber..endNumber (positions from 0, end excluded) from
    // memory when the catalog is loaded; either bound -1: GetDisk.
    int GetDiskEx(const tagGetDiskParam& param, tagGetDiskRet& ret, bool force);
    int GetDiskFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret);
    int GetDiskFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret);
    bool HasSubCatalog(const std::string& catalogId);
    // Lists the catalog in the background and, for All, every catalog below it in turn; path is the
    // chain of catalog ids above, each after a "/". The bool is not used.
    int PrefetchAllCatalog(const std::string& path, const std::string& catalogId, bool unused);
    int PrefetchSubCatalog(const std::string& path, const std::string& catalogId, bool unused);

    void AddLocalCatalogInfo(const std::string& catalogId, const LocalCatalogInfo& info);
    // "Brindle云盘/" followed by the names from the topmost known ancestor down to the catalog,
    // separated by "/" (the thumbnail folders are made from it).
    std::string GetCatalogPath(const std::string& catalogId);

    int AddEventReceiver(VDCacheEventReceiver receiver);
    int AddUpdatePageEventReceiver(VDCacheEventReceiver receiver);

    // Whether a listing of the catalog is outstanding, and whether its children are known.
    bool IsListing(const std::string& catalogId);
    bool IsLoaded(const std::string& catalogId);
    // Listing requests sent or being made, of any account; 0 once every completion has ended.
    static int RequestsOutstanding();

    // The share-user list (VDShareUser.cpp): the address book's contacts, phone number -> name, loaded
    // once per sign-in and written to "contact_cache.ini" beside cache.db.
    // Starts one contact listing; false while one runs or when the SDK refused it.
    bool InitShareUser(int unused);
    bool HasInitShareUser();
    void SetGetShareUserSuccess(bool loaded);
    // The caller's map becomes a copy of the list, unless the list is empty.
    void GetShareUser(std::map<std::string, std::string>& users);
    void SetShareNull();
    // number -> name (number -> number without a name); a number already there keeps its entry.
    void SetShareUser(const std::string& number, const std::string& name);
    static void ItemGetListCallback(int result, const tagItemGetListRet& ret);

    // SDK completions (ls).
    static void GetDiskCb(int result, const tagGetDiskRet& ret);
    static void FirstGetCacheCb(int result, const tagGetDiskRet& ret);
    static void PrefetchAllCatalogCb(int result, const tagGetDiskRet& ret);
    static void PrefetchSubCatalogCb(int result, const tagGetDiskRet& ret);

private:
    CVDCache();
    ~CVDCache() = delete; // lives as long as the process

    // Ends the account's generation and empties everything of it; the account lock held exclusively.
    void ForgetAccount();
    // A request for the catalog stamped with the current account, or NOT_READY.
    int MakeRequest(const std::string& catalogId, const std::string& path, bool sorted, bool refresh,
                    std::unique_ptr<tagVDCacheRequest>& request, int& mode);
    // Sends the request under the in-flight set (nothing when the catalog is listed already).
    int Send(std::unique_ptr<tagVDCacheRequest> request, void* completion);
    int ListNow(tagVDCacheRequest& request, tagGetDiskRet& ret, int mode);
    int Prefetch(const std::string& path, const std::string& catalogId, void* completion);
    static void PrefetchDone(int result, const tagGetDiskRet& ret, bool all);

    // With the account lock held by the caller (shared).
    bool CompareCache(const std::string& parent, const tagGetDiskRet& listing);
    void UpdateCache(const std::string& parent, const tagGetDiskRet& listing);
    void PushbackCache(const std::string& parent, const tagGetDiskRet& page);
    void LeaveInFlight(const std::string& parent);
    void MarkLoaded(const std::string& parent);

    void DoPrefetchAllCatalog(const tagGetDiskRet& listing, const std::string& path);
    void DoPrefetchSubCatalog(const tagGetDiskRet& listing, const std::string& path);
    void NotifyListing(const std::string& parent);
    void NotifyPage(const std::string& parent);

    std::unique_ptr<VDCachePrivate> m_data;
    std::map<std::string, LocalCatalogInfo> m_names;
    std::mutex m_nameLock;
};
