// The address-book window against the local cloud, driven with the keyboard and the pointer: the count
// line from the server's "common.sharePageNums" (30 here) and SMS mode's 50, the title cut, a contact of
// two groups shown under both, the add button for typed digits, a typed number of a contact added with
// Enter and checked in the tree again after a search that matched nothing, a check box clicked, the
// platform refusing the access token (102) once, and results that come for an older load or after the
// window has gone. With TANSY_SCREENSHOT set the window is kept as the display shows it.
#include "support/AddrBookCloud.h"

#include "app/DlgLinkChild.h"
#include "app/DlgLinkEx.h"
#include "app/WndShare.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using apptest::AddrBookCloud;
using apptest::PumpUntil;

TEST_F(AddrBookCloud, TheCountLineShowsTheServersLimitAndSmsModeFiftyWhateverTheServerSays)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(m_wnd->ShareMaxNum(), 30);
    EXPECT_EQ(m_wnd->ChooseObjLabel()->text().toStdString(), "选中的分享对象(0/30)");
    EXPECT_EQ(m_wnd->NoticeLabel()->text().toStdString(),
              "请输入手机号或在通讯录中选择分享联系人，收到分享的用户可对文件进行编辑和删除。");
    EXPECT_EQ(m_wnd->Title().toStdString(), "分享报告.doc给其他用户");

    // The second Open() switches the same fixture to SMS mode, so m_wnd from here on is the SMS
    // window. Its limit is 50 although the server still answers 30.
    ASSERT_NO_FATAL_FAILURE(Open(true));
    EXPECT_EQ(m_wnd->ChooseObjLabel()->text().toStdString(), "选中的分享对象(0/50)");
    EXPECT_TRUE(m_wnd->NoticeLabel()->text().isEmpty());
    EXPECT_EQ(m_wnd->Title().toStdString(), "短信分享报告.doc");
}

TEST_F(AddrBookCloud, ATitleOfTwentyTwoCharactersKeepsTwentyOneAndAnEllipsis)
{
    // "分享" + 15 characters + "给其他用户": 22.
    ASSERT_NO_FATAL_FAILURE(Open(false, u"一二三四五六七八九十&二三四五", false));
    // The prefix is 2 characters, the name 15 (ten numerals, "&", four more) and the ending 5, so
    // 22 in all. The first 21 stay, which costs only "户", and the ellipsis comes after them.
    EXPECT_EQ(m_wnd->Title().toStdString(), "分享一二三四五六七八九十&二三四五给其他用……");
    ASSERT_NO_FATAL_FAILURE(Open(false, u"一二三四五六七八九十&二三四", false));
    // One character less: 2 + 14 + 5 = 21, the longest title that is shown whole.
    EXPECT_EQ(m_wnd->Title().toStdString(), "分享一二三四五六七八九十&二三四给其他用户");
}

TEST_F(AddrBookCloud, AContactOfTwoGroupsShowsUnderBoth)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // TreeLines() gives a group as "group" and a contact as "group/contact", in tree order. Three
    // contacts make five contact rows here, because 张三 and 王五 are in both groups.
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"家人", "家人/张三", "家人/王五", "同事", "同事/张三",
                                                     "同事/李四", "同事/王五"}));
    EXPECT_FALSE(m_wnd->LoadingText()->isVisible());
    BeginVisitUserInfo();
    // The count is read between the Begin and End calls. EXPECT is used because a failing ASSERT
    // would return from the test before EndVisitUserInfo().
    EXPECT_EQ(UserDataNum, 3) << "one row per contact";
    EndVisitUserInfo();
}

TEST_F(AddrBookCloud, TheAddButtonWantsElevenDigitsAndNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    QAbstractButton* add = m_wnd->AddButton();
    EXPECT_FALSE(add->isEnabled());
    Type("1390000000");
    EXPECT_FALSE(add->isEnabled()) << "ten digits";
    // Type() adds to what the field holds: ten digits, then one makes eleven, and one more makes
    // twelve. The single backspace brings back eleven, and the next eleven empty the field.
    Type("9");
    EXPECT_TRUE(add->isEnabled()) << "the eleventh";
    Type("9");
    EXPECT_FALSE(add->isEnabled()) << "a twelfth";
    Backspaces(1);
    EXPECT_TRUE(add->isEnabled());
    Backspaces(11);
    // The last text is eleven characters long but has ten digits, so length alone does not enable
    // the button. The one with "+86" holds a full number after its prefix and is refused too,
    // although contacts may be stored in that form.
    for (const QString& text : {QStringLiteral(" "), QStringLiteral("+"), QStringLiteral("+8613900000009"),
                                QStringLiteral("1390000000a")}) {
        Type(text);
        EXPECT_FALSE(add->isEnabled()) << text.toStdString();
        // Without this the next text would be added to this one.
        m_wnd->SearchEdit()->clear();
    }
}

