// Lookups by folder path and name in the sync base and remote tables, as the comparison and the tasks
// run them for every item they settle, with 10,000 and 100,000 rows in the table: the time of one
// lookup should not grow with the table.
#include "BenchDb.h"

#include "Public/inc/Database/Transaction.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFilesPerFolder = 1000;
// A step prime to every table size here, so that successive lookups land far apart in the table.
constexpr int kStride = 7919;

std::string Folder(int i)
{
    return "/R0000000001/folder" + std::to_string(i / kFilesPerFolder) + "/";
}

std::string Name(int i)
{
    return "file" + std::to_string(i) + ".txt";
}

bool Fill(CBenchSyncDb& db, int rows)
{
    CTransaction tx(db);
    const std::string file = "F";
    const std::string live = "0";
    for (int i = 0; i < rows; ++i) {
        tagBaseRow base;
        base.FILE_ID = "id" + std::to_string(i);
        base.BASE_RELPATH = Folder(i);
        base.BASE_NAME = Name(i);
        base.BASE_TYPE = file;
        tagRemoteRow remote;
        remote.REMOTE_ID = base.FILE_ID;
        remote.REMOTE_PATH = base.BASE_RELPATH;
        remote.REMOTE_NAME = base.BASE_NAME;
        remote.REMOTE_TYPE = file;
        remote.TOMBSTONED = live;
        if (!db.InsertBaseTable(base) || !db.InsertRemoteTable(remote))
            return false;
    }
    return tx.Commit();
}

// Runs `lookup(item)` for items spread over the table of range(0) rows.
template <typename Lookup> void RunLookups(benchmark::State& state, Lookup&& lookup)
{
    const int rows = static_cast<int>(state.range(0));
    CScratchDir dir;
    CBenchSyncDb db;
    if (!db.Open(dir.File("user.db")) || !Fill(db, rows)) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        if (!lookup(db, static_cast<int>((static_cast<int64_t>(step++) * kStride) % rows))) {
            state.SkipWithError("row missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BaseLookupByPathAndName(benchmark::State& state)
{
    RunLookups(state, [](CBenchSyncDb& db, int item) {
        tagBaseRow row;
        row.BASE_RELPATH = Folder(item);
        row.BASE_NAME = Name(item);
        return db.CBaseT::SelectByPathAndName(row);
    });
}
BENCHMARK(BM_BaseLookupByPathAndName)
    ->ArgName("rows")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void BM_RemoteLookupByNameAndPath(benchmark::State& state)
{
    RunLookups(state, [](CBenchSyncDb& db, int item) {
        tagRemoteRow row;
        row.REMOTE_PATH = Folder(item);
        row.REMOTE_NAME = Name(item);
        return db.SelectByNameAndPath(row);
    });
}
BENCHMARK(BM_RemoteLookupByNameAndPath)
    ->ArgName("rows")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
