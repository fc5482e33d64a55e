// The session login against the local cloud over loopback: the messenger portal's sign-in by mobile
// number, messenger number and e-mail filling the token map with the credentials the local cloud
// issues; the keep-alive sending the "ssic" cookie it is given, and a failed keep-alive leaving the map
// as it was; the picture challenge after wrong passwords, picture and SMS codes; the server test; the
// account portal's login (kind 6006) storing its ticket, validation, logout, an account with "+", "&"
// and "@" reaching the server exactly, registration with a sent code (kind 6011), login with another
// credential; the dynamic password (kind 6005).
#include "PortalCloud.h"

namespace {

using namespace portaltest;

class LoginCloud : public PortalCloud
{
protected:
    static constexpr const char* kAccount = "13900000001";
    static constexpr const char* kPassword = "portal-pw-1";
    static constexpr const char* kEmail = "p+1&x@x.org";

    void SetUp() override
    {
        PortalCloud::SetUp();
        ASSERT_TRUE(AddPortalUser(kAccount, kPassword, "889900", kEmail, "7"));
        for (const char* userId : {"", "7"})
            servertest::RememberSecret(CLoginProbe::Digest(kVerifyDomain, kPassword, userId));
    }

    static tagLoginServerParam ByMobile(const std::string& password = kPassword)
    {
        tagLoginServerParam param;
        param.strMobileNo = kAccount;
        param.iPswType = 1;
        param.strPassword = password;
        return param;
    }

    // Remembers the credentials as secrets and checks that each is a live session of the account.
    void ExpectLiveCredentials(const std::map<std::string, std::string>& credentials)
    {
        ASSERT_EQ(credentials.size(), 2u);
        EXPECT_EQ(credentials.count(kFirstDomain), 1u);
        EXPECT_EQ(credentials.count(kSecondDomain), 1u);
        for (const auto& [domain, token] : credentials) {
            servertest::RememberSecret(token);
            EXPECT_TRUE(TokenWorks(kAccount, token)) << domain;
        }
    }

    std::string SignedInSsic()
    {
        const std::string ssic = SsicCookie();
        servertest::RememberSecret(ssic);
        return ssic;
    }
};

TEST_F(LoginCloud, PortalSignInFillsTheDomainTokensTheCloudIssues)
{
    int marker = 0;
    const auto [result, ret] = SignIn(ByMobile(), &marker);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ret.pUser, &marker);
    EXPECT_EQ(ret.strMobileNo, kAccount);
    EXPECT_EQ(ret.strUserId, "7");
    ExpectLiveCredentials(ret.mapCredentials);
    EXPECT_EQ(CLoginProbe::Tokens(), ret.mapCredentials);
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain(kFirstDomain),
              ret.mapCredentials.at(kFirstDomain));
    EXPECT_FALSE(SignedInSsic().empty());

    // By messenger number with the user id in the digest, and by an e-mail that needs encoding.
    tagLoginServerParam bySid;
    bySid.strSid = "889900";
    bySid.strUserId = "7";
    bySid.strPassword = kPassword;
    const auto sid = SignIn(bySid);
    ASSERT_EQ(sid.first, 0);
    ExpectLiveCredentials(sid.second.mapCredentials);

    tagLoginServerParam byEmail;
    byEmail.strEmail = kEmail;
    byEmail.strPassword = kPassword;
    ASSERT_EQ(SignIn(byEmail).first, 0);

    // A refusal keeps the tokens of the last success.
    const auto before = CLoginProbe::Tokens();
    bySid.strUserId = "8";
    EXPECT_EQ(SignIn(bySid).first, 401);
    EXPECT_EQ(SignIn(ByMobile("wrong-password")).first, 401);
    EXPECT_EQ(CLoginProbe::Tokens(), before);
}

TEST_F(LoginCloud, KeepAliveSendsTheSsicCookieAndAFailureKeepsTheMap)
{
    ASSERT_EQ(SignIn(ByMobile()).first, 0);
    const std::string ssic = SignedInSsic();
    ASSERT_FALSE(ssic.empty());
    const auto signedIn = CLoginProbe::Tokens();

    // The cookie sent is the credential given, not the one the sign-in left in the store.
    const auto refused = KeepAlive("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(refused.first, 401);
    EXPECT_TRUE(refused.second.mapCredentials.empty());
    EXPECT_EQ(CLoginProbe::Tokens(), signedIn);

    const auto [result, ret] = KeepAlive(ssic);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ret.pUser, nullptr);
    EXPECT_EQ(ret.strMobileNo, kAccount);
    ExpectLiveCredentials(ret.mapCredentials);
    EXPECT_NE(ret.mapCredentials, signedIn); // fresh credentials
    const auto renewed = CLoginProbe::Tokens();
    EXPECT_EQ(renewed, ret.mapCredentials);

    // A broken exchange keeps the map as well.
    ASSERT_TRUE(m_cloud.Fault({.path = "/ssiportal/SSIAppSignInV4.aspx", .action = "drop", .count = 0}));
    EXPECT_LT(KeepAlive(ssic).first, 0);
    EXPECT_EQ(CLoginProbe::Tokens(), renewed);
}

