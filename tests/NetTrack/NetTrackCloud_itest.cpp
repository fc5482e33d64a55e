// The tracker's check against the local cloud, with the service's own probe and fallback
// (CNetTrackSystem) and the settings read from sdkconfig.ini: the probe route answering the return text
// makes the network usable; probes that keep missing hand the decision to the authentication server's
// test route, whose answer (or failure) decides. The clock only records, so nothing waits.
#include "NetTrackFakes.h"

#include "inc/NetTrack/NetStateSignal.h"
#include "inc/NetTrack/NetTrackLogic.h"
#include "inc/NetTrack/NetTrackSystem.h"
#include "inc/http/HttpX.h"
#include "service/IConfig.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using nettracktest::CRecordingClock;

constexpr const char* kTestRoute = "/varrow/usr/puc/kestrel/testConnect.do";

class NetTrackCloud : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        LocalCloudTest::SetUp();
        CHttpX::StartUp();
    }

    // Writes the settings (the local cloud's addresses, these keys on top) and runs one check.
    long CheckWith(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        EXPECT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_folder.Path(), keys).empty());
        CIConfig::SetConfigDir(m_folder.Path());
        CIConfig::InitConfigParam(nullptr);
        CHttpX::SetCaBundle(m_cloud.CaFile());
        const auto config = CIConfig::GetConfigParam();
        m_logic.OnTimer({config->NetTrackUrl, config->NetTrackReturn, config->NetTrackTimer}, true);
        return m_flag.load();
    }

    testsupport::TempDir m_folder;
    std::atomic<long> m_flag{1};
    CNetStateSignal m_signal{m_flag};
    CNetTrackSystem m_system;
    CRecordingClock m_clock;
    CNetTrackLogic m_logic{m_system, m_clock, m_signal, m_signal.Open()};
};

TEST_F(NetTrackCloud, TheProbeRouteAnsweringTheReturnTextIsUsable)
{
    ASSERT_TRUE(m_cloud.Fault({.path = kTestRoute, .action = "garbage", .count = 0}));
    EXPECT_EQ(CheckWith({{"NetTrackReturn", "ok"}, {"NetTrackTimer", "90"}}), 1);
    EXPECT_TRUE(m_clock.pauses.empty());
    EXPECT_EQ(m_logic.IsLimited(), 0);
    EXPECT_EQ(m_clock.armed, std::chrono::seconds(90));

    // Two failed probes, then the route answers: still decided by the probe, not by the test route.
    ASSERT_TRUE(m_cloud.Fault({.path = "/health", .action = "status", .status = 503, .count = 2}));
    EXPECT_EQ(CheckWith({{"NetTrackReturn", "ok"}}), 1);
    EXPECT_EQ(m_clock.pauses.size(), 2u);
}

TEST_F(NetTrackCloud, ThreeMissesLetTheAuthenticationServersTestDecide)
{
    // The probe answers "ok", which is not "OK": every probe misses.
    EXPECT_EQ(CheckWith({{"NetTrackReturn", "OK"}}), 1);
    EXPECT_EQ(m_clock.pauses.size(), 2u);
    EXPECT_EQ(m_logic.IsLimited(), 0);

    ASSERT_TRUE(m_cloud.Fault({.path = kTestRoute, .action = "garbage"}));
    EXPECT_EQ(CheckWith({{"NetTrackReturn", "OK"}}), 0);
    EXPECT_EQ(m_logic.IsLimited(), 1);
    EXPECT_EQ(m_clock.armed, std::chrono::seconds(15)); // checks go on while unusable

    // The test route answers again: usable.
    EXPECT_EQ(CheckWith({{"NetTrackReturn", "OK"}}), 1);
}

TEST_F(NetTrackCloud, AnUnreachableProbeAddressFallsBackToo)
{
    ASSERT_TRUE(m_cloud.Fault({.path = "/health", .action = "drop", .count = 0}));
    EXPECT_EQ(CheckWith({{"NetTrackReturn", "ok"}}), 1);
    EXPECT_EQ(m_clock.pauses.size(), 2u);

    ASSERT_TRUE(m_cloud.Fault({.path = kTestRoute, .action = "status", .status = 500}));
    EXPECT_EQ(CheckWith({{"NetTrackReturn", "ok"}}), 0);
}

} // namespace
