// The tracker's decisions over a scripted machine and a recording clock: what an address change does to
// the flag and the pending check, when a check probes, how a reply is compared, when the authentication
// server's test decides, the period of the next check, and that a failed step never leaves tracking
// without a next check.
#include "NetTrackFakes.h"

#include "inc/NetTrack/NetStateSignal.h"
#include "inc/NetTrack/NetTrackLogic.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using nettracktest::CRecordingClock;
using nettracktest::CScriptedSource;
using std::chrono::milliseconds;
using std::chrono::seconds;

class NetTrackLogic : public testing::Test
{
protected:
    void SetUp() override { m_signal.Attach(m_event); }

    // A check with a registered server and a probe address.
    void Check(const std::string& expected, const std::string& timer = "")
    {
        m_logic.OnTimer({"http://probe.test/ncsi.txt", expected, timer}, true);
    }
    // Whether the event was set since the last look.
    bool Told() { return m_event->Wait(0); }
    // The flag at 0 (as after a failed check), with the event's change consumed.
    void StartUnusable()
    {
        ASSERT_TRUE(m_signal.Store(0, m_generation));
        ASSERT_TRUE(Told());
    }

    std::atomic<long> m_flag{1};
    CNetStateSignal m_signal{m_flag};
    const uint64_t m_generation = m_signal.Open();
    std::shared_ptr<plat::Event> m_event = std::make_shared<plat::Event>(false, false);
    CScriptedSource m_source;
    CRecordingClock m_clock;
    CNetTrackLogic m_logic{m_source, m_clock, m_signal, m_generation};
};

TEST_F(NetTrackLogic, LosingTheLastAddressMakesTheNetworkUnusableAtOnceWithOneEvent)
{
    m_source.SetAddresses(2);
    ASSERT_TRUE(m_logic.OnAddressChange());
    EXPECT_EQ(m_clock.armed, milliseconds(2000)); // a check soon after an address appears
    EXPECT_EQ(m_flag, 1);
    EXPECT_FALSE(Told());

    // A failed probe leaves the network "limited" until the addresses go.
    m_source.SetReplies({"x", "x", "x"});
    m_source.SetServerTest(-1);
    Check("ok");
    ASSERT_EQ(m_logic.IsLimited(), 1);
    ASSERT_TRUE(Told());
    m_signal.Store(1, m_generation);
    ASSERT_TRUE(Told());

    m_source.SetAddresses(0);
    ASSERT_TRUE(m_logic.OnAddressChange());
    EXPECT_EQ(m_flag, 0);
    EXPECT_TRUE(Told());
    EXPECT_FALSE(m_clock.armed); // the pending check is cancelled
    EXPECT_EQ(m_logic.IsLimited(), 0);

    // Still no address: no change, no second event.
    ASSERT_TRUE(m_logic.OnAddressChange());
    EXPECT_EQ(m_flag, 0);
    EXPECT_FALSE(Told());
}

TEST_F(NetTrackLogic, WithoutServerOrProbeAddressEveryCheckIsUsableWithoutRequest)
{
    StartUnusable();
    m_logic.OnTimer({"http://probe.test/ncsi.txt", "ok", ""}, false); // no server registered
    EXPECT_EQ(m_flag, 1);
    EXPECT_TRUE(Told());

    StartUnusable();
    m_logic.OnTimer({"", "ok", "30"}, true); // servers, but no probe address
    EXPECT_EQ(m_flag, 1);
    EXPECT_TRUE(Told());
    EXPECT_EQ(m_clock.armed, seconds(30));

    EXPECT_EQ(m_source.Probes(), 0);
    EXPECT_EQ(m_source.ServerTests(), 0);
}

TEST_F(NetTrackLogic, AProbeEqualToTheReturnTextIsUsable)
{
    StartUnusable();
    m_source.SetReplies({"Microsoft NCSI"});
    Check("Microsoft NCSI", "60");
    EXPECT_EQ(m_flag, 1);
    EXPECT_TRUE(Told());
    EXPECT_EQ(m_logic.IsLimited(), 0);
    EXPECT_EQ(m_source.Probes(), 1);
    EXPECT_EQ(m_source.ProbedUrls().front(), "http://probe.test/ncsi.txt");
    EXPECT_EQ(m_source.ServerTests(), 0);
    EXPECT_TRUE(m_clock.pauses.empty());
    EXPECT_EQ(m_clock.armed, seconds(60));

    // Unchanged state: no further event.
    m_source.SetReplies({"Microsoft NCSI"});
    Check("Microsoft NCSI");
    EXPECT_FALSE(Told());
}

