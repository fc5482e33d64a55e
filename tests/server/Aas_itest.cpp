// The password sign-in and the server classes against the local cloud over loopback: blocking and
// asynchronous sign-in (kind 1), the session's address and token being the local cloud's, the disk
// quota (kind 301) with the caller's user pointer, refusals that keep the previous session, the
// login log, the service settings (201, 202) and the share notices (9003, 9004); a refused sign-in as
// another account leaves the session's account and token (the "AAS" domain token too) as they were.
// Every test ends by searching the library's logs and the local cloud's log for the tokens and password
// digests.
#include "support/ClientCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/Notify.h"
#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

namespace {

using servertest::CDelivery;

CDelivery<int> g_login;
CDelivery<std::pair<int, tagGetDiskInfoRet>> g_disk;
CDelivery<std::pair<int, tagGetSvcSettingRes>> g_getSetting;
CDelivery<std::pair<int, tagSetSvcSettingRes>> g_setSetting;
CDelivery<int> g_sms;

void OnLogin(int result)
{
    g_login.Put(result);
}
void OnDisk(int result, const tagGetDiskInfoRet& ret)
{
    g_disk.Put({result, ret});
}
void OnGetSetting(int result, const tagGetSvcSettingRes& res)
{
    g_getSetting.Put({result, res});
}
void OnSetSetting(int result, const tagSetSvcSettingRes& res)
{
    g_setSetting.Put({result, res});
}
void OnSms(int result, const tagSendNotifySMSRet&)
{
    g_sms.Put(result);
}

class AasCloud : public servertest::ClientCloudTest
{
protected:
    SdkKeys ClientKeys() const override { return {{"IsCompressHttp", "1"}, {"Channel", "3100"}}; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientCloudTest::SetUp());
        // The passwords, their digests and the reply keys made of the digests' first half.
        for (const std::string& password : {m_cloud.Password(), kWrongPassword}) {
            servertest::RememberSecret(password);
            servertest::RememberSecret(servertest::Md5Hex(password));
            servertest::RememberSecret(servertest::Md5Hex(password).substr(0, 16));
        }

        CAas::SetLoginType(1);
        const auto config = CIConfig::GetConfigParam();
        CAas::InitAas("", config->AasServer, config->ThirdLoginHttp, config->ThirdLoginHttps, 0);
    }

    // A password sign-in of account (empty: the demo account).
    int SignIn(bool async, const std::string& password, std::string account = {})
    {
        if (account.empty())
            account = m_cloud.Account();
        CAas::SetUserPsw(account, password);
        tagLoginParam param;
        param.strUser = account;
        param.strRandom = "20240101";
        param.strVersion = "4.6.0680";
        param.strClientType = "404";
        param.strPintype = "0";
        param.strCpid = "19";
        tagLoginRet ret;
        if (!async)
            return CAas::Login(param, ret, false);
        ret.lpFunction = &OnLogin;
        CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnLogin), EN_CALLBACK_LOGIN);
        const int started = CAas::Login(param, ret, true);
        if (started != 0)
            return started;
        return g_login.Take().value_or(-999);
    }

    // The token is a live session of the account: the local cloud answers who is calling.
    bool TokenWorks(const std::string& token, const std::string& account = {})
    {
        return m_cloud.TokenWorks(token, account);
    }

    std::string SignedInToken()
    {
        const std::string token = CAas::GetToken();
        servertest::RememberSecret(token);
        return token;
    }

    const std::string kWrongPassword = "not-the-password";
};

TEST_F(AasCloud, PasswordSignInBlockingAndAsynchronous)
{
    ASSERT_EQ(SignIn(false, m_cloud.Password()), 0);
    const std::string first = SignedInToken();
    EXPECT_EQ(CAas::GetAppAddress(), m_cloud.HttpUrl());
    EXPECT_TRUE(TokenWorks(first));

    ASSERT_EQ(SignIn(true, m_cloud.Password()), 0);
    const std::string second = SignedInToken();
    EXPECT_NE(second, first); // a new session
    EXPECT_EQ(CAas::GetAppAddress(), m_cloud.HttpUrl());
    EXPECT_TRUE(TokenWorks(second));
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("AAS"), second);
}

