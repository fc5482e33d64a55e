// The push-message window without a server: titles and contents cut as the window shows them, one
// message 158 pixels shorter and without the count row, the slide up into the lower right corner and
// down again, and the window as a person sees it (app_pushmsg_screenshot keeps the picture).
#include "support/LoginWindow.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"

#include "app/LoginUserInfo.h"
#include "app/NimbraMsgDlg.h"
#include "app/Tansy.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using apptest::PlacedIn;
using apptest::PumpUntil;

namespace {

// The link ends in the id, so a test can tell from an opened link which message it belongs to.
tagPushMsgInfo Message(const char* id, const char* title, const char* content)
{
    return {id, title, content, std::string("https://news.example.invalid/") + id, "0", "99991231235959"};
}

class PushMsgWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
        m_dlg = std::make_unique<CNimbraMsgDlg>();
        ASSERT_TRUE(m_dlg->Create());
    }
    // The window goes before the skin it was built from is freed. The program's resource pointer
    // is cleared last, so it does not carry over into the next test.
    void TearDown() override
    {
        m_dlg.reset();
        FreeSkin();
        theApp.m_pDUIRes = nullptr;
    }

    QListWidget* List() const { return m_dlg->findChild<QListWidget*>("MsglistView"); }
    // Each row has its own form with controls of the same names, so the search starts at that
    // row's form and not at the dialog. A row without a form gives null.
    QWidget* Item(int row, const char* control) const
    {
        QWidget* form = List()->itemWidget(List()->item(row));
        return form ? form->findChild<QWidget*>(control) : nullptr;
    }
    // Reading the text property works for any kind of control, without a cast. A missing control
    // gives "-", so it cannot pass for one whose text is empty.
    QString Text(QWidget* control) const { return control ? control->property("text").toString() : "-"; }
    // Being visible is not enough: the window is already on screen while it slides, and its
    // geometry is compared with the resting place only after the slide has ended.
    bool SlidIn() const { return m_dlg->isVisible() && !m_dlg->IsSliding(); }

    std::unique_ptr<CNimbraMsgDlg> m_dlg;
};

} // namespace

TEST(CNimbraMsgDlg, TitlesAndContentsAreCutAfterTheirLimits)
{
    // A text of exactly the limit stays whole; one character more is cut to the limit and gets
    // three dots, so nine characters with a limit of 8 show as eight plus "...". The limit counts
    // characters, not UTF-8 bytes.
    const struct
    {
        const char* text;
        int chars;
        const char* shown;
    } cases[] = {
        {"八个字的消息标题", 8, "八个字的消息标题"},
        {"九个字的消息标题啊", 8, "九个字的消息标题..."},
        {"", 8, ""},
        {"123456789012345678901234567890", 30, "123456789012345678901234567890"},
        {"1234567890123456789012345678901", 30, "123456789012345678901234567890..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNimbraMsgDlg::Shorten(QString::fromUtf8(c.text), c.chars), QString::fromUtf8(c.shown));
}

TEST_F(PushMsgWindow, OneMessageIsShorterAndHasNoCountRow)
{
    m_dlg->OnShowPushMsg({Message("a", "九个字的消息标题啊", "内容"), Message("b", "短标题", "内容二")});
    ASSERT_TRUE(PumpUntil([&] { return SlidIn(); }));
    // The height with two messages is the measure for the one-message window further down.
    const int several = m_dlg->height();
    EXPECT_EQ(Text(m_dlg->findChild<QWidget*>("MsgTipNumStatic")), "2");
    EXPECT_TRUE(m_dlg->findChild<QWidget*>("MsgTipForm")->isVisible());
    // This title has nine characters, one more than the limit of 8 tried with Shorten above, yet
    // the row shows it uncut.
    EXPECT_EQ(Text(Item(0, "MsgTipTitle")), QString::fromUtf8("九个字的消息标题啊")) << "the line has room";
    EXPECT_TRUE(Item(0, "NimbraMsgLogo")->isVisible());
    EXPECT_FALSE(Item(1, "NimbraMsgLogo")->isVisible()) << "the logo shows on the first message only";
    EXPECT_EQ(m_dlg->geometry(), m_dlg->RestingGeometry()) << "in the lower right corner";

    // A second call on the same window replaces the earlier messages instead of adding to them, so
    // the list then holds one row.
    m_dlg->OnShowPushMsg({Message("c", "一条", "只有一条")});
    ASSERT_TRUE(PumpUntil([&] { return SlidIn(); }));
    EXPECT_EQ(m_dlg->height(), several - CNimbraMsgDlg::kOneMessageShrink);
    EXPECT_FALSE(m_dlg->findChild<QWidget*>("MsgTipForm")->isVisible());
    EXPECT_EQ(List()->count(), 1);
    // The resting place follows the new height, so the shorter window must again sit in the
    // corner.
    EXPECT_EQ(m_dlg->geometry(), m_dlg->RestingGeometry());

    // Closing slides it down and out of sight.
    m_dlg->findChild<QAbstractButton*>("CloseBtn")->click();
    // The window stays visible until its slide down has ended, so this is waited for and not
    // checked right after the click.
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg->isVisible(); }));
}

