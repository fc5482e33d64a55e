// The e-mail share of a link against the local cloud, driven with the keyboard and the pointer: the
// addresses typed and sent, the 51st address that stops the box and disables "确定", an address that
// fails the rule (nothing is sent, not even the good ones before it), and the cloud's daily limit that
// keeps the window open with what was typed. With TANSY_SCREENSHOT set the window is kept as the
// display shows it.
#include "support/DialogCloud.h"
#include "support/WindowShot.h"

#include "app/WndLinkShareByEmail.h"
#include "sdk/KestrelSdk.h"
#include "support/Json.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Each test starts with a real link that has a code and with the dialog already open on it. The
// tests then type and click as a user would, and compare the dialog's labels with what the cloud
// recorded.
class LinkShareByEmailCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp() ends just that function. The wrapper ends this
        // one as well, so nothing below runs without a cloud.
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        const std::vector<std::string> files = PutFiles(servertest::kRootCatalog, {"报告.doc"});
        ASSERT_EQ(files.size(), 1u);
        tagGetOutLinkParam param;
        param.account = Account();
        // The link is asked for with a code, because the preview shows the code after the address.
        param.encrypt = 1;
        param.coIDLst = files;
        tagGetOutLinkRet made;
        ASSERT_EQ(GetOutLink(param, made, nullptr, nullptr), 0);
        ASSERT_EQ(made.getOutLinkResSet.size(), 1u);
        m_link = made.getOutLinkResSet[0];
        m_dlg = std::make_unique<CWndLinkShareByEmail>();
        m_dlg->SetOutLink(QString::fromStdString(Account()), QString::fromStdString(m_link.linkID),
                          QString::fromStdString(m_link.linkUrl), QString::fromStdString(m_link.passwd));
        ASSERT_TRUE(m_dlg->Create());
        m_dlg->show();
        QApplication::processEvents();
    }

    QPlainTextEdit& Box() { return *m_dlg->findChild<QPlainTextEdit*>("EmailAddrsEdit"); }
    QString Text(const char* label) { return m_dlg->findChild<QLabel*>(label)->text(); }
    bool OkEnabled() { return m_dlg->findChild<QAbstractButton*>("OKBtn")->isEnabled(); }
    void Type(const QString& text)
    {
        QTest::mouseClick(Box().viewport(), Qt::LeftButton);
        // The click puts the cursor where the pointer hit the text. Moving it to the end makes the
        // typed text follow what is already there.
        Box().moveCursor(QTextCursor::End);
        // Key by key; a character beyond ASCII (the full-width "；") comes as the text of its key.
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(&Box(), c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, &Box(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void ClickOk()
    {
        QTest::mouseClick(m_dlg->findChild<QAbstractButton*>("OKBtn"), Qt::LeftButton);
        QApplication::processEvents();
    }
    // The notices the cloud has answered so far.
    size_t Sent() const
    {
        const std::string log = testsupport::ReadFile(m_cloud.LogFile());
        size_t count = 0;
        // This counts how often the name occurs, so it equals the number of notices as long as a
        // log line names it once.
        for (size_t at = log.find("sendNotifyEmail"); at != std::string::npos;
             at = log.find("sendNotifyEmail", at + 1))
            ++count;
        return count;
    }
    // Waits until the cloud's log holds `count` notices (it writes a line after its answer).
    bool SentBecomes(size_t count)
    {
        // Waiting for "at least" ends at once when too many notices come, and the exact comparison
        // then fails without running into the timeout.
        return apptest::WaitUntil([&] { return Sent() >= count; }) && Sent() == count;
    }
    // The receivers of the notices the cloud accepted, one list a notice.
    std::vector<std::vector<std::string>> Notices()
    {
        const testsupport::HttpReply reply = m_cloud.Control("GET", "/localcloud/control/notices");
        bool parsed = false;
        const Json::Value answer = testsupport::ParseJson(reply.body, &parsed);
        EXPECT_TRUE(parsed) << reply.body;
        std::vector<std::vector<std::string>> notices;
        for (const Json::Value& notice : answer["notices"]) {
            // Kind, link and type are checked here for every notice, so the tests need to compare
            // the receivers alone.
            EXPECT_EQ(notice["kind"].asString(), "email");
            EXPECT_EQ(notice["link_id"].asString(), m_link.linkID);
            EXPECT_EQ(notice["type"].asInt(), 1);
            // The list is added before its receivers are read, so a notice without receivers still
            // shows up, as an empty list.
            notices.emplace_back();
            for (const Json::Value& receiver : notice["receivers"])
                notices.back().push_back(receiver.asString());
        }
        return notices;
    }
    // Gives friend0 up to friend(count - 1), joined by ";" with none at the end. Fifty of them are
    // 10 × 19 + 40 × 20 + 49 separators = 1039 characters.
    static QString Addresses(int count)
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("friend%1@example.com").arg(i));
        return list.join(QLatin1Char(';'));
    }

    tagGetOutLinkResOne m_link;
    std::unique_ptr<CWndLinkShareByEmail> m_dlg;
};

} // namespace

