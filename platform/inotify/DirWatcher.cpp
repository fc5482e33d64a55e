#include "platform/inotify/DirWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

// What each folder's watch asks for: names coming and going, writes, attribute changes, a writer's
// close (large files are held back until then), and the folder itself going away. Links are not
// followed; events of files already unlinked are not wanted.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;

// The kernel queues the two halves of a rename one after the other, but a read can fall between
// them; this long the reader waits for the second half before it calls the first a removal.
constexpr int kPairWaitMs = 20;

bool Fatal(int rc)
{
    return rc != 0 && rc != ENOSPC;
}

} // namespace

DirWatcher::DirWatcher(IDirWatchSink& sink) : m_sink(sink) {}

DirWatcher::~DirWatcher()
{
    Stop();
}

int DirWatcher::Start()
{
    if (m_fd >= 0)
        return 0;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int rc = (m_fd < 0 || m_epoll < 0 || m_wake < 0) ? errno : 0;
    for (const int fd : {m_fd, m_wake}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (rc == 0 && epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0)
            rc = errno;
    }
    if (rc == 0) {
        try {
            m_reader = std::thread(&DirWatcher::ReadLoop, this);
        } catch (const std::system_error& e) {
            rc = e.code().value();
        }
    }
    if (rc != 0)
        Stop();
    return rc;
}

void DirWatcher::Stop()
{
    if (m_reader.joinable()) {
        const uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
        m_reader.join();
    }
    for (int* fd : {&m_fd, &m_epoll, &m_wake}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    std::lock_guard lock(m_lock);
    m_table = WatchTable();
    m_pendingMove.reset();
}

int DirWatcher::AddTree(uint64_t tree, const std::string& root, bool recursive, const Visit& visit)
{
    if (m_fd < 0)
        return EBADF;
    {
        std::lock_guard lock(m_lock);
        if (!m_table.AddTree(tree, root, recursive))
            return EEXIST;
    }
    int wd = -1;
    int rc = Watch(tree, -1, root, "", wd);
    if (rc == 0)
        rc = Walk(tree, wd, root, true, visit, nullptr);
    if (Fatal(rc))
        RemoveTree(tree);
    return rc;
}

int DirWatcher::Rewatch(uint64_t tree, const Visit& visit)
{
    std::string root;
    int wd = -1;
    {
        std::lock_guard lock(m_lock);
        for (const int w : m_table.WatchesOf(tree)) {
            if (m_table.IsRoot(w))
                wd = w;
        }
        uint64_t owner = 0;
        if (wd < 0 || !m_table.Locate(wd, root, owner))
            return ENOENT;
    }
    std::unordered_set<int> seen{wd};
    const int rc = Walk(tree, wd, root, false, visit, &seen);
    std::vector<int> gone;
    {
        std::lock_guard lock(m_lock);
        for (const int w : m_table.WatchesOf(tree)) {
            if (seen.count(w) == 0) {
                const std::vector<int> below = m_table.EraseBelow(w);
                gone.insert(gone.end(), below.begin(), below.end());
            }
        }
    }
    Forget(gone);
    return rc;
}

void DirWatcher::RemoveTree(uint64_t tree)
{
    std::vector<int> watches;
    {
        std::lock_guard lock(m_lock);
        watches = m_table.EraseTree(tree);
    }
    Forget(watches);
}

void DirWatcher::MoveTree(uint64_t tree, const std::string& root)
{
    std::lock_guard lock(m_lock);
    m_table.SetRootPath(tree, root);
}

size_t DirWatcher::WatchCount() const
{
    std::lock_guard lock(m_lock);
    return m_table.Size();
}

void DirWatcher::Forget(const std::vector<int>& watches)
{
    for (const int wd : watches)
        inotify_rm_watch(m_fd, wd); // fails harmlessly for a watch the kernel dropped already
}

int DirWatcher::Watch(uint64_t tree, int parent, const std::string& path, const std::string& name, int& wd)
{
    // A tree's root may be a link to a folder (a sync folder kept elsewhere); nothing below it is followed.
    const uint32_t mask = parent < 0 ? (kWatchMask & ~IN_DONT_FOLLOW) : kWatchMask;
    const int w = inotify_add_watch(m_fd, path.c_str(), mask);
    if (w < 0)
        return errno;
    WatchTable::EAdd added;
    {
        std::lock_guard lock(m_lock);
        added = m_table.HasTree(tree) ? m_table.Add(tree, w, parent, name) : WatchTable::EAdd::NoParent;
    }
    switch (added) {
    case WatchTable::EAdd::Added:
    case WatchTable::EAdd::Known:
        wd = w;
        return 0;
    case WatchTable::EAdd::OtherTree:
        return EEXIST; // the watch is the other tree's: left alone
    case WatchTable::EAdd::NoParent:
        break;
    }
    inotify_rm_watch(m_fd, w); // the tree or the parent went while the watch was added
    return ENOENT;
}

// Lists a folder whose watch is wd (-1: a folder that could not be watched, listed for the visit
// only) and watches and walks its sub-folders. The watch comes before the listing, so nothing made
// in a folder escapes both. strict: a sub-folder that vanishes meanwhile fails the walk.
int DirWatcher::Walk(uint64_t tree, int wd, const std::string& path, bool strict, const Visit& visit,
                     std::unordered_set<int>* seen)
{
    bool recursive = false;
    bool root = false;
    {
        std::lock_guard lock(m_lock);
        recursive = m_table.IsRecursive(tree);
        root = wd >= 0 && m_table.IsRoot(wd);
    }
    const int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW));
    if (dirFd < 0)
        return (errno == EACCES || !strict) ? 0 : errno; // an unreadable folder is left out
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return strict ? errno : 0;
    }
    int rc = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the listing
        const std::string full = path + "/" + name;
        if (visit)
            visit(full, st);
        if (!S_ISDIR(st.st_mode) || !recursive)
            continue;
        int child = -1;
        int watched = wd >= 0 ? Watch(tree, wd, full, name, child) : ENOSPC;
        if (watched == EACCES || (watched == ENOENT && !strict))
            continue;
        if (Fatal(watched))
            rc = watched;
        else if (seen && child >= 0)
            seen->insert(child);
        if (rc == 0 || rc == ENOSPC) {
            const int below = Walk(tree, child, full, strict, visit, seen);
            rc = Fatal(below) ? below : (below == ENOSPC || watched == ENOSPC ? ENOSPC : rc);
        }
        if (Fatal(rc))
            break;
    }
    closedir(dir);
    return rc;
}

