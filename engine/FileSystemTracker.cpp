#include "engine/FileSystemTracker.h"

#include "engine/TrackNotifyTarget.h"
#include "engine/TrackedFolder.h"
#include "platform/inotify/DirWatcher.h"
#include "platform/misc/TextLog.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// A folder's changes are delivered once it has been quiet: its flush comes kFlushDueMs after its last
// events and goes on only after a further kQuietMs without any, so a copy or a save settles first.
constexpr int kFlushDueMs = 2000;
constexpr int kQuietMs = 1000;
// A folder that is never quiet (a program writing there on and on) still has its changes delivered once
// they have waited this long; what is still being written comes again as a modification.
constexpr auto kLongestHold = std::chrono::milliseconds(6000);
// How often every tracked folder is asked where it lies now (a rename or move of the folder itself
// raises no event in its parent when the parent is not watched).
constexpr int kCheckMs = 2000;
// While folders below a tracked folder cannot be watched for the watch limit, this often the tracker
// tries again and has the folder scanned: a full walk is costly, a change missed for long is worse.
constexpr auto kRewatchEvery = std::chrono::seconds(30);

// The tracker's lines go to the engine's sync log, as every engine part's do.
void SyncLog(int level, int line, const char* function, const std::string& text)
{
    misc::CLog::InstanceB().Write(level, "FileSystemTracker.cpp", line, function, "%s", text.c_str());
}

std::atomic<CFileSystemTracker_Local::LogProc> g_logProc{SyncLog};

// A line from a text of the tracker's own, with the folder in place of its "%s".
void Log(int level, int line, const char* function, const std::string& text, const std::string& path = {})
{
    std::string formatted = text;
    const size_t at = formatted.find("%s");
    if (at != std::string::npos)
        formatted.replace(at, 2, path);
    g_logProc.load()(level, line, function, formatted);
}

#define TRACKER_LOG(level, function, ...) Log(misc::level, __LINE__, (function), __VA_ARGS__)

// Absolute, without doubled or trailing "/"; empty when the path cannot be tracked.
std::string NormalisePath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    std::string out;
    for (const char c : path) {
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Where the folder behind a descriptor lies now.
bool CurrentPath(int fd, std::string& path)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t got = readlink(link.c_str(), buffer, sizeof buffer);
    if (got <= 0 || static_cast<size_t>(got) >= sizeof buffer)
        return false;
    path.assign(buffer, static_cast<size_t>(got));
    return true;
}

} // namespace

struct CFileSystemTracker_Local::PendingNotice
{
    ITrackNotifyTarget* target = nullptr;
    std::string path;
    TRACK_NOTICE_CODE code = TRACK_NOTICE_CHANGES;
    std::unique_ptr<TrackChangeBatch> batch;
};

void CFileSystemTracker_Local::Post(PendingNotice notice)
{
    if (!notice.target)
        return;
    auto record = std::make_unique<TrackNotice>();
    record->path = std::move(notice.path);
    record->code = notice.code;
    notice.target->PostTrackNotify(std::move(record), std::move(notice.batch));
}

CFileSystemTracker_Local* CFileSystemTracker_Local::GetInstance()
{
    // Never destroyed, like the command thread it posts to: engine threads may still add or remove
    // folders while the process ends.
    static CFileSystemTracker_Local* const tracker = Create().release();
    return tracker;
}

std::unique_ptr<CFileSystemTracker_Local> CFileSystemTracker_Local::Create()
{
    try {
        std::unique_ptr<CFileSystemTracker_Local> tracker(new CFileSystemTracker_Local());
        if (!tracker->Start())
            return nullptr;
        return tracker;
    } catch (const std::system_error&) { // a thread could not be started
        return nullptr;
    }
}

void CFileSystemTracker_Local::SetLogProc(LogProc proc)
{
    g_logProc = proc ? proc : SyncLog;
}

CFileSystemTracker_Local::CFileSystemTracker_Local()
{
    m_checkTimer = m_timers.Add([this] { CheckTrackFolderCallBack(); });
}

bool CFileSystemTracker_Local::Start()
{
    auto watcher = std::make_unique<plat::DirWatcher>(static_cast<plat::IDirWatchSink&>(*this));
    if (watcher->Start() != 0)
        return false;
    m_watchers.push_back(std::move(watcher));
    return true;
}

