// The share-link window against the local cloud, driven with the pointer and the wheel: one panel per
// item with its own link whatever the order of the reply, a link the cloud made without a code given
// one under its own item's name, a result of an older request ignored, the cloud's 200-item limit, the
// title and the panel's name cut, the wheel over five panels, copy and the code button, the "查看" page,
// the share icons, and cancelling 25 links ten at a time with a failing batch. With TANSY_SCREENSHOT
// set the window is kept as the display shows it.
#include "support/DialogCloud.h"
#include "support/WindowShot.h"

#include "app/DlgLinkChild.h"
#include "app/DlgLinkEx.h"
#include "app/WndShare.h"
#include "skin/UIMsgEvent.h"
#include "sdk/KestrelSdk.h"
#include "support/TempDir.h"

#include "platform/ini/Profile.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <cstdlib>

namespace {

// Pumps the GUI thread's events until the condition holds.
template <typename Condition> bool PumpUntil(Condition condition)
{
    // WaitUntil only repeats its condition. The events are handled inside it, because results
    // queued for the GUI thread would otherwise not reach the window while the test waits on that
    // same thread.
    return apptest::WaitUntil([&] {
        QApplication::processEvents();
        return condition();
    });
}

// Opens the share window on items that exist in the local cloud and records what would leave the
// program: the pages it opens and the behaviour keys it reports. The tests compare the panels with
// the cloud's own list of links, so a link shown on the wrong panel is noticed.
class ShareCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        // No browser starts: the address is kept and reported as opened. It is stored fully
        // encoded, so the tests see its percent escapes as they stand in the address.
        CTansyApp::SetWebOpener([this](const QUrl& url) {
            m_opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
            return true;
        });
        CTansyApp::SetBehaviorObserver([this](const std::string& key) { m_behaviours.push_back(key); });
        // The program's settings: a Config.ini of the test's own.
        m_ini = m_configDir.File("Config.ini");
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before anything reads it.
        std::ofstream(m_ini) << "[Tansy]\n";
        setenv("TANSY_SDK_CONFIG_DIR", m_configDir.Path().c_str(), 1);
        // Guards the tests that write settings: should the path be another one, they would change
        // a file that is not their own.
        ASSERT_EQ(CTansyApp::ConfigIniPath(), m_ini);
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and the cloud it may still use are there. The
        // hooks go next, because they hold a pointer to this fixture, and the cloud goes last.
        m_wnd.reset();
        CTansyApp::SetWebOpener(nullptr);
        CTansyApp::SetBehaviorObserver(nullptr);
        unsetenv("TANSY_SDK_CONFIG_DIR");
        DialogCloudTest::TearDown();
    }

    // Type 1 is a folder and 2 a file. The id is widened character by character, which suits ASCII
    // ids, while the name is converted from UTF-8.
    static tagVDItem Item(const std::string& id, const std::string& name, int type)
    {
        tagVDItem item;
        item.ID = std::u16string(id.begin(), id.end());
        item.Name = QString::fromStdString(name).toStdU16String();
        item.Type = type;
        return item;
    }
    // Files of the root with these names, as items.
    std::vector<tagVDItem> Files(const std::vector<std::string>& names)
    {
        const std::vector<std::string> ids = PutFiles(servertest::kRootCatalog, names);
        // ASSERT needs a function that returns void, so this one can only use EXPECT. The loop
        // below relies on ids[i] belonging to names[i].
        EXPECT_EQ(ids.size(), names.size());
        std::vector<tagVDItem> items;
        for (size_t i = 0; i < ids.size(); ++i)
            items.push_back(Item(ids[i], names[i], 2));
        return items;
    }
    // Opens the window for the items; with wait, until every panel shows its link.
    void Open(const std::vector<tagVDItem>& items, bool wait = true)
    {
        // When a test opens a second window, the new one is constructed before the assignment
        // destroys the old one.
        m_wnd = std::make_unique<CWndShare>();
        // The items are handed over before Create().
        m_wnd->SetVDData(items);
        ASSERT_TRUE(m_wnd->Create());
        m_wnd->BringToFront();
        if (wait)
            ASSERT_TRUE(PumpUntil([&] { return LinksShown(); }));
    }
    bool LinksShown() const
    {
        if (!m_wnd || !m_wnd->LinkContainer())
            return false;
        for (CDlgLinkChild* panel : m_wnd->LinkContainer()->Panels())
            if (panel->GetLinkURL().isEmpty())
                return false;
        // No panels at all does not count as done; otherwise a wait would end before the window
        // had built them.
        return !m_wnd->LinkContainer()->Panels().empty();
    }
    // The caller's links as the cloud lists them: URL to name, and whether each has a code.
    std::map<std::string, std::pair<std::string, int>> CloudLinks()
    {
        tagGetOutLinkLstReq req;
        req.account = Account();
        req.linkType = -1;
        req.bNum = 1;
        tagGetOutLinkLstRes res;
        EXPECT_EQ(GetOutLinkLst(req, res, nullptr), 0);
        std::map<std::string, std::pair<std::string, int>> links;
        // The number is 1 for a link with a code and 0 for one without. Keyed by address, the map
        // lets a test go from what a panel shows to what the cloud knows about that link.
        for (const tagOutLink& link : res.outLinks)
            links[link.url] = {link.lkName, link.encrypt};
        return links;
    }
    // The search goes through all levels below the given widget and returns the first match. Pass
    // a panel to get that panel's control, because the panels use the same names.
    template <typename T> T* Find(QWidget* in, const char* name)
    {
        T* found = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Clicks the control of that name that the user sees (a single item's panel hides its own icons).
    void Click(QWidget* in, const char* name)
    {
        QAbstractButton* shown = nullptr;
        for (QAbstractButton* button : in->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
            if (button->isVisible())
                shown = button;
        ASSERT_NE(shown, nullptr) << name;
        QTest::mouseClick(shown, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Counts how often the name occurs in the cloud's log, requests that were answered with an
    // error included.
    size_t Requests(const char* root) const
    {
        const std::string log = testsupport::ReadFile(m_cloud.LogFile());
        size_t count = 0;
        for (size_t at = log.find(root); at != std::string::npos; at = log.find(root, at + 1))
            ++count;
        return count;
    }

    testsupport::TempDir m_configDir;
    std::string m_ini;
    std::unique_ptr<CWndShare> m_wnd;
    // The addresses the program asked to open, in order.
    std::vector<std::string> m_opened;
    // The behaviour keys the program reported, in order.
    std::vector<std::string> m_behaviours;
};

} // namespace

TEST_F(ShareCloud, EveryPanelGetsTheLinkOfItsOwnItemWhateverTheReplyOrder)
{
    // The cloud answers files first: the folder asked first comes last.
    std::vector<tagVDItem> items{Item(MakeFolder(servertest::kRootCatalog, "照片"), "照片", 1)};
    for (const tagVDItem& file : Files({"b.doc", "a.txt"}))
        items.push_back(file);
    Open(items);
    // With several items the title names the first one and adds "等文件".
    EXPECT_EQ(m_wnd->Title(), "分享 照片 等文件");
    EXPECT_FALSE(Find<QWidget>(m_wnd.get(), "MinBtn")->isVisible());
    const auto links = CloudLinks();
    ASSERT_EQ(links.size(), 3u);
    const auto panels = m_wnd->LinkContainer()->Panels();
    ASSERT_EQ(panels.size(), 3u);
    std::set<std::string> codes;
    for (CDlgLinkChild* panel : panels) {
        // The panel is looked up by the address it shows and its own item by id. Pairing the reply
        // with the items by position would fail here, as the two orders differ.
        const auto link = links.find(panel->GetLinkURL().toStdString());
        ASSERT_NE(link, links.end());
        std::string name;
        for (const tagVDItem& item : items)
            if (QString::fromStdU16String(item.ID) == panel->ItemId())
                name = QString::fromStdU16String(item.Name).toStdString();
        EXPECT_EQ(link->second.first, name) << "the panel of " << name << " shows another item's link";
        EXPECT_TRUE(panel->GetLinkURL().endsWith(panel->LinkId()));
        EXPECT_FALSE(panel->Code().isEmpty());
        // The codes go into a set, so a code given to two links would leave fewer than three.
        codes.insert(panel->Code().toStdString());
        // Two or more items: every panel has its own share row.
        EXPECT_TRUE(Find<QWidget>(panel, "OrvikBtn")->isVisible());
    }
    EXPECT_EQ(codes.size(), 3u);
    // The window's common share row is hidden when each panel has its own; with a single item it
    // is the other way round.
    EXPECT_FALSE(Find<QWidget>(m_wnd.get(), "LinkShareToStatic")->isVisible());
    EXPECT_TRUE(Find<QAbstractButton>(m_wnd.get(), "ShareCancelBtn")->isEnabled());
}

TEST_F(ShareCloud, ALinkWithoutACodeGetsOneNamedAfterItsOwnItem)
{
    const std::vector<tagVDItem> items = Files({"one.txt", "two.txt"});
    // Links made earlier without a code (under another name), which the next reply hands out as new,
    // in the other order and without their codes.
    tagGetOutLinkParam param;
    param.account = Account();
    param.coIDLst = {QString::fromStdU16String(items[0].ID).toStdString(),
                     QString::fromStdU16String(items[1].ID).toStdString()};
    // The links start out with a name that neither item has. The check at the end can therefore
    // tell a link that was renamed from one that was left alone.
    param.dedicatedName = "earlier";
    tagGetOutLinkRet made;
    ASSERT_EQ(GetOutLink(param, made, nullptr, nullptr), 0);
    ASSERT_EQ(made.getOutLinkResSet.size(), 2u);
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result resultCode=\"0\"><getOutLinkRes>"
                       "<getOutLinkResSet>";
    // The loop runs from the second link to the first. Its index is signed, since it has to go
    // below zero for the loop to end.
    for (int i = 1; i >= 0; --i) {
        const tagGetOutLinkResOne& one = made.getOutLinkResSet[static_cast<size_t>(i)];
        body += "<getOutLinkResOne><objID>" + one.objID + "</objID><linkID>" + one.linkID + "</linkID><linkUrl>" +
                one.linkUrl + "</linkUrl><linkUrlMin>" + one.linkUrlMin + "</linkUrlMin><passwd></passwd>" +
                "</getOutLinkResOne>";
    }
    body += "</getOutLinkResSet></getOutLinkRes></result>";
    // This body replaces the cloud's answer to the window's request. The links in it are real
    // ones, so the window's request to give them a code can succeed.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/IOutLink", .root = "getOutLink", .action = "garbage", .body = body}));

    Open(items);
    const auto links = CloudLinks();
    for (CDlgLinkChild* panel : m_wnd->LinkContainer()->Panels()) {
        const auto link = links.find(panel->GetLinkURL().toStdString());
        ASSERT_NE(link, links.end());
        EXPECT_EQ(link->second.second, 1) << "the link has a code now";
        EXPECT_FALSE(panel->Code().isEmpty());
        const std::string own = panel->ItemId() == QString::fromStdU16String(items[0].ID) ? "one.txt" : "two.txt";
        // Codes requested by position in the reply would swap the two names, and a link the window
        // did not touch would still be called "earlier".
        EXPECT_EQ(link->second.first, own);
    }
}

TEST_F(ShareCloud, ACodeTheCloudCannotMakeTakesTheOpenLinksBackAndEnds)
{
    const std::vector<tagVDItem> items = Files({"one.txt"});
    tagGetOutLinkParam param;
    param.account = Account();
    param.coIDLst = {QString::fromStdU16String(items[0].ID).toStdString()};
    tagGetOutLinkRet made;
    ASSERT_EQ(GetOutLink(param, made, nullptr, nullptr), 0);
    const tagGetOutLinkResOne& one = made.getOutLinkResSet.at(0);
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result resultCode=\"0\"><getOutLinkRes>"
                             "<getOutLinkResSet><getOutLinkResOne><objID>" +
                             one.objID + "</objID><linkID>" + one.linkID + "</linkID><linkUrl>" + one.linkUrl +
                             "</linkUrl><linkUrlMin/><passwd/></getOutLinkResOne></getOutLinkResSet>"
                             "</getOutLinkRes></result>";
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/IOutLink", .root = "getOutLink", .action = "garbage", .body = body}));
    // The second half of the setup: the link arrives without a code, and the request that should
    // add one is refused.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/IOutLink", .root = "modOutLink", .action = "result", .resultCode = 200000500}));
    // The answer has to be ready before the window opens, because the box appears while the test
    // is pumping events.
    AnswerNextBox();
    // This does not wait for links, as no panel is going to show one.
    Open(items, false);
    ASSERT_TRUE(PumpUntil([&] { return !m_boxTexts.empty() && !m_wnd->isVisible(); }));
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{"获取提取码失败"});
    EXPECT_TRUE(CloudLinks().empty()) << "a link asked for with a code stayed open without one";
    // The window has given up its global pointer on closing, although m_wnd still owns the object.
    EXPECT_EQ(g_pWndShare, nullptr);
}

TEST_F(ShareCloud, AResultOfAnOlderRequestChangesNothing)
{
    Open(Files({"a.txt"}));
    const std::vector<std::string> before = m_wnd->LinkIds();
    tagGetOutLinkRet late;
    // The late result is complete, with an address and a code, and is passed with result 0. The
    // stamp is the one thing that gives it away.
    late.getOutLinkResSet.push_back({"x", "L-old", "https://old.example/l", "", "code"});
    m_wnd->OnGetOutLinkResult(0, m_wnd->RequestStamp() - 1, late);
    EXPECT_EQ(m_wnd->LinkIds(), before);
    EXPECT_NE(m_wnd->LinkContainer()->Panels()[0]->GetLinkURL(), "https://old.example/l");
}

TEST_F(ShareCloud, MoreThan200ItemsAreRefusedWithTheirOwnText)
{
    std::vector<tagVDItem> items;
    for (int i = 0; i < 201; ++i)
        items.push_back(Item("20000000000000" + std::to_string(100000 + i), "f" + std::to_string(i), 2));
    AnswerNextBox();
    Open(items, false);
    ASSERT_TRUE(PumpUntil([&] { return !m_boxTexts.empty() && !m_wnd->isVisible(); }));
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{"您分享的文件数目超过了200个，请分批分享！"});
}

TEST_F(ShareCloud, TheTitleAndThePanelNameAreCutAndAnAmpersandShowsOnce)
{
    const std::string longName = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"; // 30
    Open(Files({longName}));
    // "分享 " is 3 characters and 19 of the name's 30 are kept, so 22 stay before the ellipsis.
    EXPECT_EQ(m_wnd->Title(), QString::fromStdString("分享 " + std::string("一二三四五六七八九十一二三四五六七八九") + "……"));
    // The minimise button is shown for a single item and hidden for several.
    EXPECT_TRUE(Find<QWidget>(m_wnd.get(), "MinBtn")->isVisible());
    EXPECT_TRUE(Find<QWidget>(m_wnd.get(), "LinkShareToStatic")->isVisible()) << "one item: the container's row";
    CDlgLinkChild* panel = m_wnd->LinkContainer()->Panels()[0];
    EXPECT_FALSE(Find<QWidget>(panel, "OrvikBtn")->isVisible());
    // The panel cuts the name alone: 21 of these 25 characters stay, then the ellipsis.
    EXPECT_EQ(CDlgLinkChild::DisplayName(QString::fromStdString("一二三四五六七八九十一二三四五六七八九十一二三四五")),
              QString::fromStdString("一二三四五六七八九十一二三四五六七八九十一……"));

    Open(Files({"R&D 100%.doc"}));
    EXPECT_EQ(m_wnd->Title(), "分享 R&D 100%.doc");
    // In the panel's name "&" becomes "%26" and "%" becomes "%25", while the blank stays. The
    // title above shows the name as it is.
    EXPECT_EQ(m_wnd->LinkContainer()->Panels()[0]->GetFileName(), "R%26D 100%25.doc");
}

TEST_F(ShareCloud, SevenWheelLinesOverFivePanelsScrollTo70AndNoFurther)
{
    Open(Files({"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}));
    CDlgLinkEx* links = m_wnd->LinkContainer();
    std::vector<int> positions;
    const QPointF at(200, 150);
    // An angle of -120 is one notch of the wheel towards the user and moves the list by 10. Seven
    // notches reach the end at 70, and the last two change nothing.
    for (int line = 0; line < 9; ++line) {
        QWheelEvent wheel(at, m_wnd->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // The event goes to the window and not to the container, so the window has to pass it on.
        QApplication::sendEvent(m_wnd.get(), &wheel);
        positions.push_back(links->ScrollPos());
    }
    EXPECT_EQ(positions, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 70, 70}));
    QWheelEvent up(at, m_wnd->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_wnd.get(), &up);
    EXPECT_EQ(links->ScrollPos(), 60);

    // Four panels fit: the wheel leaves them.
    Open(Files({"6.txt", "7.txt", "8.txt", "9.txt"}));
    QWheelEvent down(at, m_wnd->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_wnd.get(), &down);
    EXPECT_EQ(m_wnd->LinkContainer()->ScrollPos(), 0);
}

TEST_F(ShareCloud, CopyFollowsTheCodeButtonAndViewOpensTheTemplatePage)
{
    Open(Files({"a.txt"}));
    CDlgLinkChild* panel = m_wnd->LinkContainer()->Panels()[0];
    const QString url = panel->GetLinkURL();
    const QString first = panel->Code();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // With a code, the copied text is the address, "提取密码:" and the code, all on one line.
    Click(panel, "CopyUrlBtn");
    EXPECT_EQ(clipboard->text(), url + QStringLiteral("提取密码:") + first);
    EXPECT_EQ(m_behaviours, std::vector<std::string>{"30300601"});

    Click(panel, "CodeBtn");
    EXPECT_FALSE(panel->HasCode());
    EXPECT_EQ(Find<QAbstractButton>(panel, "CopyUrlBtn")->text(), "复制链接");
    EXPECT_EQ(Find<QAbstractButton>(panel, "CodeBtn")->text(), "生成提取密码");
    // The cloud has dropped the code by the time Click() returns, so no wait is needed here. The
    // address itself stays the same, which is why the link can still be found by it.
    EXPECT_EQ(CloudLinks().at(url.toStdString()).second, 0);
    Click(panel, "CopyUrlBtn");
    EXPECT_EQ(clipboard->text(), url);

    Click(panel, "CodeBtn");
    EXPECT_TRUE(panel->HasCode());
    EXPECT_FALSE(panel->Code().isEmpty());
    // Switching the code on again makes a new one, so anybody who has the first code needs the new
    // one.
    EXPECT_NE(panel->Code(), first);
    EXPECT_EQ(Find<QAbstractButton>(panel, "CopyUrlBtn")->text(), "复制链接及密码");
    EXPECT_EQ(Find<QLineEdit>(panel, "CodeEdit")->text(), panel->Code());
    Click(panel, "CopyUrlBtn");
    EXPECT_EQ(clipboard->text(), url + QStringLiteral("提取密码:") + panel->Code());

    // "查看": nothing without a template, else the template with the token and the link.
    const std::string& ini = m_ini;
    plat::WriteProfileString("Tansy", "OutLink", "", ini);
    Click(panel, "CheckLinkBtn");
    EXPECT_TRUE(m_opened.empty());
    // The template takes the token first and the link second, so its two "%s" must stand in that
    // order.
    plat::WriteProfileString("Tansy", "OutLink", "https://page.example/out?token=%s&url=%s", ini);
    Click(panel, "CheckLinkBtn");
    // The setting is put back before the checks, since a failing ASSERT leaves the test at once.
    plat::WriteProfileString("Tansy", "OutLink", "", ini);
    // Exactly one address was opened, so the click made with the empty template added nothing.
    ASSERT_EQ(m_opened.size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the address begins
    // with that text.
    EXPECT_EQ(m_opened[0].rfind("https://page.example/out?token=", 0), 0u) << m_opened[0];
    EXPECT_NE(m_opened[0].find("&url=" + url.toStdString()), std::string::npos) << m_opened[0];
}

TEST_F(ShareCloud, AShareIconRecordsAndOpensOnlyOnceTheLinkIsThere)
{
    const std::string& ini = m_ini;
    plat::WriteProfileString("Tansy", "SinaMicroblogHost", "sina.example", ini);
    // Clicked before the link came (the cloud holds its answer back a while): recorded, nothing opened.
    const std::vector<tagVDItem> items = Files({"R&D.doc"});
    // Three seconds leave time to click the icon before the link arrives.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/IOutLink", .root = "getOutLink", .action = "delay", .ms = 3000}));
    Open(items, false);
    // Delivers just the messages of this type that were posted to the window, so what it posted
    // while opening is handled before the click, and other pending events are left alone.
    QCoreApplication::sendPostedEvents(m_wnd.get(), CUIMsgEvent::EventType());
    ASSERT_FALSE(LinksShown());
    Click(m_wnd.get(), "SinaBtn");
    // Click() handles events too, so the link could have arrived during it. This check makes sure
    // that the click really was an early one.
    ASSERT_FALSE(LinksShown()) << "the link came before the click";
    EXPECT_EQ(m_behaviours, std::vector<std::string>{"30300600"});
    EXPECT_TRUE(m_opened.empty());
    ASSERT_TRUE(PumpUntil([&] { return LinksShown(); }));
    Click(m_wnd.get(), "SinaBtn");
    plat::WriteProfileString("Tansy", "SinaMicroblogHost", "", ini);
    // One address after two clicks: the early click was not made up for when the link came.
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].rfind("http://sina.example/share/share.php?title=", 0), 0u) << m_opened[0];
    // The name is escaped twice: "R&D.doc" becomes "R%26D.doc" in the panel, and its "%" becomes
    // "%25" in the address, which gives "R%2526D.doc".
    EXPECT_NE(m_opened[0].find("%2526"), std::string::npos) << "the name's \"&\" as the share text carries it";
}

TEST_F(ShareCloud, CancellingTwentyFiveLinksGoesTenAtATimeAndAFailedBatchCanBeTriedAgain)
{
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i)
        names.push_back("f" + std::to_string(i) + ".txt");
    Open(Files(names));
    ASSERT_EQ(m_wnd->LinkIds().size(), 25u);
    ASSERT_EQ(CloudLinks().size(), 25u);

    // With one request skipped, the first batch is deleted as usual and the second is the one that
    // gets the error.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/IOutLink",
                               .root = "delOutLink",
                               .action = "result",
                               .resultCode = 200000500,
                               .skip = 1}));
    const std::string question = "取消分享后，其他成员将不能访问分享文件(夹)，确认要取消吗？";
    // One box at a time: the question, then the failure of the second batch.
    AnswerNextBox();
    Click(m_wnd.get(), "ShareCancelBtn");
    // The question has been asked and answered by the time Click() returns. The answer to the
    // failure box can be set now, before the events that lead to it are pumped.
    ASSERT_EQ(m_boxTexts.size(), 1u);
    AnswerNextBox();
    ASSERT_TRUE(PumpUntil([&] { return m_boxTexts.size() == 2; }));
    EXPECT_EQ(m_boxTexts, (std::vector<std::string>{question, "取消分享失败，请稍后重试！"}));
    EXPECT_TRUE(Find<QAbstractButton>(m_wnd.get(), "ShareCancelBtn")->isEnabled());
    EXPECT_EQ(CloudLinks().size(), 15u) << "the first ten went, the second batch failed, the rest was not sent";
    // The window forgets exactly the links that were deleted, so the next attempt sends the
    // remaining 15 and none of the first ten.
    EXPECT_EQ(m_wnd->LinkIds().size(), 15u);
    EXPECT_TRUE(m_wnd->isVisible());

    AnswerNextBox();
    Click(m_wnd.get(), "ShareCancelBtn");
    ASSERT_TRUE(PumpUntil([&] { return !m_wnd->isVisible(); }));
    // The window closes with Accepted once every link is gone; after the failed attempt it stayed
    // open.
    EXPECT_EQ(m_wnd->result(), QDialog::Accepted);
    EXPECT_TRUE(CloudLinks().empty());
    // The question, the failure and the question again: a cancellation that works shows no box of
    // its own.
    EXPECT_EQ(m_boxTexts.size(), 3u);
    EXPECT_EQ(Requests("delOutLink"), 4u) << "10, 10 (failed), then 10 and 5";
}

