// The authentication server's other requests against the local cloud: token refresh (blocking and
// through the dispatcher, later requests carrying the new token), pass ticket and sign-out ending the
// session, the app password with its status and failed-attempt count (and a transport failure that is
// no success), verify codes and the verify-code cookie, the version check, the reachability test and
// the certificate download through the dispatcher. The tokens, the passes (tmpTicket, passID) and the
// app-password session id are remembered as secrets that no log may hold.
#include "AasCloudFixture.h"

#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using servertest::CDelivery;

CDelivery<std::pair<int, tagAuthTokenRefreshRet>> g_refresh;
CDelivery<std::pair<int, ThirdPartyAasLogoutRsp>> g_logout;
CDelivery<std::pair<int, tagThirPassScripRet>> g_ticket;
CDelivery<std::pair<int, tagGetVerifyCodeRet>> g_verifyCode;
CDelivery<std::pair<int, tagCheckVersionRet>> g_version;
CDelivery<std::pair<int, tagGetSecretKeyRet>> g_secretKey;

void OnRefresh(int result, tagAuthTokenRefreshRet& ret)
{
    g_refresh.Put({result, ret});
}
void OnLogout(int result, const ThirdPartyAasLogoutRsp& ret)
{
    g_logout.Put({result, ret});
}
void OnTicket(int result, const tagThirPassScripRet& ret)
{
    g_ticket.Put({result, ret});
}
void OnVerifyCode(int result, const tagGetVerifyCodeRet& ret)
{
    g_verifyCode.Put({result, ret});
}
void OnVersion(int result, const tagCheckVersionRet& ret)
{
    g_version.Put({result, ret});
}
void OnSecretKey(int result, const tagGetSecretKeyRet& ret)
{
    g_secretKey.Put({result, ret});
}

class AasRequests : public servertest::AasCloudTest
{
protected:
    // A credential session of the demo account (pin type 2, over whichever form gets through); the
    // pass it comes with is a secret too.
    std::string SignIn()
    {
        ThirdPartyAasLoginRsp response;
        EXPECT_EQ(CAas::thirdPartyLogin(Para(kMessengerCredential, "2"), response, nullptr, nullptr), 0);
        EXPECT_FALSE(Remember(response.userExtInfo.strTmpTicket).empty());
        EXPECT_FALSE(Remember(response.userExtInfo.strPassId).empty());
        return Remember(response.strToken);
    }

    bool DiskInfoWorks()
    {
        tagGetDiskInfoRet ret;
        return CIUser::GetDiskInfo({m_cloud.Account()}, ret, false, nullptr) == 0;
    }
};

TEST_F(AasRequests, TokenRefreshGivesANewTokenThatLaterRequestsCarry)
{
    const std::string old = SignIn();
    tagAuthTokenRefreshPara para;
    tagAuthTokenRefreshRet ret;
    ASSERT_EQ(CAas::authTokenRefresh(para, ret, nullptr), 0);
    const std::string renewed = Remember(ret.strToken);
    EXPECT_NE(renewed, old);
    EXPECT_GT(ret.iExpireTime, 0);
    EXPECT_FALSE(TokenWorks(old));
    // The refresh hands the token back; the session takes it when the caller hands it in.
    EXPECT_EQ(CAas::GetToken(), old);
    EXPECT_FALSE(DiskInfoWorks());
    CAas::SetTokenInfo("", renewed, "");
    EXPECT_TRUE(DiskInfoWorks());

    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnRefresh), EN_CALLBACK_AUTH_TOKEN_REFRESH);
    ASSERT_EQ(CAas::authTokenRefresh(para, ret, &OnRefresh), 0);
    const auto delivered = g_refresh.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_NE(Remember(delivered->second.strToken), renewed);
    CAas::SetTokenInfo("", delivered->second.strToken, "");
    EXPECT_TRUE(DiskInfoWorks());
}

TEST_F(AasRequests, PassTicketAndSignOutEndingTheSession)
{
    const std::string token = SignIn();
    tagThirPassScripPara para;
    tagThirPassScripRet ticket;
    ASSERT_EQ(CAas::thirPassScrip(para, ticket, nullptr, nullptr), 0);
    EXPECT_EQ(Remember(ticket.strTmpTicket).size(), 32u);

    int marker = 0;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnTicket), EN_CALLBACK_PASSSCRIP);
    ASSERT_EQ(CAas::thirPassScrip(para, ticket, &OnTicket, &marker), 0);
    const auto delivered = g_ticket.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);
    EXPECT_EQ(Remember(delivered->second.strTmpTicket).size(), 32u);

    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnLogout), EN_CALLBACK_THIRD_LOGOUT);
    ASSERT_EQ(CAas::thirdPartyLogout(&OnLogout), 0);
    const auto logout = g_logout.Take();
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->first, 0);
    EXPECT_EQ(logout->second.strReturn, "0");
    EXPECT_FALSE(TokenWorks(token));
    // The session is over on the server; the client keeps its values until the next sign-in.
    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CAas::thirPassScrip(para, ticket, nullptr, nullptr), 200000401);
}

