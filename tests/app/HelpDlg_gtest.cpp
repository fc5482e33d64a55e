// The about window: the version text (the version without its last part), no skin, the buttons that
// hide and minimise it, and the window as a person sees it (app_help_screenshot keeps the picture).
#include "skin/DUIHelper.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/HelpDlg.h"
#include "app/Tansy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using apptest::OpenTestSkin;
using apptest::PlacedIn;
using apptest::QtApp;
using apptest::WaitUntil;

// Checks the about window from its text function up to its laid-out widgets. VersionText is static
// and needs neither a window nor a skin, while Create depends on the skin held by the global
// theApp, so each window test opens the test skin first and frees it last. The dialogs live in
// inner blocks, which destroys them before FreeSkin runs. Widgets are reached by object name, so
// renaming one in the skin breaks these lookups.
TEST(CHelpDlg, VersionTextDropsTheLastPart)
{
    // The text is cut at the last dot: "4.6.0680" loses ".0680" and gives V4.6. With no dot
    // nothing is cut, so "7" stays whole, and an empty version leaves just the prefix.
    const struct
    {
        const wchar_t* version;
        const char* text;
    } cases[] = {
        {L"2.6.0.23", "Brindle客户端V2.6.0"},
        {L"4.6.0680", "Brindle客户端V4.6"},
        {L"7", "Brindle客户端V7"},
        {L"", "Brindle客户端V"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHelpDlg::VersionText(c.version), QString::fromUtf8(c.text));
}

TEST(CHelpDlg, WithoutASkinItIsNotMade)
{
    QtApp();
    // Cleared explicitly so that the result does not depend on which test ran before.
    theApp.m_pDUIRes = nullptr;
    CHelpDlg about;
    EXPECT_FALSE(about.Create());
}

TEST(CHelpDlg, ButtonsHideOrMinimiseIt)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    {
        CHelpDlg about;
        ASSERT_TRUE(about.Create());
        EXPECT_EQ(about.windowTitle(), "关于");
        EXPECT_EQ(about.findChild<QLabel*>("VersionDescStatic")->text(),
                  CHelpDlg::VersionText(theApp.GetAppVersion()));
        for (const char* button : {"OkBtn", "CloseBtn"}) {
            SCOPED_TRACE(button);
            about.show();
            about.findChild<QAbstractButton*>(button)->click();
            // Events are pumped in every round of the wait, so a hide that is delivered through
            // the event loop is seen too.
            EXPECT_TRUE(WaitUntil([&] {
                QApplication::processEvents();
                return !about.isVisible();
            }));
            // Calling Create again on a live window must succeed, and the next round shows the
            // same object.
            EXPECT_TRUE(about.Create()) << "made once, shown again";
        }
        about.show();
        about.findChild<QAbstractButton*>("MinBtn")->click();
        EXPECT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return about.isMinimized();
        }));
    }
    FreeSkin();
}

TEST(CHelpDlg, ShowsVersionLinkAndButtons)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    {
        CHelpDlg about;
        ASSERT_TRUE(about.Create());
        about.move(CenterRectInWorkArea(about.width(), about.height()).topLeft());
        about.show();
        ASSERT_TRUE(apptest::WaitShown(about));
        EXPECT_GT(apptest::Colours(apptest::ShotOf(about)), 4u) << "the window is blank";

        // The caption row with minimise before close, then the version, the link and OK below.
        const QRect window(QPoint(0, 0), about.size());
        for (const char* name :
             {"CaptionStatic", "MinBtn", "CloseBtn", "VersionDescStatic", "LinkBtn", "OkBtn"}) {
            EXPECT_TRUE(window.contains(PlacedIn(about, name))) << name;
            EXPECT_TRUE(about.findChild<QWidget*>(name)->isVisible()) << name;
        }
        EXPECT_EQ(PlacedIn(about, "MinBtn").top(), PlacedIn(about, "CloseBtn").top());
        // QRect::right() is the last column inside the rectangle, so touching buttons still pass:
        // one at 100 that is 20 wide ends at 119, and its neighbour may start at 120.
        EXPECT_LT(PlacedIn(about, "MinBtn").right(), PlacedIn(about, "CloseBtn").left());
        EXPECT_GT(PlacedIn(about, "VersionDescStatic").top(), PlacedIn(about, "CaptionStatic").bottom());
        EXPECT_GT(PlacedIn(about, "LinkBtn").top(), PlacedIn(about, "VersionDescStatic").bottom());
        EXPECT_GT(PlacedIn(about, "OkBtn").top(), PlacedIn(about, "LinkBtn").bottom());
        EXPECT_GT(PlacedIn(about, "OkBtn").center().x(), window.center().x()) << "OK at the right";
        EXPECT_TRUE(about.findChild<QAbstractButton*>("LinkBtn")->text().startsWith("https://"));
    }
    FreeSkin();
}
