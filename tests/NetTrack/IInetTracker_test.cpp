// The tracker as its clients drive it, over a scripted machine: the server list, the event told when
// the network turns unusable, a second start, a shut-down putting the flag back to 1 (also while a check
// hangs in its request), and a new start after that.
#include "NetTrackFakes.h"

#include "inc/NetTrack/IInetTracker.h"
#include "platform/core/Event.h"
#include "service/IConfig.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nettracktest::CScriptedSource;

constexpr int kGenerous = 20000; // ms; every wait ends on an event long before

// A machine whose probe hangs until the test releases it.
class CHangingProbe : public CScriptedSource
{
public:
    CHangingProbe(std::shared_ptr<plat::Event> entered, std::shared_ptr<plat::Event> release)
        : m_entered(std::move(entered)), m_release(std::move(release))
    {
    }
    std::string Probe(const std::string& url) override
    {
        m_entered->Set();
        m_release->Wait();
        return CScriptedSource::Probe(url);
    }

private:
    std::shared_ptr<plat::Event> m_entered;
    std::shared_ptr<plat::Event> m_release;
};

class InetTracker : public testing::Test
{
protected:
    void SetUp() override
    {
        IInetTracker::Clear();
        IInetTracker::Attach(m_event);
    }
    void TearDown() override
    {
        IInetTracker::DeAttach();
        IInetTracker::ShutDownNetTrack();
        IInetTracker::Clear();
    }

    std::unique_ptr<CScriptedSource> NoAddress()
    {
        auto source = std::make_unique<CScriptedSource>();
        source->SetAddresses(0);
        return source;
    }

    std::shared_ptr<plat::Event> m_event = std::make_shared<plat::Event>(false, false);
};

TEST_F(InetTracker, ServerListKeepsItsTextsAndIgnoresNull)
{
    IInetTracker::SetServer("a.example");
    IInetTracker::SetServer(nullptr);
    IInetTracker::SetServer("b.example");
    EXPECT_EQ(IInetTracker::GetServers(), (std::vector<std::string>{"a.example", "b.example"}));
    IInetTracker::Reset(nullptr);
    EXPECT_EQ(IInetTracker::GetServers().size(), 2u);
    IInetTracker::Reset("proxy.example");
    EXPECT_EQ(IInetTracker::GetServers(), (std::vector<std::string>{"proxy.example"}));
    IInetTracker::Clear();
    EXPECT_TRUE(IInetTracker::GetServers().empty());
}

TEST_F(InetTracker, StartWithoutAddressTellsTheEventAndShutDownRestoresTheFlag)
{
    IInetTracker::ShutDownNetTrack(); // without a start: nothing
    EXPECT_EQ(IInetTracker::s_isNetWork, 1);

    ASSERT_EQ(IInetTracker::StartNetTrack(NoAddress()), 1);
    ASSERT_TRUE(m_event->Wait(kGenerous));
    EXPECT_EQ(IInetTracker::s_isNetWork, 0);
    EXPECT_EQ(IInetTracker::StartNetTrack(NoAddress()), 1); // already running: nothing new
    EXPECT_FALSE(m_event->Wait(0));

    IInetTracker::ShutDownNetTrack();
    EXPECT_EQ(IInetTracker::s_isNetWork, 1);
    EXPECT_FALSE(m_event->Wait(0));

    // A detached event hears nothing of the next run.
    EXPECT_EQ(IInetTracker::Attach(nullptr), 0u);
    ASSERT_EQ(IInetTracker::StartNetTrack(NoAddress()), 1);
    IInetTracker::ShutDownNetTrack();
    EXPECT_FALSE(m_event->Wait(0));
}

TEST_F(InetTracker, ShutDownDoesNotWaitForAHangingProbeAndAStartFollows)
{
    tagConfigParam config = *CIConfig::GetConfigParam();
    config.NetTrackUrl = "http://probe.test/ncsi.txt";
    config.NetTrackReturn = "ok";
    CIConfig::InitConfigParam(&config);
    IInetTracker::SetServer("probe.test");

    auto entered = std::make_shared<plat::Event>(true, false);
    auto release = std::make_shared<plat::Event>(true, false);
    auto hanging = std::make_unique<CHangingProbe>(entered, release);
    hanging->SetReplies({"ok"});
    ASSERT_EQ(IInetTracker::StartNetTrack(std::move(hanging)), 1);
    ASSERT_TRUE(entered->Wait(kGenerous)); // the check after the address step

    IInetTracker::ShutDownNetTrack(); // returns although the probe still hangs
    EXPECT_EQ(IInetTracker::s_isNetWork, 1);

    release->Set();
    ASSERT_EQ(IInetTracker::StartNetTrack(NoAddress()), 1);
    ASSERT_TRUE(m_event->Wait(kGenerous));
    EXPECT_EQ(IInetTracker::s_isNetWork, 0);
}

} // namespace
