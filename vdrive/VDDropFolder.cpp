// The placeholders and report jobSlots of drag-out downloads (VDDropFolder.h).
#include "vdrive/VDDropFolder.h"

#include "Logger/XLog.h"
#include "platform/core/Event.h"
#include "platform/core/Folders.h"
#include "platform/misc/TextLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

using misc::LOG_ERROR;
using misc::LOG_TRACE;

namespace vddrop {

namespace {

// One waiting job's entry. The event is shared so that a waiter or reporter can go on using it
// after CloseSlot has erased the slot.
struct Slot
{
    std::string placeholder;
    std::string destination;
    // "LumenfoldWaitDownLoadEvet": signalled by the report, auto reset.
    std::shared_ptr<plat::Event> event = std::make_shared<plat::Event>(false, false);
};

struct State
{
    // Guards jobSlots and root; it is not held while an event is waited on or set.
    std::mutex lock;
    std::map<uint64_t, Slot> jobSlots;
    // Stays empty until initCopyGlobal has succeeded, which is how that function knows its work is
    // done.
    std::string root; // "<TempDir>/$VD$SLDL$"
};

// Never destroyed: jobs may still close their jobSlots while the process ends.
State& Shared()
{
    static State* state = new State();
    return *state;
}

// Starts at 1 because 0 stands for no job in OpenSlot and JobOfPath. A failed OpenSlot still uses
// up its number.
std::atomic<uint64_t> g_nextJob{1};

// "<...>/$VD$SLDL$/<pid>-<job>/$$LumenfoldDownload" -> job, else 0.
uint64_t JobOfPath(const std::string& root, const std::string& path)
{
    if (root.empty() || path.compare(0, root.size() + 1, root + "/") != 0)
        return 0;
    const std::string rest = path.substr(root.size() + 1);
    // The process id ties a placeholder to this process. With pid 4242,
    // "4242-7/$$LumenfoldDownload" gives job 7, while "4243-7/$$LumenfoldDownload" gives 0.
    const std::string prefix = std::to_string(::getpid()) + "-";
    if (rest.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.compare(slash + 1, std::string::npos, kPlaceholderName) != 0)
        return 0;
    const std::string digits = rest.substr(prefix.size(), slash - prefix.size());
    // Nineteen digits at most: even 9999999999999999999 fits in 64 bits, so stoull below cannot
    // throw.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 19)
        return 0;
    return std::stoull(digits);
}

} // namespace

bool initCopyGlobal()
{
    XLOG_FUNC_TRACE("initCopyGlobal");
    State& state = Shared();
    std::lock_guard lock(state.lock);
    if (!state.root.empty())
        return true;
    const std::string temp = plat::Folders::TempDir();
    TANSY_LOG(LOG_TRACE, "g_strVDTempPath = %s", temp.c_str());
    const std::string root = temp + "/" + kTempFolderName;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    struct stat info{};
    if (error || ::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        TANSY_LOG(LOG_ERROR, "%s:FALSE == bCreat", root.c_str());
        return false;
    }
    ::chmod(root.c_str(), 0700);
    // Stored only after the checks, so a failed attempt leaves root empty and the next call tries
    // again.
    state.root = root;
    TANSY_LOG(LOG_TRACE, "g_strVDTempPath=%s    g_strVDTempPathShort=%s", root.c_str(), kPlaceholderName);
    return true;
}

uint64_t OpenSlot(std::string* placeholder)
{
    // Must come before the lock below: initCopyGlobal takes the same mutex, which is not
    // recursive.
    if (!initCopyGlobal())
        return 0;
    State& state = Shared();
    const uint64_t job = g_nextJob++;
    std::lock_guard lock(state.lock);
    const std::string folder = state.root + "/" + std::to_string(::getpid()) + "-" + std::to_string(job);
    const std::string path = folder + "/" + kPlaceholderName;
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        TANSY_LOG(LOG_ERROR, "%s:FALSE == bCreat", path.c_str());
        return 0;
    }
    // The slot, with its event, comes into being only once the folder exists, so a failed job
    // leaves no entry behind.
    state.jobSlots[job].placeholder = path;
    if (placeholder)
        *placeholder = path;
    return job;
}

