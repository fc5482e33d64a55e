// What the drive's catalog cache and share-file cache share with their callers: result codes, modes,
// the receiver type and the catalog-name entry.
#pragma once

#include <string>

// Result codes of the caches.
constexpr int VDCACHE_OK = 0;
constexpr int VDCACHE_E_NOT_READY = static_cast<int>(0x80000002u);
constexpr int VDCACHE_E_OUT_OF_MEMORY = static_cast<int>(0x80000004u);
constexpr int VDCACHE_E_DATABASE = static_cast<int>(0x80000005u);
constexpr int VDCACHE_E_SDK = static_cast<int>(0x80000006u);

// Modes: every listing blocks; listings answer from memory and refresh in the background; the same and
// every refreshed listing also prefetches its child catalogs.
constexpr int VDCACHE_MODE_SYNC = 0;
constexpr int VDCACHE_MODE_ASYNC = 1;
constexpr int VDCACHE_MODE_ASYNC_PREFETCH = 2;

// Told the catalog whose children changed; the text is the cache's own copy, valid during the call.
using VDCacheEventReceiver = void (*)(const std::string& catalogId);

// A catalog met while prefetching: its name and its parent, for the display paths.
struct LocalCatalogInfo
{
    LocalCatalogInfo() = default;
    LocalCatalogInfo(const std::string& name, const std::string& parent);

    std::string catalogName;
    std::string parentCatalogID;
};
