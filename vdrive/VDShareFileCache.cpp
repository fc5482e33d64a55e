// The share-file cache (VDShareFileCache.h): the object, account changes, answers from memory,
// receivers and the display paths. Listings and their completions are in VDShareFileCacheListing.cpp.
#include "VDShareFileCache.h"

#include "VDModule.h"
#include "VDShareFileCachePrivate.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/SQLConnection.h"
#include "platform/misc/TextLog.h"

#include <vector>

namespace {

constexpr int kShareDriveNameString = 402;
constexpr const char* kReceivedSharesName = "收到的分享";
// Far deeper than any folder tree; a chain of names this long has a loop in it.
constexpr size_t kShareMaxPathDepth = 512;

} // namespace

CVDShareFileCache::CVDShareFileCache() : m_data(std::make_unique<VDShareFileCachePrivate>())
{
    XLOG_FUNC_TRACE("CVDShareFileCache::CVDShareFileCacheImpl::CVDShareFileCacheImpl");
}

CVDShareFileCache* CVDShareFileCache::GetInstance()
{
    // Made once on first use, whichever thread comes first; never destroyed (completions may still run
    // while the process ends).
    static CVDShareFileCache* const instance = new CVDShareFileCache();
    return instance;
}

// Needs both the id and the name. GetSubCatalogFromCacheEx treats every record that fails this
// test as content, without asking IsFileEntry.
bool CVDShareFileCache::IsFolderEntry(const tagDetailShareRspInfo& record)
{
    return !record.catalogInfo.catalogID.empty() && !record.catalogInfo.catalogName.empty();
}

bool CVDShareFileCache::IsFileEntry(const tagDetailShareRspInfo& record)
{
    return !record.contentInfo.contentID.empty() && !record.contentInfo.contentName.empty();
}

// Switches the cache to an account: the old one is forgotten, the settings are stored and, with a
// database, its rows are loaded into the store. accountLock is held exclusively throughout.
int CVDShareFileCache::Initialize(int mode, bool useDatabase, const std::string& databasePath,
                                  const std::string& account)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::Initialize");
    VDShareFileCachePrivate& d = *m_data;
    std::unique_lock accountLock(d.accountLock);
    // A second Initialize without Destroy would otherwise load the rows beside those in memory.
    ForgetAccount();
    // Stays false until the rows are in, so the Get calls answer VDCACHE_E_NOT_READY rather than a
    // partly loaded folder. If the database does not open it remains false.
    d.ready = false;
    d.mode = mode;
    d.useDatabase = useDatabase;
    d.databasePath = databasePath;
    d.account = account;
    if (!useDatabase) {
        d.ready = true;
        return VDCACHE_OK;
    }
    misc::SQLConnection* connection =
        misc::SQLConnectionFactory::GetConnection("sqlite3", databasePath.c_str(), nullptr, nullptr);
    if (!connection) {
        TANSY_LOG(misc::LOG_ERROR, "cache.db did not open: %s", databasePath.c_str());
        return VDCACHE_E_DATABASE;
    }
    // A failure to create the tables is reported but does not stop the load: the cache still
    // becomes ready and answers from memory, although the caller receives VDCACHE_E_DATABASE.
    const int result = sharefile::CreateTables(*connection) == 0 ? VDCACHE_OK : VDCACHE_E_DATABASE;
    sharefile::GetAllCatalog(*connection, d.store);
    sharefile::GetAllContent(*connection, d.store);
    connection->Release();
    d.ready = true;
    return result;
}

// A second call, or one before a successful Initialize, finds ready false and changes nothing.
int CVDShareFileCache::Destroy()
{
    XLOG_FUNC_TRACE("CVDShareFileCache::Destroy");
    VDShareFileCachePrivate& d = *m_data;
    std::unique_lock accountLock(d.accountLock);
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    ForgetAccount();
    d.ready = false;
    return VDCACHE_OK;
}

// Empties what belongs to the current account; Initialize and Destroy both call it with
// accountLock held. Each inner lock is released before the next is taken, so no order among them
// arises here.
void CVDShareFileCache::ForgetAccount()
{
    VDShareFileCachePrivate& d = *m_data;
    // Raised before anything is emptied, so a number noted earlier no longer equals the current
    // one.
    ++d.generation;
    {
        std::lock_guard lock(d.inFlightLock);
        d.inFlight.clear();
    }
    {
        std::lock_guard lock(d.store.mapLock);
        d.store.shares.clear();
    }
    {
        // Fixed ids (the received-shares folder above all) are the same for every account.
        std::lock_guard lock(d.store.loadedLock);
        // A mark left behind would make IsLoaded answer true for the next account while the store
        // holds none of its rows.
        d.store.loaded.clear();
    }
    {
        std::lock_guard lock(m_nameLock);
        m_names.clear();
    }
    std::lock_guard lock(d.currentLock);
    d.currentCatalogId.clear();
}

