// The share-file cache's state (CVDShareFileCache's private data) and its requests. Not for the
// cache's callers. The locks and their order are the catalog cache's (VDCachePrivate.h): the account
// lock first (shared by completions while they store, exclusive in Initialize and Destroy), then at most
// one of the in-flight, map, loaded-set, receiver and name locks.
#pragma once

#include "VDCacheDefs.h"
#include "VDShareFileCacheDb.h"

#include "sdk/KestrelSdk.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <shared_mutex>
#include <string>

// Counts the share-file cache's requests alive: a completion frees its request last, so none alive
// means no completion is at work.
inline std::atomic<int>& ShareRequestsAlive()
{
    static std::atomic<int> count{0};
    return count;
}

struct tagShareRequestStamp
{
    tagShareRequestStamp() { ++ShareRequestsAlive(); }
    ~tagShareRequestStamp() { --ShareRequestsAlive(); }
    tagShareRequestStamp(const tagShareRequestStamp&) = delete;
    tagShareRequestStamp& operator=(const tagShareRequestStamp&) = delete;

    uint64_t generation = 0;
};

// A share-list request: the SDK's request, the parent its records are stored under and the key it
// holds in the in-flight set.
struct tagShareListRequest : tagGetShareListReq, tagShareRequestStamp
{
    std::string parent;
    std::string key;
};

// A shared folder's listing request; the parent is its catalogID.
struct tagShareDiskRequest : tagGetDiskParam, tagShareRequestStamp
{
};

struct VDShareFileCachePrivate
{
    int mode = 1;
    bool useDatabase = false;
    std::string databasePath;
    std::string account;
    std::atomic<uint64_t> generation{0};
    std::atomic<bool> ready{false};
    std::shared_mutex accountLock;

    std::set<std::string> inFlight;
    std::mutex inFlightLock;

    // The share map and the loaded set, with their locks (what the row functions fill).
    VDShareFileStore store;

    std::set<VDCacheEventReceiver> listingReceivers;
    std::set<VDCacheEventReceiver> pageReceivers;
    std::mutex receiverLock;

    std::string currentCatalogId;
    std::mutex currentLock;
};
