// The command thread's message queue: messages arrive in posting order, a waiting taker wakes at the
// next post, closing wakes it and hands back what was queued, and later posts are refused. The command
// thread frees the heap parameters of what it takes and of what is left when it ends (under
// AddressSanitizer a parameter left behind is a reported leak).
#include "EngineUserDb.h"
#include "engine/ScanService.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/TansyiMessages.h"
#include "engine/ThreadMessageQueue.h"
#include "engine/TrackChange.h"

#include <gtest/gtest.h>

#include "support/Waiting.h"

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
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_STOP, 0, 0));
        }
    } // ends, most likely with messages still queued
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

} // namespace
