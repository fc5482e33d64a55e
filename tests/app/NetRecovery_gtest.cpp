// What the program does when the network goes and comes back: a signed-in program greys its icon and
// pauses; when the network returns it signs in again by itself (one automatic sign-in per return), and
// a program that was not signed in only notes the change.
#include "support/FakeTray.h"
#include "support/FakeUpgrader.h"
#include "support/QtApp.h"

#include "app/Tansy.h"
#include "app/TrayEvents.h"

#include <gtest/gtest.h>

namespace {

class NetRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        theApp.SetTrayUi(&m_tray);
        theApp.SetUpgrader(&m_upgrader);
        theApp.SetTrayState(0x10001); // clears the state
        g_bNetDown = false;
    }
    void TearDown() override
    {
        theApp.SetTrayUi(nullptr);
        theApp.SetUpgrader(nullptr);
        theApp.SetTrayState(0x10001);
        g_bNetDown = true;
    }

    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        for (const std::string& call : m_tray.Calls())
            if (call.rfind("event ", 0) == 0)
                events.push_back(call);
        return events;
    }

    apptest::FakeTray m_tray;
    apptest::FakeUpgrader m_upgrader;
};

} // namespace

TEST_F(NetRecovery, TheNetworksReturnAfterAnOutageSignsInAgainOncePerReturn)
{
    const std::string relogin = "event " + std::to_string(TRAY_EVENT_RELOGIN_AUTO);
    for (int state : {APP_STATE_NORMAL, APP_STATE_SYNCING, APP_STATE_RECONNECTED}) {
        SCOPED_TRACE(state);
        m_tray.Clear();
        theApp.SetTrayState(state);
        theApp.OnNetStateChange(false);
        EXPECT_TRUE(g_bNetDown);
        EXPECT_EQ(theApp.GetTrayState(), APP_STATE_DISCONNECT) << "the icon greys";
        EXPECT_TRUE(Events().empty()) << "no sign-in while the network is away";

        theApp.OnNetStateChange(true);
        EXPECT_FALSE(g_bNetDown);
        EXPECT_EQ(Events(), std::vector<std::string>{relogin});
        // The sign-in has not come through yet and the network flickers: one more try for that return.
        theApp.OnNetStateChange(true);
        EXPECT_EQ(Events(), (std::vector<std::string>{relogin, relogin}));
        theApp.SetTrayState(0x10001);
    }
}

TEST_F(NetRecovery, WithoutABrokenSessionTheNetworksChangesSignNothingIn)
{
    for (int state : {APP_STATE_NOLOGIN, APP_STATE_LOGINING, APP_STATE_WAITLOGIN, APP_STATE_RELOGIN}) {
        SCOPED_TRACE(state);
        m_tray.Clear();
        theApp.SetTrayState(state);
        theApp.OnNetStateChange(false);
        EXPECT_EQ(theApp.GetTrayState(), state) << "not paused: there was no session";
        theApp.OnNetStateChange(true);
        EXPECT_TRUE(Events().empty());
        theApp.SetTrayState(0x10001);
    }
    theApp.SetTrayState(APP_STATE_NORMAL);
    theApp.OnNetStateChange(true);
    EXPECT_TRUE(Events().empty()) << "signed in and the network was never away";
    EXPECT_EQ(m_upgrader.checks, 0) << "no upgrade check without a sign-in to make";
}