TEST_F(LinkShareByEmailCloud, TypedAddressesAreSentAndTheWindowCloses)
{
    EXPECT_EQ(m_dlg->windowTitle(), "邮件分享");
    EXPECT_EQ(Text("CountStatic"), "请输入联系人的邮箱（0/50）");
    // The code follows the address directly, with no blank or line break between them, and the
    // break before the address is "\r\n".
    EXPECT_EQ(Text("PreviewStatic").toStdString(),
              "QuorlaneBrindle：您的好友 " + Account() + " 通过Brindle给您分享文件下载地址为\r\n" + m_link.linkUrl +
                  "提取码：" + m_link.passwd);
    EXPECT_FALSE(OkEnabled());
    EXPECT_TRUE(m_dlg->findChild<QLabel*>("HintStatic")->isVisibleTo(m_dlg.get()));

    Type(QStringLiteral("one@example.com; two@example.cn；three@mail.example.org"));
    EXPECT_FALSE(m_dlg->findChild<QLabel*>("HintStatic")->isVisibleTo(m_dlg.get()));
    EXPECT_EQ(Text("CountStatic"), "请输入联系人的邮箱（3/50）");
    EXPECT_EQ(Text("LimitStatic"), "");
    ASSERT_TRUE(OkEnabled());
    ClickOk();
    EXPECT_FALSE(m_dlg->isVisible());
    // The window closes with Rejected even though the mail was sent, so a caller cannot tell
    // success from the result.
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(m_boxTexts.empty());
    ASSERT_TRUE(SentBecomes(1));
    EXPECT_EQ(Notices(), (std::vector<std::vector<std::string>>{
                             {"one@example.com", "two@example.cn", "three@mail.example.org"}}));
}

TEST_F(LinkShareByEmailCloud, TheFiftyFirstAddressStopsTheBoxAndFiftyMayBeSent)
{
    Box().setPlainText(Addresses(50));
    EXPECT_EQ(Text("CountStatic"), "请输入联系人的邮箱（50/50）");
    // The notice about the limit appears at 50 already, while "确定" stays enabled: fifty is
    // allowed, and the text only says that no more will fit.
    EXPECT_EQ(Text("LimitStatic"), "邮箱地址数量限制为50个");
    EXPECT_TRUE(OkEnabled());

    Type(QStringLiteral(";xyz@example.com"));
    const QString frozen = Addresses(50) + QStringLiteral(";x");
    EXPECT_EQ(Box().toPlainText(), frozen);
    EXPECT_EQ(Text("CountStatic"), "请输入联系人的邮箱（51/50）");
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(m_dlg->TextLimit(), frozen.size());

    // Deleting still works at the limit. The first key removes "x" and the second the ";", which
    // brings the count back to 50 and the box back to its usual limit.
    QTest::keyClick(&Box(), Qt::Key_Backspace);
    QTest::keyClick(&Box(), Qt::Key_Backspace);
    EXPECT_EQ(Box().toPlainText(), Addresses(50));
    EXPECT_TRUE(OkEnabled());
    EXPECT_EQ(m_dlg->TextLimit(), CWndLinkShareByEmail::kTextLimit);
    ClickOk();
    EXPECT_FALSE(m_dlg->isVisible());
    ASSERT_TRUE(SentBecomes(1));
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].size(), 50u);
    // The last receiver is the fiftieth address; nothing is left of the "x" that was typed and
    // deleted.
    EXPECT_EQ(notices[0].back(), "friend49@example.com");
}

