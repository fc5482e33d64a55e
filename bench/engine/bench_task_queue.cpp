// The task table's hot paths: queueing a task and moving it through its states (insert, then two
// updates, as the runner does) from 1 and 4 threads on the one shared connection; and the listing of
// unfinished tasks with their local rows, which the runner runs at start and the task window on every
// refresh, against local tables of growing size; and the lookups of queueing a task against a growing
// history of finished tasks.
#include "BenchDb.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

std::unique_ptr<CScratchDir> g_dir;
std::unique_ptr<CBenchUserDb> g_db;
std::atomic<int> g_sequence{0};

tagTaskTableRow NewUpload(int n)
{
    tagTaskTableRow row;
    row.REL_DIR = "/R0000000001/folder" + std::to_string(n % 100) + "/file" + std::to_string(n) + ".txt";
    row.TYPE = UPLOAD;
    row.STATE = TASK_WAITING;
    row.TOTAL_SIZE = 1 << 20;
    row.BEGIN_TIME = 1700000000 + n;
    return row;
}

void BM_TaskLifecycle(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_dir = std::make_unique<CScratchDir>();
        g_db = std::make_unique<CBenchUserDb>();
        if (!g_db->Open(g_dir->File("user.db"), SynchronousMode(state.range(0))))
            state.SkipWithError("cannot open the database");
    }
    for (auto _ : state) {
        tagTaskTableRow row = NewUpload(g_sequence++);
        g_db->InsertTaskTable(row);
        row.STATE = TASK_SYNCING;
        row.DEALED_SIZE = row.TOTAL_SIZE / 2;
        g_db->UpdateTaskTable(row);
        row.STATE = TASK_FINISHED;
        row.DEALED_SIZE = row.TOTAL_SIZE;
        row.END_TIME = row.BEGIN_TIME + 1;
        g_db->UpdateTaskTable(row);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        g_db.reset();
        g_dir.reset();
    }
}
BENCHMARK(BM_TaskLifecycle)
    ->ArgName("synchronous_normal")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// 1,000 unfinished tasks, each with its local row, among `range(0)` local rows.
void BM_UnfinishedTasksWithLocal(benchmark::State& state)
{
    const int localRows = static_cast<int>(state.range(0));
    constexpr int kTasks = 1000;
    CScratchDir dir;
    CBenchUserDb db;
    if (!db.Open(dir.File("user.db"), "OFF")) {
        state.SkipWithError("cannot open the database");
        return;
    }
    db.Begin();
    for (int i = 0; i < localRows; ++i) {
        tagLocalRow local;
        local.LOCAL_RELPATH = "/R0000000001/folder" + std::to_string(i % 100) + "/";
        local.LOCAL_NAME = "file" + std::to_string(i) + ".txt";
        local.LOCAL_TYPE = "F";
        local.CATALOG_NUM = 2;
        db.InsertLocalTable(local);
        if (i < kTasks) {
            tagTaskTableRow task = NewUpload(i);
            db.InsertTaskTable(task);
        }
    }
    db.Commit();

    for (auto _ : state) {
        std::vector<tagTaskTableRow> rows;
        db.SelectUnfinishedTasksWithLocal(rows);
        if (rows.size() != kTasks || rows.front().CATALOG_NUM != 2)
            state.SkipWithError("wrong listing");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_UnfinishedTasksWithLocal)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What queueing a task asks of the table (is a task of the path live, of the id and type, a move to
// the place), with range(0) finished tasks of other paths in the history: the time of one queueing
// should not grow with the history.
void BM_QueueingLookupsWithHistory(benchmark::State& state)
{
    const int history = static_cast<int>(state.range(0));
    CScratchDir dir;
    CBenchUserDb db;
    if (!db.Open(dir.File("user.db"), "NORMAL")) {
        state.SkipWithError("cannot open the database");
        return;
    }
    db.Begin();
    for (int i = 0; i < history; ++i) {
        tagTaskTableRow row = NewUpload(i);
        row.TYPE = DOWNLOAD;
        row.STATE = TASK_FINISHED;
        row.FILE_ID = "id" + std::to_string(i);
        db.InsertTaskTable(row);
    }
    db.Commit();
    int n = history;
    for (auto _ : state) {
        tagTaskTableRow live = NewUpload(n++);
        live.TYPE = DOWNLOAD;
        live.FILE_ID = "id" + std::to_string(n);
        tagTaskTableRow probe = live;
        benchmark::DoNotOptimize(db.SelectLiveTaskByRelDir(probe));
        probe = live;
        benchmark::DoNotOptimize(db.SelectLiveTaskByFileIdAndType(probe));
        probe = live;
        probe.NEW_DIR = live.REL_DIR;
        benchmark::DoNotOptimize(db.SelectLiveFileMoveTo(probe));
        db.InsertTaskTable(live);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueingLookupsWithHistory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
