// TrackedFolder: one folder that the file-system tracker watches, with its subtree: where it lies, whom
// it reports to, its pending changes and mirror, and its state from "opening" (the watch is being set
// up; events wait in the backlog) through "watching" to "closing" (removed or lost; every later event,
// flush and check ignores it). Shared by the tracker's threads, each of which holds `lock` while it
// touches any field.
#pragma once

#include "engine/ChangeCoalescer.h"
#include "engine/TrackNotifyTarget.h"
#include "platform/core/TimerQueue.h"
#include "platform/inotify/DirEvent.h"

#include <chrono>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace plat {
class DirWatcher;
}

struct TrackedFolder
{
    std::mutex lock;
    std::mutex flushing; // one flush at a time, so that batches are posted in the order they were taken
    const uint64_t id;                   // the folder's tree in its watcher
    plat::DirWatcher* watcher = nullptr; // set once the folder is attached
    std::string parentPath;              // the folder is parentPath + "/" + name
    std::string name;
    std::string realPath; // where the folder really lies, links resolved: moves show here
    int handle = -1;      // follows the folder wherever it is moved; -1 until set up
    ITrackNotifyTarget* const target;
    const TrackFilterProc filter;
    const bool watchSubtree;
    const plat::TimerQueue::Id flushTimer;
    int refCount = 1; // adds not yet matched by removals (under the tracker's lock)
    bool watching = false;
    bool closing = false;
    bool batchArrived = false;   // events came since the flush last looked
    std::optional<std::chrono::steady_clock::time_point> heldSince; // when the pending changes began to wait
    bool shortOfWatches = false; // folders below it could not be watched
    bool rewatchQueued = false;
    std::chrono::steady_clock::time_point lastRewatch;
    std::vector<plat::DirEvent> backlog; // events that came while the folder was being set up
    CChangeCoalescer changes;

    TrackedFolder(uint64_t treeId, const std::string& path, ITrackNotifyTarget* notifyTarget,
                  TrackFilterProc changeFilter, bool subtree, plat::TimerQueue::Id timer)
        : id(treeId), target(notifyTarget), filter(changeFilter), watchSubtree(subtree), flushTimer(timer)
    {
        SetPath(path);
    }

    std::string Path() const { return parentPath + "/" + name; }
    void SetPath(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        parentPath = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
};
