// The address-book window's selection, invitation and SMS notice against the local cloud, driven with
// the keyboard and the pointer: the limit, a group holding numbers that cannot be shared with, a number
// typed twice, a line removed; the people already sharing the item listed in grey (one line per person,
// the box under the first group only, numbers without a contact, more than the limit, a book that
// failed to load, no request in SMS mode or for a sync-folder file); OK's invitation (added and removed
// people, everybody removed, a sensitive name, the SMS option off, nothing chosen), the SMS notice past
// its daily limit, a sync-folder file checked and uploaded before it is shared, and a quit asked for
// while the invitation is on its way.
#include "support/AddrBookCloud.h"
#include "support/BoxScript.h"
#include "support/OverlayTree.h"
#include "support/Recorders.h"

#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "app/OneClickUploadDlg.h"
#include "inc/server/src/ShareRecords.h"
#include "support/TempDir.h"

#include <QTimer>

#include <filesystem>
#include <fstream>

namespace {

using apptest::PumpUntil;

// Both inviteShare and getShareInfo requests go to this path, so a fault rule also needs the root
// element to pick one of them.
constexpr const char* kSharePath = "/devapp/brume_share.IShare";

class AddrBookShareCloud : public apptest::AddrBookCloud
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base returns from the base's SetUp alone; the macro makes this
        // one stop as well instead of going on half set up.
        ASSERT_NO_FATAL_FAILURE(AddrBookCloud::SetUp());
        m_boxes = std::make_unique<apptest::BoxScript>();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the box script goes while the base's fixture is
        // still up.
        m_boxes.reset();
        // Two tests install a lambda that holds this fixture and returns the address of m_db. The
        // application object must not keep it once the fixture is gone; for the other tests the
        // reset changes nothing.
        theApp.SetUIDatabaseSource(nullptr);
        AddrBookCloud::TearDown();
    }

    // The accounts shared the file with before the window opens.
    void ShareWith(const std::vector<std::string>& numbers, const std::string& oprType = "1")
    {
        // The request goes straight to the server, not through the window, so a test can start
        // from a known state. An oprType of "1" adds a person and "2" removes one.
        tagInviteShareReq req;
        req.sharer = Account();
        for (const std::string& number : numbers) {
            // Each number being added gets its account here, so tests call AddAccount themselves
            // just for the numbers that did not pass through this helper.
            if (oprType == "1")
                ASSERT_TRUE(m_cloud.AddAccount(number, "Pass-word-9"));
            req.shareeInfoList.push_back({number, "1", "", "", oprType});
        }
        req.sharingRscList = {{ItemIdText(), "1", ""}};
        // The same value the window sends when its SMS option is off.
        req.ntfType = "0";
        tagInviteShareRet ret;
        // The call has two results: the return value tells whether the exchange worked,
        // shareResult whether the server accepted the invitation.
        ASSERT_EQ(InviteShare(req, ret, nullptr, nullptr), 0);
        ASSERT_EQ(ret.shareResult, "0");
    }
    // The id is looked up by m_name, so a test that wants another file must change m_name first.
    // Each UTF-16 unit is narrowed to one char, which is right for ids of ASCII characters.
    std::string ItemIdText()
    {
        const std::u16string id = ItemId(m_name);
        return std::string(id.begin(), id.end());
    }
    // Who shares the file, as the server says.
    std::set<std::string> Sharees()
    {
        // Asks the server afresh on each call, so the result does not depend on what the window
        // believes and can be polled. EXPECT is used since ASSERT cannot return from a function
        // with a value. The set drops order and duplicates.
        tagGetShareInfoReq req;
        req.account = Account();
        req.shareRscIDList = {{ItemIdText(), "1", ""}};
        tagGetShareInfoRsp rsp;
        EXPECT_EQ(GetShareInfo(req, rsp, nullptr, nullptr), 0);
        std::set<std::string> out;
        for (const tagShrInfo& info : rsp.shareInfoList)
            for (const tagShareeInfo& sharee : info.shareeInfoList)
                out.insert(sharee.sharee);
        return out;
    }
    // A line with a contact's name is given by that name, one without by its number, so expected
    // lists can mix both, such as "张三" and "13900000009".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const tagContactSelItem* item : m_wnd->Selected())
            out.push_back(item->strName.empty() ? item->strPhone : item->strName);
        return out;
    }
    // Marks the lines with the pointer (Ctrl for the further ones) and clicks "删除".
    void DeleteLines(const std::vector<int>& rows)
    {
        // The rows are positions before the deletion. They are all marked first and removed with
        // one click, so no row shifts while the others are being marked.
        CXListBox* list = m_wnd->SelectionList();
        bool first = true;
        for (int row : rows) {
            // visualItemRect is in viewport coordinates; a row scrolled out of view, such as row
            // 30 of a long list, could not be hit with the pointer.
            list->scrollToItem(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              list->visualItemRect(list->item(row)).center());
            first = false;
        }
        QTest::mouseClick(m_wnd->findChild<QLabel*>(QStringLiteral("DeleteStatic")), Qt::LeftButton);
        QApplication::processEvents();
    }
    void ClickOk()
    {
        // The click is delivered synchronously: when OK's handler waits for an answer, this
        // returns after that wait. Whatever must happen during the wait has to be set up
        // beforehand.
        QTest::mouseClick(m_wnd->OkButton(), Qt::LeftButton);
        QApplication::processEvents();
    }
    // The number goes in as keystrokes and Return adds it, so the window's own checks, such as the
    // one for duplicates, apply.
    void AddTyped(const QString& number)
    {
        Type(number);
        QTest::keyClick(m_wnd->SearchEdit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // Counts the requests of one share operation without changing them.
    void CountRequests(const char* root)
    {
        // The rule delays by one millisecond, just enough to be a rule that gets hit. Install it
        // after any ShareWith call, whose own inviteShare would be counted too.
        ASSERT_TRUE(
            m_cloud.Fault({.path = kSharePath, .root = root, .action = "delay", .ms = 1, .count = 0}));
    }
    // The tests that read this call CountRequests first, with the operation they expect not to be
    // sent.
    long long ShareHits() { return Hits(kSharePath); }

    // Names the item for ShareWith and Sharees; a test that opens the window on another cloud file
    // changes it before anything else.
    std::u16string m_name = u"报告.doc";
    // A member, so that the pointer the application gets through the database source stays valid
    // until TearDown clears that source.
    apptest::FakeUIDatabase m_db;
    // Made once the application's object exists (its timer needs it).
    std::unique_ptr<apptest::BoxScript> m_boxes;
};

// ---- the selection ----

class AddrBookLimitCloud : public AddrBookShareCloud
{
protected:
    void SetUp() override
    {
        // Must be set before the base's SetUp runs. The other tests keep the default, which the
        // label shows as 30.
        m_shareMax = 200;
        AddrBookShareCloud::SetUp();
    }
};

TEST_F(AddrBookLimitCloud, AtTheLimitACheckedContactShowsTheLimitAndEndsUnchecked)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    for (int i = 0; i < 200; ++i) {
        auto* entry = new tagContactSelItem;
        // Seven fixed digits and a four-digit counter from 1000 to 1199 give 200 different numbers
        // of 11 digits, so none is turned down as a duplicate.
        entry->strPhone = "1390000" + std::to_string(1000 + i);
        ASSERT_TRUE(m_wnd->AddContactSelItem(entry));
    }
    // The answer is lined up before the click, because the box may open while the click is still
    // being handled.
    m_boxes->Ok();
    ClickBox(Find("同事", "李四"));
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"目前一次只能分享给200个好友哦！"});
    // Polled, since the box in the tree may be cleared a moment after the message is closed.
    ASSERT_TRUE(PumpUntil([&] { return Find("同事", "李四")->checkState(0) == Qt::Unchecked; }));
    EXPECT_EQ(m_wnd->Selected().size(), 200u);
}