TEST_F(AasCloud, DiskQuotaAsynchronousAndBlocking)
{
    ASSERT_EQ(SignIn(false, m_cloud.Password()), 0);
    SignedInToken();

    int marker = 0;
    tagGetDiskInfoParam param;
    param.strMSISDN = m_cloud.Account();
    tagGetDiskInfoRet ret;
    ret.lpFunction = &OnDisk;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnDisk), EN_CALLBACK_GETDISKINFO);
    ASSERT_EQ(CIUser::GetDiskInfo(param, ret, true, &marker), 0);
    const auto delivered = g_disk.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);
    EXPECT_EQ(delivered->second.diskSize, "10240"); // the local cloud's default quota, 10 GiB in MB
    EXPECT_EQ(delivered->second.freeDiskSize, "10240");
    EXPECT_TRUE(ret.diskSize.empty()); // the caller's record is not the one filled

    tagGetDiskInfoRet blocking;
    ASSERT_EQ(CIUser::GetDiskInfo(param, blocking, false, nullptr), 0);
    EXPECT_EQ(blocking.diskSize, "10240");

    // Another account's disk is refused with the server's code, and the record is left alone.
    param.strMSISDN = "13900000000";
    tagGetDiskInfoRet refused;
    EXPECT_EQ(CIUser::GetDiskInfo(param, refused, false, nullptr), 200000403);
    EXPECT_TRUE(refused.diskSize.empty());
}

TEST_F(AasCloud, RefusalsKeepThePreviousSession)
{
    ASSERT_EQ(SignIn(false, m_cloud.Password()), 0);
    const std::string token = SignedInToken();

    EXPECT_EQ(SignIn(false, kWrongPassword), 9432);
    EXPECT_EQ(SignIn(true, kWrongPassword), 9432);
    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CAas::GetAppAddress(), m_cloud.HttpUrl());

    // A refusal whose code reads 0 is still no success.
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/usr/puc/login/login.do",
                               .action = "status",
                               .status = 200,
                               .body = "<root><return>0</return></root>"}));
    EXPECT_EQ(SignIn(false, m_cloud.Password()), -1);
    // Garbage, a broken connection and a cut reply neither.
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/usr/puc/login/login.do", .action = "garbage"}));
    EXPECT_EQ(SignIn(false, m_cloud.Password()), -1);
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/usr/puc/login/login.do", .action = "drop"}));
    EXPECT_NE(SignIn(true, m_cloud.Password()), 0);
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/usr/puc/login/login.do", .action = "cut", .bytes = 40}));
    EXPECT_EQ(SignIn(false, m_cloud.Password()), -1);

    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CAas::GetAppAddress(), m_cloud.HttpUrl());
    EXPECT_TRUE(TokenWorks(token));
}

TEST_F(AasCloud, RefusedSignInAsAnotherAccountKeepsTheSessionWhole)
{
    const std::string other = "13900000077";
    const std::string otherPassword = "other-account-password";
    for (const std::string& secret :
         {otherPassword, servertest::Md5Hex(otherPassword), servertest::Md5Hex(otherPassword).substr(0, 16)})
        servertest::RememberSecret(secret);
    ASSERT_TRUE(m_cloud.AddAccount(other, otherPassword));
    CAas::SetSafeBoxURL(CIConfig::GetConfigParam()->OseHttpsServer + "/devapp/ISafe");

    ASSERT_EQ(SignIn(false, m_cloud.Password()), 0);
    const std::string token = SignedInToken();
    EXPECT_EQ(SignIn(false, kWrongPassword, other), 9432);
    EXPECT_EQ(SignIn(true, kWrongPassword, other), 9432);

    // The session still reports the first account, and its requests go out as that account with its
    // token: the server classes' and the authentication server's own (user and token of the session).
    EXPECT_EQ(CAas::GetUser(), m_cloud.Account());
    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("AAS"), token);
    tagGetDiskInfoRet disk;
    EXPECT_EQ(CIUser::GetDiskInfo({m_cloud.Account()}, disk, false, nullptr), 0);
    int status = -7;
    EXPECT_EQ(CAas::getAppPwd(status), 0);
    EXPECT_EQ(status, 0);
    tagThirPassScripPara para;
    tagThirPassScripRet ticket;
    EXPECT_EQ(CAas::thirPassScrip(para, ticket, nullptr, nullptr), 0);
    servertest::RememberSecret(ticket.strTmpTicket);

    // The other account's own password makes it the session, with a token of its own.
    ASSERT_EQ(SignIn(false, otherPassword, other), 0);
    const std::string otherToken = SignedInToken();
    EXPECT_EQ(CAas::GetUser(), other);
    EXPECT_TRUE(TokenWorks(otherToken, other));
    EXPECT_EQ(CIUser::GetDiskInfo({other}, disk, false, nullptr), 0);
    EXPECT_EQ(CAas::getAppPwd(status), 0);
}

