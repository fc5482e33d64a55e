// The authentication server's exports of the facade against the local cloud, the facade started with
// init (login type 0) over the settings of the authentication fixture (servertest::AasCloudTest): the
// credential sign-in from a record with its callback and user pointer, and from texts on the caller's
// thread, each leaving its token under "AAS"; then the session's requests, each with a callback of its
// own, so that a kind registered wrongly would hand a reply to the wrong reader: pass ticket, token
// refresh, verify code, version check (blocking) with an added header line, certificates,
// reachability and sign-out. Tokens and passes are remembered as secrets no log may hold.
#include "server/AasCloudFixture.h"
#include "server/AasThirdProbe.h"

#include "sdk/KestrelSdk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using servertest::CDelivery;

CDelivery<std::pair<int, ThirdPartyAasLoginRsp>> g_signIn;
CDelivery<std::pair<int, tagThirPassScripRet>> g_ticket;
CDelivery<std::pair<int, tagAuthTokenRefreshRet>> g_refresh;
CDelivery<std::pair<int, tagGetVerifyCodeRet>> g_verifyCode;
CDelivery<std::pair<int, tagGetSecretKeyRet>> g_secretKey;
CDelivery<std::pair<int, ThirdPartyAasLogoutRsp>> g_logout;

void OnSignIn(int result, const ThirdPartyAasLoginRsp& rsp)
{
    g_signIn.Put({result, rsp});
}
void OnTicket(int result, const tagThirPassScripRet& ret)
{
    g_ticket.Put({result, ret});
}
void OnRefresh(int result, tagAuthTokenRefreshRet& ret)
{
    g_refresh.Put({result, ret});
}
void OnVerifyCode(int result, const tagGetVerifyCodeRet& ret)
{
    g_verifyCode.Put({result, ret});
}
void OnSecretKey(int result, const tagGetSecretKeyRet& ret)
{
    g_secretKey.Put({result, ret});
}
void OnLogout(int result, const ThirdPartyAasLogoutRsp& rsp)
{
    g_logout.Put({result, rsp});
}

class SdkAuthServer : public servertest::AasCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AasCloudTest::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
    }
    void TearDown() override
    {
        CAasThirdProbe::WaitWorkers();
        AasCloudTest::TearDown();
    }

    // The token stored under "AAS", remembered as a secret.
    std::string AasToken()
    {
        std::string token;
        EXPECT_EQ(getTokenByDomain("AAS", token), 0);
        return Remember(token);
    }
};

TEST_F(SdkAuthServer, CredentialSignInFromARecordAndFromTexts)
{
    int marker = 0;
    ThirdPartyAasLoginRsp unused;
    ASSERT_EQ(thirdlogin(Para(kPassword, "9"), unused, reinterpret_cast<void*>(&OnSignIn), &marker), 0);
    const auto delivered = g_signIn.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);
    const std::string first = AasToken();
    EXPECT_EQ(first, Remember(delivered->second.strToken));
    EXPECT_TRUE(TokenWorks(first));

    // Without a callback the sign-in runs here.
    ASSERT_EQ(loginAasServer(m_cloud.Account(), kMessengerCredential, "4.6.0680", "1", nullptr, "2", nullptr),
              0);
    const std::string second = AasToken();
    EXPECT_NE(second, first);
    EXPECT_TRUE(TokenWorks(second));
    EXPECT_EQ(CAas::GetPintype(), "2");
}

TEST_F(SdkAuthServer, SessionRequestsReachTheirOwnCallbacks)
{
    ThirdPartyAasLoginRsp rsp;
    ASSERT_EQ(thirdlogin(Para(kMessengerCredential, "2"), rsp, nullptr, nullptr), 0);
    Remember(rsp.userExtInfo.strTmpTicket);
    Remember(rsp.userExtInfo.strPassId);
    const std::string token = AasToken();
    int marker = 0;

    tagThirPassScripRet ticket;
    ASSERT_EQ(getPassScrip({}, ticket, reinterpret_cast<void*>(&OnTicket), &marker), 0);
    const auto pass = g_ticket.Take();
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->first, 0);
    EXPECT_EQ(pass->second.pUser, &marker);
    EXPECT_EQ(Remember(pass->second.strTmpTicket).size(), 32u);

    tagAuthTokenRefreshRet refreshed;
    ASSERT_EQ(authTokenRefresh({}, refreshed, reinterpret_cast<void*>(&OnRefresh)), 0);
    const auto renewed = g_refresh.Take();
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->first, 0);
    const std::string newToken = Remember(renewed->second.strToken);
    EXPECT_NE(newToken, token);
    EXPECT_GT(renewed->second.iExpireTime, 0);
    ASSERT_EQ(SetTokenInfo(m_cloud.Account(), newToken, ""), 0);

    tagGetVerifyCodeRet code;
    ASSERT_EQ(
        GetAasVerifyCode({m_cloud.Account(), "1"}, code, reinterpret_cast<void*>(&OnVerifyCode), &marker), 0);
    const auto verify = g_verifyCode.Take();
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->first, 0);
    EXPECT_EQ(verify->second.pUser, &marker);

    // Blocking without a callback, and sent with the line added to the client's headers.
    ASSERT_EQ(AddHttpHeader("x-Source: sdk-itest\r\n"), 0);
    ASSERT_TRUE(SetClientOffer("4.7.0001", "0"));
    tagCheckVersionReq request;
    request.conditionList = {{"version", "4.6.0680"}, {"clientType", "404"}};
    tagCheckVersionRet version;
    ASSERT_EQ(CheckClientVersion(request, version, nullptr, nullptr), 0);
    EXPECT_EQ(version.iClientVersion, 1);
    EXPECT_EQ(version.clientVersion.strVersion, "4.7.0001");

    tagGetSecretKeyRet keys;
    ASSERT_EQ(GetSecretKey(keys, reinterpret_cast<void*>(&OnSecretKey), nullptr), 0);
    const auto certificates = g_secretKey.Take();
    ASSERT_TRUE(certificates);
    EXPECT_EQ(certificates->first, 0);
    EXPECT_EQ(certificates->second.vecCert.size(), 2u);
    EXPECT_EQ(GetInternerServer(), 0);

    ASSERT_EQ(logOutAasServer(reinterpret_cast<void*>(&OnLogout)), 0);
    const auto logout = g_logout.Take();
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->first, 0);
    EXPECT_EQ(logout->second.strReturn, "0");
    EXPECT_FALSE(TokenWorks(newToken));

    ASSERT_TRUE(m_cloud.Stop());
    const std::string log = testsupport::ReadFile(m_cloud.LogFile());
    const size_t check = log.find("/varrow/checkVersion.do");
    ASSERT_NE(check, std::string::npos);
    EXPECT_NE(log.find("x-Source: sdk-itest", check), std::string::npos);
}

} // namespace