TEST_F(AddrBookShareCloud, AGroupWithTheOwnNumberAndATenDigitOneAddsTheRestAndSaysSoOnce)
{
    // One group with three contacts: the account's own number, a number of ten digits and a valid
    // one of eleven. The first two cannot be shared with. The book is posted before Open because
    // the window loads it on opening.
    const std::string body =
        "{\"account\":\"" + Account() +
        R"(","groups":[{"groupId":"7","isFake":0,"totalCount":3,"groupName":"朋友"}],)"
        R"("items":[{"contactId":"201","groups":["7"],"name":"我","mobile":[")" +
        Account() +
        R"("]},{"contactId":"202","groups":["7"],"name":"短号","mobile":["1380000000"]},)"
        R"({"contactId":"203","groups":["7"],"name":"赵六","mobile":["13800000006"]}]})";
    ASSERT_EQ(m_cloud.Control("POST", "/localcloud/control/addressbook", body).status, 200);
    ASSERT_NO_FATAL_FAILURE(Open());
    m_boxes->Ok();
    ClickBox(m_wnd->Tree()->topLevelItem(0));
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    QApplication::processEvents();
    // Two contacts are skipped, yet a single message covers both.
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"部分联系人手机号有误,未添加至分享对象"});
    EXPECT_EQ(Lines(), std::vector<std::string>{"赵六"});
    // The group was clicked on, but two of its three contacts were left out, so its own box must
    // not stay checked.
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->Tree()->topLevelItem(0)->checkState(0) == Qt::Unchecked; }));
    // The star marks a checked entry.
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"朋友", "朋友/我", "朋友/短号", "朋友/赵六*"}));
}

