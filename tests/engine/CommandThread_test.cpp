// The command thread's message queue: messages arrive in posting order, a waiting taker wakes at the
// next post, closing wakes it and hands back what was queued, and later posts are refused. The command
// thread frees the heap parameters of what it takes and of what is left when it ends (under
// AddressSanitizer a parameter left behind is a reported leak).
#include "EngineUserDb.h"
#include "engine/ChangesInHand.h"
#include "engine/FileSystemTracker.h"
#include "engine/ScanService.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/TansyiMessages.h"
#include "engine/ThreadMessageQueue.h"
#include "engine/TrackChange.h"
#include "engine/TrackNotifyTarget.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadMessageQueue, OrderWakeAndClose)
{
    CThreadMessageQueue queue;
    std::vector<unsigned> taken;
    std::thread owner([&] {
        tagThreadMessage message;
        while (queue.Get(message)) {
            taken.push_back(message.message);
            EXPECT_EQ(message.wParam, message.message + 1u);
            EXPECT_EQ(message.lParam, -static_cast<intptr_t>(message.message));
        }
    });
    for (unsigned number = TANSYI_WM_SCAN_LOCAL_REMOTE; number <= TANSYI_WM_RESUME_TASKS; ++number)
        ASSERT_TRUE(queue.Post(number, number + 1u, -static_cast<intptr_t>(number)));
    // Closing hands back whatever the owner had not taken yet; together nothing is lost.
    std::vector<tagThreadMessage> left = queue.Close();
    owner.join();
    for (const tagThreadMessage& message : left)
        taken.push_back(message.message);
    ASSERT_EQ(taken.size(), 12u);
    for (unsigned i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], TANSYI_WM_SCAN_LOCAL_REMOTE + i);
    EXPECT_FALSE(queue.Post(TANSYI_WM_STOP, 0, 0));
    tagThreadMessage message;
    EXPECT_FALSE(queue.Get(message));
}

TEST(ThreadMessageQueue, CloseWakesAWaitingTaker)
{
    CThreadMessageQueue queue;
    std::thread owner([&] {
        tagThreadMessage message;
        EXPECT_FALSE(queue.Get(message));
    });
    EXPECT_TRUE(queue.Close().empty());
    owner.join();
}

TEST(CommandThread, FreesTheParametersOfEveryMessage)
{
    auto notice = [] { return reinterpret_cast<uintptr_t>(new TrackNotice{"/s", TRACK_NOTICE_CHANGES}); };
    auto batch = [] { return reinterpret_cast<intptr_t>(new TrackChangeBatch(3)); };
    auto folderId = [] { return reinterpret_cast<intptr_t>(new std::string("root")); };
    {
        CTansyiEventProcesser thread;
        ASSERT_TRUE(thread.CreateThread());
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_TRACK_NOTIFY, notice(), batch()));
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_TRACK_NOTIFY, notice(), 0));
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_START_SYNC_SERVER, 0, folderId()));
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_HANDLED_UP_TO_HERE, 0,
                                                 reinterpret_cast<intptr_t>(new std::promise<void>)));
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_STOP, 0, 0));
        }
    } // ends, most likely with messages still queued
}

