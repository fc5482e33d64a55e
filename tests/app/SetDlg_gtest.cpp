// The settings window without a cloud or an engine, as the user moves through it: the page tabs
// clicked with the pointer, the account lines, Escape and the desktop's close. No UI database: the
// tips box stays unchecked. With TANSY_SCREENSHOT set (app_settings_screenshot under Xvfb) the common
// page is kept as the display shows it.
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/LoginUserInfo.h"
#include "app/SetDlg.h"
#include "app/Tansy.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a CSetDlg with posted messages and synthetic clicks and keys, then reads the result from
// child widgets looked up by object name. The account lines come from the process-wide g_CurUser
// and g_strDiskUseInfo, which SetUp fills before each test; a test that changes them goes through
// Show again to have them read anew. Posted messages are handled only while events are processed,
// so checks come after a wait or a processEvents call. Each dialog gets its own NoTask, whose
// StartTask returns false.
class NoTask : public ICalSyncTask
{
public:
    void SetAccount(const std::string&) override {}
    int Init(INotifyTarget*) override { return -7; }
    bool StartTask(int) override { return false; }
};

class SetDlgWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
        g_CurUser.strMobileNum = L"13800000001";
        g_CurUser.strPassID = L"";
        g_strDiskUseInfo = L"已使用1.5G,共20G";
        CTansyApp::SetBehaviorObserver([this](const std::string& key) { m_records.push_back(key); });
    }
    // The observer captures the fixture, which is destroyed after each test; left in place, a
    // later record would be written into a dead m_records.
    void TearDown() override { CTansyApp::SetBehaviorObserver({}); }

    static void Show(CSetDlg& dlg)
    {
        PostUIMsg(&dlg, WM_UPDATE_SET_WND, 0, 0);
        ASSERT_TRUE(apptest::WaitShown(dlg));
    }
    static void Click(QWidget& dlg, const char* name)
    {
        auto* button = dlg.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        // findChild also finds buttons on hidden pages, so visibility is checked on its own.
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // False for a missing control as well as a hidden one. isVisible also needs every parent
    // shown, so a control on a hidden page counts as hidden.
    static bool Shows(QWidget& dlg, const char* name)
    {
        const auto* control = dlg.findChild<QWidget*>(name);
        return control && control->isVisible();
    }
    static QString Text(QWidget& dlg, const char* name)
    {
        const auto* label = dlg.findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    std::vector<std::string> m_records;
};

TEST_F(SetDlgWindow, ShowsTheCommonPageWithTheAccountAndItsDiskUse)
{
    CSetDlg dlg(std::make_unique<NoTask>());
    ASSERT_TRUE(dlg.Create());
    Show(dlg);
    EXPECT_EQ(dlg.windowTitle(), "设置");
    EXPECT_TRUE(Shows(dlg, "CommonSetForm"));
    EXPECT_FALSE(Shows(dlg, "ProxySetForm"));
    EXPECT_FALSE(Shows(dlg, "SyncSetForm"));
    EXPECT_FALSE(Shows(dlg, "ClearBtn"));
    EXPECT_EQ(Text(dlg, "AccountTypeStatic"), "通行证号:");
    EXPECT_TRUE(Shows(dlg, "UpdateAccountStatic")) << "no pass id yet: the upgrade link shows";
    EXPECT_EQ(Text(dlg, "SpaceUsedStatic"), "已使用1.5G,共20G");
    const QImage shot = apptest::ShotOf(dlg);
    EXPECT_GT(apptest::Colours(shot), 8u);

    // Placed as the form places them: the tabs on the left of the pages, the buttons below.
    const QRect tab = apptest::PlacedIn(dlg, "TabRadioBox1");
    const QRect page = apptest::PlacedIn(dlg, "CommonSetForm");
    const QRect ok = apptest::PlacedIn(dlg, "OKBtn");
    // QRect::right() is left + width - 1, so edges that touch still pass: a tab at x 0 with width
    // 100 has right 99, and a page starting at 100 is accepted. Overlap by one pixel fails.
    EXPECT_LT(tab.right(), page.left());
    EXPECT_LT(page.bottom(), ok.top());
    EXPECT_TRUE(dlg.rect().contains(ok));

    g_CurUser.strPassID = L"PASS123";
    Show(dlg);
    EXPECT_EQ(Text(dlg, "AccountTypeStatic"), "通行证号: PASS123");
    EXPECT_FALSE(Shows(dlg, "UpdateAccountStatic"));
}

TEST_F(SetDlgWindow, TheTabsShowOnePageEachAndTheProxyPageIsRecorded)
{
    CSetDlg dlg(std::make_unique<NoTask>());
    ASSERT_TRUE(dlg.Create());
    Show(dlg);
    struct Case
    {
        const char* tab;
        const char* page;
        bool clearButton;
    };
    // The window opens on the common page, so its tab comes last: clicked first, it would switch
    // nothing.
    const Case cases[] = {{"TabRadioBox2", "ProxySetForm", false},
                          {"TabRadioBox3", "SyncSetForm", true},
                          {"TabRadioBox1", "CommonSetForm", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        Click(dlg, c.tab);
        // One side is made a std::string so that the names are compared by content; two const
        // char* would compare addresses.
        for (const char* page : {"CommonSetForm", "ProxySetForm", "SyncSetForm"})
            EXPECT_EQ(Shows(dlg, page), std::string(page) == c.page) << page;
        EXPECT_EQ(Shows(dlg, "ClearBtn"), c.clearButton);
    }
    // The whole list is compared: opening the window and three tab clicks together may record this
    // one key, once.
    EXPECT_EQ(m_records, std::vector<std::string>{"30300309"});
    EXPECT_FALSE(dlg.findChild<QWidget*>("ClearBtn")->isEnabled()) << "no records to clear";
    EXPECT_EQ(dlg.findChild<QListWidget*>("SyncInfoListView")->count(), 0);
    EXPECT_TRUE(dlg.SettingsUnchanged()) << "switching pages changes no setting";

    // A tab bar's selection does the same as the click.
    PostUIMsg(&dlg, WM_DUI_TABSELCHANGED, 2);
    QApplication::processEvents();
    EXPECT_TRUE(Shows(dlg, "SyncSetForm"));
    // Indexes count from 0, so 2 above meant the third tab. 5 is past the last one and must leave
    // the current page showing.
    PostUIMsg(&dlg, WM_DUI_TABSELCHANGED, 5);
    QApplication::processEvents();
    EXPECT_TRUE(Shows(dlg, "SyncSetForm"));
}

TEST_F(SetDlgWindow, EscapeAndTheDesktopsCloseOnlyHideTheWindow)
{
    CSetDlg dlg(std::make_unique<NoTask>());
    ASSERT_TRUE(dlg.Create());
    Show(dlg);
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible()) << "Enter does nothing";
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    Show(dlg);
    // The dialog lives on the stack, so closing must not delete it; the Show below uses the same
    // object.
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    Show(dlg);
    EXPECT_TRUE(dlg.isVisible()) << "the window is kept and shows again";
}

// The application's way in: the tray's entry shows the window it made; the network's loss and return
// reach the calendar driver through the settings slot.
TEST_F(SetDlgWindow, TheApplicationShowsItAndTellsItOfTheNetwork)
{
    CSetDlg dlg(std::make_unique<NoTask>());
    ASSERT_TRUE(dlg.Create());
    theApp.m_pSetDlg = &dlg;
    theApp.ShowSetDlg();
    ASSERT_TRUE(apptest::WaitShown(dlg));
    // Cleared before dlg leaves scope, as the global would outlive it. The network changes below
    // therefore reach the dialog without this pointer.
    theApp.m_pSetDlg = nullptr;

    theApp.OnNetStateChange(false);
    ASSERT_TRUE(apptest::WaitUntil([&] {
        QApplication::processEvents();
        return dlg.CalSync().Suspended();
    }));
    theApp.OnNetStateChange(true);
    // Starts from the suspended state reached above, so passing proves a real change back.
    ASSERT_TRUE(apptest::WaitUntil([&] {
        QApplication::processEvents();
        return !dlg.CalSync().Suspended();
    }));
}

} // namespace
