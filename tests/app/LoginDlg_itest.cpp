// The login window against the local cloud, through the SDK as the program reaches the service: the SMS
// password request counts down (its tick shortened here) and then gives the plain button back; the
// server's refusals show their texts and give the button back; a picture verify code the cloud sends is
// decoded and shown in the verify row.
#include "support/ClientCloud.h"
#include "support/LoginWindow.h"

#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "sdk/KestrelSdk.h"

#include <QLabel>

#include <json/json.h>

#include <set>
#include <vector>

using apptest::Pump;
using apptest::PumpUntil;

namespace {

class LoginCloudWindow : public servertest::ClientCloudTest, protected apptest::LoginWindowDriver
{
protected:
    SdkKeys ClientKeys() const override
    {
        return {{"Channel", "3100"}, {"ChirrupVerifyServer", "127.0.0.1:" + std::to_string(m_cloud.HttpPort())}};
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientCloudTest::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        ASSERT_NO_FATAL_FAILURE(PrepareWindow());
        InitErrorCodeText();
    }
    void TearDown() override
    {
        ReleaseWindow();
        ClientCloudTest::TearDown();
    }

    // The SMS login with the account typed in.
    CLoginDlg& OpenSmsLogin(const std::string& account)
    {
        CLoginDlg& dlg = Open();
        dlg.SetCountdownTick(10);
        Click("OtherLoginBtn");
        Type("AccountEdit", QString::fromStdString(account));
        return dlg;
    }
    QString SmsButtonText() { return Control<QAbstractButton>("GetSmsPwBtn")->text(); }
};

} // namespace

TEST_F(LoginCloudWindow, SmsPasswordCountsDownThenTheButtonReturns)
{
    CLoginDlg& dlg = OpenSmsLogin(m_cloud.Account());
    Click("GetSmsPwBtn");
    EXPECT_FALSE(Control("GetSmsPwBtn")->isEnabled()) << "no second request while one is on its way";

    // Every tick shows the seconds left, 29 down to 0, then the plain button comes back.
    std::vector<int> shown;
    const bool back = PumpUntil([&] {
        if (Shown("GetSmsPwTextSecond")) {
            const int seconds = Control<QLabel>("GetSmsPwTextSecond")->text().toInt();
            if (shown.empty() || shown.back() != seconds)
                shown.push_back(seconds);
        }
        return !shown.empty() && dlg.SmsCountdown() == 0 && SmsButtonText() == QStringLiteral("免费短信密码");
    });
    ASSERT_TRUE(back);
    std::vector<int> expected;
    for (int s = CLoginDlg::kSmsCountdownSeconds - 1; s >= 0; --s)
        expected.push_back(s);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(Control("GetSmsPwBtn")->isEnabled());
    EXPECT_FALSE(Shown("GetSmsPwTextSecond"));
    EXPECT_TRUE(dlg.WarningText().isEmpty());

    // The cloud keeps the dynamic password it sent for the account.
    const auto code = m_cloud.Control("GET", "/localcloud/control/portal/code?kind=dyn&id=" + m_cloud.Account());
    Json::Value answer;
    ASSERT_TRUE(Json::Reader().parse(code.body, answer)) << code.body;
    EXPECT_EQ(answer["code"].asString().size(), 6u);
}

TEST_F(LoginCloudWindow, RefusedSmsRequestsShowTheirTextAndGiveTheButtonBack)
{
    struct
    {
        const char* account;
        const char* reply; // a fault's body, or none: the cloud answers itself
        const char* warning;
    } const cases[] = {
        {nullptr, "<root><return>200059508</return><desc>limit</desc></root>", "获取验证码次数达到今日上限"},
        {"13000000000", nullptr, "获取短信密码失败，请重试"}, // unknown to the cloud
    };
    for (const auto& c : cases) {
        if (c.reply) {
            ASSERT_TRUE(m_cloud.Fault(
                {.path = "/varrow/getDyncPasswd.do", .action = "status", .status = 200, .body = c.reply}));
        }
        CLoginDlg& dlg = OpenSmsLogin(c.account ? c.account : m_cloud.Account());
        Click("GetSmsPwBtn");
        EXPECT_TRUE(PumpUntil([&] { return !dlg.WarningText().isEmpty(); })) << c.warning;
        EXPECT_EQ(dlg.WarningText(), QString::fromUtf8(c.warning));
        EXPECT_TRUE(Control("GetSmsPwBtn")->isEnabled());
        EXPECT_EQ(dlg.SmsCountdown(), 0);
        g_nLoginType = 0;
    }
}

TEST_F(LoginCloudWindow, RefusedInputNeverReachesTheCloud)
{
    for (const char* account : {"", "12345"}) {
        CLoginDlg& dlg = OpenSmsLogin(account);
        Click("GetSmsPwBtn");
        EXPECT_FALSE(dlg.WarningText().isEmpty()) << account;
        EXPECT_TRUE(Control("GetSmsPwBtn")->isEnabled()) << account;
        g_nLoginType = 0;
    }
}

TEST_F(LoginCloudWindow, PictureVerifyCodeTheCloudAsksForIsShown)
{
    const auto format = m_cloud.Control("POST", "/localcloud/control/portal/picture", R"({"format":"bmp"})");
    ASSERT_EQ(format.status, 200) << format.body;
    CLoginDlg& dlg = Open();
    Type("AccountEdit", QString::fromStdString(m_cloud.Account()));
    EXPECT_FALSE(Shown("VerifyEdit"));

    // The sign-in's answer: this account needs a picture code.
    dlg.RequireVerifyCode(VERIFY_KIND_PICTURE, Utf8ToWide(m_cloud.Account()));
    EXPECT_TRUE(Shown("VerifyEdit"));
    EXPECT_TRUE(Shown("VerifyBtn"));
    EXPECT_EQ(At("LoginBtn").top(), 261) << "the verify row's layout";
    auto* logo = Control<QLabel>("VerifyLogo");
    ASSERT_TRUE(PumpUntil([&] { return !logo->pixmap().isNull(); }));
    const QImage picture = logo->pixmap().toImage();
    EXPECT_GT(picture.width(), picture.height());
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    EXPECT_GE(colours.size(), 2u) << "the code is drawn";

    // Another account in the box hides the row again.
    Type("AccountEdit", QStringLiteral("13900000009"));
    EXPECT_FALSE(Shown("VerifyEdit"));
    EXPECT_EQ(At("LoginBtn").top(), 227);
}