// A batch posted to the command thread is in hand until the thread has handled it, or dropped it
// unhandled at its end: the places its changes make, delete or rename count, and what lies below them;
// an edit's place, a name that only begins alike and the folder around a change do not.
TEST(CommandThread, PostedChangesAreInHandUntilHandled)
{
    const auto post = [](CTansyiEventProcesser& thread) {
        auto batch = std::make_unique<TrackChangeBatch>();
        batch->push_back({DCHG_RNAME, 0, "/s", "/s", "old", "pics"});
        batch->push_back({FCHG_DEL, 0, "", "/s/docs", "a.txt", ""});
        batch->push_back({FCHG_MOD3, 0, "", "/s", "c.md", ""});
        return thread.PostTrackNotify(std::make_unique<TrackNotice>(TrackNotice{"/s", TRACK_NOTICE_CHANGES}),
                                      std::move(batch));
    };
    const struct
    {
        const char* path;
        bool covered;
    } cases[] = {
        {"/s/pics", true},  {"/s/pics/b.txt", true}, {"/s//pics/", true},
        {"/s/old", true},   {"/s/docs/a.txt", true}, {"/s/docs", false},
        {"/s/c.md", false}, {"/s/pictures", false},  {"/s", false},
    };
    {
        CTansyiEventProcesser idle; // never started: nothing posted to it is handled
        ASSERT_TRUE(post(idle));
        for (const auto& c : cases)
            EXPECT_EQ(ChangesInHand::CoverPlace(c.path), c.covered) << c.path;
    }
    EXPECT_FALSE(ChangesInHand::CoverPlace("/s/pics")) << "dropped unhandled at the thread's end";

    CTansyiEventProcesser thread;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(post(thread));
    auto handled = std::make_unique<std::promise<void>>();
    std::future<void> done = handled->get_future();
    ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_HANDLED_UP_TO_HERE, 0,
                                         reinterpret_cast<intptr_t>(handled.release())));
    ASSERT_EQ(done.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_FALSE(ChangesInHand::CoverPlace("/s/pics"));
}

// The scans as the command thread sees them: what it asked to scan, in order.
class CRecordingScans : public IScanService
{
public:
    void BeginScanCycle() override {}
    void AnnounceNextScanStart() override {}
    void ScanLocal(const tagSyncDirRow& binding) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_local.push_back(binding.REMOTE_ID);
    }
    void ScanRemote(const std::vector<tagSyncDirRow>& bindings, bool getAll) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string ids = getAll ? "full:" : "incremental:";
        for (const tagSyncDirRow& binding : bindings)
            ids += binding.REMOTE_ID + ";";
        m_remote.push_back(ids);
    }
    bool IsRemoteIdle() override { return true; }
    bool IsRemoteQueueEmpty() override { return true; }

    std::vector<std::string> Local()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_local;
    }
    std::vector<std::string> Remote()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_remote;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_local;
    std::vector<std::string> m_remote;
};

std::vector<int> g_notices;
std::mutex g_noticeLock;

int OnNotify(int code, void*, int*)
{
    std::lock_guard<std::mutex> guard(g_noticeLock);
    g_notices.push_back(code);
    return 0;
}

class ScanRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> guard(g_noticeLock);
            g_notices.clear();
        }
        TheApp().SetNotifyCallback(&OnNotify);
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, "r1", "/s/one", "0"}));
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, "r2", "/s/two", "0"}));
        m_thread.SetScanService(&m_scans);
    }
    void TearDown() override
    {
        m_thread.OnStopSync();
        TheApp().SetNotifyCallback(nullptr);
    }

    CEngineUserDb m_db;
    CRecordingScans m_scans;
    CTansyiEventProcesser m_thread; // handlers called directly
};

TEST_F(ScanRequestsTest, AllBindingsAreScannedLocallyThenListedTogether)
{
    m_thread.OnScanLocalAndRemote(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_scans.Remote().size() == 1; }));
    EXPECT_EQ(m_scans.Local(), (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(m_scans.Remote(), (std::vector<std::string>{"full:r1;r2;"}));
    // The scan thread idles until the next request, which it takes without a second thread.
    m_thread.OnScanLocalAndRemote(2);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_scans.Remote().size() == 2; }));
    EXPECT_EQ(m_scans.Remote()[1], "incremental:r1;r2;");
}

TEST_F(ScanRequestsTest, JustBoundFoldersAreScannedOnce)
{
    m_thread.AddBindDirId("r2");
    m_thread.AddBindDirId("unbound");
    m_thread.AddBindDirId("");
    EXPECT_EQ(m_thread.BindIds(), (std::vector<std::string>{"r2", "unbound"}));
    m_thread.OnScanLocalAndRemote(3);
    EXPECT_TRUE(m_thread.BindIds().empty());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_scans.Remote().size() == 1; }));
    EXPECT_EQ(m_scans.Local(), (std::vector<std::string>{"r2"}));
    EXPECT_EQ(m_scans.Remote(), (std::vector<std::string>{"full:r2;"}));
    m_thread.OnScanLocalAndRemote(3);
    EXPECT_TRUE(m_thread.ScanQueue().empty());
}