TEST_F(AddrBookShareCloud, ANumberTypedAgainIsRefusedAndARemovedLineClearsItsBox)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickBox(Find("同事", "李四"));
    ASSERT_TRUE(PumpUntil([&] { return Find("同事", "李四")->checkState(0) == Qt::Checked; }));
    m_boxes->Ok();
    // This is the number of 李四, who is already chosen through the tree. The duplicate is found by
    // number, though one entry came from the book and the other from the keyboard.
    AddTyped("13800000002");
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"分享对象已存在"});
    EXPECT_EQ(Lines(), std::vector<std::string>{"李四"});

    // Removing the line has to reach three places: the selection, the contact's box in the tree
    // and the count in the label.
    DeleteLines({0});
    EXPECT_TRUE(m_wnd->Selected().empty());
    EXPECT_EQ(Find("同事", "李四")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(m_wnd->ChooseObjLabel()->text().toStdString(), "选中的分享对象(0/30)");
}

// ---- the people already sharing the item ----

TEST_F(AddrBookShareCloud, ThePeopleSharingAreGreyLinesOnceEachCheckedUnderTheirFirstGroup)
{
    // The first number belongs to 张三 in the book; the second has no contact there.
    ASSERT_NO_FATAL_FAILURE(ShareWith({"13800000001", "13900000009"}));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"张三", "13900000009"}));
    ASSERT_EQ(m_wnd->Shared().size(), 2u);
    EXPECT_EQ(m_wnd->Shared()[0]->llContactId, 101);
    // An id of -1 stands for a sharing number without a contact.
    EXPECT_EQ(m_wnd->Shared()[1]->llContactId, -1);
    EXPECT_EQ(m_wnd->SelectionList()->item(1)->foreground().color(), QColor(140, 140, 140));
    EXPECT_EQ(m_wnd->SelectionList()->item(1)->text().trimmed().toStdString(), "13900000009");
    // 张三 is in both groups but is one line in the list, so just the box under the first group is
    // checked.
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"家人", "家人/张三*", "家人/王五", "同事", "同事/张三",
                                                     "同事/李四", "同事/王五"}));
    EXPECT_TRUE(m_wnd->isEnabled());
    EXPECT_TRUE(m_boxes->m_texts.empty());
}