TEST_F(LoginCloud, WrongPasswordsBringThePictureChallengeAndCodesAnswerIt)
{
    CLogin* login = CLogin::getLoginInstance();
    login->SetDomainToken("AAS", "aas-session-token");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(SignIn(ByMobile("wrong-password")).first, 401);
    const auto [status, challenge] = SignIn(ByMobile());
    ASSERT_EQ(status, 421);
    EXPECT_EQ(challenge.strAlgorithm, "picc-PasswordErrorMax");
    EXPECT_FALSE(challenge.strText.empty());
    EXPECT_EQ(login->GetTokenByDomain("AAS"), "aas-session-token");

    const auto picture = [login] {
        tagPictureVerifyCodeParam param;
        param.strAlgorithm = "picc-PasswordErrorMax";
        EXPECT_EQ(login->GetPictureVerifyCode(param, &OnPicture), 0);
        return g_picture.Take().value_or(std::pair<int, tagPictureVerifyCodeRet>{-999, {}});
    };
    const auto [picResult, pic] = picture();
    ASSERT_EQ(picResult, 0);
    ASSERT_FALSE(pic.strId.empty());
    // The local cloud's stand-in picture is made of the code's own characters, and it is exactly them.
    const std::string code = pic.strPic;
    ASSERT_EQ(code.size(), 4u);

    tagLoginServerParam answered = ByMobile();
    answered.strVerifyPictureId = pic.strId;
    answered.strVerifyCodeValue = code;
    const auto signedIn = SignIn(answered);
    ASSERT_EQ(signedIn.first, 0);
    ExpectLiveCredentials(signedIn.second.mapCredentials);

    // An SMS password needs a fresh picture code; a used one is refused with the portal's code.
    const auto [smsPicResult, smsPic] = picture();
    ASSERT_EQ(smsPicResult, 0);
    tagSmsVerifyCodeParam sms;
    sms.strCertSessionId = smsPic.strId;
    sms.strCertCode = smsPic.strPic;
    sms.strMobileNumber = kAccount;
    ASSERT_EQ(login->GetSmsVerifyCode(sms, &OnSms), 0);
    const auto sent = g_sms.Take();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->first, 0);
    EXPECT_EQ(sent->second.strUserMsg, "Success.");
    ASSERT_EQ(login->GetSmsVerifyCode(sms, &OnSms), 0);
    const auto again = g_sms.Take();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first, 4011);
    EXPECT_EQ(again->second.iCode, 4011);
    EXPECT_FALSE(again->second.strUserMsg.empty());
}

TEST_F(LoginCloud, ServerTestAnswersWhileThePortalIsUp)
{
    // The server test puts "http://" before the portal's address, so it needs the host form.
    tagConfigParam config = *CIConfig::GetConfigParam();
    config.ChirrupServerIp = "127.0.0.1:" + std::to_string(m_cloud.HttpPort());
    CLogin::getLoginInstance()->InitConfigParam(&config);
    ASSERT_EQ(CLogin::getLoginInstance()->TestIsServerOnline({}, &OnOnline), 0);
    EXPECT_EQ(g_online.Take(), 0);

    ASSERT_TRUE(m_cloud.Fault({.path = "/SSIPortal/TC.htm", .action = "drop", .count = 0}));
    ASSERT_EQ(CLogin::getLoginInstance()->TestIsServerOnline({}, &OnOnline), 0);
    EXPECT_LT(g_online.Take().value_or(0), 0);
}

TEST_F(LoginCloud, AccountPortalSignInStoresItsTicket)
{
    CLogin* login = CLogin::getLoginInstance();
    servertest::RememberSecret(m_cloud.Password());
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnLogin), EN_LOGIN_NIMBRALOGIN);
    tagNimbraLoginParam param;
    param.strAccount = m_cloud.Account();
    param.strPassword = m_cloud.Password();
    param.strOnce = "n-1";
    tagNimbraLoginShowRet untouched;
    ASSERT_EQ(login->NimbraLogin(param, untouched, reinterpret_cast<void*>(&OnLogin), nullptr), 0);
    const auto delivered = g_login.Take();
    ASSERT_TRUE(delivered);
    ASSERT_EQ(delivered->first, 0);
    const std::string ticket = delivered->second.strSt;
    ASSERT_FALSE(ticket.empty());
    EXPECT_TRUE(untouched.strSt.empty());
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), ticket);

    tagNimbraValidateParam validate;
    validate.strSt = ticket;
    tagNimbraValidateRet who;
    ASSERT_EQ(login->NimbraValidate(validate, who, nullptr, nullptr), 0);
    EXPECT_EQ(who.strMobile, m_cloud.Account());
    EXPECT_FALSE(who.strId.empty());

    // A refusal: the server's code and message, the ticket kept.
    tagNimbraLoginShowRet refused;
    param.strPassword = "not-the-password";
    EXPECT_EQ(login->NimbraLogin(param, refused, nullptr, nullptr), 2002);
    EXPECT_FALSE(refused.strMsg.empty());
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), ticket);

    tagNimbraLogoutParam logout;
    logout.strSt = ticket;
    tagNimbraLogoutRet out;
    EXPECT_EQ(login->NimbraLogout(logout, out, nullptr, nullptr), 0);
    tagNimbraValidateRet gone;
    EXPECT_EQ(login->NimbraValidate(validate, gone, nullptr, nullptr), 2003);

    // Every byte of an account reaches the server as it is.
    const std::string mail = "a+b&c@x.org";
    ASSERT_TRUE(m_cloud.AddAccount(mail, "mail-pw-1"));
    servertest::RememberSecret("mail-pw-1");
    param.strAccount = mail;
    param.strPassword = "mail-pw-1";
    tagNimbraLoginShowRet mailLogin;
    ASSERT_EQ(login->NimbraLogin(param, mailLogin, nullptr, nullptr), 0);
    validate.strSt = mailLogin.strSt;
    tagNimbraValidateRet mailWho;
    ASSERT_EQ(login->NimbraValidate(validate, mailWho, nullptr, nullptr), 0);
    EXPECT_EQ(mailWho.strMobile, mail);

    tagNimbraLoginShowRet page;
    EXPECT_EQ(login->NimbraLoginShow({}, page, nullptr, nullptr), 0);
}