TEST_F(PushMsgWindow, ShowsItsMessagesInTheLowerRightCorner)
{
    m_dlg->OnShowPushMsg(
        {Message("a", "Brindle新功能上线", "同步文件夹现在支持更多格式，快来体验吧！欢迎反馈意见。"),
         Message("b", "扩容活动", "完成任务即可免费获得更多云端空间"),
         Message("c", "系统维护通知", "本周六凌晨进行系统维护")});
    ASSERT_TRUE(PumpUntil([&] { return SlidIn(); }));
    ASSERT_TRUE(apptest::WaitShown(*m_dlg));
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*m_dlg)), 4u) << "the window is blank";

    // Caption with close at the right, the count row, then the messages, each with logo (first only),
    // title, content and its link below them.
    const QRect window(QPoint(0, 0), m_dlg->size());
    for (const char* name : {"CaptionStatic", "CloseBtn", "MsgTipForm", "MsglistView"})
        EXPECT_TRUE(window.contains(PlacedIn(*m_dlg, name))) << name;
    EXPECT_GT(PlacedIn(*m_dlg, "CloseBtn").left(), PlacedIn(*m_dlg, "CaptionStatic").left());
    // QRect's bottom is the last row inside the rectangle, so controls that adjoin pass this
    // comparison.
    EXPECT_GE(PlacedIn(*m_dlg, "MsgTipForm").top(), PlacedIn(*m_dlg, "CaptionStatic").bottom());
    EXPECT_GE(PlacedIn(*m_dlg, "MsglistView").top(), PlacedIn(*m_dlg, "MsgTipForm").bottom());
    QWidget* first = List()->itemWidget(List()->item(0));
    ASSERT_TRUE(first);
    // These positions are relative to the first row's form, not to the window.
    const auto in = [&](const char* name) { return PlacedIn(*first, name); };
    EXPECT_LT(in("NimbraMsgLogo").right(), in("MsgTipTitle").left());
    EXPECT_LE(in("MsgTipTitle").bottom(), in("MsgTipContentEdit").top());
    EXPECT_LE(in("MsgTipContentEdit").bottom(), in("CheckInfoStatic").top());
    EXPECT_EQ(Text(Item(0, "MsgTipContentEdit")),
              QString::fromUtf8("同步文件夹现在支持更多格式，快来体验吧！欢迎反馈意见。"));
    EXPECT_EQ(Text(Item(0, "MsgTipTitle")), QString::fromUtf8("Brindle新功能上线")) << "the line has room";
    EXPECT_EQ(m_dlg->geometry(), m_dlg->RestingGeometry());
}

TEST_F(PushMsgWindow, ATitleLongerThanItsLineEndsInAnEllipsisWithTheWholeAsTheTip)
{
    const std::string title = "一个非常非常长的消息标题，远远超过这一行能够显示的宽度，后面还有更多";
    m_dlg->OnShowPushMsg({Message("a", title.c_str(), "内容"), Message("b", "短标题", "内容二")});
    ASSERT_TRUE(PumpUntil([&] { return SlidIn(); }));
    QWidget* shown = Item(0, "MsgTipTitle");
    EXPECT_TRUE(Text(shown).startsWith(QString::fromUtf8("一个非常"))) << Text(shown).toStdString();
    // This is the single ellipsis character, not the three dots Shorten adds: here the title is
    // cut by the width of its line and not by a count of characters.
    EXPECT_TRUE(Text(shown).endsWith(QChar(0x2026))) << Text(shown).toStdString();
    EXPECT_LT(shown->fontMetrics().horizontalAdvance(Text(shown)), shown->width());
    EXPECT_EQ(shown->toolTip(), QString::fromStdString(title));
    // A title that fits its line gets no tip, so a tip appears only where something was cut off.
    EXPECT_TRUE(Item(1, "MsgTipTitle")->toolTip().isEmpty());
}

TEST_F(PushMsgWindow, AMessageOpenedWithItsLinkDoesNotComeBack)
{
    // The server answers every message at each fetch; the account remembers the ones opened.
    testsupport::TempDir dir;
    // The data folder is swapped for a temporary one, so the ids remembered for this test's
    // account are kept apart from real data. The old folder is put back at the end.
    const std::string dataDir = theApp.m_szAppDataDir;
    theApp.m_szAppDataDir = dir.Path();
    g_CurUser.strMobileNum = L"13800000000";
    std::vector<QString> opened;
    // The opener records the link and reports success, so no browser is started.
    CTansyApp::SetWebOpener([&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    });
    const std::vector<tagPushMsgInfo> fetched = {Message("a", "标题一", "内容一"), Message("b", "标题二", "内容二")};
    m_dlg->OnShowPushMsg(fetched);
    ASSERT_TRUE(PumpUntil([&] { return SlidIn(); }));
    QWidget* link = Item(0, "CheckInfoStatic");
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    // Once the link has reached the opener, the message counts as opened, which the second fetch
    // depends on.
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://news.example.invalid/a")});

    m_dlg->OnShowPushMsg(fetched);
    // Both messages are handed in again, but "a" is left out and "b" moves up to row 0. The count
    // is read without waiting, so the list must be filled before OnShowPushMsg returns.
    ASSERT_EQ(List()->count(), 1);
    EXPECT_EQ(Text(Item(0, "MsgTipTitle")), QStringLiteral("标题二"));
    EXPECT_EQ(CNimbraMsgDlg::OpenedMessageIds(), std::vector<std::string>{"a"});

    // The opener refers to this test's local vector, so it must be removed before the test
    // returns.
    CTansyApp::SetWebOpener(nullptr);
    g_CurUser = LoginUserInfo{};
    theApp.m_szAppDataDir = dataDir;
}