CFileSystemTracker_Local::~CFileSystemTracker_Local()
{
    m_timers.Remove(m_checkTimer);
    m_commands.Stop();
    for (const auto& watcher : m_watchers)
        watcher->Stop(); // no event comes after this
    std::unordered_map<uint64_t, FolderPtr> folders;
    {
        std::lock_guard lock(m_lock);
        folders.swap(m_byId);
        m_folders.clear();
    }
    for (const auto& [id, folder] : folders) {
        {
            std::lock_guard lock(folder->lock);
            folder->closing = true;
        }
        m_timers.Remove(folder->flushTimer); // waits for a flush under way
        if (folder->handle >= 0)
            close(folder->handle);
    }
}

int CFileSystemTracker_Local::InitalizeTrackerFor(ITrackNotifyTarget* target, const std::string& rawPath,
                                                  TrackFilterProc filter, bool watchSubtree)
{
    const char* const function = "CFileSystemTracker_Local::InitalizeTrackerFor";
    const std::string path = NormalisePath(rawPath);
    if (path.empty())
        return 0;
    const auto addRef = [&]() {
        const auto it = m_folders.find(path);
        if (it == m_folders.end())
            return false;
        std::lock_guard folderLock(it->second->lock);
        if (it->second->closing)
            return false; // on its way out: a new add is a folder of its own
        ++it->second->refCount;
        return true;
    };
    {
        std::lock_guard lock(m_lock);
        if (addRef())
            return 1;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        TRACKER_LOG(LOG_INFO, function, "Get Attributes failed,directory [%s] is hidden or non-existent!",
                    path);
        return 0;
    }
    FolderPtr folder;
    {
        std::lock_guard lock(m_lock);
        if (addRef()) // added by another thread meanwhile
            return 1;
        const uint64_t id = m_nextId++;
        const plat::TimerQueue::Id timer = m_timers.Add([this, id] {
            if (const FolderPtr flushed = FindById(id))
                Flush(flushed);
        });
        folder = std::make_shared<TrackedFolder>(id, path, target, filter, watchSubtree, timer);
        m_folders[path] = folder;
        m_byId[id] = folder;
    }
    if (m_commands.Post([this, folder] { AddCommand(folder); }))
        return 1;
    TRACKER_LOG(LOG_ERROR, function, "InitalizeTrackerFor PostQueuedCompletionStatus failed");
    {
        std::lock_guard lock(m_lock);
        m_folders.erase(path);
        m_byId.erase(folder->id);
    }
    m_timers.Remove(folder->flushTimer);
    return 0;
}

int CFileSystemTracker_Local::DeleteTrackDirectory(const std::string& rawPath)
{
    const std::string path = NormalisePath(rawPath);
    FolderPtr folder;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_folders.find(path);
        if (it == m_folders.end())
            return 1;
        std::lock_guard folderLock(it->second->lock);
        if (it->second->closing || --it->second->refCount > 0)
            return 1;
        it->second->closing = true;
        folder = it->second;
    }
    return InternalDeleteTrackDirectory(folder, "DeleteTrackDirectory");
}

void CFileSystemTracker_Local::DeliverPendingNow(const std::string& rawPath)
{
    const std::string path = NormalisePath(rawPath);
    FolderPtr folder;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_folders.find(path);
        if (it == m_folders.end())
            return;
        folder = it->second;
    }
    Flush(folder, true);
}

bool CFileSystemTracker_Local::HoldsChangeOfPlace(const std::string& rawPath) const
{
    const std::string path = NormalisePath(rawPath);
    std::lock_guard lock(m_lock);
    for (const auto& [tracked, folder] : m_folders) {
        if (path != tracked && !IsStrictlyUnder(path, tracked))
            continue;
        std::lock_guard folderLock(folder->lock);
        if (!folder->closing && folder->changes.HoldsChangeOfPlace(path))
            return true;
    }
    return false;
}

size_t CFileSystemTracker_Local::FolderCount() const
{
    std::lock_guard lock(m_lock);
    return m_folders.size();
}

size_t CFileSystemTracker_Local::WatchCount() const
{
    std::lock_guard lock(m_lock);
    size_t count = 0;
    for (const auto& watcher : m_watchers)
        count += watcher->WatchCount();
    return count;
}

CFileSystemTracker_Local::EWatchState CFileSystemTracker_Local::StateLocked(const std::string& path) const
{
    const auto it = m_folders.find(path);
    if (it == m_folders.end())
        return EWatchState::NotTracked;
    std::lock_guard folderLock(it->second->lock);
    if (it->second->closing)
        return EWatchState::NotTracked;
    return it->second->watching ? EWatchState::Watching : EWatchState::SettingUp;
}

