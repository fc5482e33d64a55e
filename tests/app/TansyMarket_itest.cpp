// Push messages and the disk's use against the local cloud, through the SDK as the program reaches the
// service: the messages fetched after the sign-in reach the push window; a click on a message's link
// removes it, opens its page and reaches the cloud as a click report; a click elsewhere on a message only
// reports; a link that is no web address is never opened; and the disk's sizes become the tray's text.
#include "support/LoginWindow.h"
#include "support/MarketCloud.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"

#include "app/NimbraMsgDlg.h"
#include "app/Tansy.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QListWidget>
#include <QUrl>

#include <gtest/gtest.h>

using apptest::PumpUntil;

namespace {

// Takes the addresses the desktop would open, of the schemes it is registered for.
class CUrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CUrlRecorder(const std::vector<QString>& schemes) : m_schemes(schemes)
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~CUrlRecorder() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    std::vector<QString> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString()); }

private:
    std::vector<QString> m_schemes;
};

Json::Value Message(const std::string& id, const std::string& title, const std::string& content,
                    const std::string& url)
{
    Json::Value message;
    message["pushMsgId"] = id;
    message["title"] = title;
    message["content"] = content;
    message["url"] = url;
    message["terminal"] = "0";
    message["endTime"] = "99991231235959";
    return message;
}

class PushMessages : public apptest::MarketCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MarketCloudTest::SetUp());
        apptest::QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
    }
    void TearDown() override
    {
        theApp.StopPushMsg();
        FreeSkin();
        theApp.m_pDUIRes = nullptr;
        MarketCloudTest::TearDown();
    }

    void PutMessages(const std::vector<Json::Value>& messages)
    {
        Json::Value body;
        for (const Json::Value& message : messages)
            body["messages"].append(message);
        Control("POST", "/localcloud/control/market/pushmsgs", body);
    }
    // Fetches as the start-up does and waits for the window to rest with count messages.
    CNimbraMsgDlg* Fetch(int count)
    {
        theApp.StartPushMsg();
        CNimbraMsgDlg* dlg = theApp.NimbraMsgDlg();
        EXPECT_TRUE(dlg);
        if (!dlg ||
            !PumpUntil([&] { return dlg->isVisible() && !dlg->IsSliding() && List(dlg)->count() == count; }))
            return nullptr;
        return dlg;
    }
    static QListWidget* List(CNimbraMsgDlg* dlg) { return dlg->findChild<QListWidget*>("MsglistView"); }
    // The row whose title reads so; -1 when none does.
    static int Row(CNimbraMsgDlg* dlg, const QString& title)
    {
        for (int i = 0; i < List(dlg)->count(); ++i)
            if (ItemControl(dlg, i, "MsgTipTitle")->property("text").toString() == title)
                return i;
        return -1;
    }
    // The row whose title starts so (a title is cut where its line runs out, which depends on the
    // font); -1 when none does.
    static int RowStarting(CNimbraMsgDlg* dlg, const QString& start)
    {
        for (int i = 0; i < List(dlg)->count(); ++i)
            if (ItemControl(dlg, i, "MsgTipTitle")->property("text").toString().startsWith(start))
                return i;
        return -1;
    }
    static QWidget* ItemControl(CNimbraMsgDlg* dlg, int row, const char* name)
    {
        return List(dlg)->itemWidget(List(dlg)->item(row))->findChild<QWidget*>(name);
    }
    static void Click(CNimbraMsgDlg* dlg, int row, const char* name)
    {
        qobject_cast<QAbstractButton*>(ItemControl(dlg, row, name))->click();
    }
};

} // namespace

