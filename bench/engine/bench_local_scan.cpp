// Rows per second of a local scan's table work: for each of 100,000 items (100 folders of 1,000 files)
// the scan looks the item up by folder path and name, misses, and inserts it, committing and beginning
// again every 400 items as the scan does. Run with synchronous NORMAL (the user database's setting) and
// OFF (the older setting it replaced), to show what the safer setting costs.
#include "BenchDb.h"

#include "Public/inc/Database/Transaction.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 100000;
constexpr int kFilesPerFolder = 1000;
constexpr int kBatch = 400;

tagLocalRow ScannedFile(int i)
{
    tagLocalRow row;
    row.LOCAL_RELPATH = "/R0000000001/folder" + std::to_string(i / kFilesPerFolder) + "/";
    row.LOCAL_NAME = "file" + std::to_string(i) + ".txt";
    row.LOCAL_TYPE = "F";
    row.LOCAL_SIZE = 4096 + i;
    row.LOCAL_TIME = "20240101120000";
    row.CATALOG_NUM = 2;
    return row;
}

void BM_LocalScanLookupThenInsert(benchmark::State& state)
{
    const char* synchronous = SynchronousMode(state.range(0));
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CScratchDir dir;
        CBenchUserDb db;
        if (!db.Open(dir.File("user.db"), synchronous)) {
            state.SkipWithError("cannot open the database");
            break;
        }
        state.ResumeTiming();

        CTransaction tx(db);
        for (int i = 0; i < kItems; ++i) {
            tagLocalRow row = ScannedFile(i);
            tagLocalRow probe = row;
            if (!db.SelectByPathAndName(probe))
                db.InsertLocalTable(row);
            if ((i + 1) % kBatch == 0)
                tx.CommitAndBegin();
        }
        tx.Commit();
        rows += kItems;

        state.PauseTiming();
        int count = 0;
        db.CountByPath("/R0000000001", count);
        if (count != kItems)
            state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocalScanLookupThenInsert)
    ->ArgName("synchronous_normal")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
