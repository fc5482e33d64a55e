// The sign-in against the local cloud, through the SDK as the program reaches the service: a password
// sign-in leaves what the rest of the program and the virtual drive rely on (tray state, sign-in lock,
// registry values in a store only the user can read, the token check, the address book's tokens); input
// the window refuses never reaches the cloud; a withheld reply times the attempt out and is still taken
// when it comes; the address book registers an unknown account only with a typed password, and a
// refused access token restarts its chain once; the client offers of the sign-in's answer reach the
// tray as its upgrade notices; a service the server switched off stops the re-sign-in until the user
// asks again; the hand-over signs in with the portal's credential and names the command line's request
// source in exactly one header line. A password remembered in the engine's account store is filled in
// at the next start, and a click signs in.
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "Public/inc/Untils/StringConvert.h"
#include "server/AasCloudFixture.h"
#include "server/AasThirdProbe.h"
#include "support/FakeTray.h"
#include "support/LoginWindow.h"

#include "app/GlobalConst.h"
#include "app/LoginAttempt.h"
#include "app/LoginUserInfo.h"
#include "app/TrayEvents.h"
#include "engine/tansyi.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"
#include "support/NimbraProcess.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <QCheckBox>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

using apptest::PumpUntil;
using apptest::WaitUntil;

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        fields.push_back(text.substr(from, at - from));
    fields.push_back(text.substr(from));
    return fields;
}

std::string RegValue(const char* key, const char* name)
{
    plat::RegKey reg;
    std::string value;
    if (reg.Open(plat::RegHive::CurrentUser, key) != plat::kErrorSuccess ||
        reg.QueryString(name, value) != plat::kErrorSuccess)
        return {};
    return value;
}

uint64_t SteadyMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

class SignInCloud : public servertest::AasCloudTest, protected apptest::LoginWindowDriver
{
protected:
    // The address book's application key and secret, shared with the local cloud.
    SdkKeys ClientKeys() const override
    {
        SdkKeys keys = AasCloudTest::ClientKeys();
        keys.insert(keys.end(), {{"PellowOPApp_key", "it-op-key"}, {"PellowOPApp_secret", "it-op-secret"}});
        return keys;
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AasCloudTest::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        ASSERT_NO_FATAL_FAILURE(PrepareWindow());
        InitErrorCodeText();
        g_CurUser = {};
        g_bNetDown = false; // the network watch has seen the network (the signed-in looks need it)
        theApp.SetTrayUi(&m_tray);
        theApp.SetTrayState(APP_STATE_NOLOGIN);
        g_loginAttempt.SetNetCheck([] { return true; });
    }
    void TearDown() override
    {
        theApp.StopTokenCheck();
        ReleaseWindow();
        g_loginAttempt.StopWatcher();
        g_loginAttempt.Close();
        g_loginAttempt.SetClock(nullptr);
        g_loginAttempt.SetNetCheck(nullptr);
        theApp.SetTrayUi(nullptr);
        theApp.m_pSyncLoginMutex.reset();
        g_nLoginType = LOGIN_TYPE_NORMAL;
        CAasThirdProbe::WaitWorkers();
        AasCloudTest::TearDown();
    }

    // The password sign-in of the demo account, typed and clicked.
    CLoginDlg& SignInByHand()
    {
        CLoginDlg& dlg = Open();
        Type("AccountEdit", QString::fromStdString(m_cloud.Account()));
        Type("PassWordEdit", QString::fromStdString(kPassword));
        Click("LoginBtn");
        return dlg;
    }
    servertest::AasStats SignInRequests() { return Stats(); }

    // How often the cloud met the rule on that path.
    long long Hits(const std::string& path)
    {
        Json::Value answer;
        Json::Reader().parse(m_cloud.Control("GET", "/localcloud/control/faults").body, answer);
        for (const Json::Value& rule : answer["faults"])
            if (rule["path"].asString() == path)
                return rule["hits"].asInt64();
        return -1;
    }
    // Counts the requests on that path, changing nothing.
    void Count(const std::string& path)
    {
        ASSERT_TRUE(m_cloud.Fault({.path = path, .action = "delay", .ms = 1, .count = 0}));
    }
    void SignInThroughTheSdk()
    {
        ThirdPartyAasLoginRsp rsp;
        ASSERT_EQ(thirdlogin(Para(kPassword, "9"), rsp, nullptr, nullptr), 0);
        std::string token;
        ASSERT_EQ(getTokenByDomain("AAS", token), 0);
        Remember(token);
    }

