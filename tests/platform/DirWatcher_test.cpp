// The inotify watcher on real folders: each kind of event with its path and type, folders that fill
// before their watch exists, folders renamed, moved in and moved out, the root deleted and moved,
// trees that would overlap, a real overflow of the kernel's queue and a real shortage of watches (in
// a user namespace of its own, where the limit can be lowered).
//
// EventLog collects the events; a test waits for what it expects with a generous deadline, so a slow
// machine never fails it. To show that something was not reported, a test makes a marker afterwards
// and waits for the marker: the kernel's queue keeps order, so anything earlier would have come first.
#include "platform/inotify/DirWatcher.h"

#include "support/TempDir.h"
#include "support/WatchLimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

using plat::DirEvent;
using plat::EDirEventKind;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

class EventLog : public plat::IDirWatchSink
{
public:
    void OnDirEvents(std::vector<DirEvent>& events) override
    {
        std::unique_lock lock(m_lock);
        m_events.insert(m_events.end(), events.begin(), events.end());
        m_cv.notify_all();
        if (m_hold) { // the reader stops here until Release, and the kernel's queue fills
            m_held = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return !m_hold; });
        }
    }

    bool WaitFor(const std::function<bool(const std::vector<DirEvent>&)>& done)
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, kDeadline, [&] { return done(m_events); });
    }
    bool WaitFor(EDirEventKind kind, const std::string& path, const std::string& newPath = {})
    {
        return WaitFor(
            [&](const std::vector<DirEvent>& events) { return Find(events, kind, path, newPath); });
    }
    // The first event of that kind and path (the last one seen when none came in time).
    DirEvent Event(EDirEventKind kind, const std::string& path)
    {
        DirEvent found;
        WaitFor([&](const std::vector<DirEvent>& events) {
            for (const DirEvent& e : events) {
                if (e.kind == kind && e.path == path) {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::vector<DirEvent> Events()
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }

    void Hold()
    {
        std::lock_guard lock(m_lock);
        m_hold = true;
    }
    bool WaitHeld()
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, kDeadline, [this] { return m_held; });
    }
    void Release()
    {
        std::lock_guard lock(m_lock);
        m_hold = false;
        m_cv.notify_all();
    }

    static bool Find(const std::vector<DirEvent>& events, EDirEventKind kind, const std::string& path,
                     const std::string& newPath = {})
    {
        for (const DirEvent& e : events) {
            if (e.kind == kind && e.path == path && e.newPath == newPath)
                return true;
        }
        return false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<DirEvent> m_events;
    bool m_hold = false;
    bool m_held = false;
};

void Write(const std::string& path, const std::string& content = "x")
{
    testsupport::WriteFile(path, content);
}

void MakeDir(const std::string& path)
{
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

void Move(const std::string& from, const std::string& to)
{
    ASSERT_EQ(rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// The paths of every Added event below a folder.
std::set<std::string> AddedBelow(const std::vector<DirEvent>& events, const std::string& folder)
{
    std::set<std::string> added;
    for (const DirEvent& e : events) {
        if (e.kind == EDirEventKind::Added && e.path.rfind(folder + "/", 0) == 0)
            added.insert(e.path);
    }
    return added;
}

class DirWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeDir(m_root);
        MakeDir(m_outside);
        ASSERT_EQ(m_watcher.Start(), 0);
        ASSERT_EQ(m_watcher.AddTree(1, m_root, true, nullptr), 0);
    }

    std::string In(const std::string& rel) const { return m_root + "/" + rel; }

    testsupport::TempDir m_tmp;
    const std::string m_root = m_tmp.Path() + "/root";
    const std::string m_outside = m_tmp.Path() + "/outside";
    EventLog m_log;
    plat::DirWatcher m_watcher{m_log};
};

TEST_F(DirWatcherTest, ReportsEachKindWithItsPathAndType)
{
    MakeDir(In("d"));
    EXPECT_TRUE(m_log.Event(EDirEventKind::Added, In("d")).isDir);

    Write(In("d/a.txt"), "hello");
    EXPECT_FALSE(m_log.Event(EDirEventKind::Added, In("d/a.txt")).isDir);
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Modified, In("d/a.txt")));
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::ClosedWrite, In("d/a.txt")));

    Move(In("d/a.txt"), In("d/b.txt"));
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Renamed, In("d/a.txt"), In("d/b.txt")));

    MakeDir(In("e"));
    ASSERT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("e"))); // reported once its watch is in place
    Move(In("d/b.txt"), In("e/b.txt"));                        // another folder of the tree: still one rename
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Renamed, In("d/b.txt"), In("e/b.txt")));

    Move(In("e"), In("f")); // a folder renamed: what happens in it later carries the new path
    EXPECT_TRUE(m_log.Event(EDirEventKind::Renamed, In("e")).isDir);
    Write(In("f/c.txt"));
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("f/c.txt")));

    ASSERT_EQ(unlink(In("f/b.txt").c_str()), 0);
    EXPECT_FALSE(m_log.Event(EDirEventKind::Removed, In("f/b.txt")).isDir);
    ASSERT_EQ(rmdir(In("d").c_str()), 0);
    EXPECT_TRUE(m_log.Event(EDirEventKind::Removed, In("d")).isDir); // the type of a removed folder
}