CFileSystemTracker_Local::EWatchState CFileSystemTracker_Local::WatchStateOf(const std::string& rawPath) const
{
    const std::string path = NormalisePath(rawPath);
    std::lock_guard lock(m_lock);
    return StateLocked(path);
}

CFileSystemTracker_Local::EWatchState
CFileSystemTracker_Local::WaitWhileSettingUp(const std::string& rawPath,
                                             std::chrono::milliseconds limit) const
{
    const std::string path = NormalisePath(rawPath);
    std::unique_lock lock(m_lock);
    EWatchState state = EWatchState::SettingUp;
    m_setUpEnded.wait_for(lock, limit, [&] { return (state = StateLocked(path)) != EWatchState::SettingUp; });
    return state;
}

int CFileSystemTracker_Local::InternalDeleteTrackDirectory(const FolderPtr& folder, const char* function)
{
    if (m_commands.Post([this, folder] { RemoveCommand(folder); }))
        return 1;
    TRACKER_LOG(LOG_ERROR, (std::string("CFileSystemTracker_Local::") + function).c_str(),
                std::string(function) + " PostQueuedCompletionStatus failed");
    return 0;
}

void CFileSystemTracker_Local::UnableTrackFolder(const FolderPtr& folder, TRACK_NOTICE_CODE code)
{
    PendingNotice notice;
    {
        std::lock_guard lock(m_lock);
        std::lock_guard folderLock(folder->lock);
        folder->closing = true;
        notice.target = folder->target;
        notice.path = folder->Path();
    }
    m_setUpEnded.notify_all();
    m_timers.Cancel(folder->flushTimer);
    notice.code = code;
    Post(std::move(notice));
    InternalDeleteTrackDirectory(folder, "InternalDeleteTrackDirectory");
}

CFileSystemTracker_Local::FolderPtr CFileSystemTracker_Local::FindById(uint64_t id) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

void CFileSystemTracker_Local::QueueRewatch(const FolderPtr& folder)
{
    if (folder->rewatchQueued)
        return;
    folder->rewatchQueued = m_commands.Post([this, folder] { RewatchCommand(folder); });
}

// Watches the folder's tree in the first watcher that does not already watch a folder of it (nested
// sync folders each get their own reports, so a nested one needs another inotify instance), and
// fills the mirror while the tree is walked. The folder's watcher is set on success.
int CFileSystemTracker_Local::Attach(TrackedFolder& folder, const std::string& path, CFolderMirror& mirror)
{
    const plat::DirWatcher::Visit visit = [&mirror](const std::string& item, const struct stat& st) {
        mirror.Set(item, CFolderMirror::FromStat(st));
    };
    for (size_t i = 0;; ++i) {
        plat::DirWatcher* watcher = nullptr;
        {
            std::lock_guard lock(m_lock);
            if (i == m_watchers.size()) {
                auto added = std::make_unique<plat::DirWatcher>(static_cast<plat::IDirWatchSink&>(*this));
                if (added->Start() != 0)
                    return EMFILE; // no inotify instance to be had
                m_watchers.push_back(std::move(added));
            }
            watcher = m_watchers[i].get();
        }
        mirror = CFolderMirror();
        const int rc = watcher->AddTree(folder.id, path, folder.watchSubtree, visit);
        if (rc == EEXIST)
            continue;
        if (rc == 0 || rc == ENOSPC) {
            std::lock_guard lock(folder.lock);
            folder.watcher = watcher;
        }
        return rc;
    }
}

