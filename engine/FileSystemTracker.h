// The file-system tracker: watches every bound sync folder, with its subtree, and hands what changed
// to the command thread in batches (TrackNotice, TrackChange).
//
//   DirWatcher reader threads ──► OnDirEvents ──► TrackedFolder (backlog while setting up,
//        (inotify)                                 CChangeCoalescer once watching) ──► flush timer
//   command queue: add, remove, rewatch           timer thread: flush ──► filter ──► ITrackNotifyTarget
//                                                 timer thread: check every 2 s (folder moved or deleted?)
//
// One tracker serves the process (GetInstance). Adding and removing folders are commands run in order
// on a thread of the tracker's own, so the caller never waits for a large folder to be walked; what
// goes wrong after the caller returned is reported to the folder's target as a loss (and the folder is
// no longer tracked). Nothing is missed without a word: when the kernel's event queue overflows or
// folders cannot be watched for the watch limit, the tracker watches again what it can and asks for a
// scan of the folder (TRACK_NOTICE_RESCAN).
//
// Locks: the tracker's lock (the folder maps) before a folder's lock; neither is held while a notice is
// posted or while the tracker waits for one of its threads.
#pragma once

#include "engine/ChangeCoalescer.h"
#include "engine/TrackChange.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/TimerQueue.h"
#include "platform/inotify/DirEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class ITrackNotifyTarget;
struct TrackedFolder;

namespace plat {
class DirWatcher;
}

class CFileSystemTracker_Base
{
public:
    virtual ~CFileSystemTracker_Base() = default;
};

class CFileSystemTracker_Local : public CFileSystemTracker_Base, private plat::IDirWatchSink
{
public:
    // Where the tracker's lines go: the engine's sync log (misc::CLog::InstanceB), unless replaced for
    // the whole process (tests read or hold them there); null goes back to the sync log. level is a
    // misc::LogLevel, line the source line.
    using LogProc = void (*)(int level, int line, const char* function, const std::string& text);

    // The process's tracker, made by the first call; null when it could not be made (then always).
    static CFileSystemTracker_Local* GetInstance();
    // A tracker of its own, or null when inotify or a thread cannot be had.
    static std::unique_ptr<CFileSystemTracker_Local> Create();
    static void SetLogProc(LogProc proc);

    // Stops every thread of the tracker and forgets every folder; posts nothing more.
    ~CFileSystemTracker_Local() override;
    CFileSystemTracker_Local(const CFileSystemTracker_Local&) = delete;
    CFileSystemTracker_Local& operator=(const CFileSystemTracker_Local&) = delete;

    // Starts watching an absolute folder path (doubled and trailing "/" removed) for target, which must
    // outlive the tracker's use of it. 1 when the folder is watched already (one more removal is then
    // needed) or its watch is being set up; 0 when it is refused (empty or relative path, missing, not
    // a folder). filter may be null (nothing dropped, nothing merged).
    int InitalizeTrackerFor(ITrackNotifyTarget* target, const std::string& path, TrackFilterProc filter,
                            bool watchSubtree);
    // Undoes one add. 1 when the folder is not tracked, still has other adds, or its removal is queued;
    // 0 when the tracker is shutting down.
    int DeleteTrackDirectory(const std::string& path);

    // Where the folder at path (as given to InitalizeTrackerFor) stands. Watching: its add has been
    // carried out, so every change made in it from now on is reported (what was made before is not),
    // and a walk of the folder that begins now misses nothing. NotTracked: never added, refused, lost
    // or removed.
    enum class EWatchState
    {
        NotTracked,
        SettingUp,
        Watching
    };
    EWatchState WatchStateOf(const std::string& path) const;
    // Waits while the folder is being set up, at most limit; where it stands then.
    EWatchState WaitWhileSettingUp(const std::string& path, std::chrono::milliseconds limit) const;

    // Delivers the changes held for the folder at path (as given to InitalizeTrackerFor) at once,
    // without waiting for quiet: a walk of the folder is about to begin, and the changes must not come
    // after it. They are posted to the folder's target when this returns. Nothing when not tracked.
    void DeliverPendingNow(const std::string& path);

    // Whether the changes held for the tracked folders that hold path (not delivered yet) delete, make or
    // rename the item at path or a folder above it (CChangeCoalescer::HoldsChangeOfPlace): the tables,
    // which know only what was delivered, may record another item there than the one standing there now.
    bool HoldsChangeOfPlace(const std::string& path) const;

    // What is being tracked, for tests and benchmarks: the number of folders and of inotify watches.
    size_t FolderCount() const;
    size_t WatchCount() const;

private:
    using FolderPtr = std::shared_ptr<TrackedFolder>;

    CFileSystemTracker_Local();
    bool Start();

    // Commands, run in order on m_commands.
    void AddCommand(const FolderPtr& folder);
    void RemoveCommand(const FolderPtr& folder);
    void RewatchCommand(const FolderPtr& folder);
    int Attach(TrackedFolder& folder, const std::string& path, CFolderMirror& mirror);

    // A notice waiting to be posted once every lock is released.
    struct PendingNotice;
    static void Post(PendingNotice notice);

    void OnDirEvents(std::vector<plat::DirEvent>& events) override;
    // With the folder's lock held. False when the folder is lost (lost says why); the caller reports
    // that once the lock is released.
    bool Dispatch(const FolderPtr& folder, const plat::DirEvent& event, TRACK_NOTICE_CODE& lost);
    // With the folder's lock held, after a run of events: the flush waits for quiet again, for no
    // longer than the changes may be held.
    void AfterEvents(TrackedFolder& folder);
    // Takes the folder's ready changes and posts them; unless now, only once the folder is quiet or the
    // changes have waited their longest.
    void Flush(const FolderPtr& folder, bool now = false);
    void CheckTrackFolderCallBack();
    // With the folder's lock held: the folder now lies at currentPath. Returns the rename notice.
    PendingNotice FollowMove(TrackedFolder& folder, const std::string& currentPath);

    // Queues the removal of this folder (a later add of the same path is another folder).
    int InternalDeleteTrackDirectory(const FolderPtr& folder, const char* function);
    // Reports that the folder can no longer be tracked and removes it. The folder is marked closing.
    void UnableTrackFolder(const FolderPtr& folder, TRACK_NOTICE_CODE code);
    void QueueRewatch(const FolderPtr& folder);
    FolderPtr FindById(uint64_t id) const;

    // With the tracker's lock held; path normalised.
    EWatchState StateLocked(const std::string& path) const;

    mutable std::mutex m_lock; // the tracker's lock: the maps and the watchers
    // Under m_lock: a folder's set-up ended (watched, refused or lost) or a folder was removed.
    mutable std::condition_variable m_setUpEnded;
    std::map<std::string, FolderPtr> m_folders;
    std::unordered_map<uint64_t, FolderPtr> m_byId;
    std::vector<std::unique_ptr<plat::DirWatcher>> m_watchers; // more than one only for nested folders
    uint64_t m_nextId = 1;
    std::atomic<bool> m_checkArmed{false};
    plat::TimerQueue m_timers; // flush timers and the check timer
    plat::TimerQueue::Id m_checkTimer = 0;
    plat::SerialQueue m_commands;
};