TEST_F(DirWatcherTest, FolderMovedInWithItsItemsReportsEveryItemAndWatchesEveryFolder)
{
    const std::string made = m_outside + "/new";
    MakeDir(made);
    std::set<std::string> expected{In("new/top.txt")};
    Write(made + "/top.txt");
    for (int d = 0; d < 10; ++d) {
        const std::string sub = "/sub" + std::to_string(d);
        MakeDir(made + sub);
        expected.insert(In("new" + sub));
        for (int f = 0; f < 100; ++f) {
            Write(made + sub + "/f" + std::to_string(f));
            expected.insert(In("new" + sub + "/f" + std::to_string(f)));
        }
    }
    Move(made, In("new"));
    EXPECT_TRUE(m_log.Event(EDirEventKind::Added, In("new")).isDir);
    EXPECT_TRUE(m_log.WaitFor([&](const auto& events) { return AddedBelow(events, In("new")) == expected; }));

    Write(In("new/sub9/f99"), "changed"); // the folders below the new one are watched too
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Modified, In("new/sub9/f99")));
}

TEST_F(DirWatcherTest, FolderFilledRightAfterItsCreationMissesNoFile)
{
    for (int round = 0; round < 3; ++round) {
        const std::string folder = In("burst" + std::to_string(round));
        MakeDir(folder);
        std::set<std::string> expected;
        for (int f = 0; f < 1000; ++f) {
            Write(folder + "/f" + std::to_string(f));
            expected.insert(folder + "/f" + std::to_string(f));
        }
        EXPECT_TRUE(m_log.WaitFor([&](const auto& events) { return AddedBelow(events, folder) == expected; }))
            << "round " << round;
    }
}

// A folder made and renamed before the reader handled its creation: the watch of its first name finds
// nothing there. The rename must leave it watched at its new name, what it held reported, and what is
// made in it later too.
TEST_F(DirWatcherTest, AFolderRenamedBeforeItsCreationWasHandledIsWatchedAtItsNewName)
{
    m_log.Hold();
    Write(In("trigger"));
    ASSERT_TRUE(m_log.WaitHeld());
    MakeDir(In("made"));
    Write(In("made/early.txt"));
    Move(In("made"), In("kept"));
    m_log.Release();
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Renamed, In("made"), In("kept")));
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("kept/early.txt")));

    Write(In("kept/late.txt"));
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("kept/late.txt")))
        << "a file made in the renamed folder was not reported";
}

TEST_F(DirWatcherTest, FolderMovedOutIsForgotten)
{
    MakeDir(In("x"));
    MakeDir(In("x/y"));
    ASSERT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("x/y")));
    EXPECT_EQ(m_watcher.WatchCount(), 3u);

    Move(In("x"), m_outside + "/x");
    EXPECT_TRUE(m_log.Event(EDirEventKind::Removed, In("x")).isDir);
    Write(m_outside + "/x/y/late.txt");
    Write(In("marker"));
    ASSERT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("marker")));
    for (const DirEvent& e : m_log.Events())
        EXPECT_EQ(e.path.find("late.txt"), std::string::npos) << e.path;
    EXPECT_EQ(m_watcher.WatchCount(), 1u);
}

TEST_F(DirWatcherTest, RootDeletedAndRootMovedAreReported)
{
    const std::string second = m_tmp.Path() + "/second";
    MakeDir(second);
    ASSERT_EQ(m_watcher.AddTree(2, second, true, nullptr), 0);
    ASSERT_EQ(rmdir(second.c_str()), 0);
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::RootDeleted, second));

    const std::string moved = m_outside + "/moved-root";
    Move(m_root, moved);
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::RootMoved, m_root));
    m_watcher.MoveTree(1, moved);
    Write(moved + "/after.txt");
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Added, moved + "/after.txt"));
}