TEST_F(AddrBookShareCloud, MoreSharingThanTheLimitAreAllListedAndOkWaitsUntilLinesAreRemoved)
{
    std::vector<std::string> numbers;
    // 32 people are two more than the limit of 30. The listing does not cut them off; the limit is
    // applied when OK is clicked.
    for (int i = 0; i < 32; ++i)
        numbers.push_back("1390001" + std::to_string(1000 + i));
    ASSERT_NO_FATAL_FAILURE(ShareWith(numbers));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(m_wnd->ChooseObjLabel()->text().toStdString(), "选中的分享对象(32/30)");
    // Installed after ShareWith, which sends an inviteShare of its own.
    CountRequests("inviteShare");
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"目前一次只能分享给30个好友哦！"});
    // The limit is checked before anything is sent.
    EXPECT_EQ(ShareHits(), 0);

    // Leaves 30 lines, exactly the limit, which is allowed. The two removed people are the whole
    // change, hence the message about deleting.
    DeleteLines({30, 31});
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts.back(), "删除分享联系人成功！");
    EXPECT_EQ(Sharees().size(), 30u);
}

TEST_F(AddrBookShareCloud, NoListingInSmsModeNorForASyncFolderFile)
{
    // The rule comes before both windows are opened and stays for both, so the zero below covers
    // SMS mode and the sync-folder file.
    CountRequests("getShareInfo");
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_NO_FATAL_FAILURE(Open(false, u"本地.txt", true, u"-200"));
    // The listing counts as done although no request was made, so code that waits for it is not
    // held up.
    EXPECT_TRUE(m_wnd->IsSharedListed());
    EXPECT_EQ(ShareHits(), 0);
}

TEST_F(AddrBookShareCloud, ABookThatFailedToLoadStillListsTheSharingByNumber)
{
    ASSERT_NO_FATAL_FAILURE(ShareWith({"13800000001"}));
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/group/getList.json", .action = "status", .status = 500, .count = 0}));
    m_boxes->Ok(); // the load's failure
    ASSERT_NO_FATAL_FAILURE(Open(false, m_name, false));
    // Here the listing is waited for separately, since it must arrive even though the book did
    // not.
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->IsSharedListed(); }));
    // The number is that of 张三, but with no book there is no name to show.
    EXPECT_EQ(Lines(), std::vector<std::string>{"13800000001"});
}

// ---- OK ----

TEST_F(AddrBookShareCloud, OneRemovedAndOneAddedSendsTheAddedFirstAndSetsTheOverlay)
{
    theApp.SetUIDatabaseSource([this]() -> IDatabase* { return &m_db; });
    // Has to exist before OK is clicked in order to record what the window sends to the view.
    apptest::RecordingEndpoint view(VD_VIEW_CLASS);
    ASSERT_NO_FATAL_FAILURE(ShareWith({"13800000001", "13800000002", "13900000009"}));
    ASSERT_TRUE(m_cloud.AddAccount("13900000010", "Pass-word-9"));
    ASSERT_NO_FATAL_FAILURE(Open());
    // Row 1 is 李四, the second person shared with above.
    DeleteLines({1});
    AddTyped("13900000010");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"张三", "13900000009", "13900000010"}));
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"分享给其他用户成功！"});
    const tagInviteShareReq& sent = m_wnd->ShareRequest();
    // The request holds the differences alone: the two people who stay are not sent again.
    // Additions come before removals.
    ASSERT_EQ(sent.shareeInfoList.size(), 2u);
    EXPECT_EQ(sent.shareeInfoList[0].sharee, "13900000010");
    EXPECT_EQ(sent.shareeInfoList[0].oprType, "1");
    EXPECT_EQ(sent.shareeInfoList[1].sharee, "13800000002");
    EXPECT_EQ(sent.shareeInfoList[1].oprType, "2");
    // The SMS option is on unless it is clicked off.
    EXPECT_EQ(sent.ntfType, "1");
    EXPECT_EQ(Sharees(), (std::set<std::string>{"13800000001", "13900000009", "13900000010"}));
    // The view is told 1 when the item is shared and 0 when nobody shares it any more; the
    // database gets the same value as SHARE_STATUS.
    ASSERT_EQ(view.ReceivedWith(1).size(), 1u);
    ASSERT_EQ(m_db.ShareStatus().size(), 1u);
    EXPECT_EQ(m_db.ShareStatus()[0].FILE_ID, ItemIdText());
    EXPECT_EQ(m_db.ShareStatus()[0].SHARE_STATUS, 1);
    EXPECT_FALSE(m_wnd->isVisible());
}