TEST_F(AasRequests, AppPasswordStatusFailuresAndSession)
{
    SignIn();
    const std::string secret = "safe-box-password";
    Remember(secret);
    int result = -7;
    ASSERT_EQ(CAas::getAppPwd(result), 0);
    EXPECT_EQ(result, 0); // none set
    std::string password = secret;
    ASSERT_EQ(CAas::setAppPwd(password, result), 0);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(CAas::getAppPwd(result), 0);
    EXPECT_EQ(result, 1);

    std::string wrong = "not-the-safe-box-password";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        result = 0;
        ASSERT_EQ(CAas::appLogin(wrong, result), 0);
        // Status 1 (wrong password) in the lower half, the failures so far in the upper half.
        EXPECT_EQ(result, attempt * 65536 + 1);
    }
    EXPECT_TRUE(CAas::GetAppSessionID().empty());
    ASSERT_EQ(CAas::appLogin(password, result), 0);
    EXPECT_EQ(result, 0);
    // The session id is a credential: it goes out in "x-app-sessionid" and must never be logged.
    EXPECT_EQ(Remember(CAas::GetAppSessionID()).size(), 32u);
    EXPECT_EQ(CAas::GetAppAddress(), CIConfig::GetConfigParam()->OseHttpsServer);
    ASSERT_EQ(CAas::getAppLoginStatus(result), 0);
    EXPECT_EQ(result, 1);

    ASSERT_EQ(CAas::appLogout(result), 0);
    EXPECT_TRUE(CAas::GetAppSessionID().empty());
    ASSERT_EQ(CAas::getAppLoginStatus(result), 0);
    EXPECT_EQ(result, 0);

    // A reply without a result code, and no server at all, are failures; the status stays as it was.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ISafe", .action = "status", .status = 200, .body = "<status>1</status>"}));
    result = 77;
    EXPECT_EQ(CAas::getAppPwd(result), -50);
    EXPECT_EQ(result, 77);
    ASSERT_TRUE(m_cloud.Stop());
    EXPECT_LT(CAas::getAppPwd(result), 0);
    EXPECT_EQ(result, 77);
}

TEST_F(AasRequests, VerifyCodesVersionCheckAndReachability)
{
    tagGetVerifyCodeRet code;
    EXPECT_EQ(CAas::GetAasVerifyCode({m_cloud.Account(), "1"}, code, nullptr, nullptr), 0);
    EXPECT_EQ(CAas::GetAasVerifyCode({"13900000009", "1"}, code, nullptr, nullptr), 9430);
    int marker = 0;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnVerifyCode), EN_CALLBACK_GETAASVERIFYCODE);
    ASSERT_EQ(CAas::GetAasVerifyCode({m_cloud.Account(), ""}, code, &OnVerifyCode, &marker), 0);
    const auto delivered = g_verifyCode.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);

    EXPECT_FALSE(CAas::SyncVerfyCode().empty());
    EXPECT_EQ(CAas::GetSessionID().size(), 32u);

    tagCheckVersionReq request;
    request.conditionList = {{"version", "4.6.0680"}, {"clientType", "404"}};
    tagCheckVersionRet version;
    ASSERT_EQ(CAas::CheckClientVersion(request, version, nullptr, nullptr), 0);
    EXPECT_EQ(version.iClientVersion, 0);
    ASSERT_TRUE(SetClientOffer("4.7.0001", "0"));
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnVersion), EN_CALLBACK_CHECKCLIENTVERSION);
    ASSERT_EQ(CAas::CheckClientVersion(request, version, &OnVersion, &marker), 0);
    const auto offered = g_version.Take();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->first, 0);
    EXPECT_EQ(offered->second.pUser, &marker);
    EXPECT_EQ(offered->second.iClientVersion, 1);
    EXPECT_EQ(offered->second.clientVersion.strVersion, "4.7.0001");
    EXPECT_EQ(offered->second.clientVersion.strMd5, "00112233445566778899AABBCCDDEEFF");

    EXPECT_EQ(CAas::getInternerServer(), 0);
    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/usr/puc/kestrel/testConnect.do", .action = "garbage"}));
    EXPECT_EQ(CAas::getInternerServer(), -50);
}

TEST_F(AasRequests, CertificateDownloadThroughTheDispatcher)
{
    int marker = 0;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnSecretKey), EN_CALLBACK_SECRETKEY);
    tagGetSecretKeyRet ret;
    ASSERT_EQ(CAas::getSecretKey(ret, &OnSecretKey, &marker), 0);
    const auto delivered = g_secretKey.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, nullptr); // this request passes no user value on
    EXPECT_EQ(delivered->second.vecCert.size(), 2u);
    EXPECT_EQ(delivered->second.strNotBefore.size(), 14u);
    EXPECT_TRUE(std::filesystem::exists(CAas::GetCertDir() + "/0000.pem"));
    EXPECT_TRUE(std::filesystem::exists(CAas::GetCertDir() + "/0001.pem"));

    ASSERT_TRUE(m_cloud.Fault({.path = "/varrow/getCert.do", .action = "drop"}));
    EXPECT_LT(CAas::getSecretKey(ret, nullptr, nullptr), 0);
    // The files of the last good download stay.
    EXPECT_TRUE(std::filesystem::exists(CAas::GetCertDir() + "/0000.pem"));
}

} // namespace