TEST_F(DirWatcherTest, OverlappingTreesAreRefusedAndLeaveTheFirstAlone)
{
    MakeDir(In("inner"));
    ASSERT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("inner")));
    EXPECT_EQ(m_watcher.AddTree(2, In("inner"), true, nullptr), EEXIST);
    EXPECT_EQ(m_watcher.AddTree(3, m_tmp.Path(), true, nullptr), EEXIST);
    EXPECT_EQ(m_watcher.AddTree(1, m_outside, true, nullptr), EEXIST); // the id is taken
    EXPECT_EQ(m_watcher.AddTree(4, m_tmp.Path() + "/missing", true, nullptr), ENOENT);

    Write(In("inner/still.txt"));
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("inner/still.txt")));
    EXPECT_EQ(m_watcher.WatchCount(), 2u);
}

TEST_F(DirWatcherTest, AddTreeVisitsEveryItemBelowTheRoot)
{
    const std::string other = m_tmp.Path() + "/other";
    MakeDir(other);
    MakeDir(other + "/a");
    Write(other + "/a/1.txt", "12345");
    Write(other + "/2.txt");
    std::map<std::string, off_t> seen;
    ASSERT_EQ(
        m_watcher.AddTree(2, other, true,
                          [&](const std::string& path, const struct stat& st) { seen[path] = st.st_size; }),
        0);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[other + "/a/1.txt"], 5);
    EXPECT_TRUE(seen.count(other + "/2.txt"));
}

// Reads max_queued_events; 0 when it cannot be read.
long MaxQueuedEvents()
{
    std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
    long value = 0;
    in >> value;
    return value;
}

TEST_F(DirWatcherTest, KernelQueueOverflowIsReportedAndRewatchWatchesWhatWasMissed)
{
    const long limit = MaxQueuedEvents();
    if (limit <= 0 || limit > 200000)
        GTEST_SKIP() << "max_queued_events is " << limit << ": too large to fill in a unit test";
    m_log.Hold();
    Write(In("first"));
    ASSERT_TRUE(m_log.WaitHeld());
    // Each new file queues at least a creation and a close: enough of them overfill the queue. They go
    // straight into the root: a new folder would get its watch only from the held reader.
    for (long i = 0; i < limit / 2 + 100; ++i)
        Write(In("f" + std::to_string(i)));
    MakeDir(In("unseen")); // its creation is lost with the rest, so it gets no watch now
    m_log.Release();
    ASSERT_TRUE(m_log.WaitFor([](const auto& events) {
        for (const DirEvent& e : events) {
            if (e.kind == EDirEventKind::Overflow && e.tree == 1)
                return true;
        }
        return false;
    }));

    std::set<std::string> visited;
    EXPECT_EQ(
        m_watcher.Rewatch(1, [&](const std::string& path, const struct stat&) { visited.insert(path); }), 0);
    EXPECT_TRUE(visited.count(In("unseen")));
    Write(In("unseen/x"));
    EXPECT_TRUE(m_log.WaitFor(EDirEventKind::Added, In("unseen/x")));
}

TEST(DirWatcher, RunningOutOfWatchesIsReportedAndTheRestStaysWatched)
{
    testsupport::TempDir tmp;
    const std::string root = tmp.Path() + "/root";
    for (const char* dir : {"", "/a", "/b", "/c", "/d", "/e", "/f"})
        ASSERT_EQ(mkdir((root + dir).c_str(), 0755), 0);
    const int rc = testsupport::InUserNamespaceWithWatchLimit(4, [&] {
        EventLog log;
        plat::DirWatcher watcher(log);
        if (watcher.Start() != 0)
            return 10;
        if (watcher.AddTree(1, root, true, nullptr) != ENOSPC)
            return 11;
        if (watcher.WatchCount() != 4)
            return 12;
        Write(root + "/kept.txt"); // the root still reports
        if (!log.WaitFor(EDirEventKind::Added, root + "/kept.txt"))
            return 13;
        mkdir((root + "/late").c_str(), 0755);
        if (!log.WaitFor(EDirEventKind::WatchLimit, root + "/late"))
            return 14;
        return 0;
    });
    if (rc == 77)
        GTEST_SKIP() << "no user namespace with a lower watch limit here";
    EXPECT_EQ(rc, 0);
}

} // namespace