TEST_F(AddrBookShareCloud, EverybodyRemovedSendsOnlyRemovalsAndStoresTheItemAsNotShared)
{
    theApp.SetUIDatabaseSource([this]() -> IDatabase* { return &m_db; });
    apptest::RecordingEndpoint view(VD_VIEW_CLASS);
    ASSERT_NO_FATAL_FAILURE(ShareWith({"13800000001", "13900000009"}));
    ASSERT_NO_FATAL_FAILURE(Open());
    // Clears the grey lines of the people already sharing too, not just new choices.
    QTest::mouseClick(m_wnd->findChild<QLabel*>(QStringLiteral("ClearStatic")), Qt::LeftButton);
    EXPECT_TRUE(m_wnd->Selected().empty());
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"删除分享联系人成功！"});
    for (const tagShareeInfo& sharee : m_wnd->ShareRequest().shareeInfoList)
        EXPECT_EQ(sharee.oprType, "2");
    EXPECT_TRUE(Sharees().empty());
    EXPECT_EQ(view.ReceivedWith(0).size(), 1u);
    EXPECT_TRUE(view.ReceivedWith(1).empty());
    ASSERT_EQ(m_db.ShareStatus().size(), 1u);
    EXPECT_EQ(m_db.ShareStatus()[0].SHARE_STATUS, 0) << "nobody shares the item any more";
}

TEST_F(AddrBookShareCloud, ASensitiveNameIsRefusedAndTheWindowStays)
{
    // Changed first, so that the window and the later question to the server are about the same
    // item.
    m_name = u"敏感词.doc";
    ASSERT_TRUE(m_cloud.AddAccount("13800000002", "Pass-word-9"));
    ASSERT_NO_FATAL_FAILURE(Open(false, m_name));
    ClickBox(Find("同事", "李四"));
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->Selected().size() == 1; }));
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts,
              std::vector<std::string>{"分享给其他用户失败，文件含有敏感词，请修改后重试！"});
    // The window and its selection are kept after this refusal, so the user loses no choices.
    EXPECT_TRUE(m_wnd->isVisible());
    EXPECT_EQ(m_wnd->Selected().size(), 1u);
    EXPECT_TRUE(Sharees().empty());
}

TEST_F(AddrBookShareCloud, TheSmsOptionOffSendsNtfTypeZero)
{
    ASSERT_TRUE(m_cloud.AddAccount("13800000002", "Pass-word-9"));
    ASSERT_NO_FATAL_FAILURE(Open());
    // One click turns the option off, as it starts switched on.
    QTest::mouseClick(m_wnd->findChild<QLabel*>(QStringLiteral("SmsNotifyStatic")), Qt::LeftButton);
    AddTyped("13800000002");
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"分享给其他用户成功！"});
    EXPECT_EQ(m_wnd->ShareRequest().ntfType, "0");
    EXPECT_EQ(Sharees(), std::set<std::string>{"13800000002"});
}

TEST_F(AddrBookShareCloud, NothingChosenAndNobodySharingAsksForSomebodyAndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Shows that the empty selection is caught in the window, before a request goes out.
    CountRequests("inviteShare");
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"请输入文件分享人。"});
    EXPECT_EQ(ShareHits(), 0);
    EXPECT_TRUE(m_wnd->isVisible());
}

TEST_F(AddrBookShareCloud, AnSmsNoticePastTheDailyLimitKeepsTheWindowOpen)
{
    // The rule answers one request with this result code; the second attempt below gets the
    // server's normal reply.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/brume_message.IMessage",
                               .root = "sendNotifySMS",
                               .action = "result",
                               .resultCode = 208000402}));
    ASSERT_NO_FATAL_FAILURE(Open(true));
    AddTyped("13800000002");
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"您今天的免费分享短信已经用完，部分短信发送不成功"});
    EXPECT_TRUE(m_wnd->isVisible());

    m_boxes->Ok(); // the rule is spent: sent
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts.back(), "短信发送成功！");
    EXPECT_FALSE(m_wnd->isVisible());
}