TEST_F(NetTrackLogic, ThreeMissesHandTheDecisionToTheServerTest)
{
    struct tagCase
    {
        const char* name;
        std::string expected;
        std::string reply; // every probe's
        int serverTest;
        long state;
    };
    const tagCase cases[] = {
        {"case differs, test answers", "ok", "OK", 0, 1},
        {"trailing newline, test fails", "ok", "ok\n", -50, 0},
        {"padded, test fails", "ok", " ok ", 1, 0},
        {"transport error text, test answers", "ok", "12029", 0, 1},
        {"empty return text never matches", "", "", -1, 0},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int probes = m_source.Probes();
        const int tests = m_source.ServerTests();
        m_clock.pauses.clear();
        m_signal.Store(c.state == 1 ? 0 : 1, m_generation);
        Told();

        m_source.SetReplies({c.reply, c.reply, c.reply});
        m_source.SetServerTest(c.serverTest);
        Check(c.expected, "0");
        EXPECT_EQ(m_source.Probes() - probes, 3);
        EXPECT_EQ(m_clock.pauses, (std::vector<milliseconds>{milliseconds(2000), milliseconds(2000)}));
        EXPECT_EQ(m_source.ServerTests() - tests, 1);
        EXPECT_EQ(m_flag, c.state);
        EXPECT_TRUE(Told());
        EXPECT_EQ(m_logic.IsLimited(), c.state == 1 ? 0 : 1);
        EXPECT_EQ(m_clock.armed, seconds(15)); // the next check is scheduled either way
    }
}

TEST_F(NetTrackLogic, ALaterProbeThatMatchesEndsTheCheck)
{
    StartUnusable();
    m_source.SetReplies({"portal login page", "ok"});
    m_source.SetServerTest(-1);
    Check("ok");
    EXPECT_EQ(m_source.Probes(), 2);
    EXPECT_EQ(m_clock.pauses.size(), 1u);
    EXPECT_EQ(m_source.ServerTests(), 0);
    EXPECT_EQ(m_flag, 1);
    EXPECT_EQ(m_logic.IsLimited(), 0);
}

TEST_F(NetTrackLogic, StoppingDuringAPauseChangesNothing)
{
    m_clock.stopping = true;
    m_source.SetReplies({"no"});
    m_source.SetServerTest(-1);
    Check("ok");
    EXPECT_EQ(m_source.Probes(), 1);
    EXPECT_EQ(m_source.ServerTests(), 0);
    EXPECT_EQ(m_flag, 1);
    EXPECT_FALSE(Told());
    EXPECT_FALSE(m_clock.armed);
}

TEST_F(NetTrackLogic, ACheckThatThrowsKeepsTheNextCheckScheduled)
{
    StartUnusable();
    m_source.SetProbeThrows(true);
    Check("ok", "45");
    EXPECT_EQ(m_flag, 0); // unchanged
    EXPECT_FALSE(Told());
    EXPECT_EQ(m_clock.armed, seconds(45));

    // The next check runs normally.
    m_source.SetProbeThrows(false);
    m_source.SetReplies({"ok"});
    Check("ok");
    EXPECT_EQ(m_flag, 1);
}

TEST_F(NetTrackLogic, AFailedAddressQueryIsRetriedByTheTimer)
{
    m_source.SetAddresses(-1);
    EXPECT_FALSE(m_logic.OnAddressChange());
    EXPECT_EQ(m_clock.armed, milliseconds(5000));
    EXPECT_EQ(m_flag, 1);

    // The due timer reads the addresses again instead of probing.
    m_source.SetAddresses(0);
    Check("ok");
    EXPECT_EQ(m_source.Probes(), 0);
    EXPECT_EQ(m_flag, 0);
    EXPECT_TRUE(Told());

    // Later timers check as usual.
    m_source.SetAddresses(1);
    ASSERT_TRUE(m_logic.OnAddressChange());
    m_source.SetReplies({"ok"});
    Check("ok");
    EXPECT_EQ(m_source.Probes(), 1);
    EXPECT_EQ(m_flag, 1);
}

TEST(NetTrackPeriod, TimerSettingFallsBackToFifteenSeconds)
{
    const std::pair<const char*, milliseconds> cases[] = {
        {"", seconds(15)},
        {"0", seconds(15)},
        {"abc", seconds(15)},
        {"-5", seconds(15)},
        {"60", seconds(60)},
        {"1", seconds(1)},
        {"12abc", seconds(12)},
        {" 30", seconds(30)},
        {"99999999999", seconds(2147483647)},
        {"-99999999999", seconds(15)},
    };
    for (const auto& [text, period] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CNetTrackLogic::CheckPeriod(text), period);
    }
}

} // namespace
