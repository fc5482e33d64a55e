// The tray's events as the application object handles them on the GUI thread, with a fake tray: before
// the sign-in only the menu counts; after it the menu's sign-in commands follow the tray state, the
// progress tip shows only while syncing and not over the menu, the guide silences the clicks, a
// re-sign-in while the login window is open only brings it forward, and an expired login or the menu's
// "sign in again" while disconnected during an upgrade ends the program through its shutdown instead of
// signing in again.
#include "support/FakeTray.h"
#include "support/FakeUpgrader.h"
#include "support/LoginWindow.h"

#include "app/GlobalConst.h"
#include "app/Tray.h"
#include "app/TrayEvents.h"
#include "app/Upgrader.h"

#include "platform/core/NamedMutex.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TrayCallbackTest : public apptest::LoginWindowTest
{
protected:
    void SetUp() override
    {
        LoginWindowTest::SetUp();
        g_bNetDown = false; // the signed-in states apply only with the network up
        theApp.SetTrayUi(&m_tray);
    }
    void TearDown() override
    {
        theApp.SetTrayUi(nullptr);
        theApp.m_bIsLoginSuccess = false;
        theApp.m_bGuideShowing = false;
        theApp.SetTrayState(APP_STATE_NOLOGIN);
        g_bNetDown = true;
        LoginWindowTest::TearDown();
    }
    std::vector<std::string> After(int event)
    {
        m_tray.Clear();
        theApp.TrayCallback(event, 10, 20);
        return m_tray.Calls();
    }

    // Signed in, in that tray state, holding the sign-in lock, with the upgrade decision asking the fake.
    static void SignedInWithUpgrader(IUpgrader& upgrader, int state)
    {
        theApp.SetUpgrader(&upgrader);
        theApp.m_bIsLoginSuccess = true;
        theApp.SetTrayState(state);
        theApp.m_pSyncLoginMutex = std::make_unique<plat::NamedMutex>(SYNC_LOGIN_MUTEX);
        ASSERT_TRUE(theApp.m_pSyncLoginMutex->TryLock());
    }

    apptest::FakeTray m_tray;
};

using Calls = std::vector<std::string>;

// Terminate asks the main loop to end, and until a main loop runs again every modal loop of the process
// returns at once; a main loop run and ended here takes the request back.
void TakeBackQuit()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