TEST_F(ShareCloud, ShowsTheNoticeTheLinkItsCodeAndTheButtons)
{
    Open(Files({"季度报告.docx"}));
    ASSERT_TRUE(apptest::WaitShown(*m_wnd));
    const QImage shot = apptest::ShotOf(*m_wnd);
    EXPECT_GT(apptest::Colours(shot), 8u);
    CDlgLinkChild* panel = m_wnd->LinkContainer()->Panels()[0];
    for (const char* name : {"UrlEdit", "CodeEdit", "CopyUrlBtn", "CodeBtn", "CheckLinkBtn", "HeadStatic"})
        EXPECT_TRUE(Find<QWidget>(panel, name)->isVisible()) << name;
    for (const char* name : {"NoticeStatic", "ShareCancelBtn", "CancelBtn", "SinaBtn", "SmsBtn"})
        EXPECT_TRUE(Find<QWidget>(m_wnd.get(), name)->isVisible()) << name;
    // This button just closes the window; ShareCancelBtn is the one that takes the links back.
    Click(m_wnd.get(), "CancelBtn");
    EXPECT_FALSE(m_wnd->isVisible());
}

TEST_F(ShareCloud, ASyncFolderFileIsUploadedFirstAndItsPanelTakesTheLink)
{
    // The folder has to exist in the account under exactly this id before the window opens.
    const testsupport::HttpReply folder =
        m_cloud.Control("POST", "/localcloud/control/catalogs",
                        "{\"account\":\"" + Account() +
                            "\",\"names\":[\"本地分享内容\"],\"fixed_id\":\"00019700101000000069\"}");
    ASSERT_EQ(folder.status, 200) << folder.body;
    const std::string path = m_configDir.File("本地.txt");
    // The temporary stream closes the file at the end of the statement, so its content is on the
    // disk before the upload reads it.
    std::ofstream(path) << "a file of a sync folder";
    m_wnd = std::make_unique<CWndShare>();
    m_wnd->SetLocalPath(path);
    // The file has no cloud id yet, so the item starts with "-200". The upload replaces it with
    // the id of the new cloud file, and the link is then asked for under that one.
    m_wnd->SetVDData({Item("-200", "本地.txt", 2)});
    ASSERT_TRUE(m_wnd->Create());
    m_wnd->BringToFront();
    ASSERT_TRUE(PumpUntil([&] { return LinksShown(); }));
    EXPECT_FALSE(m_wnd->IsUploading());
    const QString id = QString::fromStdU16String(m_wnd->Items()[0].ID);
    EXPECT_NE(id, "-200");
    ASSERT_EQ(m_wnd->LinkContainer()->Panels().size(), 1u);
    // The panel has to take over the new id together with the item, because a link finds its panel
    // by item id.
    EXPECT_EQ(m_wnd->LinkContainer()->Panels()[0]->ItemId(), id);
    const auto links = CloudLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.begin()->second.first, "本地.txt");
    EXPECT_EQ(links.begin()->first, m_wnd->LinkContainer()->Panels()[0]->GetLinkURL().toStdString());
}