    apptest::FakeTray m_tray;
};

} // namespace

TEST_F(SignInCloud, PasswordSignInLeavesTheSessionForTheProgram)
{
    CLoginDlg& dlg = SignInByHand();
    ASSERT_TRUE(PumpUntil([&] { return dlg.result() == QDialog::Accepted; }))
        << dlg.WarningText().toStdString();

    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_NORMAL);
    EXPECT_TRUE(plat::NamedMutex::IsHeld(SYNC_LOGIN_MUTEX));
    EXPECT_EQ(WideToUtf8(g_CurUser.strMobileNum), m_cloud.Account());
    EXPECT_FALSE(g_loginAttempt.IsTimed());

    // The virtual drive's sign-in values, in a store only the user can read.
    std::string token;
    ASSERT_EQ(getTokenByDomain("AAS", token), 0);
    Remember(token);
    const std::vector<std::string> rcs = Split(RegValue("SOFTWARE\\Quorlane", "RCSLoginInfo"), ';');
    ASSERT_EQ(rcs.size(), 5u);
    EXPECT_EQ(rcs[0], m_cloud.Account());
    EXPECT_EQ(rcs[1], token);
    EXPECT_FALSE(rcs[3].empty()) << "the push address";
    struct stat info
    {
    };
    ASSERT_EQ(stat(plat::RegHives::FilePath(plat::RegHive::CurrentUser).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(RegValue("SOFTWARE\\Quorlane\\Tansy", "User_ID").empty());
    EXPECT_EQ(Split(RegValue("SOFTWARE\\Quorlane\\Tansy", "ProxySetInfo"), ';').size(), 5u);

    // The session's upkeep runs, and the address book's tokens follow on the SDK's thread.
    EXPECT_TRUE(theApp.m_tokenCheck.IsRunning());
    ASSERT_TRUE(PumpUntil([] { return !RegValue("SOFTWARE\\Quorlane\\Tansy", "Nimbra_OPToken").empty(); }));
    const std::vector<std::string> op = Split(RegValue("SOFTWARE\\Quorlane\\Tansy", "Nimbra_OPToken"), ':');
    ASSERT_EQ(op.size(), 3u);
    for (const std::string& part : op) {
        EXPECT_FALSE(part.empty());
        Remember(part);
    }
}

TEST_F(SignInCloud, RefusedInputShowsItsTextAndNeverReachesTheCloud)
{
    const std::string mobile = m_cloud.Account();
    struct
    {
        int type;
        std::string account;
        std::string password;
        bool verifyRow;
        const char* warning;
    } const cases[] = {
        {LOGIN_TYPE_NORMAL, "", "secret", false, "请输入帐号"},                 // 2
        {LOGIN_TYPE_NORMAL, mobile, "", false, "请输入密码"},                   // 4
        {LOGIN_TYPE_NORMAL, mobile, "secret", true, "请输入验证码"},            // 10
        {LOGIN_TYPE_MSG, "", "123456", false, "请您输入手机号码"},              // 5
        {LOGIN_TYPE_MSG, "12345", "123456", false, "请输入正确的手机号码"},     // 6
        {LOGIN_TYPE_MSG, mobile, "", false, "请输入短信密码"},                  // 8
        {LOGIN_TYPE_MSG, mobile, "12345", false, "密码错误，请输入正确的密码"}, // 9
        {LOGIN_TYPE_MSG, mobile, "12a456", false, "密码错误，请输入正确的密码"},
    };
    const servertest::AasStats before = SignInRequests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        g_nLoginType = LOGIN_TYPE_NORMAL;
        theApp.SetTrayState(APP_STATE_NOLOGIN);
        CLoginDlg& dlg = Open();
        if (c.type == LOGIN_TYPE_MSG)
            Click("OtherLoginBtn");
        Type("AccountEdit", QString::fromStdString(c.account));
        if (c.verifyRow)
            dlg.RequireVerifyCode(VERIFY_KIND_AAS, Utf8ToWide(c.account));
        Type("PassWordEdit", QString::fromStdString(c.password));
        Click("LoginBtn");
        ASSERT_TRUE(PumpUntil([&] { return !dlg.WarningText().isEmpty(); }));
        EXPECT_EQ(dlg.WarningText(), QString::fromUtf8(c.warning));
        EXPECT_EQ(theApp.GetTrayState(), APP_STATE_WAITLOGIN);
        EXPECT_TRUE(Control("LoginBtn")->isEnabled());
        EXPECT_EQ(Control<QAbstractButton>("LoginBtn")->text(), QStringLiteral("登  录"));
        EXPECT_FALSE(g_loginAttempt.IsTimed());
    }
    EXPECT_EQ(SignInRequests(), before);
}