void CloseSlot(uint64_t job)
{
    State& state = Shared();
    std::string placeholder;
    {
        // The slot goes under the lock and the folders after it, so slow file work does not hold
        // up other jobs.
        std::lock_guard lock(state.lock);
        const auto found = state.jobSlots.find(job);
        if (found == state.jobSlots.end())
            return;
        placeholder = found->second.placeholder;
        state.jobSlots.erase(found);
    }
    // Only empty folders go: the placeholder is never filled (the copy hook refuses its copy).
    std::error_code error;
    // The inner folder goes first, because its "<pid>-<job>" parent can only be removed once it is
    // empty. A failure of either is ignored.
    std::filesystem::remove(placeholder, error);
    std::filesystem::remove(std::filesystem::path(placeholder).parent_path(), error);
}

std::string PlaceholderOf(uint64_t job)
{
    State& state = Shared();
    std::lock_guard lock(state.lock);
    const auto found = state.jobSlots.find(job);
    return found == state.jobSlots.end() ? std::string() : found->second.placeholder;
}

bool SetDownLoadDir(const std::string& source, const std::string& destination)
{
    State& state = Shared();
    std::shared_ptr<plat::Event> wake;
    {
        std::lock_guard lock(state.lock);
        std::string path = source;
        // JobOfPath compares the last component exactly, so trailing slashes have to go first.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // The placeholders' folder is known before any job of this copy of the module made it: a
        // placeholder is refused as a copy whoever made it.
        const std::string root =
            state.root.empty() ? plat::Folders::TempDir() + "/" + kTempFolderName : state.root;
        const uint64_t job = JobOfPath(root, path);
        if (job == 0)
            return false;
        const auto found = state.jobSlots.find(job);
        if (found == state.jobSlots.end()) {
            // The job gave up (or never was): its report goes nowhere, and the copy of an empty
            // placeholder is refused all the same.
            TANSY_LOG(LOG_ERROR, "a drop report for a job that no longer waits: %s", destination.c_str());
            return true;
        }
        // Stored before the event is set, so the woken job finds it. A second report that comes
        // before the job has taken the first replaces it.
        found->second.destination = destination;
        wake = found->second.event;
    }
    // Set after the lock is released, so the woken job does not run straight into it in
    // GetDownLoadDir.
    wake->Set();
    return true;
}

std::string GetDownLoadDir(uint64_t job)
{
    State& state = Shared();
    std::lock_guard lock(state.lock);
    const auto found = state.jobSlots.find(job);
    if (found == state.jobSlots.end())
        return {};
    std::string taken;
    // Swapped out, so a report is taken once and the next call gets "" until another arrives.
    taken.swap(found->second.destination);
    return taken;
}

std::string WaitDownLoadDir(uint64_t job, int timeoutMs)
{
    std::shared_ptr<plat::Event> event;
    {
        State& state = Shared();
        std::lock_guard lock(state.lock);
        const auto found = state.jobSlots.find(job);
        if (found == state.jobSlots.end())
            return {};
        event = found->second.event;
    }
    // Waits without the lock, which SetDownLoadDir needs to deliver the report.
    event->Wait(timeoutMs);
    // Reset before the read: a signal cleared here had its destination stored earlier, so the read
    // still finds it. The wait's result is not needed, since a report that came just after the
    // timeout is taken as well.
    event->Reset();
    return GetDownLoadDir(job);
}

std::string DropFolderOf(const std::string& destination)
{
    // The slash is kept: "/data/in/$$LumenfoldDownload" gives "/data/in/".
    const size_t slash = destination.find_last_of('/');
    return slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
}

} // namespace vddrop