TEST_F(TrayCallbackTest, EventsFollowTheSignInAndTheTrayState)
{
    struct
    {
        bool signedIn;
        int state;
        bool guide;
        int event;
        Calls calls;
    } const cases[] = {
        {false, APP_STATE_NOLOGIN, false, TRAY_EVENT_RBUTTONDOWN, {"menu 1 1"}},
        {false, APP_STATE_NOLOGIN, false, TRAY_EVENT_SHOW_MENU, {}},
        {false, APP_STATE_SYNCING, false, TRAY_EVENT_MOUSEMOVE, {}},
        {true, APP_STATE_NORMAL, false, TRAY_EVENT_RBUTTONDOWN, {"menu 1 1"}},
        {true, APP_STATE_SYNCING, false, TRAY_EVENT_RBUTTONDOWN, {"menu 1 1"}},
        {true, APP_STATE_WAITLOGIN, false, TRAY_EVENT_RBUTTONDOWN, {"menu 1 0"}},
        {true, APP_STATE_DISCONNECT, false, TRAY_EVENT_SHOW_MENU, {"menu 0 0"}},
        {true, APP_STATE_RECONNECTED, false, TRAY_EVENT_SHOW_MENU, {"menu 0 1"}},
        {true, APP_STATE_NORMAL, true, TRAY_EVENT_RBUTTONDOWN, {}},
        {true, APP_STATE_NORMAL, true, TRAY_EVENT_SHOW_MENU, {}},
        {true, APP_STATE_SYNCING, false, TRAY_EVENT_MOUSEMOVE, {"tip"}},
        {true, APP_STATE_NORMAL, false, TRAY_EVENT_MOUSEMOVE, {}},
        {true, APP_STATE_NORMAL, false, TRAY_EVENT_MOUSELEAVE, {"hide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + " in state " + std::to_string(c.state));
        theApp.m_bIsLoginSuccess = c.signedIn;
        theApp.m_bGuideShowing = c.guide;
        theApp.SetTrayState(c.state);
        EXPECT_EQ(After(c.event), c.calls);
    }
}

TEST_F(TrayCallbackTest, EventsAreDroppedWithoutATray)
{
    theApp.SetTrayUi(nullptr);
    theApp.m_bIsLoginSuccess = true;
    theApp.SetTrayState(APP_STATE_SYNCING);
    for (int event :
         {TRAY_EVENT_RBUTTONDOWN, TRAY_EVENT_SHOW_MENU, TRAY_EVENT_MOUSEMOVE, TRAY_EVENT_MOUSELEAVE})
        theApp.TrayCallback(event, 0, 0);
    theApp.PostTrayEvent(TRAY_EVENT_LOGIN_EXPIRED);
    EXPECT_TRUE(m_tray.Calls().empty());
}

TEST_F(TrayCallbackTest, ReSignInWhileTheLoginWindowIsOpenOnlyBringsItForward)
{
    CLoginDlg& dlg = Open();
    dlg.showMinimized();
    apptest::Pump();
    theApp.m_pLoginDlg = &dlg;
    theApp.m_bIsLoginSuccess = true;
    theApp.TrayCallback(TRAY_EVENT_RELOGIN, 0, 0);
    EXPECT_EQ(theApp.m_pLoginDlg, &dlg) << "no new window";
    EXPECT_FALSE(dlg.isMinimized());
    EXPECT_TRUE(dlg.isVisible());
    theApp.m_pLoginDlg = nullptr;
}

TEST_F(TrayCallbackTest, ExpiredLoginDuringAnUpgradeEndsThroughTheShutdownWithoutSigningIn)
{
    const struct
    {
        const char* name;
        int answer;
        bool signInAgain;
    } cases[] = {
        {"forced upgrade", UPGRADE_FORCED, false},
        {"no upgrade", UPGRADE_NONE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::FakeUpgrader upgrader;
        upgrader.running = true;
        upgrader.answer = c.answer;
        ASSERT_NO_FATAL_FAILURE(SignedInWithUpgrader(upgrader, APP_STATE_NORMAL));

        // The expiry box, then the upgrade's notice or the new login window, which the user closes.
        std::unique_ptr<apptest::ModalAnswer> next;
        QString secondTitle;
        {
            apptest::ModalAnswer expired("OKBtn", [&](QDialog&) {
                next = std::make_unique<apptest::ModalAnswer>(
                    c.signInAgain ? "CloseBtn" : "OKBtn",
                    [&](QDialog& box) { secondTitle = box.windowTitle(); });
            });
            theApp.TrayCallback(TRAY_EVENT_LOGIN_EXPIRED, 0, 0);
            EXPECT_TRUE(expired.Answered());
        }
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->Answered());
        next.reset();

        EXPECT_EQ(upgrader.checks, 1);
        EXPECT_EQ(theApp.m_pLoginDlg != nullptr, c.signInAgain);
        if (c.signInAgain)
            EXPECT_EQ(secondTitle, QString::fromUtf8(CLoginDlg::kTitle));
        // Either way the program ends through Terminate, which lets go of the sign-in lock; the process
        // itself lives on to run the shutdown.
        EXPECT_FALSE(theApp.m_pSyncLoginMutex);
        EXPECT_FALSE(plat::NamedMutex::IsHeld(SYNC_LOGIN_MUTEX));

        delete theApp.m_pLoginDlg;
        theApp.m_pLoginDlg = nullptr;
        theApp.SetUpgrader(nullptr);
        TakeBackQuit();
    }
}

TEST_F(TrayCallbackTest, SignInAgainFromTheMenuWhileDisconnectedDuringAnUpgradeEndsThroughTheShutdown)
{
    const struct
    {
        const char* name;
        int answer;
        bool terminated;
    } cases[] = {
        {"forced upgrade", UPGRADE_FORCED, true},
        {"no upgrade", UPGRADE_NONE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::FakeUpgrader upgrader;
        upgrader.running = true;
        upgrader.answer = c.answer;
        ASSERT_NO_FATAL_FAILURE(SignedInWithUpgrader(upgrader, APP_STATE_DISCONNECT));
        ASSERT_EQ(theApp.GetTrayState(), APP_STATE_DISCONNECT);
        {
            // A forced upgrade asks first; the re-sign-in posted otherwise goes with the tray, before any
            // loop runs it.
            std::unique_ptr<apptest::ModalAnswer> notice;
            if (c.terminated)
                notice = std::make_unique<apptest::ModalAnswer>("OKBtn");
            CTray tray;
            tray.OnMenuNotify(302);
            if (notice)
                EXPECT_TRUE(notice->Answered());
        }
        EXPECT_EQ(upgrader.checks, 1);
        EXPECT_EQ(!theApp.m_pSyncLoginMutex, c.terminated);
        EXPECT_EQ(plat::NamedMutex::IsHeld(SYNC_LOGIN_MUTEX), !c.terminated);
        EXPECT_FALSE(theApp.m_pLoginDlg);

        theApp.m_pSyncLoginMutex.reset();
        theApp.SetUpgrader(nullptr);
        TakeBackQuit();
    }
}
