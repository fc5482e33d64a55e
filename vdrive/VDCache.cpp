// The catalog cache (VDCache.h): the object, account changes, answers from memory, receivers and the
// display paths. Listings and their completions are in VDCacheListing.cpp.
#include "VDCache.h"

#include "VDCacheDb.h"
#include "VDCachePrivate.h"
#include "VDModule.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/SQLConnection.h"
#include "platform/misc/TextLog.h"

#include <cstdlib>
#include <vector>

namespace {

// The drive's display name in front of every display path.
constexpr int kDriveNameString = 402;
// Far deeper than any folder tree of the disk; a chain of names this long has a loop in it.
constexpr size_t kMaxPathDepth = 512;

} // namespace

LocalCatalogInfo::LocalCatalogInfo(const std::string& name, const std::string& parent)
    : catalogName(name), parentCatalogID(parent)
{
    XLOG_FUNC_TRACE("LocalCatalogInfo::LocalCatalogInfo");
}

CVDCache::CVDCache() : m_data(std::make_unique<VDCachePrivate>()) {}

CVDCache* CVDCache::GetInstance()
{
    // Made once, on first use, whichever thread comes first; never destroyed (completions may still run
    // while the process ends).
    static CVDCache* const instance = new CVDCache();
    return instance;
}

int CVDCache::Initialize(int mode, bool useDatabase, const std::string& databasePath,
                         const std::string& account)
{
    XLOG_FUNC_TRACE("CVDCache::Initialize");
    if (!m_data)
        return VDCACHE_E_OUT_OF_MEMORY;
    VDCachePrivate& d = *m_data;
    std::unique_lock accountLock(d.accountLock);
    // A second Initialize without Destroy would otherwise load the rows beside those already in memory.
    ForgetAccount();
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
    const int result = CreateCatalogTables(*connection) == 0 ? VDCACHE_OK : VDCACHE_E_DATABASE;
    GetAllCatalog(*connection, d);
    GetAllContent(*connection, d);
    connection->Release();
    d.ready = true;
    return result;
}

int CVDCache::Destroy()
{
    XLOG_FUNC_TRACE("CVDCache::Destroy");
    VDCachePrivate& d = *m_data;
    // Waits for a completion that is storing now; any later one sees its generation is over.
    std::unique_lock accountLock(d.accountLock);
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    ForgetAccount();
    d.ready = false;
    return VDCACHE_OK;
}

void CVDCache::ForgetAccount()
{
    VDCachePrivate& d = *m_data;
    ++d.generation;
    {
        std::lock_guard lock(d.inFlightLock);
        d.inFlight.clear();
    }
    {
        std::lock_guard lock(d.mapLock);
        d.catalogs.clear();
        d.contents.clear();
    }
    {
        // Fixed ids (the root above all) are the same for every account: a catalog loaded for the
        // previous one must not count as loaded for the next.
        std::lock_guard lock(d.loadedLock);
        d.loaded.clear();
    }
    {
        std::lock_guard lock(m_nameLock);
        m_names.clear();
    }
}

int CVDCache::GetDiskFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDCache::GetDiskFromCache");
    VDCachePrivate& d = *m_data;
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    size_t appended = 0;
    {
        std::lock_guard lock(d.mapLock);
        const auto [first, last] = d.catalogs.equal_range(param.catalogID);
        for (auto it = first; it != last; ++it, ++appended)
            ret.catalogList.push_back(it->second);
    }
    {
        std::lock_guard lock(d.mapLock);
        const auto [first, last] = d.contents.equal_range(param.catalogID);
        for (auto it = first; it != last; ++it, ++appended)
            ret.contentList.push_back(it->second);
    }
    ret.nodeCount = std::to_string(appended);
    return VDCACHE_OK;
}

