// The scans as the command thread drives them: start and end notices pair up, a binding whose folder
// cannot be listed is left out of the remote listing, and the periodic listing's interval setting.
#include "EngineUserDb.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "engine/EngineScans.h"
#include "engine/ScanRemote.h"
#include "engine/TansyiApp.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::mutex g_lock;
std::vector<int> g_codes;
std::atomic<bool> g_beginOnEnd{false}; // the listener begins the next cycle as soon as one ends

int OnNotify(int code, void*, int*)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_codes.push_back(code);
    }
    if (code == TANSYI_NOTIFY_SCANRMOTEEND && g_beginOnEnd.exchange(false))
        CEngineScans::Instance().BeginScanCycle();
    return 0;
}

int Count(int code)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(std::count(g_codes.begin(), g_codes.end(), code));
}

class EngineScansTest : public ::testing::Test
{
protected:
    void SetUp() override { TheApp().SetNotifyCallback(&OnNotify); }
    void TearDown() override
    {
        CScanRemote::GetInstance()->SetSender(nullptr);
        TheApp().SetNotifyCallback(nullptr);
    }

    CEngineUserDb m_db;
};

TEST_F(EngineScansTest, StartAndEndNoticesPairUpAndAnUnlistableBindingIsNotListed)
{
    int requests = 0;
    CScanRemote::GetInstance()->SetSender([&](const tagSyncDirFileInfoParam&, void*) {
        ++requests;
        return 0;
    });
    const tagSyncDirRow missing{0, "2001", m_db.Dir().File("not-there"), "0"};
    ASSERT_TRUE(m_db.Db().InsertSyncDirTable(missing));

    CEngineScans& scans = CEngineScans::Instance();
    scans.BeginScanCycle();
    scans.BeginScanCycle(); // announced already: nothing more
    EXPECT_EQ(Count(TANSYI_NOTIFY_SCANRMOTESTART), 1);
    EXPECT_EQ(Count(TANSYI_NOTIFY_SCAN_SIDEBAR), 1);

    scans.ScanLocal(missing);
    EXPECT_EQ(Count(TANSYI_NOTIFY_TRACK_NOACCESS), 1);
    // A listener that begins the next cycle on the end's notice has that cycle announced again.
    g_beginOnEnd = true;
    scans.ScanRemote({missing}, true);
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(scans.IsRemoteIdle());
    ASSERT_TRUE(testsupport::WaitUntil([] { return Count(TANSYI_NOTIFY_SCANRMOTEEND) == 1; },
                                       std::chrono::seconds(30)));
    EXPECT_TRUE(testsupport::WaitUntil([] { return Count(TANSYI_NOTIFY_SCANRMOTESTART) == 2; }));
    EXPECT_EQ(Count(TANSYI_NOTIFY_SCAN_SIDEBAR), 3);
}

TEST_F(EngineScansTest, RemoteScanIntervalComesFromTheSettings)
{
    EXPECT_EQ(CEngineScans::RemoteScanInterval(), 600);
    const struct
    {
        const char* value;
        int seconds;
    } cases[] = {{"30", 30}, {"1", 1}, {"0", 600}, {"-5", 600}, {"soon", 600}, {"", 600}};
    ASSERT_TRUE(m_db.Db().InsertConfigTable({REMOTE_SCAN_INTERVAL, "600"}));
    for (const auto& c : cases) {
        ASSERT_TRUE(m_db.Db().UpdateConfigTable({REMOTE_SCAN_INTERVAL, c.value}));
        EXPECT_EQ(CEngineScans::RemoteScanInterval(), c.seconds) << c.value;
    }
}

} // namespace