void DirWatcher::ReadLoop()
{
    std::vector<DirEvent> out;
    for (;;) {
        epoll_event ready[2];
        const int n = epoll_wait(m_epoll, ready, 2, m_pendingMove ? kPairWaitMs : -1);
        if (n < 0 && errno != EINTR)
            return;
        bool stop = false;
        for (int i = 0; i < n; ++i)
            stop = stop || ready[i].data.fd == m_wake;
        if (stop)
            return;
        if (n == 0)
            FlushPendingMove(out); // the second half of a rename never came: the item left the tree
        else if (n > 0)
            ReadQueue(out);
        if (!out.empty()) {
            m_sink.OnDirEvents(out);
            out.clear();
        }
    }
}

void DirWatcher::ReadQueue(std::vector<DirEvent>& out)
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            return; // EAGAIN: drained
        for (ssize_t at = 0; at < got;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buffer + at);
            Handle(*ev, out);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
        }
    }
}

void DirWatcher::Handle(const ::inotify_event& ev, std::vector<DirEvent>& out)
{
    if (ev.mask & IN_Q_OVERFLOW) {
        FlushPendingMove(out);
        std::lock_guard lock(m_lock);
        for (const uint64_t tree : m_table.Trees())
            out.push_back({EDirEventKind::Overflow, tree, true, {}, {}});
        return;
    }
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
        HandleSelf(ev.wd, ev.mask, out);
        return;
    }
    if (ev.len == 0)
        return;
    std::string dir;
    uint64_t tree = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_table.Locate(ev.wd, dir, tree))
            return; // a watch given up meanwhile
    }
    const std::string name = ev.name;
    const std::string path = dir + "/" + name;
    const bool isDir = (ev.mask & IN_ISDIR) != 0;
    if (ev.mask & IN_MOVED_FROM) {
        FlushPendingMove(out);
        m_pendingMove = PendingMove{ev.cookie, tree, ev.wd, name, path, isDir};
    } else if (ev.mask & IN_MOVED_TO) {
        MovedTo(tree, ev.wd, name, path, isDir, ev.cookie, out);
    } else {
        FlushPendingMove(out);
        if (ev.mask & IN_CREATE) {
            EmitAdded(tree, ev.wd, name, path, isDir, out);
        } else if (ev.mask & IN_DELETE) {
            EmitRemoved(PendingMove{0, tree, ev.wd, name, path, isDir}, out);
        } else if (ev.mask & IN_CLOSE_WRITE) {
            out.push_back({EDirEventKind::ClosedWrite, tree, isDir, path, {}});
        } else if (ev.mask & (IN_MODIFY | IN_ATTRIB)) {
            const EDirEventKind kind =
                (ev.mask & IN_MODIFY) ? EDirEventKind::Modified : EDirEventKind::Attributes;
            const bool repeated = !out.empty() && out.back().kind == kind && out.back().path == path;
            if (!repeated) // a copy writes many times in one read: one event says it
                out.push_back({kind, tree, isDir, path, {}});
        }
    }
}

