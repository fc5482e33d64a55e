// The catalog cache's state (CVDCache's private data), shared by the cache's sources and the row
// functions of cache.db. Not for the cache's callers.
//
// Locks, always taken in this order and never two of the lower ones at once:
//   account lock (shared)  held by a completion while it stores what it received, and by the calls that
//                          read the account's settings; held exclusively by Initialize and Destroy, so a
//                          listing of the previous account is either stored before the switch or seen as
//                          stale (its generation is over) and dropped
//   in-flight lock, map lock, loaded-set lock, receiver lock, name lock: one at a time
// Receivers are called with no lock held: they may call the cache again.
#pragma once

#include "VDCacheDefs.h"

#include "sdk/KestrelSdk.h" // the records the SDK passes

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

// A number of a request or a reply (decimal text); a text that is no number reads as 0.
inline long long VDCacheDecimal(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// A listing request of the cache: the SDK's request with the account generation it was made in. The
// requests alive are counted: a completion frees its request last, so none alive means no completion is
// at work.
struct tagVDCacheRequest : tagGetDiskParam
{
    tagVDCacheRequest() { ++Alive(); }
    ~tagVDCacheRequest() { --Alive(); }
    tagVDCacheRequest(const tagVDCacheRequest&) = delete;
    tagVDCacheRequest& operator=(const tagVDCacheRequest&) = delete;

    static std::atomic<int>& Alive()
    {
        static std::atomic<int> count{0};
        return count;
    }

    uint64_t generation = 0;
};

struct VDCachePrivate
{
    // Settings of the account, written by Initialize under the account lock.
    int mode = 1;
    bool useDatabase = false;
    std::string databasePath;
    std::string account;
    // Counts Initialize and Destroy calls: a request stamped with an older value belongs to an account
    // that is gone.
    std::atomic<uint64_t> generation{0};
    std::atomic<bool> ready{false};
    std::shared_mutex accountLock;

    std::set<std::string> inFlight;
    std::mutex inFlightLock;

    std::multimap<std::string, tagCatalogInfo> catalogs;
    std::multimap<std::string, tagContentInfo> contents;
    std::mutex mapLock;

    std::set<std::string> loaded;
    std::mutex loadedLock;

    std::set<VDCacheEventReceiver> listingReceivers;
    std::set<VDCacheEventReceiver> pageReceivers;
    std::mutex receiverLock;
};
