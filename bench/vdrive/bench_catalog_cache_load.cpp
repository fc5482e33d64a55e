// The catalog cache's start-up on a large cache.db: Initialize on a file of 100,000 content rows (100
// parents of 1,000 files, each row with its texts filled as a listing fills them) and 1,000 catalog
// rows, which loads every row into memory before the drive's first folder opens. Each iteration is a
// Destroy and an Initialize; rows per second are kept as a counter.
//
// Goal: well under a second, since Explorer waits for it when the account's folder first opens.
#include "vdrive/VDCache.h"
#include "vdrive/VDCacheDb.h"

#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/ContentInfo.h"
#include "platform/misc/SQLConnection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kContents = 100000;
constexpr int kParents = 100;
constexpr int kCatalogs = 1000;

std::string MakeDb()
{
    char folder[] = "/tmp/bench_catalog_cache_XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    const std::string path = std::string(folder) + "/cache.db";
    misc::SQLConnection* c =
        misc::SQLConnectionFactory::GetConnection("sqlite3", path.c_str(), nullptr, nullptr);
    if (!c || CreateCatalogTables(*c) != 0 || !c->BeginTransaction())
        std::abort();
    tagContentInfo file;
    file.contentSuffix = "jpg";
    file.contentSize = "123456";
    file.isShared = "0";
    file.contentType = "1";
    file.updateTime = "20260101120000";
    file.uploadTime = "20260101120000";
    file.thumbnailURL = "https://thumbnails.example/small/0123456789abcdef0123456789abcdef";
    file.bigthumbnailURL = "https://thumbnails.example/big/0123456789abcdef0123456789abcdef";
    file.digest = "d41d8cd98f00b204e9800998ecf8427e";
    for (int i = 0; i < kContents; ++i) {
        file.contentID = "1" + std::to_string(1000000000000000000LL + i);
        file.contentName = "picture" + std::to_string(i) + ".jpg";
        AddContent(*c, "P" + std::to_string(i % kParents), file);
    }
    tagCatalogInfo folderInfo;
    folderInfo.updateTime = "20260101120000";
    for (int i = 0; i < kCatalogs; ++i) {
        folderInfo.catalogID = "C" + std::to_string(i);
        folderInfo.catalogName = "folder" + std::to_string(i);
        AddCatalog(*c, "P" + std::to_string(i % kParents), folderInfo);
    }
    if (!c->Commit())
        std::abort();
    c->Release();
    return path;
}

void BM_InitializeLoadsEveryRow(benchmark::State& state)
{
    static const std::string path = MakeDb();
    CVDCache& cache = *CVDCache::GetInstance();
    for (auto _ : state) {
        cache.Destroy();
        if (cache.Initialize(VDCACHE_MODE_ASYNC, true, path, "13800138000") != VDCACHE_OK)
            state.SkipWithError("Initialize failed");
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kContents + kCatalogs),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InitializeLoadsEveryRow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
