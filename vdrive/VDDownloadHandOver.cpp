#include "VDDownloadHandOver.h"

#include "platform/core/Folders.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

namespace vddownload {
namespace {

std::atomic<VDDownloadStarter> g_starter{nullptr};

struct HandOver
{
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::string> folders;
    size_t waiting = 0;
    std::string tempPath;
};

HandOver& State()
{
    // Outlives the module's other objects at exit (a job may still wait).
    static auto* state = new HandOver;
    return *state;
}

} // namespace

VDDownloadStarter SetStarter(VDDownloadStarter starter)
{
    return g_starter.exchange(starter);
}

int Start(const VDDownloadStart& start)
{
    const VDDownloadStarter starter = g_starter.load();
    return starter ? starter(start) : 0;
}

std::string InitCopyGlobal()
{
    HandOver& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.tempPath.empty()) {
        const std::string path = plat::Folders::TempDir() + "/" + kTempPathShort;
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (!error)
            state.tempPath = path;
    }
    return state.tempPath;
}

std::string TempPath()
{
    HandOver& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.tempPath;
}

void SetDownLoadDir(const std::string& folder)
{
    HandOver& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // A destination no job waits for (its job gave up) is dropped: kept, it would reach the job of
        // a later drag.
        if (state.waiting <= state.folders.size())
            return;
        state.folders.push_back(folder);
    }
    state.arrived.notify_one();
}

bool WaitDownLoadDir(std::string& folder, int timeoutMs)
{
    HandOver& state = State();
    std::unique_lock<std::mutex> guard(state.lock);
    ++state.waiting;
    const bool arrived =
        state.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !state.folders.empty(); });
    --state.waiting;
    if (!arrived)
        return false;
    folder = std::move(state.folders.front());
    state.folders.pop_front();
    return true;
}

size_t PendingDirs()
{
    HandOver& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.folders.size();
}

size_t WaitingJobs()
{
    HandOver& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.waiting;
}

void ClearDirs()
{
    HandOver& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.folders.clear();
}

} // namespace vddownload