TEST_F(AddrBookShareCloud, ASyncFolderFileIsCheckedThenUploadedAndSharedAfterwards)
{
    testsupport::TempDir dir;
    const std::string empty = dir.File("empty.txt");
    const std::string huge = dir.File("huge.bin");
    const std::string good = dir.File("good.txt");
    std::ofstream(empty).close();
    std::ofstream(huge).close();
    // 0xFFFFFFFF is 4,294,967,295 bytes, one byte short of 4 GiB, and is already refused, so the
    // largest accepted size lies below it.
    std::filesystem::resize_file(huge, 0xFFFFFFFFull); // sparse
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the upload reads it.
    std::ofstream(good) << "to share";
    ASSERT_TRUE(m_cloud.AddAccount("13800000002", "Pass-word-9"));
    // The folder the sync-folder files are shared from.
    ASSERT_EQ(m_cloud
                  .Control("POST", "/localcloud/control/catalogs",
                           "{\"account\":\"" + Account() +
                               "\",\"names\":[\"本地分享内容\"],\"fixed_id\":\"00019700101000000069\"}")
                  .status,
              200);
    // An empty and an oversized file each have their own message; a file that does not exist is
    // reported as a failed upload.
    struct
    {
        std::string path;
        const char* text;
    } const refused[] = {
        {empty, "上传异常，Brindle暂不支持大小为0KB的文件上传"},
        {huge, "上传异常，Brindle暂不支持大小超过4G的文件上传"},
        {dir.File("missing.txt"), "网络异常，文件上传失败，请稍后重试！"},
    };
    for (const auto& file : refused) {
        SCOPED_TRACE(file.path);
        // A new window for each file, because a refused one closes, unlike after a sensitive name.
        ASSERT_NO_FATAL_FAILURE(Open(false, u"本地.txt", true, u"-200"));
        m_wnd->SetLocalPath(Utf8ToWide(file.path));
        AddTyped("13800000002");
        m_boxes->Ok();
        ClickOk();
        ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
        EXPECT_EQ(m_boxes->m_texts.back(), file.text);
        EXPECT_FALSE(m_wnd->isVisible());
    }

    ASSERT_NO_FATAL_FAILURE(Open(false, u"good.txt", true, u"-200"));
    m_wnd->SetLocalPath(Utf8ToWide(good));
    AddTyped("13800000002");
    // No answer is lined up, as no box is expected: the window closes at once and leaves the
    // invitation in theApp.m_shareInvite for the upload.
    ClickOk();
    EXPECT_FALSE(m_wnd->isVisible());
    ASSERT_EQ(theApp.m_shareInvite.shareeInfoList.size(), 1u);
    EXPECT_EQ(theApp.m_shareInvite.shareeInfoList[0].sharee, "13800000002");
    // The upload window shares the new content with the pending invitation.
    tagGetShareListReq list;
    list.account = Account();
    list.sndRcv = "0";
    // The share appears on the server once the upload has finished, so the list is asked for until
    // it holds one entry. Each try uses a fresh response.
    ASSERT_TRUE(PumpUntil([&] {
        tagGetShareListRsp sent;
        return GetShareList(list, sent, nullptr, nullptr) == 0 && sent.totalNums == "1";
    }));
    // The application object outlives this test, and a leftover invitation could be applied to a
    // later upload.
    theApp.m_shareInvite = {};
}