TEST_F(SignInCloud, WithheldReplyTimesOutAndIsStillTakenWhenItComes)
{
    // Fifteen seconds pass in a second and a half; the cloud answers after three.
    g_loginAttempt.SetClock([] { return SteadyMs() * 10; });
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/thirdlogin.do", .action = "delay", .ms = 3000}));
    CLoginDlg& dlg = SignInByHand();
    ASSERT_TRUE(PumpUntil([&] { return !dlg.WarningText().isEmpty(); }));
    EXPECT_EQ(dlg.WarningText(), QStringLiteral("登录超时，请检查您的网络"));
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_RELOGIN);
    EXPECT_TRUE(Control("LoginBtn")->isEnabled());
    EXPECT_TRUE(g_loginAttempt.IsTimed()) << "the attempt waits for its reply";

    ASSERT_TRUE(PumpUntil([&] { return dlg.result() == QDialog::Accepted; }));
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_NORMAL);
    EXPECT_FALSE(g_loginAttempt.IsTimed());
}

TEST_F(SignInCloud, WithheldReplyWithTheNetworkDownEndsTheAttempt)
{
    g_loginAttempt.SetClock([] { return SteadyMs() * 10; });
    g_loginAttempt.SetNetCheck([] { return false; });
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/thirdlogin.do", .action = "delay", .ms = 3000}));
    CLoginDlg& dlg = SignInByHand();
    ASSERT_TRUE(PumpUntil([&] { return !dlg.WarningText().isEmpty(); }));
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_DISCONNECT);
    EXPECT_FALSE(g_loginAttempt.IsTimed());
    // The late reply belongs to an abandoned request: the window stays for the next attempt.
    CAasThirdProbe::WaitWorkers();
    apptest::Pump();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(SignInCloud, AddressBookRegistersAnUnknownAccountOnlyWithATypedPassword)
{
    ASSERT_NO_FATAL_FAILURE(SignInThroughTheSdk());
    ASSERT_TRUE(m_cloud.Fault({.path = "/login.xml",
                               .action = "status",
                               .status = 200,
                               .body = "<response><error_code>2002</error_code><msg>unknown</msg></response>",
                               .count = 0}));
    ASSERT_NO_FATAL_FAILURE(Count("/registerAndLogin.xml"));
    CLoginDlg::NimbraLoginAndGetToken({});
    EXPECT_EQ(Hits("/registerAndLogin.xml"), 0) << "no password, no registration";
    CLoginDlg::NimbraLoginAndGetToken(kPassword);
    EXPECT_EQ(Hits("/registerAndLogin.xml"), 1);
}

TEST_F(SignInCloud, RefusedAccessTokenRestartsTheChainOnce)
{
    ASSERT_NO_FATAL_FAILURE(SignInThroughTheSdk());
    ASSERT_EQ(CLoginDlg::NimbraLoginAndGetToken({}), 0);
    ASSERT_NO_FATAL_FAILURE(Count("/login.xml"));
    ASSERT_TRUE(m_cloud.Fault({.path = "/group/getList.json",
                               .action = "status",
                               .status = 200,
                               .body = R"({"error_code":102,"error_msg":"invalid access token"})",
                               .count = 0}));
    const int ended = CLoginDlg::AddressBookChainsEnded();
    CLoginDlg::StartAddressBookChain();
    ASSERT_TRUE(WaitUntil([&] { return CLoginDlg::AddressBookChainsEnded() == ended + 1; }));
    EXPECT_EQ(Hits("/group/getList.json"), 2);
    EXPECT_EQ(Hits("/login.xml"), 2);
}