void CFileSystemTracker_Local::AddCommand(const FolderPtr& folder)
{
    const char* const function = "CFileSystemTracker_Local::AddCommand";
    std::string path;
    {
        std::lock_guard lock(folder->lock);
        if (folder->closing)
            return;
        path = folder->Path();
    }
    const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const bool memory = errno == ENOMEM;
        TRACKER_LOG(LOG_ERROR, function, "Add track to directory [%s] fail due to any undefined reason!",
                    path);
        UnableTrackFolder(folder, memory ? TRACK_NOTICE_NOMEMORY : TRACK_NOTICE_NOACCESS);
        return;
    }
    std::string realPath;
    if (!CurrentPath(fd, realPath)) // the folder is tracked all the same; only its moves go unseen
        TRACKER_LOG(LOG_ERROR, function,
                    "Add track fail due to query file info failed (file system does not support)!");

    CFolderMirror mirror;
    const int rc = Attach(*folder, path, mirror);
    if (rc != 0 && rc != ENOSPC) {
        struct stat st;
        const bool rootGone = fstat(fd, &st) != 0 || st.st_nlink == 0;
        close(fd);
        TRACK_NOTICE_CODE code = TRACK_NOTICE_READFAIL;
        if (rc == ENOMEM) {
            code = TRACK_NOTICE_NOMEMORY;
        } else if (rc == EMFILE) {
            TRACKER_LOG(LOG_ERROR, function,
                        "Add track to directory [%s] fail due to create I/O port failed!", path);
            code = TRACK_NOTICE_IOPORT;
        } else if (rootGone) {
            TRACKER_LOG(LOG_ERROR, function,
                        "Add track to directory [%s] fail due to access denied (dir had beendeleted)!", path);
            code = TRACK_NOTICE_DELETED;
        } else if (rc == ENOENT || rc == ENOTDIR) { // a folder below vanished while it was walked
            TRACKER_LOG(LOG_ERROR, function, "Track directory [%s] fail due to create snapshot failed!",
                        path);
            code = TRACK_NOTICE_NOMIRROR;
        } else if (rc == EACCES) {
            TRACKER_LOG(LOG_ERROR, function, "Add track to directory [%s] fail due to any undefined reason!",
                        path);
            code = TRACK_NOTICE_NOACCESS;
        } else {
            TRACKER_LOG(LOG_ERROR, function,
                        "Add track to directory [%s] fail due to Post tarck request failed!", path);
        }
        UnableTrackFolder(folder, code);
        return;
    }

    TRACK_NOTICE_CODE lost = TRACK_NOTICE_CHANGES;
    {
        std::lock_guard lock(folder->lock);
        folder->handle = fd; // closed by the removal, also of a folder removed meanwhile
        folder->realPath = realPath;
        folder->changes.Mirror().Swap(mirror);
        folder->watching = !folder->closing;
        if (rc == ENOSPC) { // what could be watched is; the rest is scanned from time to time
            TRACKER_LOG(LOG_WARN, function, "Directories below [%s] cannot all be watched (watch limit)",
                        path);
            folder->shortOfWatches = true;
            folder->lastRewatch = std::chrono::steady_clock::now();
        }
        if (folder->watching) {
            for (const plat::DirEvent& event : folder->backlog) {
                if (!Dispatch(folder, event, lost))
                    break;
            }
            if (!folder->closing)
                AfterEvents(*folder);
        }
        folder->backlog.clear();
    }
    {
        // Taken once: a waiter that found the folder still being set up is waiting by the notification.
        std::lock_guard lock(m_lock);
    }
    m_setUpEnded.notify_all();
    if (lost != TRACK_NOTICE_CHANGES)
        UnableTrackFolder(folder, lost);
    if (!m_checkArmed.exchange(true))
        m_timers.Set(m_checkTimer, kCheckMs, kCheckMs);
}

void CFileSystemTracker_Local::RemoveCommand(const FolderPtr& folder)
{
    bool empty = false;
    {
        std::lock_guard lock(m_lock);
        m_byId.erase(folder->id);
        std::string path;
        {
            std::lock_guard folderLock(folder->lock);
            folder->closing = true;
            path = folder->Path();
        }
        const auto it = m_folders.find(path);
        if (it != m_folders.end() && it->second == folder)
            m_folders.erase(it);
        empty = m_folders.empty();
    }
    m_setUpEnded.notify_all();
    if (folder->watcher)
        folder->watcher->RemoveTree(folder->id);
    m_timers.Remove(folder->flushTimer); // waits for a flush under way, outside every lock
    {
        std::lock_guard lock(folder->lock);
        if (folder->handle >= 0)
            close(folder->handle);
        folder->handle = -1;
    }
    if (empty && m_checkArmed.exchange(false))
        m_timers.Cancel(m_checkTimer);
}

