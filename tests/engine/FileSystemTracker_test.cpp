// The file-system tracker on real folders through inotify, with the delays the command thread sees:
// bursts that cancel out or fold into one change, renames within and across tracked folders, folders
// filled before their watch exists, the tracked folder itself renamed, moved and deleted, a real
// overflow of the kernel's queue and a real shortage of watches (both ask for a scan), a large file
// held back until its writer closes it, and the add and removal calls.
//
// NoticeLog is the command thread's stand-in: it keeps every notice. A test waits for what it expects
// with a generous deadline, so a slow machine never fails it. To show that something was not
// delivered, a test makes a marker file afterwards and waits for the marker's change: the kernel keeps
// the order of events and the tracker the order of changes, so anything earlier would have come first.
#include "engine/FileSystemTracker.h"

#include "TrackChangeText.h"
#include "engine/TrackNotifyTarget.h"
#include "support/TempDir.h"
#include "support/WatchLimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);
using State = CFileSystemTracker_Local::EWatchState;

struct Received
{
    TrackNotice notice;
    TrackChangeBatch batch;
};

class NoticeLog : public ITrackNotifyTarget
{
public:
    bool PostTrackNotify(std::unique_ptr<TrackNotice> notice,
                         std::unique_ptr<TrackChangeBatch> batch) override
    {
        std::lock_guard lock(m_lock);
        m_received.push_back({*notice, batch ? *batch : TrackChangeBatch{}});
        m_cv.notify_all();
        return true;
    }

    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done)
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, kDeadline, [&] { return done(m_received); });
    }
    std::vector<Received> All()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }
    // Every change delivered for the tracked folder `folder`, as text relative to base, in order.
    std::vector<std::string> Changes(const std::string& folder, const std::string& base)
    {
        std::vector<std::string> texts;
        for (const Received& r : All()) {
            if (r.notice.code != TRACK_NOTICE_CHANGES || r.notice.path != folder)
                continue;
            for (const std::string& text : tracktest::Describe(r.batch, base))
                texts.push_back(text);
        }
        return texts;
    }
    bool WaitForChange(const std::string& folder, const std::string& base, const std::string& text)
    {
        return WaitFor([&](const std::vector<Received>& received) {
            for (const Received& r : received) {
                if (r.notice.code != TRACK_NOTICE_CHANGES || r.notice.path != folder)
                    continue;
                const std::vector<std::string> texts = tracktest::Describe(r.batch, base);
                if (std::find(texts.begin(), texts.end(), text) != texts.end())
                    return true;
            }
            return false;
        });
    }
    bool WaitForNotice(const std::string& path, TRACK_NOTICE_CODE code)
    {
        return WaitFor(
            [&](const std::vector<Received>& received) { return Count(received, path, code) > 0; });
    }
    static size_t Count(const std::vector<Received>& received, const std::string& path,
                        TRACK_NOTICE_CODE code)
    {
        return std::count_if(received.begin(), received.end(), [&](const Received& r) {
            return r.notice.path == path && r.notice.code == code;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Received> m_received;
};

// Drops scratch files, as the engine's filter drops editors' temporary files.
int DropScratch(TrackChange& change)
{
    const std::string& name =
        change.type == FCHG_NEW || change.type == DCHG_NEW ? change.NewName : change.OldName;
    return name.ends_with(".scratch") ? 1 : 0;
}

std::mutex g_logLock;
std::vector<std::string> g_logLines;

void KeepLogLine(int, int, const char*, const std::string& line)
{
    std::lock_guard lock(g_logLock);
    g_logLines.push_back(line);
}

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

bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class FileSystemTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeDir(m_root);
        ASSERT_TRUE(m_tracker);
    }

    // Tracks a folder and waits until its watches are in place (the add is carried out on the tracker's
    // own thread): from then on nothing made in it escapes, while what is made before is simply there.
    void Track(const std::string& folder, TrackFilterProc filter = DropScratch, bool subtree = true)
    {
        size_t folders = 1;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            folders += subtree && entry.is_directory() ? 1 : 0;
        const size_t expected = m_tracker->WatchCount() + folders;
        ASSERT_EQ(m_tracker->InitalizeTrackerFor(&m_log, folder, filter, subtree), 1);
        // The tracker thread counts the watches before it marks the folder as watched: wait for both.
        ASSERT_TRUE(WaitUntil([&] {
            return m_tracker->WatchCount() == expected && m_tracker->WatchStateOf(folder) == State::Watching;
        }));
    }
    std::string In(const std::string& rel) const { return m_root + "/" + rel; }
    std::vector<std::string> Changes() { return m_log.Changes(m_root, m_root); }
    // Makes a marker and waits until its creation is delivered: everything before it has been too.
    void Marker(const std::string& name)
    {
        Write(In(name));
        ASSERT_TRUE(m_log.WaitForChange(m_root, m_root, "FCHG_NEW " + name));
    }

    testsupport::TempDir m_tmp;
    const std::string m_root = m_tmp.Path() + "/root";
    NoticeLog m_log;
    std::unique_ptr<CFileSystemTracker_Local> m_tracker = CFileSystemTracker_Local::Create();
};

