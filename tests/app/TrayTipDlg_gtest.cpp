// The tray tip: the texts of its notice kinds, the layout of its two lines by what they show, the
// five-second auto-hide, the minute without the progress tip after the user closed it (on a clock the
// test moves), and the tip as a person sees it (app_traytip_screenshot keeps the picture).
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/Tansy.h"
#include "app/Tray.h"
#include "app/TrayTipDlg.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

using apptest::OpenTestSkin;
using apptest::PlacedIn;
using apptest::QtApp;
using apptest::WaitUntil;

namespace {

// Each case gets its own tip, created after the skin is open, drives it through its public setters
// and then reads the child controls by object name. The clock belongs to the class and not to one
// tip, so a case that moves it would affect the next one if the fixture did not put it back.
class TrayTipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed. If an assertion
        // here fails, gtest skips the test body but still runs TearDown, which copes with a null
        // m_tip.
        QtApp();
        ASSERT_TRUE(OpenTestSkin());
        m_tip = std::make_unique<CTrayTipDlg>();
        ASSERT_TRUE(m_tip->Create());
    }
    void TearDown() override
    {
        m_tip.reset();
        // A case may have installed a lambda that captures its locals by reference. Those locals
        // are gone by now, so the clock must not stay in place.
        CTrayTipDlg::SetClock(nullptr);
        FreeSkin();
    }

    QString Title() const { return DUIGetText(m_tip->findChild<QWidget*>(QStringLiteral("TipTitleStatic"))); }
    QString Text() const { return DUIGetText(m_tip->findChild<QWidget*>(QStringLiteral("TipDescStatic"))); }
    // Uses isHidden, which tells the link's own state; isVisible would be false for every child
    // while the tip itself is not on screen.
    bool LinkShown() const
    {
        return !m_tip->findChild<QWidget*>(QStringLiteral("CheckInfoStatic"))->isHidden();
    }
    int TopOf(const char* name) const
    {
        return DUIGetPosition(m_tip->findChild<QWidget*>(QString::fromLatin1(name))).top();
    }
    bool ShowAndWait()
    {
        m_tip->show();
        return WaitUntil([&] {
            QApplication::processEvents();
            return m_tip->isVisible();
        });
    }

    std::unique_ptr<CTrayTipDlg> m_tip;
};

} // namespace

TEST_F(TrayTipTest, NoticeKindsSetTheirTexts)
{
    m_tip->SetSyncFileName(L"报告.docx", 0);
    EXPECT_EQ(Title(), "同步完成");
    EXPECT_EQ(Text(), "“报告.docx”同步完成");
    EXPECT_TRUE(LinkShown());
    // The rows share one tip and build on each other, so their order matters. The first still
    // shows the file name set above, the unknown kinds 0 and 19 keep the login texts, and the
    // second "all done" row has an empty text because the cloud update dropped the name.
    const struct
    {
        int kind;
        const char* title;
        const char* text;
        bool link;
    } cases[] = {
        {TRAYTIP_SYNC_ALL_DONE, "所有文件同步完成", "报告.docx", true},
        {TRAYTIP_LOGIN_SUCCESS, "登录成功", "已经成功登录Brindle。", false},
        {0, "登录成功", "已经成功登录Brindle。", false},  // unknown: unchanged
        {19, "登录成功", "已经成功登录Brindle。", false}, // unknown: unchanged
        {TRAYTIP_CLOUD_UPDATED, "云端文件更新", "", true},
        {TRAYTIP_SYNC_ALL_DONE, "所有文件同步完成", "", true}, // the update cleared the name
        {TRAYTIP_MAIL_SHARE, "邮件分享", "成功发送邮件分享", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        m_tip->SetTrayTipInfo(c.kind);
        EXPECT_EQ(Title(), QString::fromUtf8(c.title));
        EXPECT_EQ(Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(LinkShown(), c.link);
    }
    // An empty speed is shown as 0B/S.
    m_tip->SetTaskTipsInfo("3", "", L"5分钟");
    EXPECT_EQ(Title(), "正在同步3个文件");
    EXPECT_EQ(Text(), "速度0B/S 剩余5分钟");
    EXPECT_FALSE(LinkShown());
}

TEST_F(TrayTipTest, LinesAreLaidOutByWhatTheyShow)
{
    const struct
    {
        const wchar_t* title;
        const wchar_t* text;
        int titleTop;
        int textTop;
    } cases[] = {
        {L"登录成功", L"", CTrayTipDlg::kTitleOnlyTop, -1},
        {L"", L"文件分享成功", -1, (86 - 20) / 2},
        {L"登录成功", L"已经成功登录Brindle。", (86 - 22 - 20) / 2, (86 - 22 - 20) / 2 + 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            (QString::fromWCharArray(c.title) + "|" + QString::fromWCharArray(c.text)).toStdString());
        // The tip is still up from the row before; without this, ShowAndWait would find it visible
        // at once and no fresh show would take place.
        m_tip->hide();
        m_tip->SetUserTipsInfo(c.title, c.text);
        ASSERT_TRUE(ShowAndWait());
        if (c.titleTop >= 0) {
            EXPECT_EQ(TopOf("TipTitleStatic"), c.titleTop);
        }
        if (c.textTop >= 0) {
            EXPECT_EQ(TopOf("TipDescStatic"), c.textTop);
        }
    }
}

TEST_F(TrayTipTest, HidesItselfFiveSecondsAfterShowing)
{
    m_tip->SetTrayTipInfo(TRAYTIP_LOGIN_SUCCESS);
    ASSERT_TRUE(ShowAndWait());
    const QTimer& timer = m_tip->AutoHideTimer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 5000);
    EXPECT_TRUE(timer.isSingleShot());
    m_tip->hide();
    EXPECT_FALSE(timer.isActive()) << "hiding stops the timer";

    // The timer's end hides the tip (run at once rather than waited for).
    ASSERT_TRUE(ShowAndWait());
    // This also replaces the five-second interval with 0, so the timeout comes on a next pass of
    // the event loop and runs the tip's own handler.
    const_cast<QTimer&>(timer).start(0);
    EXPECT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return !m_tip->isVisible();
    }));
}