TEST_F(PushMessages, ClicksRemoveOpenAndReportAsTheyShould)
{
    PutMessages({Message("m1", "九个字的消息标题啊", "1234567890123456789012345678901",
                         "https://news.example.invalid/1"),
                 Message("m2", "八个字的消息标题", "123456789012345678901234567890",
                         "https://news.example.invalid/2")});
    CUrlRecorder browser({"http", "https"});
    CNimbraMsgDlg* dlg = Fetch(2);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->findChild<QWidget*>("MsgTipNumStatic")->property("text").toString(), "2");
    const int first = RowStarting(dlg, QString::fromUtf8("九个字的消息"));
    ASSERT_GE(first, 0);
    EXPECT_GE(Row(dlg, QString::fromUtf8("八个字的消息标题")), 0) << "eight characters show whole";
    EXPECT_EQ(ItemControl(dlg, first, "MsgTipContentEdit")->property("text").toString(),
              "123456789012345678901234567890...");
    const int several = dlg->height();

    // A click elsewhere on the message: reported, nothing opened or removed.
    Click(dlg, first, "MsgTipTitle");
    ASSERT_TRUE(PumpUntil([&] { return Stat("clicks", "m1") == 1; }));
    EXPECT_EQ(List(dlg)->count(), 2);
    EXPECT_TRUE(browser.opened.empty());

    // Its link: the message goes, its page opens, the click is reported.
    Click(dlg, first, "CheckInfoStatic");
    ASSERT_TRUE(PumpUntil([&] { return Stat("clicks", "m1") == 2; }));
    EXPECT_EQ(List(dlg)->count(), 1);
    EXPECT_EQ(dlg->findChild<QWidget*>("MsgTipNumStatic")->property("text").toString(), "1");
    EXPECT_EQ(dlg->height(), several - CNimbraMsgDlg::kOneMessageShrink);
    EXPECT_EQ(browser.opened, std::vector<QString>{"https://news.example.invalid/1"});

    // The last message's link opens its page and closes the window.
    Click(dlg, 0, "CheckInfoStatic");
    ASSERT_TRUE(PumpUntil([&] { return !dlg->isVisible(); }));
    EXPECT_EQ(browser.opened.back(), "https://news.example.invalid/2");
}

TEST_F(PushMessages, ALinkThatIsNoWebAddressIsNeverOpened)
{
    PutMessages({Message("f1", "本地文件", "file link", "file:///etc/passwd"),
                 Message("f2", "脚本", "script link", "javascript:alert(1)"),
                 Message("w1", "网页", "web link", "https://news.example.invalid/w1")});
    CUrlRecorder browser({"http", "https", "file", "javascript"});
    CNimbraMsgDlg* dlg = Fetch(3);
    ASSERT_TRUE(dlg);
    for (const char* title : {"本地文件", "脚本"}) {
        SCOPED_TRACE(title);
        const int row = Row(dlg, QString::fromUtf8(title));
        ASSERT_GE(row, 0);
        const int before = List(dlg)->count();
        Click(dlg, row, "CheckInfoStatic");
        ASSERT_TRUE(PumpUntil([&] { return List(dlg)->count() == before - 1; }));
    }
    ASSERT_TRUE(PumpUntil([&] { return Stat("clicks", "f1") == 1 && Stat("clicks", "f2") == 1; }));
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_FALSE(CTansyApp::OpenWebLink("https:no-host"));
    EXPECT_FALSE(CTansyApp::OpenWebLink("ftp://files.example.invalid/a"));
}

TEST_F(PushMessages, TheDisksSizesBecomeTheTraysText)
{
    g_strDiskUseInfo.clear();
    theApp.GetDiskInfo();
    ASSERT_TRUE(PumpUntil([] { return !g_strDiskUseInfo.empty(); }));
    EXPECT_EQ(g_strDiskUseInfo.rfind(L"已使用", 0), 0u);
    EXPECT_EQ(g_strDiskUseInfo.find(L"未知"), std::wstring::npos) << "the cloud sends usable sizes";
    EXPECT_GE(g_nDiskUsePercent, 0);
    EXPECT_LE(g_nDiskUsePercent, 100);
}

#include "TansyMarket_itest.moc"