// After an overflow or while watches are short: watch again what has no watch, take the folder's
// contents afresh, and have the folder scanned for what went unseen.
void CFileSystemTracker_Local::RewatchCommand(const FolderPtr& folder)
{
    plat::DirWatcher* watcher = nullptr;
    {
        std::lock_guard lock(folder->lock);
        folder->rewatchQueued = false; // what overflows from now on needs another walk
        if (folder->closing || !folder->watching)
            return;
        watcher = folder->watcher;
    }
    CFolderMirror fresh;
    const int rc = watcher->Rewatch(folder->id, [&fresh](const std::string& path, const struct stat& st) {
        fresh.Set(path, CFolderMirror::FromStat(st));
    });
    PendingNotice notice;
    {
        std::lock_guard lock(folder->lock);
        if (folder->closing || rc == ENOENT) // a folder gone reports itself
            return;
        fresh.CarryWriting(folder->changes.Mirror());
        folder->changes.Mirror().Swap(fresh);
        folder->shortOfWatches = rc == ENOSPC;
        folder->lastRewatch = std::chrono::steady_clock::now();
        notice.target = folder->target;
        notice.path = folder->Path();
    }
    TRACKER_LOG(LOG_WARN, "CFileSystemTracker_Local::RewatchCommand",
                "Changes below directory [%s] may be unseen, scan requested", notice.path);
    notice.code = TRACK_NOTICE_RESCAN;
    Post(std::move(notice));
}

void CFileSystemTracker_Local::OnDirEvents(std::vector<plat::DirEvent>& events)
{
    for (size_t first = 0; first < events.size();) {
        size_t end = first + 1;
        while (end < events.size() && events[end].tree == events[first].tree)
            ++end;
        const FolderPtr folder = FindById(events[first].tree);
        TRACK_NOTICE_CODE lost = TRACK_NOTICE_CHANGES;
        if (folder) {
            std::lock_guard lock(folder->lock);
            if (folder->closing) {
                // removed or lost: nothing more of it is reported
            } else if (!folder->watching) {
                folder->backlog.insert(folder->backlog.end(), events.begin() + first, events.begin() + end);
            } else {
                for (size_t i = first; i < end && Dispatch(folder, events[i], lost); ++i) {
                }
                if (!folder->closing)
                    AfterEvents(*folder);
            }
        }
        if (lost != TRACK_NOTICE_CHANGES)
            UnableTrackFolder(folder, lost);
        first = end;
    }
}

bool CFileSystemTracker_Local::Dispatch(const FolderPtr& folder, const plat::DirEvent& event,
                                        TRACK_NOTICE_CODE& lost)
{
    CChangeCoalescer& changes = folder->changes;
    switch (event.kind) {
    case plat::EDirEventKind::Added:
        changes.Added(event.path);
        break;
    case plat::EDirEventKind::Removed:
        changes.Removed(event.path, event.isDir);
        break;
    case plat::EDirEventKind::Modified:
        changes.Modified(event.path, true);
        break;
    case plat::EDirEventKind::Attributes:
        changes.Modified(event.path, false);
        break;
    case plat::EDirEventKind::Renamed:
        changes.Renamed(event.path, event.newPath, event.isDir);
        break;
    case plat::EDirEventKind::ClosedWrite:
        changes.ClosedWrite(event.path);
        break;
    case plat::EDirEventKind::RootMoved:
        m_timers.Set(m_checkTimer, 0, kCheckMs); // find out where it went now, not in 2 s
        break;
    case plat::EDirEventKind::Overflow:
        TRACKER_LOG(LOG_WARN, "CFileSystemTracker_Local::OnDirEvents",
                    "Change queue of directory [%s] overflowed", folder->Path());
        QueueRewatch(folder);
        break;
    case plat::EDirEventKind::WatchLimit:
        if (!folder->shortOfWatches) { // afterwards the check tries again now and then
            folder->shortOfWatches = true;
            QueueRewatch(folder);
        }
        break;
    case plat::EDirEventKind::RootDeleted: // its file system went away (a deletion shows in the check)
        TRACKER_LOG(LOG_ERROR, "CFileSystemTracker_Local::OnDirEvents",
                    "Read change info of directory [%s] fail due to access denied (dir had beendeleted)!",
                    folder->Path());
        folder->closing = true;
        lost = TRACK_NOTICE_DELETED;
        return false;
    }
    return true;
}

void CFileSystemTracker_Local::AfterEvents(TrackedFolder& folder)
{
    folder.batchArrived = true;
    if (!folder.changes.HasPending()) {
        folder.heldSince.reset();
        m_timers.Cancel(folder.flushTimer);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!folder.heldSince)
        folder.heldSince = now;
    // The flush comes kFlushDueMs after these events, or when the changes have waited their longest.
    const auto due = std::min(
        std::chrono::milliseconds(kFlushDueMs),
        std::chrono::duration_cast<std::chrono::milliseconds>(*folder.heldSince + kLongestHold - now));
    m_timers.Set(folder.flushTimer, std::max<int>(0, static_cast<int>(due.count())), kFlushDueMs);
}