TEST_F(SignInCloud, ARefusedAddressBookTokenIsRenewedForTheDrive)
{
    // The drive's contact listing was refused (code 21): the program signs in to the address book again
    // in the background, writes the three tokens where the drive reads them and tells its views.
    ASSERT_NO_FATAL_FAILURE(SignInThroughTheSdk());
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("Nimbra_OPToken", "stale"), plat::kErrorSuccess);
    }
    std::atomic<int> told{0};
    plat::LocalEndpoint view;
    ASSERT_EQ(view.Open(VD_VIEW_CLASS, "", [&](const plat::CopyData& msg) {
        if (msg.dwData == kShellRefreshOpToken)
            ++told;
        return 0;
    }),
              0);
    const int ended = CLoginDlg::AddressBookChainsEnded();
    theApp.RenewAddressBookToken();
    ASSERT_TRUE(WaitUntil([&] { return CLoginDlg::AddressBookChainsEnded() == ended + 1; }));
    view.Close();
    const std::vector<std::string> parts = Split(RegValue(TANSY_REG_KEY, "Nimbra_OPToken"), ':');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_FALSE(parts[1].empty()) << "no access token";
    EXPECT_GE(told.load(), 1);
}

TEST_F(SignInCloud, TheProgramSignsInByItselfAndRecordsTheCurrentUser)
{
    apptest::NimbraHome home;
    const std::string passwordFile = home.Path() + "/password";
    testsupport::WriteFile(passwordFile, kPassword + "\n");
    apptest::NimbraProcess program;
    ASSERT_TRUE(program.Start({}, {"TANSY_SDK_CONFIG_DIR=" + servertest::ConfigDir(),
                                   std::string(CLoginDlg::kSignInHook) + "=" + m_cloud.Account(),
                                   std::string(CLoginDlg::kSignInPasswordHook) + "=" + passwordFile}));
    // The current user and the login record are written by the sign-in's steps one after the other.
    ASSERT_TRUE(WaitUntil([&] {
        return RegValue(TANSY_REG_KEY, "CurUserNum") == m_cloud.Account() &&
               Split(RegValue("SOFTWARE\\Quorlane", "RCSLoginInfo"), ';').size() == 5u;
    })) << RegValue("SOFTWARE\\Quorlane", "RCSLoginInfo")
        << home.MainLog();
    EXPECT_TRUE(plat::NamedMutex::IsHeld(SYNC_LOGIN_MUTEX));

    // The exit endpoint opens a moment after the current user is recorded, once the services run.
    EXPECT_TRUE(WaitUntil([] { return plat::EndpointClient::SendToFirst(EXIT_REQUEST_CLASS, {}) == 0; }))
        << home.MainLog();
    EXPECT_EQ(program.WaitExit(std::chrono::seconds(30)), std::optional<int>(0));
    EXPECT_FALSE(plat::NamedMutex::IsHeld(SYNC_LOGIN_MUTEX));
    EXPECT_EQ(home.MainLog().find(kPassword), std::string::npos) << "the password reached the log";
}

TEST_F(SignInCloud, ClientOffersOfTheSignInReachTheTrayAsUpgradeNotices)
{
    const std::string url = m_cloud.HttpsUrl() + "/client/setup.exe";
    const std::string versionInfo =
        plat::Folders::Join(plat::Folders::ConfigDir(), "Upgrade/temp/versioninfo.xml");
    const struct
    {
        const char* name;
        const char* version; // "" offers nothing
        const char* force;
        bool signedIn;
        std::vector<std::string> notices;
        bool offerKept; // "versioninfo.xml" afterwards
    } cases[] = {
        {"no offer", "", "0", true, {}, false},
        {"the running version", "2.6.0.23", "0", true, {}, false},
        {"a newer version", "9.0.0.1", "0", true, {"new version 9.0.0.1"}, true},
        {"a forced upgrade", "9.0.0.1", "1", false, {"forced upgrade " + url}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetClientOffer(c.version, c.force));
        std::filesystem::remove(versionInfo);
        theApp.SetTrayState(APP_STATE_NOLOGIN);
        m_tray.Clear();
        CLoginDlg& dlg = SignInByHand();
        if (c.signedIn)
            ASSERT_TRUE(PumpUntil([&] { return dlg.result() == QDialog::Accepted; }))
                << dlg.WarningText().toStdString();
        else
            ASSERT_TRUE(PumpUntil([] { return !g_loginAttempt.IsTimed(); }));
        // The notice follows the result once the reply's handling on the SDK's thread is over.
        CAasThirdProbe::WaitWorkers();
        apptest::Pump();

        std::vector<std::string> notices = m_tray.Calls();
        std::erase_if(notices, [](const std::string& call) {
            return call.rfind("new version", 0) != 0 && call.rfind("forced upgrade", 0) != 0;
        });
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(std::filesystem::exists(versionInfo), c.offerKept);
        if (!c.signedIn) {
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(dlg.WarningText().isEmpty()) << "the notice speaks for itself";
            EXPECT_EQ(theApp.GetTrayState(), APP_STATE_WAITLOGIN);
        }
        theApp.StopTokenCheck();
    }
}