TEST_F(ScanRequestsTest, PauseAndResumeByStamp)
{
    const int64_t old = TheApp().NewActiveSyncTimeStamp();
    const int64_t current = TheApp().NewActiveSyncTimeStamp();
    m_thread.OnPauseSync(old);
    EXPECT_FALSE(CTansyiEventProcesser::IsPauseSync());
    m_thread.OnPauseSync(current);
    EXPECT_TRUE(CTansyiEventProcesser::IsPauseSync());
    {
        std::lock_guard<std::mutex> guard(g_noticeLock);
        EXPECT_EQ(g_notices, (std::vector<int>{TANSYI_NOTIFY_PAUSED}));
    }
    m_thread.OnResumeSync(old);
    EXPECT_TRUE(CTansyiEventProcesser::IsPauseSync());
    m_thread.OnResumeSync(TheApp().NewActiveSyncTimeStamp());
    EXPECT_FALSE(CTansyiEventProcesser::IsPauseSync());
    // A resume scans every binding incrementally.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_scans.Remote().size() == 1; }));
    EXPECT_EQ(m_scans.Remote(), (std::vector<std::string>{"incremental:r1;r2;"}));
}

TEST_F(ScanRequestsTest, PushRequestsBecomeOneIncrementalListing)
{
    const std::string r1 = "r1";
    const std::string unbound = "r9";
    m_thread.OnStartSyncServer(&r1);
    m_thread.OnStartSyncServer(&r1);
    m_thread.OnStartSyncServer(&unbound);
    EXPECT_EQ(m_thread.ServerDirs().size(), 1u);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_scans.Remote().size() == 1; }));
    EXPECT_EQ(m_scans.Remote(), (std::vector<std::string>{"incremental:r1;"}));
    EXPECT_TRUE(m_scans.Local().empty());
}

// Holds the tracker: its flush of a folder tracked with this filter stops in the filter until released,
// and the tracker's commands (a removal waits for that flush) with it.
struct tagTrackerHold
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
} g_hold;

int HoldingFilter(TrackChange&)
{
    std::unique_lock<std::mutex> guard(g_hold.lock);
    g_hold.entered = true;
    g_hold.changed.notify_all();
    g_hold.changed.wait(guard, [] { return g_hold.released; });
    return 1;
}

class CDroppedNotices : public ITrackNotifyTarget
{
public:
    bool PostTrackNotify(std::unique_ptr<TrackNotice>, std::unique_ptr<TrackChangeBatch>) override
    {
        return true;
    }
};

// Records where the tracker stood with each folder when it was scanned, and the scan thread's id.
class CWatchCheckingScans : public CRecordingScans
{
public:
    void BeginScanCycle() override { m_scanThread = gettid(); }
    void ScanLocal(const tagSyncDirRow& binding) override
    {
        m_states.push_back(CFileSystemTracker_Local::GetInstance()->WatchStateOf(binding.LOCAL_PATH));
        CRecordingScans::ScanLocal(binding);
    }

    std::atomic<pid_t> m_scanThread{0};
    std::vector<CFileSystemTracker_Local::EWatchState> m_states; // the scan thread's until it is idle
};

// Records, for each folder walked, whether the task table held a task for a path by then.
class CTaskCheckingScans : public CRecordingScans
{
public:
    CTaskCheckingScans(CUserDB& db, std::string relDir) : m_db(db), m_relDir(std::move(relDir)) {}
    void ScanLocal(const tagSyncDirRow& binding) override
    {
        std::vector<tagTaskTableRow> rows;
        m_db.SelectAllTaskTable(rows);
        m_taskSeen.push_back(std::any_of(
            rows.begin(), rows.end(), [&](const tagTaskTableRow& row) { return row.REL_DIR == m_relDir; }));
        CRecordingScans::ScanLocal(binding);
    }

    std::vector<bool> m_taskSeen; // the scan thread's until it is idle

private:
    CUserDB& m_db;
    const std::string m_relDir;
};