int CVDCache::GetDiskFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CVDCache::GetDiskFromCacheEx");
    const long long start = VDCacheDecimal(param.startNumber);
    const long long end = VDCacheDecimal(param.endNumber);
    if (start == -1 || end == -1)
        return GetDiskFromCache(param, ret);
    VDCachePrivate& d = *m_data;
    if (!d.ready)
        return VDCACHE_E_NOT_READY;
    long long position = 0;
    {
        std::lock_guard lock(d.mapLock);
        const auto [first, last] = d.catalogs.equal_range(param.catalogID);
        for (auto it = first; it != last && position < end; ++it, ++position)
            if (position >= start)
                ret.catalogList.push_back(it->second);
    }
    {
        std::lock_guard lock(d.mapLock);
        const auto [first, last] = d.contents.equal_range(param.catalogID);
        for (auto it = first; it != last && position < end; ++it, ++position)
            if (position >= start)
                ret.contentList.push_back(it->second);
    }
    ret.nodeCount = std::to_string(end - start);
    return VDCACHE_OK;
}

bool CVDCache::HasSubCatalog(const std::string& catalogId)
{
    XLOG_FUNC_TRACE("CVDCache::HasSubCatalog");
    VDCachePrivate& d = *m_data;
    if (!d.ready)
        return false;
    std::lock_guard lock(d.mapLock);
    return d.catalogs.find(catalogId) != d.catalogs.end();
}

bool CVDCache::IsListing(const std::string& catalogId)
{
    std::lock_guard lock(m_data->inFlightLock);
    return m_data->inFlight.count(catalogId) != 0;
}

bool CVDCache::IsLoaded(const std::string& catalogId)
{
    std::lock_guard lock(m_data->loadedLock);
    return m_data->loaded.count(catalogId) != 0;
}

int CVDCache::RequestsOutstanding()
{
    return tagVDCacheRequest::Alive();
}

void CVDCache::AddLocalCatalogInfo(const std::string& catalogId, const LocalCatalogInfo& info)
{
    XLOG_FUNC_TRACE("CVDCache::AddLocalCatalogInfo");
    std::lock_guard lock(m_nameLock);
    m_names[catalogId] = info;
}

std::string CVDCache::GetCatalogPath(const std::string& catalogId)
{
    XLOG_FUNC_TRACE("CVDCache::GetCatalogPath");
    std::string path;
    if (!catalogId.empty()) {
        std::lock_guard lock(m_nameLock);
        // Reading never adds entries; a parent chain that comes back to itself (or runs deeper than any
        // tree) ends the walk instead of holding the lock for ever.
        std::string parent;
        if (const auto it = m_names.find(catalogId); it != m_names.end()) {
            path = it->second.catalogName;
            parent = it->second.parentCatalogID;
        }
        std::set<std::string> seen{catalogId};
        while (!parent.empty() && seen.size() < kMaxPathDepth && seen.insert(parent).second) {
            const auto it = m_names.find(parent);
            if (it == m_names.end())
                break;
            if (!it->second.catalogName.empty())
                path = it->second.catalogName + "/" + path;
            parent = it->second.parentCatalogID;
        }
    }
    return plat::TextCodec::Utf16ToUtf8(VDModule::LoadString(kDriveNameString)) + "/" + path;
}

int CVDCache::AddEventReceiver(VDCacheEventReceiver receiver)
{
    XLOG_FUNC_TRACE("CVDCache::AddEventReceiver");
    std::lock_guard lock(m_data->receiverLock);
    m_data->listingReceivers.insert(receiver);
    return 0;
}

int CVDCache::AddUpdatePageEventReceiver(VDCacheEventReceiver receiver)
{
    XLOG_FUNC_TRACE("CVDCache::AddUpdatePageEventReceiver");
    std::lock_guard lock(m_data->receiverLock);
    m_data->pageReceivers.insert(receiver);
    return 0;
}

void CVDCache::NotifyListing(const std::string& parent)
{
    std::vector<VDCacheEventReceiver> receivers;
    {
        std::lock_guard lock(m_data->receiverLock);
        receivers.assign(m_data->listingReceivers.begin(), m_data->listingReceivers.end());
    }
    for (VDCacheEventReceiver receiver : receivers) {
        const std::string id = parent;
        receiver(id);
    }
}

void CVDCache::NotifyPage(const std::string& parent)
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