TEST_F(SignInCloud, SwitchedOffServiceStopsTheReSignInUntilTheUserAsksAgain)
{
    // The account server answers that the service is switched off for the account.
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/thirdlogin.do",
                               .action = "status",
                               .status = 200,
                               .body = "<root><return>200050432</return></root>",
                               .count = 0}));
    CLoginDlg* dlg = nullptr;
    {
        apptest::ModalAnswer box("OKBtn");
        dlg = &SignInByHand();
        ASSERT_TRUE(PumpUntil([&] { return box.Answered(); }));
    }
    ASSERT_TRUE(PumpUntil([] { return !g_loginAttempt.IsTimed(); }));
    EXPECT_FALSE(dlg->IsServiceOn());

    // Neither the network's return nor the tray's command brings a sign-in, nor the window forward.
    theApp.m_pLoginDlg = dlg;
    theApp.m_bIsLoginSuccess = true;
    dlg->showMinimized();
    apptest::Pump();
    for (int event : {TRAY_EVENT_RELOGIN_AUTO, TRAY_EVENT_RELOGIN}) {
        theApp.TrayCallback(event, 0, 0);
        apptest::Pump();
        EXPECT_EQ(theApp.m_pLoginDlg, dlg) << event;
        EXPECT_TRUE(dlg->isMinimized()) << event;
    }

    // The service is on again and the user asks for it: the switch is on and the sign-in goes through.
    ASSERT_TRUE(m_cloud.ClearFaults());
    dlg->showNormal();
    Click("LoginBtn");
    EXPECT_TRUE(dlg->IsServiceOn());
    EXPECT_TRUE(PumpUntil([&] { return dlg->result() == QDialog::Accepted; })) << dlg->WarningText().toStdString();
    theApp.m_pLoginDlg = nullptr;
    theApp.m_bIsLoginSuccess = false;
}

TEST_F(SignInCloud, HandOverSignsInAndNamesTheRequestSourceInOneHeaderLine)
{
    // The messenger's portal knows the account; its session is what the companion client hands over.
    ASSERT_EQ(m_cloud
                  .Control("POST", "/localcloud/control/portal/users",
                           "{\"account\":\"" + m_cloud.Account() + "\",\"password\":\"portal-pw\"}")
                  .status,
              200);
    Json::Value session;
    ASSERT_TRUE(Json::Reader().parse(
        m_cloud.Control("POST", "/localcloud/control/sessions",
                        "{\"account\":\"" + m_cloud.Account() + "\",\"kind\":\"ssic\"}")
            .body,
        session));
    const std::string ssic = Remember(session["token"].asString());
    ASSERT_FALSE(ssic.empty());

    // A crafted command line whose source would end the header line and start one of its own.
    const char* argv[] = {"Nimbra", "&from=tray\r\nx-Evil: 1&c=x&p=y"};
    theApp.SetCommandLine(CCommandLine(2, const_cast<char**>(argv)));
    g_nLoginType = LOGIN_TYPE_CHIRRUP_PULL;
    CLoginDlg& dlg = Open();
    dlg.SetChirrupCredential(ssic, "svc.alpha.example,svc.beta.example");
    Click("LoginBtn");
    const bool signedIn = PumpUntil([&] { return dlg.result() == QDialog::Accepted; });
    CAasThirdProbe::WaitWorkers();
    theApp.SetCommandLine(CCommandLine());
    ASSERT_TRUE(signedIn) << dlg.WarningText().toStdString();
    EXPECT_EQ(WideToUtf8(g_CurUser.strMobileNum), m_cloud.Account());

    const std::string log = testsupport::ReadFile(m_cloud.LogFile());
    const size_t login = log.find("/varrow/thirdlogin.do");
    ASSERT_NE(login, std::string::npos) << "the hand-over never reached the account server";
    const size_t source = log.find("> x-Source: ", login);
    ASSERT_NE(source, std::string::npos);
    EXPECT_EQ(log.substr(source, log.find('\n', source) - source), "> x-Source: trayx-Evil: 1");
    EXPECT_EQ(log.find("> x-Evil", login), std::string::npos) << "a header line of the command line's";
}