TEST_F(AddrBookCloud, ATypedNumberOfAContactStaysCheckedAfterASearchThatMatchedNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // 王五 is stored as "+8618600000003": the typed number is his.
    Type("18600000003");
    // The results have a root of their own that carries the number of matches, and the groups are
    // gone while a search is shown.
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"搜索结果[1]", "搜索结果[1]/王五"}));
    QTest::keyClick(m_wnd->SearchEdit(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(m_wnd->Selected().size(), 1u);
    // Enter took the contact that owns the number, with his id 103, and not just a bare number.
    EXPECT_EQ(m_wnd->Selected()[0]->llContactId, 103);
    // The SDK keeps the last 11 digits of every number.
    EXPECT_EQ(m_wnd->Selected()[0]->strPhone, "18600000003");
    EXPECT_TRUE(m_wnd->SearchEdit()->text().isEmpty());
    EXPECT_EQ(m_wnd->ChooseObjLabel()->text().toStdString(), "选中的分享对象(1/30)");
    // The field emptied: the whole tree again, the contact checked where it is listed first.
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"家人", "家人/张三", "家人/王五*", "同事", "同事/张三",
                                                     "同事/李四", "同事/王五"}));

    Type("zzz");
    // With no item left in the tree, the mark on 王五 afterwards has to come from the selection the
    // window keeps, not from a row that survived the search.
    EXPECT_EQ(m_wnd->Tree()->topLevelItemCount(), 0) << "nothing matches";
    Backspaces(3);
    // 王五 is marked under 家人 and not under 同事, although both rows are the same contact. 家人 itself
    // has no mark, since its other child 张三 is not checked.
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"家人", "家人/张三", "家人/王五*", "同事", "同事/张三",
                                                     "同事/李四", "同事/王五"}));
    // A search that shows him checks him there too.
    Type("王");
    // The root of the results follows its one child.
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"搜索结果[1]*", "搜索结果[1]/王五*"}));
}

TEST_F(AddrBookCloud, AClickOnABoxAddsTheContactAndASecondRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Find() runs again for every step, so no item pointer is held while PumpUntil handles events.
    // A tree refilled in between would leave such a pointer dangling.
    ClickBox(Find("同事", "李四"));
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->Selected().size() == 1; }));
    EXPECT_EQ(m_wnd->Selected()[0]->strName, "李四");
    // The selection and the box are awaited one after the other, so the test does not depend on
    // which of them changes first.
    ASSERT_TRUE(PumpUntil([&] { return Find("同事", "李四")->checkState(0) == Qt::Checked; }));
    EXPECT_EQ(m_wnd->SelectionList()->count(), 1);

    ClickBox(Find("同事", "李四"));
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->Selected().empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return Find("同事", "李四")->checkState(0) == Qt::Unchecked; }));
    EXPECT_EQ(m_wnd->ChooseObjLabel()->text().toStdString(), "选中的分享对象(0/30)");
}

