// What a directory watcher reports (DirWatcher.h), and the sink that receives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class EDirEventKind
{
    Added,       // created, or moved in from outside the tree; a new folder's items follow as Added
    Removed,     // deleted, or moved out of the tree
    Modified,    // its content was written (the writer may still hold it open)
    Attributes,  // its attributes changed (mode, times, owner, links), not its content
    Renamed,     // renamed or moved inside the tree: path to newPath (paired by the kernel)
    ClosedWrite, // a writer closed the file
    RootDeleted, // the tree's root was deleted or its file system went away; nothing more comes
    RootMoved,   // the root itself was renamed or moved: the watches follow it, the paths do not yet
    Overflow,    // the kernel dropped events: anything may have changed; the tree must be scanned again
    WatchLimit,  // a folder could not be watched (the user's watch limit): changes below it go unseen
};

struct DirEvent
{
    EDirEventKind kind = EDirEventKind::Added;
    uint64_t tree = 0;   // the id the tree was added with
    bool isDir = false;  // the item is a folder (as the kernel tells it, also for a removed item)
    std::string path;    // full path of the item (the old one of a rename; the root for tree events)
    std::string newPath; // full path after a rename
};

class IDirWatchSink
{
public:
    // Called on the watcher's thread with each read's events in the order they happened. The sink
    // must return soon: the kernel's queue fills while it runs.
    virtual void OnDirEvents(std::vector<DirEvent>& events) = 0;

protected:
    ~IDirWatchSink() = default;
};

} // namespace plat