TEST_F(AasCloud, LoginLogSettingsAndNotices)
{
    ASSERT_EQ(SignIn(false, m_cloud.Password()), 0);
    SignedInToken();

    tagGetLoginLogParam logParam{m_cloud.Account(), "1"};
    tagGetLoginLogRet log;
    ASSERT_EQ(CIUser::GetLoginLog(logParam, log, false), 0);
    EXPECT_EQ(log.usr, m_cloud.Account());
    EXPECT_EQ(log.loginType, "aas");
    EXPECT_FALSE(log.loginTime.empty());

    int marker = 0;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnGetSetting), EN_CALLBACK_BRUME_USER_GETSVCSETTIN);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnSetSetting), EN_CALLBACK_BRUME_USER_SETSVCSETTIN);
    tagGetSvcSettingRes got;
    ASSERT_EQ(CIBrume_user::GetSvcSetting({m_cloud.Account()}, got, nullptr, nullptr), 0);
    EXPECT_EQ(got.loginNotify, "0");

    tagSetSvcSettingRes set;
    ASSERT_EQ(CIBrume_user::SetSvcSetting({m_cloud.Account(), "1"}, set, &OnSetSetting, &marker), 0);
    const auto setResult = g_setSetting.Take();
    ASSERT_TRUE(setResult);
    EXPECT_EQ(setResult->first, 0);
    EXPECT_EQ(setResult->second.pUser, &marker);

    ASSERT_EQ(CIBrume_user::GetSvcSetting({m_cloud.Account()}, got, &OnGetSetting, &marker), 0);
    const auto getResult = g_getSetting.Take();
    ASSERT_TRUE(getResult);
    EXPECT_EQ(getResult->first, 0);
    EXPECT_EQ(getResult->second.loginNotify, "1");
    EXPECT_EQ(getResult->second.pUser, &marker);

    // A value the server refuses comes back as its code with its description.
    EXPECT_EQ(CIBrume_user::SetSvcSetting({m_cloud.Account(), "7"}, set, nullptr, nullptr), 200000400);
    EXPECT_FALSE(set.strHeadText.empty());

    tagSendNotifySMSReq sms;
    sms.account = m_cloud.Account();
    sms.type = 1;
    sms.linkID = "link-1";
    sms.recvMSISDN = {"13900000001", "13900000002"};
    tagSendNotifySMSRet smsRet;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnSms), EN_CB_NOTIFY_SEND_NOTIFY_SMS);
    ASSERT_EQ(CNotify::sendNotifySMS(sms, smsRet, &OnSms, nullptr), 0);
    EXPECT_EQ(g_sms.Take().value_or(-999), 0);
    sms.recvMSISDN.clear(); // sent with length 0 and no item: the local cloud wants a receiver
    EXPECT_EQ(CNotify::sendNotifySMS(sms, smsRet, nullptr, nullptr), 200000400);

    tagSendNotifyEmailReq mail;
    mail.account = m_cloud.Account();
    mail.type = 2;
    mail.linkID = "link-1";
    mail.recvEmail = {"friend@example.com"};
    tagSendNotifyEmailRet mailRet;
    EXPECT_EQ(CNotify::sendNotifyEmail(mail, mailRet, nullptr, nullptr), 0);
}

TEST_F(AasCloud, ExpiredTokenIsRefusedByTheServerClasses)
{
    ASSERT_EQ(SignIn(false, m_cloud.Password()), 0);
    ASSERT_TRUE(m_cloud.ExpireToken(SignedInToken()));
    tagGetDiskInfoParam param;
    param.strMSISDN = m_cloud.Account();
    tagGetDiskInfoRet ret;
    EXPECT_EQ(CIUser::GetDiskInfo(param, ret, false, nullptr), 200000401);
}

} // namespace
