// The three-table analysis over range(0) items in 1,000-item folders, as the rescan after a start
// finds them: every item in step on all three sides (the common case), or with every tenth file
// changed locally and every tenth other one changed on the cloud (a task row each, caught before the
// runner). The time covers loading the three tables, the comparison and the final pass.
#include "BenchDb.h"

#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/AnalyzeTask.h"
#include "engine/EngineDatabases.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

constexpr int kFilesPerFolder = 1000;
constexpr const char* kBinding = "R0000000001";

bool Fill(CUserDB& db, int items, bool changes)
{
    CTransaction tx(db);
    for (int i = 0; i < items; ++i) {
        const std::string id = "id" + std::to_string(i);
        const std::string folder =
            std::string("/") + kBinding + "/folder" + std::to_string(i / kFilesPerFolder) + "/";
        const std::string name = "file" + std::to_string(i) + ".txt";
        const std::string digest = "d41d8cd98f00b204e9800998ecf8427" + std::to_string(i % 10);
        tagBaseRow base{id, "p", name, "F", 4096, folder, "20260101000000", "e1", "1"};
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_PARENTID = "p";
        local.LOCAL_NAME = name;
        local.LOCAL_TYPE = "F";
        local.LOCAL_SIZE = 4096;
        local.LOCAL_RELPATH = folder;
        local.LOCAL_TIME = base.BASE_TIME;
        local.MD5 = digest;
        local.CATALOG_NUM = 2;
        tagRemoteRow remote{id, "p", name, "F", 4096, folder, "e1", "1", digest, "0"};
        if (changes && i % 10 == 3) {
            local.LOCAL_TIME = "20260202000000";
            local.MD5 = "changed locally";
        } else if (changes && i % 10 == 7) {
            remote.REMOTE_ETAG = "e2";
            remote.REMOTE_FILEVERSION = "2";
            remote.MD5 = "changed on the cloud";
        }
        if (!db.InsertBaseTable(base) || !db.InsertLocalTable(local) || !db.InsertRemoteTable(remote))
            return false;
    }
    return tx.Commit();
}

void BM_Analyze(benchmark::State& state, bool changes)
{
    const int items = static_cast<int>(state.range(0));
    CScratchDir dir;
    std::filesystem::create_directories(dir.File("sync"));
    CUserDB db;
    if (!db.InitDatabase(dir.File("user.db")) ||
        !db.InsertSyncDirTable({0, kBinding, dir.File("sync"), "0"}) || !Fill(db, items, changes)) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    EngineDatabases().pUserDB = &db;
    CAnalyzeTask* analysis = CAnalyzeTask::GetInstance();
    int64_t tasks = 0;
    analysis->SetTaskSink([&tasks](const tagTaskTableRow&) {
        ++tasks;
        return true;
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis->AnalyzeTask());
    analysis->SetTaskSink(nullptr);
    EngineDatabases().pUserDB = nullptr;
    state.counters["tasks"] = benchmark::Counter(static_cast<double>(tasks) / state.iterations());
    state.counters["items/s"] =
        benchmark::Counter(static_cast<double>(items) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Analyze, in_step, false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyze, with_changes, true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