TEST_F(AddrBookCloud, ARefusedAccessTokenSignsInAgainOnceAndTheRetryBuildsTheTree)
{
    // The refusal comes as HTTP status 200 with the error in the JSON body, so a check of the
    // status alone would miss it. With a count of 1 the next request for the groups gets the
    // cloud's real answer.
    ASSERT_TRUE(m_cloud.Fault({.path = "/group/getList.json",
                               .action = "status",
                               .status = 200,
                               .body = R"({"error_code":102,"error_msg":"invalid access token"})",
                               .count = 1}));
    ASSERT_TRUE(m_cloud.Fault({.path = "/auth/getToken.xml", .action = "delay", .ms = 1, .count = 0}));
    ASSERT_NO_FATAL_FAILURE(Open());
    // The first group list was refused, so two groups in the tree mean that the retry got through.
    EXPECT_EQ(m_wnd->Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(Hits("/auth/getToken.xml"), 1) << "one sign-in after the refusal";
}

TEST_F(AddrBookCloud, AGroupResultOfAnOlderLoadChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<std::string> before = TreeLines();
    // Apart from its stamp this is a good result with no error and one group, so nothing but the
    // stamp can be the reason to ignore it.
    tagGroupGetListRet stale;
    stale.error_code = 0;
    stale.groups.resize(1);
    stale.groups[0].groupId = "9";
    stale.groups[0].groupName = "旧";
    // A result carries the stamp of its load in pUser as a number cast to a pointer. One less than
    // the current stamp stands for the load before.
    stale.pUser = reinterpret_cast<void*>(static_cast<uintptr_t>(m_wnd->LoadStamp() - 1));
    // As the SDK's thread delivers it.
    std::thread([&] { CWndAddrBook::GroupGetListCallback(0, stale); }).join();
    // The same result goes straight to the window's handler too, which has to compare the stamp
    // itself and not rely on the callback having done so.
    m_wnd->OnGroupList(0, m_wnd->LoadStamp() - 1, stale);
    // Anything the callback queued for the GUI thread runs now. Without this the comparison could
    // pass simply because nothing had been delivered yet.
    QApplication::processEvents();
    EXPECT_EQ(TreeLines(), before);
    // The shared group list is checked besides the tree: it could have been replaced by the one
    // group "旧" while the rows on display stayed the same.
    ASSERT_EQ(GroupInfoList.size(), 2u);
    EXPECT_EQ(GroupInfoList[0]->strGroupName, "家人");
}

TEST_F(AddrBookCloud, ResultsThatArriveAfterTheWindowClosedTouchNothing)
{
    ASSERT_TRUE(m_cloud.Fault({.path = "/group/getList.json", .action = "delay", .ms = 1, .count = 0}));
    ASSERT_NO_FATAL_FAILURE(Open(false, u"报告.doc", false));
    // The stamp has to be read before the reset, as there is no window to ask afterwards. Both
    // results carry it, so they are not too old: what is missing is the window.
    const uint32_t stamp = m_wnd->LoadStamp();
    m_wnd.reset();
    tagGroupGetListRet groups;
    groups.error_code = 0;
    groups.groups.resize(1);
    groups.groups[0].groupId = "1";
    groups.pUser = reinterpret_cast<void*>(static_cast<uintptr_t>(stamp));
    tagItemGetListRet items;
    items.error_code = 0;
    items.items.resize(1);
    items.items[0].groups = {1};
    items.pUser = groups.pUser;
    // The lambda takes both results by reference, which holds because the thread is joined before
    // they go out of scope.
    std::thread([&] {
        CWndAddrBook::GroupGetListCallback(0, groups);
        CWndAddrBook::ItemGetListCallback(0, items);
    }).join();
    // The real reply of the closed window's request too.
    EXPECT_TRUE(g_pWndAddrBook.isNull());
    ASSERT_TRUE(PumpUntil([&] { return Hits("/group/getList.json") == 1; }));
    QApplication::processEvents();
    EXPECT_TRUE(GroupInfoList.empty());
}

TEST_F(AddrBookCloud, TheSmsBookOfTheShareWindowHoldsItOnlyWhileItIsOpen)
{
    const std::vector<std::string> ids = PutFiles(servertest::kRootCatalog, {"a.txt"});
    ASSERT_EQ(ids.size(), 1u);
    tagVDItem file = Item(u"a.txt");
    // The id is widened character by character, which is right for plain ASCII ids but would
    // garble anything else.
    file.ID = std::u16string(ids[0].begin(), ids[0].end());
    auto* share = new CWndShare();
    share->SetVDData({file});
    ASSERT_TRUE(share->Create());
    share->BringToFront();
    theApp.m_pWndShare = share;
    ASSERT_TRUE(PumpUntil([&] {
        return share->LinkContainer() && !share->LinkContainer()->Panels().empty() &&
               !share->LinkContainer()->Panels().front()->GetLinkURL().isEmpty();
    }));
    QAbstractButton* sms = nullptr;
    // Several buttons can have this name, as the window's share row and the panels have icons of
    // their own. The click must go to the one on display.
    for (QAbstractButton* button : share->findChildren<QAbstractButton*>(QStringLiteral("SmsBtn")))
        if (button->isVisible())
            sms = button;
    ASSERT_NE(sms, nullptr);
    QTest::mouseClick(sms, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !theApp.m_pWndAddrBook.isNull(); }));
    CWndAddrBook* book = theApp.m_pWndAddrBook;
    EXPECT_TRUE(book->IsSmsMode());
    EXPECT_EQ(book->Title().toStdString(), "短信分享a.txt");
    EXPECT_FALSE(share->isEnabled()) << "the share window waits for the book";
    ASSERT_TRUE(PumpUntil([&] { return book->IsContactLoaded(); }));
    // Cancel: the share window takes requests again.
    QTest::mouseClick(book->findChild<QAbstractButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    QApplication::processEvents();
    // Cancel hides the book but does not destroy it, so it can still be asked here and is deleted
    // below. The book goes before the share window, which is right whether or not it is a child of
    // that window.
    EXPECT_FALSE(book->isVisible());
    EXPECT_TRUE(share->isEnabled());
    delete book;
    delete share;
}

TEST_F(AddrBookCloud, ShowsTheContactsTheSelectionAndTheButtons)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("13800000002");
    QTest::keyClick(m_wnd->SearchEdit(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(m_wnd->Selected().size(), 1u);
    // Collapsed groups would hide the contact rows from the picture.
    m_wnd->Tree()->expandAll();
    ASSERT_TRUE(apptest::WaitShown(*m_wnd));
    const QImage shot = apptest::ShotOf(*m_wnd);
    EXPECT_GT(apptest::Colours(shot), 3u);
    const QRect tree = apptest::PlacedIn(*m_wnd, "ContactTree");
    const QRect list = apptest::PlacedIn(*m_wnd, "SelectedList");
    const QRect ok = apptest::PlacedIn(*m_wnd, "OKBtn");
    EXPECT_LT(tree.right(), list.left()) << "the tree on the left, the selection on the right";
    EXPECT_GT(ok.top(), list.bottom());
}

} // namespace