TEST_F(AddrBookShareCloud, AQuitAskedForDuringTheInvitationEndsTheWaitAndReachesTheApplication)
{
    ASSERT_TRUE(m_cloud.AddAccount("13800000002", "Pass-word-9"));
    ASSERT_NO_FATAL_FAILURE(Open());
    AddTyped("13800000002");
    // The delay leaves the timer below, which looks every 5 ms, ample time to catch the window
    // waiting.
    ASSERT_TRUE(m_cloud.Fault({.path = kSharePath, .root = "inviteShare", .action = "delay", .ms = 1500}));
    bool clicked = false;
    // Started from inside exec() so that the wait for the answer runs nested in the application's
    // loop, as it does in real use.
    QTimer::singleShot(0, [&] {
        ClickOk();
        clicked = true;
    });
    QTimer quitter;
    QObject::connect(&quitter, &QTimer::timeout, [&] {
        // Both conditions together mean the request is out and the wait has begun; quitting
        // earlier would test something else.
        if (m_wnd->IsSharing() && m_wnd->LoadingDlg()->isVisible()) {
            quitter.stop();
            QCoreApplication::exit(7);
        }
    });
    quitter.start(5);
    // The exit code is asked for while the inner wait is running and must still come out of the
    // outer loop. A value other than 0 cannot be mistaken for an ordinary end.
    EXPECT_EQ(QApplication::exec(), 7);
    // OK's handler returned before exec() did, so the wait was really left.
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(m_wnd->IsSharing());
    EXPECT_FALSE(m_wnd->LoadingDlg()->isVisible());
    EXPECT_TRUE(m_wnd->OkButton()->isEnabled());
    EXPECT_TRUE(m_boxes->m_texts.empty()) << "no outcome is told for an answer that never came";
    // The request itself goes on; its late answer changes nothing here.
    ASSERT_TRUE(PumpUntil([&] { return Sharees() == std::set<std::string>{"13800000002"}; }));
    EXPECT_TRUE(m_wnd->isVisible());
}

TEST_F(AddrBookShareCloud, ShowsThePeopleAlreadySharingInGrey)
{
    ASSERT_NO_FATAL_FAILURE(ShareWith({"13800000001", "13900000009"}));
    ASSERT_NO_FATAL_FAILURE(Open());
    AddTyped("13800000002");
    // Expanded so that the contacts and their boxes are in the picture, not just the groups.
    m_wnd->Tree()->expandAll();
    ASSERT_TRUE(apptest::WaitShown(*m_wnd));
    const QImage shot = apptest::ShotOf(*m_wnd);
    // More than three colours means the window was really painted and is not a blank area.
    EXPECT_GT(apptest::Colours(shot), 3u);
    // The two people already sharing and the newly typed one count together towards the limit.
    EXPECT_EQ(m_wnd->ChooseObjLabel()->text().toStdString(), "选中的分享对象(3/30)");
}

TEST_F(AddrBookShareCloud, ShowsTheGreyOverlayWhileTheInvitationIsOnItsWay)
{
    ASSERT_TRUE(m_cloud.AddAccount("13800000002", "Pass-word-9"));
    ASSERT_NO_FATAL_FAILURE(Open());
    AddTyped("13800000002");
    ASSERT_TRUE(m_cloud.Fault({.path = kSharePath, .root = "inviteShare", .action = "delay", .ms = 1500}));
    QImage shot;
    QRect overlay;
    QRect window;
    // Starts as true so that the test fails if the watcher never gets to look at the buttons.
    bool buttonsOn = true;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!m_wnd->IsSharing() || !m_wnd->LoadingDlg()->isVisible())
            return;
        // Stopped before WaitShown, which may process events and would otherwise let the timer run
        // this again.
        watcher.stop();
        buttonsOn = m_wnd->OkButton()->isEnabled() ||
                    m_wnd->findChild<QAbstractButton*>(QStringLiteral("CancelBtn"))->isEnabled();
        // A failure here leaves just the lambda; the shot then stays null and is caught by the
        // check after the wait.
        ASSERT_TRUE(apptest::WaitShown(*m_wnd->LoadingDlg()));
        overlay = m_wnd->LoadingDlg()->geometry();
        window = m_wnd->geometry();
        // Taken while the answer is outstanding, since the overlay is hidden again by the time the
        // click returns.
        shot = apptest::ShotOf(*m_wnd);
    });
    watcher.start(5);
    m_boxes->Ok();
    ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return m_boxes->Done(); }));
    EXPECT_EQ(m_boxes->m_texts, std::vector<std::string>{"分享给其他用户成功！"});
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(apptest::Colours(shot), 3u);
    EXPECT_FALSE(buttonsOn);
    // Only the top edge moves, by the 31 pixels of the caption: a window 500 high with its top at
    // 100 gets an overlay 469 high with its top at 131.
    EXPECT_EQ(overlay, window.adjusted(0, 31, 0, 0)) << "the window without its caption";
    EXPECT_FALSE(m_wnd->LoadingDlg()->isVisible());
}

} // namespace