TEST_F(SignInCloud, AWrongPasswordReadsAsTheServersRefusal)
{
    CLoginDlg& dlg = Open();
    Type("AccountEdit", QString::fromStdString(m_cloud.Account()));
    Type("PassWordEdit", QStringLiteral("not-the-password"));
    Click("LoginBtn");
    ASSERT_TRUE(PumpUntil([&] { return !dlg.WarningText().isEmpty(); }));
    // 9432, which the failure table has no row for: the error table's text, not a network fault.
    EXPECT_EQ(dlg.WarningText(), QStringLiteral("密码错误"));
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_WAITLOGIN);
    EXPECT_TRUE(Control("LoginBtn")->isEnabled());
    EXPECT_FALSE(g_loginAttempt.IsTimed());
}

TEST_F(SignInCloud, ARefusedConnectionEndsTheAttemptWithoutWaitingOutItsTime)
{
    // The attempt's clock stands still, so its 15 s never pass: only the refusals can end it.
    g_loginAttempt.SetClock([] { return uint64_t{1000}; });
    ASSERT_TRUE(m_cloud.Stop());
    CLoginDlg& dlg = SignInByHand();
    ASSERT_TRUE(PumpUntil([&] { return !dlg.WarningText().isEmpty(); }));
    EXPECT_EQ(dlg.WarningText(), QStringLiteral("登录超时，请检查您的网络"));
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_WAITLOGIN);
    EXPECT_TRUE(Control("LoginBtn")->isEnabled());
    EXPECT_FALSE(g_loginAttempt.IsTimed());
}

// 记住密码 as a person meets it: typed, ticked and clicked; then the next start (the engine and its
// account store opened afresh, the remembered logins read as the program's start reads them) shows the
// password filled, and one click on the login button signs in.
TEST_F(SignInCloud, ARememberedPasswordIsFilledAtTheNextStartAndOneClickSignsIn)
{
    ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
    theApp.SetUIDatabaseSource(nullptr); // the engine's own store
    std::vector<LoginUserInfo> none;
    theApp.GetHistoryLogin(none);
    CLoginDlg& first = Open(none);
    QTest::mouseClick(Control("AccountEdit"), Qt::LeftButton);
    QTest::keyClicks(Control("AccountEdit"), QString::fromStdString(m_cloud.Account()));
    apptest::Pump(); // the window answers each change of the account before the next field
    QTest::mouseClick(Control("PassWordEdit"), Qt::LeftButton);
    QTest::keyClicks(Control("PassWordEdit"), QString::fromStdString(kPassword));
    apptest::Pump();
    auto* remember = Control<QCheckBox>("PswCheck");
    if (!remember->isChecked())
        QTest::mouseClick(remember, Qt::LeftButton, {}, QPoint(8, remember->height() / 2));
    ASSERT_TRUE(remember->isChecked());
    ASSERT_EQ(Text("AccountEdit"), QString::fromStdString(m_cloud.Account()));
    ASSERT_EQ(Text("PassWordEdit"), QString::fromStdString(kPassword));
    QTest::mouseClick(Control("LoginBtn"), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return first.result() == QDialog::Accepted; }))
        << first.WarningText().toStdString();
    theApp.StopTokenCheck();
    m_dlg.reset();

    // The next start.
    ASSERT_EQ(TANSYI_Destroy(), 0);
    ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
    g_CurUser = {};
    theApp.SetTrayState(APP_STATE_NOLOGIN);
    std::vector<LoginUserInfo> logins;
    theApp.GetHistoryLogin(logins);
    ASSERT_FALSE(logins.empty());
    CLoginDlg& next = Open(logins);
    EXPECT_EQ(Text("AccountEdit"), QString::fromStdString(m_cloud.Account()));
    EXPECT_EQ(Text("PassWordEdit"), QString::fromStdString(kPassword)) << "the password is not filled in";
    QTest::mouseClick(Control("LoginBtn"), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return next.result() == QDialog::Accepted; })) << next.WarningText().toStdString();
    EXPECT_EQ(WideToUtf8(g_CurUser.strMobileNum), m_cloud.Account());
    theApp.StopTokenCheck();
    m_dlg.reset();
    TANSYI_Destroy();
}