// Appends to ret without clearing it, and totalNums counts only the rows this call added. A folder
// with no rows gives VDCACHE_OK and "0", whether it is empty or was never listed; IsLoaded is the
// separate question to ask.
int CVDShareFileCache::GetDiskFromCache(const std::string& catalogId, tagGetShareListRsp& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetDiskFromCache");
    VDShareFileCachePrivate& d = *m_data;
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    size_t appended = 0;
    {
        // Held while the records are copied, since a change to the map could invalidate the
        // iterators.
        std::lock_guard lock(d.store.mapLock);
        const auto [first, last] = d.store.shares.equal_range(catalogId);
        for (auto it = first; it != last; ++it, ++appended)
            ret.detailShareRspInfoList.push_back(it->second);
    }
    ret.totalNums = std::to_string(appended);
    return VDCACHE_OK;
}

// The window includes start and excludes end: 2 and 5 pick the rows at positions 2, 3 and 4. A
// bound of -1 asks for the whole folder.
int CVDShareFileCache::GetDiskFromCacheEx(const std::string& catalogId, int64_t start, int64_t end,
                                          tagGetShareListRsp& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetDiskFromCacheEx");
    if (start == -1 || end == -1)
        return GetDiskFromCache(catalogId, ret);
    VDShareFileCachePrivate& d = *m_data;
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    int64_t position = 0;
    {
        std::lock_guard lock(d.store.mapLock);
        const auto [first, last] = d.store.shares.equal_range(catalogId);
        for (auto it = first; it != last && position < end; ++it, ++position)
            if (position >= start)
                ret.detailShareRspInfoList.push_back(it->second);
    }
    ret.totalNums = std::to_string(end - start);
    return VDCACHE_OK;
}

int CVDShareFileCache::GetSubCatalogFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetSubCatalogFromCache");
    // The caller's param is const, so the bounds are replaced in a copy; "-1" is what the Ex form
    // takes as the whole list.
    tagGetDiskParam whole = param;
    whole.startNumber = "-1";
    whole.endNumber = "-1";
    return GetSubCatalogFromCacheEx(whole, ret);
}

// Answers like GetDiskFromCacheEx, but takes its bounds as text and splits the rows into folders
// and files. ret is appended to, not cleared.
int CVDShareFileCache::GetSubCatalogFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetSubCatalogFromCacheEx");
    VDShareFileCachePrivate& d = *m_data;
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    char* startEnd = nullptr;
    char* endEnd = nullptr;
    // The end pointers show whether the whole text was a number: "12x" stops at the x and so
    // counts as none. Empty text leaves its pointer on the terminator and would pass as 0, which
    // is why emptiness is tested separately.
    const long long start = std::strtoll(param.startNumber.c_str(), &startEnd, 10);
    const long long end = std::strtoll(param.endNumber.c_str(), &endEnd, 10);
    // Bounds that are no numbers answer the whole list.
    const bool whole = start == -1 || end == -1 || param.startNumber.empty() || param.endNumber.empty() ||
                       *startEnd != '\0' || *endEnd != '\0';
    long long position = 0;
    {
        std::lock_guard lock(d.store.mapLock);
        const auto [first, last] = d.store.shares.equal_range(param.catalogID);
        // Positions count folders and files together. For the rows folder, file, folder, the
        // bounds 1 and 3 give one file and one folder. Skipped rows advance the position too.
        for (auto it = first; it != last && (whole || position < end); ++it, ++position) {
            if (!whole && position < start)
                continue;
            if (IsFolderEntry(it->second))
                ret.catalogList.push_back(it->second.catalogInfo);
            else
                ret.contentList.push_back(it->second.contentInfo);
        }
    }
    ret.nodeCount = std::to_string(whole ? position : end - start);
    return VDCACHE_OK;
}

// True while the id is in the in-flight set. The answer may be out of date once the lock is
// released, so it cannot reserve a listing.
bool CVDShareFileCache::IsListing(const std::string& catalogId)
{
    std::lock_guard lock(m_data->inFlightLock);
    return m_data->inFlight.count(catalogId) != 0;
}