TEST_F(FileSystemTrackerTest, BurstsThatCancelOutOrFoldAreDeliveredAsOneChange)
{
    Write(In("kept"), "old");
    MakeDir(In("s"));
    Write(In("s/A"));
    Track(m_root);

    // Created and deleted within a second: nothing, unless the reading thread met the file standing
    // (this thread was held between the two): then its deletion, which makes no task for a name the
    // cloud never had, since a scan may have put it there meanwhile.
    Write(In("brief"));
    ASSERT_EQ(unlink(In("brief").c_str()), 0);
    ASSERT_EQ(unlink(In("kept").c_str()), 0); // deleted and created again: one modification
    Write(In("kept"), "new");
    Move(In("s/A"), In("s/B")); // A -> B -> C: one rename
    Move(In("s/B"), In("s/C"));
    Write(In("notes.scratch")); // dropped by the filter
    Marker("marker");
    std::vector<std::string> changes = Changes();
    if (!changes.empty() && changes.front() == "FCHG_DEL brief")
        changes.erase(changes.begin());
    EXPECT_EQ(changes,
              (std::vector<std::string>{"FCHG_MOD3 kept", "FCHG_RNAME s/A -> s/C", "FCHG_NEW marker"}));
}

TEST_F(FileSystemTrackerTest, AFolderThatIsNeverQuietStillHasItsChangesDelivered)
{
    Track(m_root);
    Write(In("first"));
    // A program writes on and on (more often than the flush waits for quiet), until the first change is
    // delivered or for 30 s at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool delivered = false;
    for (int write = 0; !delivered && std::chrono::steady_clock::now() < end; ++write) {
        Write(In("busy"), std::to_string(write));
        const std::vector<std::string> changes = Changes();
        delivered = std::find(changes.begin(), changes.end(), "FCHG_NEW first") != changes.end();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(delivered) << "the changes were held while the folder stayed busy";
}

TEST_F(FileSystemTrackerTest, NewFolderFilledAtOnceIsOneChangeAndEveryFileInItIsKnown)
{
    Track(m_root);
    MakeDir(In("d"));
    for (int i = 0; i < 1000; ++i) // mostly made before the folder's own watch exists
        Write(In("d/f" + std::to_string(i)));
    ASSERT_TRUE(m_log.WaitForChange(m_root, m_root, "DCHG_NEW d"));
    Marker("marker");
    EXPECT_EQ(Changes(), (std::vector<std::string>{"DCHG_NEW d", "FCHG_NEW marker"}));

    // A change to a file is a modification only when the tracker knew the file: so it saw all of them.
    std::vector<std::string> expected = Changes();
    for (int i = 0; i < 1000; i += 111) {
        Write(In("d/f" + std::to_string(i)), "changed");
        expected.push_back("FCHG_MOD3 d/f" + std::to_string(i));
    }
    Marker("marker2");
    expected.push_back("FCHG_NEW marker2");
    EXPECT_EQ(Changes(), expected);
}

TEST_F(FileSystemTrackerTest, MovesWithinAFolderAreRenamesAndAcrossTrackedFoldersDeletionsAndCreations)
{
    const std::string other = m_tmp.Path() + "/other";
    MakeDir(other);
    MakeDir(In("a"));
    MakeDir(In("b"));
    Write(In("a/x"));
    Write(In("a/y"));
    Track(m_root);
    Track(other);

    Move(In("a/x"), In("b/x"));    // another folder of the same tracked folder
    Move(In("a/y"), other + "/y"); // into another tracked folder
    Marker("marker");
    Move(In("a"), In("c")); // a folder renamed: what follows in it carries its new path
    Write(In("c/z"));
    Marker("marker2");
    EXPECT_EQ(Changes(), (std::vector<std::string>{"FCHG_RNAME a/x -> b/x", "FCHG_DEL a/y", "FCHG_NEW marker",
                                                   "DCHG_RNAME a -> c", "FCHG_NEW c/z", "FCHG_NEW marker2"}));
    ASSERT_TRUE(m_log.WaitForChange(other, other, "FCHG_NEW y"));
}

// A file made and renamed within one burst may be known by its first name already (a scan can find it
// and the cloud hold it before the tracker speaks), so the rename is delivered as one, also when
// another move follows at once.
TEST_F(FileSystemTrackerTest, AFileMadeAndRenamedInOneBurstIsDeliveredAsItsRename)
{
    MakeDir(In("docs"));
    Write(In("docs/a.txt"));
    Track(m_root);

    Write(In("b.txt"));
    Move(In("b.txt"), In("b2.txt"));
    Move(In("docs/a.txt"), In("a.txt"));
    Marker("marker");
    // The creation comes first when the tracker saw the file before the rename; it then makes no task.
    // A flush between the write's events and the rename (a busy machine) reports the write as well, at
    // the name the file has by then.
    std::vector<std::string> changes = Changes();
    std::erase(changes, "FCHG_NEW b.txt");
    std::erase(changes, "FCHG_MOD3 b2.txt");
    EXPECT_EQ(changes, (std::vector<std::string>{"FCHG_RNAME b.txt -> b2.txt",
                                                 "FCHG_RNAME docs/a.txt -> a.txt", "FCHG_NEW marker"}));
}

TEST_F(FileSystemTrackerTest, TheTrackedFolderRenamedMovedAndDeletedIsReported)
{
    Track(m_root);
    Marker("started");

    const std::string renamed = m_tmp.Path() + "/renamed";
    Move(m_root, renamed);
    ASSERT_TRUE(m_log.WaitForNotice(m_root, TRACK_NOTICE_RENAMED));
    for (const Received& r : m_log.All()) {
        if (r.notice.code != TRACK_NOTICE_RENAMED)
            continue;
        ASSERT_EQ(r.batch.size(), 1u);
        const TrackChange& change = r.batch.front(); // the folder's new parent and both names
        EXPECT_EQ(change.type, DCHG_RNAME);
        EXPECT_EQ(change.Parent, m_tmp.Path());
        EXPECT_EQ(change.OldName, "root");
        EXPECT_EQ(change.NewName, "renamed");
        EXPECT_EQ(change.NewParent, "");
    }
    Write(renamed + "/after");
    EXPECT_TRUE(m_log.WaitForChange(renamed, renamed, "FCHG_NEW after"));

    MakeDir(m_tmp.Path() + "/elsewhere");
    const std::string moved = m_tmp.Path() + "/elsewhere/renamed";
    Move(renamed, moved);
    EXPECT_TRUE(m_log.WaitForNotice(renamed, TRACK_NOTICE_MOVED));

    std::filesystem::remove_all(moved);
    EXPECT_TRUE(m_log.WaitForNotice(moved, TRACK_NOTICE_DELETED));
    EXPECT_TRUE(WaitUntil([&] { return m_tracker->FolderCount() == 0; }));
    EXPECT_EQ(NoticeLog::Count(m_log.All(), moved, TRACK_NOTICE_DELETED), 1u);
}

// The kernel's queue overflows for real while the tracker's reading thread waits: the check reports a
// deleted folder's loss with the tracker's lock held, and the log line it writes then is held (below)
// while files pour in; the reading thread needs that lock for the next event.
std::mutex g_holdLock;
std::condition_variable g_holdCv;
bool g_holdDeletionLine = false;
bool g_deletionLineHeld = false;

void HoldDeletionLine(int, int, const char*, const std::string& line)
{
    if (line.find("dir had beendeleted") == std::string::npos)
        return;
    std::unique_lock lock(g_holdLock);
    g_deletionLineHeld = true;
    g_holdCv.notify_all();
    g_holdCv.wait(lock, [] { return !g_holdDeletionLine; });
}

TEST_F(FileSystemTrackerTest, KernelQueueOverflowAsksForAScanAndWatchesWhatWasMissed)
{
    long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 200000)
        GTEST_SKIP() << "max_queued_events is " << limit << ": too large to fill in a unit test";
    const std::string victim = m_tmp.Path() + "/victim";
    MakeDir(victim);
    Track(victim);
    Track(m_root);
    g_holdDeletionLine = true;
    CFileSystemTracker_Local::SetLogProc(HoldDeletionLine);
    ASSERT_EQ(rmdir(victim.c_str()), 0);
    {
        std::unique_lock lock(g_holdLock);
        ASSERT_TRUE(g_holdCv.wait_for(lock, kDeadline, [] { return g_deletionLineHeld; }));
    }
    // The reading thread takes what is queued until the queue is empty for a moment, then waits for the
    // tracker's lock: four times the queue's size in events (a creation and a close per file) overflow
    // it even when that moment comes late.
    for (long i = 0; i < 2 * limit; ++i)
        Write(In("f" + std::to_string(i)));
    MakeDir(In("unseen")); // its creation is lost with the rest
    {
        std::lock_guard lock(g_holdLock);
        g_holdDeletionLine = false;
        g_holdCv.notify_all();
    }
    ASSERT_TRUE(m_log.WaitForNotice(m_root, TRACK_NOTICE_RESCAN));
    CFileSystemTracker_Local::SetLogProc(nullptr);

    EXPECT_TRUE(m_log.WaitForNotice(victim, TRACK_NOTICE_DELETED));

    // Whatever came through is delivered first, so that a new folder's record cannot cover what
    // follows; then a file in the folder whose creation was lost is reported: it is watched again.
    // (Should the reading thread have taken the folder's creation before it waited, the folder was
    // watched at once; the watcher's own test holds its reader for certain.)
    Marker("settled");
    Write(In("unseen/x"));
    EXPECT_TRUE(m_log.WaitForChange(m_root, m_root, "FCHG_NEW unseen/x"));
}