TEST_F(LinkShareByEmailCloud, AnAddressThatFailsTheRuleStopsTheSend)
{
    const std::string bad = "this-address-has-no-dot-after-at@example"; // 40 bytes
    ASSERT_EQ(bad.size(), 40u);
    Type(QStringLiteral("good@example.com;") + QString::fromStdString(bad));
    // The answer is prepared before the click, because the message box opens while the click is
    // being handled.
    AnswerNextBox();
    ClickOk();
    ASSERT_EQ(m_boxTexts.size(), 1u);
    // The message quotes the first 32 bytes of the address, here
    // "this-address-has-no-dot-after-at", so the cut falls right before "@example".
    EXPECT_EQ(m_boxTexts[0], bad.substr(0, 32) + "……邮件格式错误！");
    EXPECT_TRUE(m_dlg->isVisible());

    // Mended, the same box sends: the only notice the cloud got.
    Box().setPlainText(QStringLiteral("good@example.com"));
    ClickOk();
    // Had the first click sent the good address on its own, there would be two notices now.
    EXPECT_TRUE(SentBecomes(1));
    EXPECT_EQ(Notices(), (std::vector<std::vector<std::string>>{{"good@example.com"}}));
}

TEST_F(LinkShareByEmailCloud, TheCloudsLimitsKeepTheWindowOpenWithWhatWasTyped)
{
    Type(QStringLiteral("one@example.com"));
    // The same dialog goes through all three codes, since a refusal neither closes it nor empties
    // the box. The texts below are in the order of these codes.
    for (int code : {208000402, 208000500, 200000500}) {
        ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/brume_message.IMessage",
                                   .root = "sendNotifyEmail",
                                   .action = "result",
                                   .resultCode = code}));
        AnswerNextBox();
        ClickOk();
        EXPECT_TRUE(m_dlg->isVisible()) << code;
        EXPECT_EQ(Box().toPlainText(), "one@example.com");
    }
    EXPECT_EQ(m_boxTexts, (std::vector<std::string>{"您今天的免费分享邮件已经发送完，部分邮件发送不成功。",
                                                    "对同一用户发送超出限制，暂时不能使用该功能，请隔天再试!",
                                                    "系统繁忙，邮件分享不成功，请稍候再尝试分享…"}));
}

TEST_F(LinkShareByEmailCloud, ShowsTheCountTheBoxThePreviewAndTheButtons)
{
    Type(QStringLiteral("one@example.com;two@example.cn"));
    ASSERT_TRUE(apptest::WaitShown(*m_dlg));
    const QImage shot = apptest::ShotOf(*m_dlg);
    EXPECT_GT(apptest::Colours(shot), 8u);
    for (const char* name : {"OKBtn", "CancelBtn", "CloseBtn", "CountStatic", "PreviewStatic", "EmailAddrsEdit"})
        EXPECT_TRUE(m_dlg->findChild<QWidget*>(name)->isVisible()) << name;
    QTest::mouseClick(m_dlg->findChild<QAbstractButton*>("CancelBtn"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(m_dlg->isVisible());
    // Two valid addresses were in the box, so it is Cancel that kept them from being sent.
    EXPECT_EQ(Sent(), 0u);
}