void CFileSystemTracker_Local::Flush(const FolderPtr& folder, bool now)
{
    std::lock_guard flushing(folder->flushing);
    PendingNotice notice;
    TrackFilterProc filter = nullptr;
    {
        std::lock_guard lock(folder->lock);
        if (folder->closing)
            return;
        const bool heldLongest =
            folder->heldSince && std::chrono::steady_clock::now() - *folder->heldSince >= kLongestHold;
        if (folder->batchArrived && !heldLongest && !now) { // not quiet yet: look again in a second
            folder->batchArrived = false;
            m_timers.Set(folder->flushTimer, kQuietMs, 0);
            return;
        }
        folder->batchArrived = false;
        m_timers.Cancel(folder->flushTimer);
        notice.batch = std::make_unique<TrackChangeBatch>(folder->changes.Flush());
        folder->heldSince.reset();
        if (folder->changes.HasPending()) { // a large file still being written: look again until it is closed
            folder->heldSince = std::chrono::steady_clock::now();
            m_timers.Set(folder->flushTimer, kFlushDueMs, kFlushDueMs);
        }
        notice.target = folder->target;
        notice.path = folder->Path();
        filter = folder->filter;
    }
    CChangeCoalescer::FilterAndMerge(*notice.batch, filter);
    if (notice.batch->empty())
        return;
    notice.code = TRACK_NOTICE_CHANGES;
    Post(std::move(notice));
}

void CFileSystemTracker_Local::CheckTrackFolderCallBack()
{
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return; // an add or removal holds the folders: the next run comes in 2 s
    std::vector<PendingNotice> notices;
    std::vector<std::pair<std::string, FolderPtr>> moved;
    std::vector<FolderPtr> deleted;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [path, folder] : m_folders) {
        std::lock_guard folderLock(folder->lock);
        if (folder->closing || !folder->watching)
            continue;
        if (folder->shortOfWatches && now - folder->lastRewatch >= kRewatchEvery)
            QueueRewatch(folder);
        // The handle keeps a deleted folder's inode alive, and with it the kernel's word that it was
        // deleted (IN_DELETE_SELF comes only once the handle is closed): the link count tells it here.
        struct stat self;
        if (fstat(folder->handle, &self) == 0 && self.st_nlink == 0) {
            TRACKER_LOG(LOG_ERROR, "CFileSystemTracker_Local::CheckTrackFolderCallBack",
                        "Read change info of directory [%s] fail due to access denied (dir had beendeleted)!",
                        path);
            folder->closing = true;
            deleted.push_back(folder);
            continue;
        }
        if (folder->realPath.empty())
            continue;
        std::string current;
        if (!CurrentPath(folder->handle, current)) {
            TRACKER_LOG(LOG_ERROR, "CFileSystemTracker_Local::CheckTrackFolderCallBack",
                        "获取当前路径失败，可能由于文件系统不支持操作");
            continue;
        }
        struct stat st;
        if (current == folder->realPath || stat(current.c_str(), &st) != 0)
            continue; // where it was, or deleted (its watch reports that)
        notices.push_back(FollowMove(*folder, current));
        moved.emplace_back(path, folder);
    }
    for (const auto& [oldPath, folder] : moved) {
        m_folders.erase(oldPath);
        std::lock_guard folderLock(folder->lock);
        m_folders.emplace(folder->Path(), folder);
    }
    lock.unlock();
    for (PendingNotice& notice : notices)
        Post(std::move(notice));
    for (const FolderPtr& folder : deleted)
        UnableTrackFolder(folder, TRACK_NOTICE_DELETED);
}

CFileSystemTracker_Local::PendingNotice CFileSystemTracker_Local::FollowMove(TrackedFolder& folder,
                                                                             const std::string& currentPath)
{
    PendingNotice notice;
    notice.target = folder.target;
    notice.path = folder.Path();
    const std::string oldParent = folder.parentPath;
    TrackChange change;
    change.type = DCHG_RNAME;
    change.OldName = folder.name;
    folder.SetPath(currentPath);
    folder.realPath = currentPath;
    folder.watcher->MoveTree(folder.id, currentPath);
    folder.changes.MoveRoot(notice.path, currentPath);
    change.Parent = folder.parentPath;
    change.NewName = folder.name;
    notice.code = oldParent == folder.parentPath ? TRACK_NOTICE_RENAMED : TRACK_NOTICE_MOVED;
    notice.batch = std::make_unique<TrackChangeBatch>(1, change);
    return notice;
}