TEST_F(LoginCloud, AccountPortalRegistrationAndCredentialLogin)
{
    CLogin* login = CLogin::getLoginInstance();
    const std::string account = "new+1@x.org";
    const std::string password = "reg-pw&1 =";
    servertest::RememberSecret(password);
    tagNimbraSendCodeParam send;
    send.strAccount = account;
    tagNimbraSendCodeRet sent;
    ASSERT_EQ(login->NimbraSendCode(send, sent, nullptr, nullptr), 0);
    const std::string code = Code("reg", account);
    ASSERT_EQ(code.size(), 6u);

    tagNimbraRegisterAndLoginParam param;
    param.strAccount = account;
    param.strCode = code == "000000" ? "111111" : "000000";
    param.strPassword = password;
    tagNimbraRegisterAndLoginRet wrong;
    EXPECT_EQ(login->NimbraRegisterAndLogin(param, wrong, nullptr, nullptr), 2005);

    param.strCode = code;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnRegisterAndLogin),
                                 EN_LOGIN_NIMBRAREGISTERANDLOGIN);
    tagNimbraRegisterAndLoginRet unused;
    ASSERT_EQ(
        login->NimbraRegisterAndLogin(param, unused, reinterpret_cast<void*>(&OnRegisterAndLogin), nullptr),
        0);
    const auto registered = g_registerAndLogin.Take();
    ASSERT_TRUE(registered);
    ASSERT_EQ(registered->first, 0);
    EXPECT_FALSE(registered->second.strId.empty());
    EXPECT_FALSE(registered->second.strSt.empty());
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), registered->second.strSt);

    // The password was stored exactly: a login with it works.
    tagNimbraLoginParam again;
    again.strAccount = account;
    again.strPassword = password;
    tagNimbraLoginShowRet loggedIn;
    EXPECT_EQ(login->NimbraLogin(again, loggedIn, nullptr, nullptr), 0);

    tagNimbraRegisterParam twice;
    twice.strAccount = account;
    twice.strCode = code;
    twice.strPassword = password;
    tagNimbraRegisterRet exists;
    EXPECT_EQ(login->NimbraRegister(twice, exists, nullptr, nullptr), 2004);

    tagNimbraThirdLoginParam third;
    third.strCredential = m_cloud.IssueToken();
    third.strType = "1";
    tagNimbraLoginShowRet viaCredential;
    ASSERT_EQ(login->NimbraThirdLogin(third, viaCredential, nullptr, nullptr), 0);
    EXPECT_FALSE(viaCredential.strSt.empty());
    third.strCredential = "no-such-credential";
    EXPECT_EQ(login->NimbraThirdLogin(third, viaCredential, nullptr, nullptr), 2007);
}

TEST_F(LoginCloud, DynamicPassword)
{
    CLogin* login = CLogin::getLoginInstance();
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnDynamic), EN_LOGIN_GETDYNCPASSWD);
    tagGetDyncPasswdParam param;
    param.strAccount = m_cloud.Account();
    param.strRandom = "123456";
    param.strMode = "1";
    param.strReqType = "3";
    tagGetDyncPasswdRet unused;
    ASSERT_EQ(login->getDyncPasswd(param, unused, reinterpret_cast<void*>(&OnDynamic), nullptr), 0);
    const auto delivered = g_dynamic.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.strReturn, "0");
    EXPECT_EQ(Code("dyn", m_cloud.Account()).size(), 6u);

    param.strAccount = "13000000000";
    tagGetDyncPasswdRet unknown;
    EXPECT_EQ(login->getDyncPasswd(param, unknown, nullptr, nullptr), 9430);
    EXPECT_FALSE(unknown.strDesc.empty());
}

} // namespace