TEST(FileSystemTracker, RunningOutOfWatchesAsksForAScan)
{
    testsupport::TempDir tmp;
    const std::string root = tmp.Path() + "/root";
    for (const char* dir : {"", "/a", "/b"})
        ASSERT_EQ(mkdir((root + dir).c_str(), 0755), 0);
    const int rc = testsupport::InUserNamespaceWithWatchLimit(4, [&] {
        NoticeLog log;
        auto tracker = CFileSystemTracker_Local::Create();
        if (!tracker || tracker->InitalizeTrackerFor(&log, root, nullptr, true) != 1)
            return 10;
        if (!WaitUntil([&] { return tracker->WatchCount() == 3; }))
            return 11;
        mkdir((root + "/fits").c_str(), 0755);
        mkdir((root + "/over").c_str(), 0755); // one watch too many
        if (!log.WaitForNotice(root, TRACK_NOTICE_RESCAN))
            return 12;
        if (!log.WaitForChange(root, root, "DCHG_NEW over")) // reported all the same
            return 13;
        return 0;
    });
    if (rc == 77)
        GTEST_SKIP() << "no user namespace with a lower watch limit here";
    EXPECT_EQ(rc, 0);
}

// 400 MiB, sparse so that no disk fills, written in steps with flushes between them.
TEST_F(FileSystemTrackerTest, ALargeFileIsNotNewUntilItsWriterClosesIt)
{
    Track(m_root);
    const int fd = open(In("big").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(1 << 20, 'b');
    constexpr off_t kSize = 400LL << 20;
    ASSERT_EQ(pwrite(fd, chunk.data(), chunk.size(), 0), static_cast<ssize_t>(chunk.size()));
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    Marker("marker1");
    ASSERT_EQ(pwrite(fd, chunk.data(), chunk.size(), kSize - static_cast<off_t>(chunk.size())),
              static_cast<ssize_t>(chunk.size()));
    Marker("marker2");
    EXPECT_EQ(Changes(), (std::vector<std::string>{"FCHG_NEW marker1", "FCHG_NEW marker2"}));

    ASSERT_EQ(close(fd), 0);
    EXPECT_TRUE(m_log.WaitForChange(m_root, m_root, "FCHG_NEW big"));
}

TEST_F(FileSystemTrackerTest, AddingRefusesWhatCannotBeTrackedAndCountsRepeatedAdds)
{
    CFileSystemTracker_Local::SetLogProc(KeepLogLine);
    Write(m_tmp.Path() + "/file");
    EXPECT_EQ(m_tracker->InitalizeTrackerFor(&m_log, "", nullptr, true), 0);
    EXPECT_EQ(m_tracker->InitalizeTrackerFor(&m_log, "relative/root", nullptr, true), 0);
    EXPECT_EQ(m_tracker->InitalizeTrackerFor(&m_log, m_tmp.Path() + "/missing", nullptr, true), 0);
    EXPECT_EQ(m_tracker->InitalizeTrackerFor(&m_log, m_tmp.Path() + "/file", nullptr, true), 0);
    {
        std::lock_guard lock(g_logLock);
        EXPECT_EQ(std::count(g_logLines.begin(), g_logLines.end(),
                             "Get Attributes failed,directory [" + m_tmp.Path() +
                                 "/missing] is hidden or non-existent!"),
                  1);
        EXPECT_EQ(g_logLines.size(), 2u);
    }
    CFileSystemTracker_Local::SetLogProc(nullptr);
    EXPECT_EQ(m_tracker->WatchStateOf(m_tmp.Path() + "/missing"), State::NotTracked);

    Track("/" + m_root + "//"); // tracked as the plain path
    EXPECT_EQ(m_tracker->WatchStateOf(m_root), State::Watching);
    EXPECT_EQ(m_tracker->WatchStateOf(m_root + "/"), State::Watching);
    EXPECT_EQ(m_tracker->InitalizeTrackerFor(&m_log, m_root, DropScratch, true), 1); // the same folder again
    EXPECT_EQ(m_tracker->FolderCount(), 1u);
    EXPECT_EQ(m_tracker->DeleteTrackDirectory(m_root), 1); // one add is left
    Marker("still-tracked");
    EXPECT_EQ(m_tracker->DeleteTrackDirectory(m_root + "/"), 1);
    EXPECT_TRUE(WaitUntil([&] { return m_tracker->FolderCount() == 0 && m_tracker->WatchCount() == 0; }));
    EXPECT_EQ(m_tracker->WatchStateOf(m_root), State::NotTracked);
    EXPECT_EQ(m_tracker->DeleteTrackDirectory(m_root), 1) << "not tracked";
}

TEST_F(FileSystemTrackerTest, WithoutTheSubtreeOnlyTheFolderItselfIsWatched)
{
    MakeDir(In("sub"));
    Track(m_root, DropScratch, false);
    Write(In("sub/unseen"));
    Marker("marker");
    EXPECT_EQ(Changes(), std::vector<std::string>{"FCHG_NEW marker"});
    EXPECT_EQ(m_tracker->WatchCount(), 1u);
}

TEST_F(FileSystemTrackerTest, NestedTrackedFoldersEachGetTheirOwnChanges)
{
    const std::string inner = In("inner");
    MakeDir(inner);
    Track(m_root);
    Track(inner);
    Write(inner + "/f");
    EXPECT_TRUE(m_log.WaitForChange(m_root, m_root, "FCHG_NEW inner/f"));
    EXPECT_TRUE(m_log.WaitForChange(inner, inner, "FCHG_NEW f"));
}

} // namespace
