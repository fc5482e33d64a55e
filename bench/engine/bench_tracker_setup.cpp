// Setting up the file-system tracker on a generated tree of 100,000 files (10 folders of 100 sub-folders
// of 100 files each): the time from the add until every folder is watched (the tree is walked once,
// for the watches and the mirror together), and the tracker's heap per file once it is set up. The
// kernel's own memory per watch (about 1 KiB per folder) is not counted here.
#include "BenchDb.h"

#include "engine/FileSystemTracker.h"
#include "engine/TrackNotifyTarget.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

constexpr int kTop = 10;
constexpr int kSub = 100;
constexpr int kFiles = 100;
constexpr size_t kFolders = 1 + kTop + kTop * kSub;
constexpr size_t kAllFiles = static_cast<size_t>(kTop) * kSub * kFiles;

class NoTarget : public ITrackNotifyTarget
{
public:
    bool PostTrackNotify(std::unique_ptr<TrackNotice>, std::unique_ptr<TrackChangeBatch>) override
    {
        return true;
    }
};

bool MakeTree(const std::string& root)
{
    if (mkdir(root.c_str(), 0755) != 0)
        return false;
    for (int t = 0; t < kTop; ++t) {
        const std::string top = root + "/folder" + std::to_string(t);
        if (mkdir(top.c_str(), 0755) != 0)
            return false;
        for (int s = 0; s < kSub; ++s) {
            const std::string sub = top + "/sub" + std::to_string(s);
            if (mkdir(sub.c_str(), 0755) != 0)
                return false;
            for (int f = 0; f < kFiles; ++f)
                std::ofstream(sub + "/document-" + std::to_string(f) + ".txt") << "content";
        }
    }
    return true;
}

void BM_TrackerSetUp(benchmark::State& state)
{
    CScratchDir dir;
    const std::string root = dir.File("tree");
    if (!MakeTree(root)) {
        state.SkipWithError("cannot make the tree");
        return;
    }
    NoTarget target;
    double heapPerFile = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t heapBefore = mallinfo2().uordblks;
        auto tracker = CFileSystemTracker_Local::Create();
        if (!tracker) {
            state.SkipWithError("no tracker");
            break;
        }
        state.ResumeTiming();
        tracker->InitalizeTrackerFor(&target, root, nullptr, true);
        while (tracker->WatchCount() < kFolders)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the mirror goes in right after
        heapPerFile = static_cast<double>(mallinfo2().uordblks - heapBefore) / kAllFiles;
        tracker.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(kAllFiles);
    state.counters["heap_bytes_per_file"] = heapPerFile;
}

BENCHMARK(BM_TrackerSetUp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