// A change the tracker still holds for a folder (it waits for the folder to be quiet) is handled before
// the folder is walked: the walk would otherwise meet its outcome first (a folder renamed here would
// look deleted and made anew), and the change, told afterwards, would be older than the tables.
TEST_F(ScanRequestsTest, TheChangesTheTrackerHoldsAreHandledBeforeTheFolderIsWalked)
{
    using State = CFileSystemTracker_Local::EWatchState;
    CFileSystemTracker_Local* const tracker = CFileSystemTracker_Local::GetInstance();
    ASSERT_NE(tracker, nullptr);
    testsupport::TempDir dir;
    const std::string bound = dir.File("bound");
    ASSERT_EQ(::mkdir(bound.c_str(), 0700), 0);
    ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, "r3", bound, "0"}));
    CTaskCheckingScans scans(m_db.Db(), "/r3/new.txt");
    m_thread.SetScanService(&scans);
    ASSERT_TRUE(m_thread.CreateThread());
    ASSERT_EQ(tracker->InitalizeTrackerFor(&m_thread, bound, nullptr, true), 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tracker->WatchStateOf(bound) == State::Watching; }));

    testsupport::WriteFile(bound + "/new.txt", "made just now");
    // The tracker reads the events at once and holds the change for seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    m_thread.AddBindDirId("r3");
    m_thread.OnScanLocalAndRemote(3);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return scans.Remote().size() == 1; }));
    EXPECT_EQ(scans.m_taskSeen, std::vector<bool>{true});

    EXPECT_EQ(tracker->DeleteTrackDirectory(bound), 1);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return tracker->WatchStateOf(bound) == State::NotTracked; }));
}

// A folder bound a moment ago is walked only once the tracker watches it: an item made after the walk
// passed and before the watch would be missed by both (until some later scan).
TEST_F(ScanRequestsTest, AFolderIsScannedOnlyOnceTheTrackerWatchesIt)
{
    using State = CFileSystemTracker_Local::EWatchState;
    CFileSystemTracker_Local* const tracker = CFileSystemTracker_Local::GetInstance();
    ASSERT_NE(tracker, nullptr);
    testsupport::TempDir dir;
    const std::string held = dir.File("held");
    const std::string bound = dir.File("bound");
    ASSERT_EQ(::mkdir(held.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(bound.c_str(), 0700), 0);
    ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, "r3", bound, "0"}));
    CWatchCheckingScans scans;
    m_thread.SetScanService(&scans);
    CDroppedNotices sink;
    {
        std::lock_guard<std::mutex> guard(g_hold.lock);
        g_hold.entered = g_hold.released = false;
    }

    // The tracker's commands stop behind a removal that waits for a flush held in its filter.
    ASSERT_EQ(tracker->InitalizeTrackerFor(&sink, held, &HoldingFilter, true), 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tracker->WatchStateOf(held) == State::Watching; }));
    testsupport::WriteFile(held + "/file", "x");
    {
        std::unique_lock<std::mutex> guard(g_hold.lock);
        ASSERT_TRUE(g_hold.changed.wait_for(guard, std::chrono::seconds(60), [] { return g_hold.entered; }));
    }
    ASSERT_EQ(tracker->DeleteTrackDirectory(held), 1);
    ASSERT_EQ(tracker->InitalizeTrackerFor(&sink, bound, nullptr, true), 1);
    EXPECT_EQ(tracker->WatchStateOf(bound), State::SettingUp);

    m_thread.AddBindDirId("r3");
    m_thread.OnScanLocalAndRemote(3);
    // The scan either walks the folder at once or waits for its watch.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const pid_t scanThread = scans.m_scanThread.load();
        return !scans.Local().empty() || (scanThread != 0 && testsupport::ThreadWaits(scanThread));
    }));
    {
        std::lock_guard<std::mutex> guard(g_hold.lock);
        g_hold.released = true;
    }
    g_hold.changed.notify_all();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return scans.Remote().size() == 1; }));
    EXPECT_EQ(scans.Local(), std::vector<std::string>{"r3"});
    EXPECT_EQ(scans.m_states, std::vector<State>{State::Watching});

    EXPECT_EQ(tracker->DeleteTrackDirectory(bound), 1);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        return tracker->WatchStateOf(bound) == State::NotTracked &&
               tracker->WatchStateOf(held) == State::NotTracked;
    }));
}

} // namespace