// Events of a watched folder itself. Only the root's matter: the others are reported by their
// parents; their watches are forgotten once the kernel drops them.
void DirWatcher::HandleSelf(int wd, uint32_t mask, std::vector<DirEvent>& out)
{
    std::string path;
    uint64_t tree = 0;
    std::vector<int> gone;
    {
        std::lock_guard lock(m_lock);
        if (!m_table.Locate(wd, path, tree))
            return;
        const bool root = m_table.IsRoot(wd);
        if (mask & IN_MOVE_SELF) {
            if (root)
                out.push_back({EDirEventKind::RootMoved, tree, true, path, {}});
            return;
        }
        gone = m_table.EraseBelow(wd);
        if (root)
            out.push_back({EDirEventKind::RootDeleted, tree, true, path, {}});
    }
    gone.erase(gone.begin()); // the kernel has dropped wd itself
    Forget(gone);
}

void DirWatcher::MovedTo(uint64_t tree, int parent, const std::string& name, const std::string& path,
                         bool isDir, uint32_t cookie, std::vector<DirEvent>& out)
{
    if (!m_pendingMove || m_pendingMove->cookie != cookie) {
        FlushPendingMove(out);
        EmitAdded(tree, parent, name, path, isDir, out);
        return;
    }
    const PendingMove from = *m_pendingMove;
    m_pendingMove.reset();
    if (from.tree != tree) { // out of one tree, into another
        EmitRemoved(from, out);
        EmitAdded(tree, parent, name, path, isDir, out);
        return;
    }
    out.push_back({EDirEventKind::Renamed, tree, isDir, from.path, path});
    if (!isDir)
        return;
    int moved = -1;
    {
        std::lock_guard lock(m_lock);
        moved = m_table.Child(from.parent, from.name);
        if (moved >= 0)
            m_table.Move(moved, parent, name);
    }
    // A folder renamed before its watch could be added (made and renamed at once: the watch of its
    // first name found nothing there) has none: it is watched and walked at its new place now, or
    // nothing made in it would ever be reported.
    if (moved < 0)
        WatchNewFolder(tree, parent, name, path, out);
}

// A new item; a new folder is watched and walked at once, and what it holds already is reported too.
void DirWatcher::EmitAdded(uint64_t tree, int parent, const std::string& name, const std::string& path,
                           bool isDir, std::vector<DirEvent>& out)
{
    out.push_back({EDirEventKind::Added, tree, isDir, path, {}});
    if (isDir)
        WatchNewFolder(tree, parent, name, path, out);
}

// Watches a folder new to the tree (in a recursive tree) and walks it: what it holds already is
// reported as added.
void DirWatcher::WatchNewFolder(uint64_t tree, int parent, const std::string& name, const std::string& path,
                                std::vector<DirEvent>& out)
{
    const bool recursive = [&] {
        std::lock_guard lock(m_lock);
        return m_table.IsRecursive(tree);
    }();
    if (!recursive)
        return;
    int wd = -1;
    int rc = Watch(tree, parent, path, name, wd);
    if (rc == ENOENT || rc == EACCES)
        return; // gone again, or unreadable: nothing in it to report
    const Visit report = [&](const std::string& item, const struct stat& st) {
        out.push_back({EDirEventKind::Added, tree, S_ISDIR(st.st_mode), item, {}});
    };
    if (!Fatal(rc)) {
        const int walked = Walk(tree, rc == 0 ? wd : -1, path, false, report, nullptr);
        rc = walked == ENOSPC ? ENOSPC : rc;
    }
    if (rc == ENOSPC)
        out.push_back({EDirEventKind::WatchLimit, tree, true, path, {}});
}

void DirWatcher::EmitRemoved(const PendingMove& item, std::vector<DirEvent>& out)
{
    std::vector<int> gone;
    {
        std::lock_guard lock(m_lock);
        if (!m_table.HasTree(item.tree))
            return; // the tree was removed meanwhile
        out.push_back({EDirEventKind::Removed, item.tree, item.isDir, item.path, {}});
        if (!item.isDir)
            return;
        const int wd = m_table.Child(item.parent, item.name);
        if (wd >= 0)
            gone = m_table.EraseBelow(wd);
    }
    Forget(gone); // a folder moved out of the tree must not report from its new place
}

void DirWatcher::FlushPendingMove(std::vector<DirEvent>& out)
{
    if (!m_pendingMove)
        return;
    const PendingMove from = *m_pendingMove;
    m_pendingMove.reset();
    EmitRemoved(from, out);
}

} // namespace plat