bool CVDShareFileCache::IsLoaded(const std::string& catalogId)
{
    std::lock_guard lock(m_data->store.loadedLock);
    return m_data->store.loaded.count(catalogId) != 0;
}

int CVDShareFileCache::RequestsOutstanding()
{
    return ShareRequestsAlive();
}

// Returns a copy made under the lock; empty after ForgetAccount.
std::string CVDShareFileCache::GetCurCatalogID()
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetCurCatalogID");
    std::lock_guard lock(m_data->currentLock);
    return m_data->currentCatalogId;
}

// Supplies the names and parents that GetCatalogPath climbs. A later call for the same id replaces
// the entry, so a rename or move shows in the next path built.
void CVDShareFileCache::AddLocalCatalogInfo(const std::string& catalogId, const LocalCatalogInfo& info)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::AddLocalCatalogInfo");
    std::lock_guard lock(m_nameLock);
    m_names[catalogId] = info;
}

// Builds the display path from the folder upwards, putting each parent's name in front. If A is
// "Docs" under B, and B is "Team" under an unknown id, the path grows from "Docs" to "Team/Docs"
// and stops. The drive's name and the received-shares name then go in front. An empty or unknown
// id yields just that prefix with its closing slash.
std::string CVDShareFileCache::GetCatalogPath(const std::string& catalogId)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::GetCatalogPath");
    std::string path;
    if (!catalogId.empty()) {
        std::lock_guard lock(m_nameLock);
        // Reading adds no entries; a chain that comes back to itself ends the walk.
        std::string parent;
        if (const auto it = m_names.find(catalogId); it != m_names.end()) {
            path = it->second.catalogName;
            parent = it->second.parentCatalogID;
        }
        // Starting with the folder itself stops an entry that names itself as parent at once. For
        // A under B under A, the second insert of A fails and the path stays "B/A".
        std::set<std::string> seen{catalogId};
        while (!parent.empty() && seen.size() < kShareMaxPathDepth && seen.insert(parent).second) {
            const auto it = m_names.find(parent);
            if (it == m_names.end())
                break; // the sharer's folder above the share, which the map does not know
            // A folder without a name is left out of the path, but the climb goes on through its
            // parent.
            if (!it->second.catalogName.empty())
                path = it->second.catalogName + "/" + path;
            parent = it->second.parentCatalogID;
        }
    }
    // The resource string is loaded after the name lock has been released.
    return plat::TextCodec::Utf16ToUtf8(VDModule::LoadString(kShareDriveNameString)) + "/" + kReceivedSharesName +
           "/" + path;
}

// Receivers added here are called by NotifyListing only; those for NotifyPage are kept apart and
// added through AddUpdatePageEventReceiver.
int CVDShareFileCache::AddEventReceiver(VDCacheEventReceiver receiver)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::AddEventReceiver");
    std::lock_guard lock(m_data->receiverLock);
    m_data->listingReceivers.insert(receiver);
    return 0;
}

int CVDShareFileCache::AddUpdatePageEventReceiver(VDCacheEventReceiver receiver)
{
    XLOG_FUNC_TRACE("CVDShareFileCache::AddUpdatePageEventReceiver");
    std::lock_guard lock(m_data->receiverLock);
    m_data->pageReceivers.insert(receiver);
    return 0;
}

// Calls the receivers from a snapshot with receiverLock released, so a receiver may itself add
// another without deadlock. One added meanwhile is first called at the next notification.
void CVDShareFileCache::NotifyListing(const std::string& parent)
{
    std::vector<VDCacheEventReceiver> receivers;
    {
        std::lock_guard lock(m_data->receiverLock);
        receivers.assign(m_data->listingReceivers.begin(), m_data->listingReceivers.end());
    }
    for (VDCacheEventReceiver receiver : receivers) {
        // Each receiver gets its own copy of the id, which lives only until its call returns; one
        // that needs the id later must copy it.
        const std::string id = parent;
        receiver(id);
    }
}

// Works as NotifyListing does, snapshot first and calls without the lock, but for the page
// receivers. The calls run one after another on the notifying thread, so a slow receiver delays
// the rest.
void CVDShareFileCache::NotifyPage(const std::string& parent)
{
    std::vector<VDCacheEventReceiver> receivers;
    {
        std::lock_guard lock(m_data->receiverLock);
        receivers.assign(m_data->pageReceivers.begin(), m_data->pageReceivers.end());
    }
    for (VDCacheEventReceiver receiver : receivers) {
        const std::string id = parent;
        receiver(id);
    }
}
