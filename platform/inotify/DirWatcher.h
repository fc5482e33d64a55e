// Recursive directory watching over inotify: the stand-in for directory-change reads on completion
// ports. One inotify instance serves any number of trees; each folder of a tree has a watch of its
// own, added while the tree is walked and, later, as soon as a folder appears. A folder that appears
// is walked right after its watch is added, so items made in it before the watch are reported too
// (as Added). One thread reads the kernel's queue through epoll and hands each read's events to the
// sink (DirEvent.h).
//
//   kernel queue ──read──► pair moves by cookie, watch new folders ──► IDirWatchSink::OnDirEvents
//
// Nothing is lost without a word: a full kernel queue is reported as Overflow (walk the tree again
// with Rewatch, which also watches the folders made meanwhile), and a folder that cannot be watched
// for the user's watch limit as WatchLimit (ENOSPC from AddTree and Rewatch).
#pragma once

#include "platform/inotify/DirEvent.h"
#include "platform/inotify/WatchTable.h"

#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

struct inotify_event;

namespace plat {

class DirWatcher
{
public:
    // Sees every item below a tree's root found while the tree is walked (the root itself excluded),
    // as lstat describes it. Called on the caller's thread, no lock held.
    using Visit = std::function<void(const std::string& path, const struct stat& st)>;

    explicit DirWatcher(IDirWatchSink& sink);
    ~DirWatcher();
    DirWatcher(const DirWatcher&) = delete;
    DirWatcher& operator=(const DirWatcher&) = delete;

    // Opens the inotify instance and starts the reading thread: 0 or the errno.
    int Start();
    // Ends the reading thread and forgets every tree. Not from the sink.
    void Stop();

    // Watches root and, when recursive, every folder below it. 0 when all is watched; ENOSPC when some
    // folders could not be watched for the watch limit (the rest are, and stay so); otherwise the tree
    // is not watched: EEXIST (the id is taken, or the tree overlaps another), ENOENT, ENOTDIR, EACCES
    // (the root), ENOENT also for a folder that vanished during the walk, EBADF (not started).
    int AddTree(uint64_t tree, const std::string& root, bool recursive, const Visit& visit);
    // Walks a tree again after an overflow or a watch shortage: watches the folders that have none,
    // forgets watches of folders that are gone. 0, ENOSPC as above, ENOENT when the root is gone.
    int Rewatch(uint64_t tree, const Visit& visit);
    void RemoveTree(uint64_t tree);
    // The root now lies at another path (it was renamed or moved): later events use the new one.
    void MoveTree(uint64_t tree, const std::string& root);
    size_t WatchCount() const;

private:
    struct PendingMove // a moved-from entry waiting for its moved-to half
    {
        uint32_t cookie = 0;
        uint64_t tree = 0;
        int parent = -1;
        std::string name;
        std::string path;
        bool isDir = false;
    };

    int Watch(uint64_t tree, int parent, const std::string& path, const std::string& name, int& wd);
    int Walk(uint64_t tree, int wd, const std::string& path, bool strict, const Visit& visit,
             std::unordered_set<int>* seen);
    void Forget(const std::vector<int>& watches);

    void ReadLoop();
    void ReadQueue(std::vector<DirEvent>& out);
    void Handle(const ::inotify_event& ev, std::vector<DirEvent>& out);
    void HandleSelf(int wd, uint32_t mask, std::vector<DirEvent>& out);
    void MovedTo(uint64_t tree, int parent, const std::string& name, const std::string& path, bool isDir,
                 uint32_t cookie, std::vector<DirEvent>& out);
    void EmitAdded(uint64_t tree, int parent, const std::string& name, const std::string& path, bool isDir,
                   std::vector<DirEvent>& out);
    void WatchNewFolder(uint64_t tree, int parent, const std::string& name, const std::string& path,
                        std::vector<DirEvent>& out);
    void EmitRemoved(const PendingMove& item, std::vector<DirEvent>& out);
    void FlushPendingMove(std::vector<DirEvent>& out);

    IDirWatchSink& m_sink;
    int m_fd = -1;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_reader;
    mutable std::mutex m_lock; // guards the table
    WatchTable m_table;
    std::optional<PendingMove> m_pendingMove; // the reading thread's own
};

} // namespace plat