TEST_F(ShareCloud, TheShellKeepsOneShareWindowAndDropsARequestWhileItIsBusy)
{
    const std::vector<tagVDItem> files = Files({"a.txt", "b.txt"});
    // Builds the text form of an item that ShowShareWnd() reads, with the type fixed to 2 for a
    // file.
    const auto list = [](const tagVDItem& item) {
        return u"<ITEM>ID=<" + item.ID + u">NAME=<" + item.Name + u">TYPE=<2>";
    };
    theApp.ShowShareWnd(list(files[0]), "");
    // A QPointer turns null when its window is deleted, which is how the test sees the old window
    // go.
    QPointer<CWndShare> first = theApp.m_pWndShare;
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(PumpUntil([&] { return !first->LinkIds().empty(); }));

    // Disabled (the SMS address book over it): the request waits for it, nothing else opens.
    first->setEnabled(false);
    theApp.ShowShareWnd(list(files[1]), "");
    EXPECT_EQ(theApp.m_pWndShare, first);
    first->setEnabled(true);

    theApp.ShowShareWnd(list(files[1]), "");
    // No events are handled between the call and this check, so the old window must be gone by the
    // time ShowShareWnd() returns.
    EXPECT_TRUE(first.isNull()) << "the old window goes";
    ASSERT_FALSE(theApp.m_pWndShare.isNull());
    EXPECT_EQ(theApp.m_pWndShare->Title(), "分享 b.txt");
    ASSERT_TRUE(PumpUntil([&] { return !theApp.m_pWndShare->LinkIds().empty(); }));
    // This window belongs to the shell and not to m_wnd, so TearDown() would not destroy it.
    delete theApp.m_pWndShare.data();
}