TEST_F(TrayTipTest, ClosingKeepsTheProgressTipAwayForAMinute)
{
    // Well in the past, so that the real clock afterwards is long past the minute.
    auto now = std::chrono::steady_clock::now() - std::chrono::minutes(10);
    // Captured by reference: each later assignment to now moves the tip's clock.
    CTrayTipDlg::SetClock([&] { return now; });
    // True means that the progress tip may appear; here nothing has been closed within the minute.
    ASSERT_TRUE(CTrayTipDlg::IsForbidTimeout());

    m_tip->SetTrayTipInfo(TRAYTIP_LOGIN_SUCCESS);
    ASSERT_TRUE(ShowAndWait());
    auto* close = m_tip->findChild<QAbstractButton*>(QStringLiteral("TipCloseBtn"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isHidden()) << "shown only while the mouse is over the tip";
    PostUIMsg(m_tip.get(), WM_DUI_MOUSEENTER);
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return !close->isHidden();
    }));
    close->click();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return !m_tip->isVisible();
    }));

    // The limit itself still counts as too early: at 60000 ms the answer is no, at 60001 ms yes.
    const struct
    {
        int afterMs;
        bool allowed;
    } steps[] = {{0, false}, {59999, false}, {60000, false}, {60001, true}};
    // The clock has stood still since before the click, so this is exactly the moment the close
    // was recorded.
    const auto closedAt = now;
    for (const auto& step : steps) {
        now = closedAt + std::chrono::milliseconds(step.afterMs);
        EXPECT_EQ(CTrayTipDlg::IsForbidTimeout(), step.allowed) << step.afterMs;
    }

    // The tray's progress tip keeps to it.
    CTray tray;
    now = closedAt + std::chrono::seconds(30);
    // This tip belongs to the tray and was never closed itself; it stays away because the closing
    // time is shared between tips.
    tray.ShowProgressTip();
    ASSERT_NE(tray.TrayTip(), nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(tray.TrayTip()->isVisible());
    now = closedAt + std::chrono::seconds(61);
    tray.ShowProgressTip();
    EXPECT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return tray.TrayTip()->isVisible();
    }));
}

TEST_F(TrayTipTest, ShowsTitleTextAndLink)
{
    m_tip->SetSyncFileName(L"季度报告.xlsx", 0);
    m_tip->PlaceAboveTray();
    ASSERT_TRUE(ShowAndWait());
    ASSERT_TRUE(apptest::WaitShown(*m_tip));
    EXPECT_EQ(m_tip->size(), QSize(CTrayTipDlg::kWidth, CTrayTipDlg::kHeight));
    const QRect work = QApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside the rectangle. On a work area 1920 wide from x = 0
    // the last column is 1919 and the tip ends at 1917, which leaves two columns free; below it
    // one row stays free.
    EXPECT_EQ(m_tip->geometry().right(), work.x() + work.width() - 3) << "just left of the work area's edge";
    EXPECT_EQ(m_tip->geometry().bottom(), work.y() + work.height() - 2);
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*m_tip)), 4u) << "the tip is blank";

    // Title above text, both inside; the link at the bottom right; the close button hidden.
    const QRect window(QPoint(0, 0), m_tip->size());
    for (const char* name : {"TipTitleStatic", "TipDescStatic", "CheckInfoStatic"}) {
        EXPECT_TRUE(window.contains(PlacedIn(*m_tip, name))) << name;
        EXPECT_TRUE(m_tip->findChild<QWidget*>(name)->isVisible()) << name;
    }
    EXPECT_GT(PlacedIn(*m_tip, "TipDescStatic").top(), PlacedIn(*m_tip, "TipTitleStatic").bottom());
    EXPECT_GT(PlacedIn(*m_tip, "CheckInfoStatic").center().x(), window.center().x());
    EXPECT_FALSE(m_tip->findChild<QWidget*>("TipCloseBtn")->isVisible());
}
