// The sign-in with another service's credential against the local cloud over loopback: the encrypted
// HTTP exchange (with the certificate fetch it needs first), the HTTPS form when the certificate
// library is unavailable or the HTTP attempts fail, exactly one result per call, a failed or broken
// sign-in that leaves the working session alone, a stale certificate, the forced client offer, and the
// hand-over that proves the account with the credential the messenger's portal issued it.
// The local cloud's counters (getCert, HTTP and HTTPS sign-ins) show which road a sign-in took.
#include "AasCloudFixture.h"
#include "AasThirdProbe.h"
#include "Probes.h"

#include "inc/server/src/CertVerifyDll.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/ServerCallBack.h"
#include "platform/certverify/CertVerify.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <atomic>
#include <stdexcept>

namespace {

using servertest::CDelivery;

CDelivery<std::pair<int, ThirdPartyAasLoginRsp>> g_signIn;
std::atomic<int> g_signInCalls{0};

void OnSignIn(int result, const ThirdPartyAasLoginRsp& response)
{
    ++g_signInCalls;
    g_signIn.Put({result, response});
}

void ThrowAt(const char* wanted, const char* step)
{
    if (std::string(step) == wanted)
        throw std::runtime_error(std::string("injected at ") + step);
}

class ThirdLogin : public servertest::AasCloudTest
{
protected:
    void SetUp() override
    {
        AasCloudTest::SetUp();
        g_signInCalls = 0;
    }
    void TearDown() override
    {
        CAasThirdProbe::SetFault(nullptr);
        CCertVerifyDll::ResetExports();
        CAasThirdProbe::WaitWorkers();
        AasCloudTest::TearDown();
    }

    // An asynchronous sign-in: its one delivery, after the worker has ended (-999 when none came).
    std::pair<int, ThirdPartyAasLoginRsp> SignInAsync(const std::string& credential, void* user,
                                                      const std::string& pintype = "9")
    {
        ThirdPartyAasLoginRsp response;
        const int started = CAas::thirdPartyLogin(Para(credential, pintype), response, &OnSignIn, user);
        if (started != 0)
            return {started, response};
        auto delivered = g_signIn.Take();
        CAasThirdProbe::WaitWorkers();
        return delivered ? *delivered : std::make_pair(-999, ThirdPartyAasLoginRsp());
    }

    static void MakeLibraryUnavailable() { CCertVerifyDll::SetExports(nullptr, 0); }

    // The library is there, but cannot encipher a body.
    static void MakeLibraryFail()
    {
        static unsigned char (*const fail)(unsigned char*, int*, const unsigned char*, int,
                                           const unsigned char*, int) =
            [](unsigned char*, int*, const unsigned char*, int, const unsigned char*, int) -> unsigned char {
            return 0;
        };
        static plat::tagCertVerifyExport exports[8];
        size_t count = 0;
        const plat::tagCertVerifyExport* real = plat::CertVerifyExports(count);
        for (size_t i = 0; i < count; ++i) {
            exports[i] = real[i];
            if (std::string(real[i].szName) == "AESEncrypECBData")
                exports[i].pAddress = reinterpret_cast<void*>(fail);
        }
        CCertVerifyDll::SetExports(exports, count);
    }
};

TEST_F(ThirdLogin, PinNineOverEncryptedHttpAfterOneCertificateFetch)
{
    ThirdPartyAasLoginRsp response;
    ASSERT_EQ(CAas::thirdPartyLogin(Para(kPassword, "9"), response, nullptr, nullptr), 0);
    const std::string token = Remember(response.strToken);
    EXPECT_EQ(Stats(), (servertest::AasStats{1, 1, 0}));
    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CAas::GetUser(), m_cloud.Account());
    EXPECT_EQ(CAas::GetPintype(), "9");
    EXPECT_FALSE(CAas::GetDeviceID().empty());
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("AAS"), token);
    EXPECT_TRUE(TokenWorks(token));
    EXPECT_EQ(response.strAccount, m_cloud.Account());
    EXPECT_EQ(response.serverinfo.strCabHttpsUrl, m_cloud.HttpsUrl());
    // The push service: its XMPP listener and its BOSH endpoint.
    EXPECT_EQ(response.serverinfo.strXmppAddr, "127.0.0.1:" + std::to_string(m_cloud.XmppPort()));
    EXPECT_EQ(response.serverinfo.strBoshUrl, m_cloud.HttpUrl() + "/http-bind");
    // The server classes were given the new session.
    const tagServerBlock block = CServerBlockProbe::IUser();
    EXPECT_EQ(block.m_strUser, m_cloud.Account());
    EXPECT_EQ(block.m_strOseUrl, m_cloud.HttpUrl());
    tagGetDiskInfoRet disk;
    EXPECT_EQ(CIUser::GetDiskInfo({m_cloud.Account()}, disk, false, nullptr), 0);

    // With the certificates in place the next sign-in goes straight through, on its own thread.
    int marker = 0;
    const auto [result, second] = SignInAsync(kPassword, &marker);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(second.pUser, &marker);
    EXPECT_EQ(g_signInCalls, 1);
    EXPECT_EQ(Stats(), (servertest::AasStats{1, 2, 0}));
    EXPECT_EQ(CAas::GetToken(), Remember(second.strToken));
    EXPECT_NE(second.strToken, token);
}

TEST_F(ThirdLogin, HttpsFormWhenTheCertificateLibraryIsUnavailable)
{
    MakeLibraryUnavailable();
    const auto [result, response] = SignInAsync(kPassword, nullptr);
    ASSERT_EQ(result, 0);
    // No HTTP request could be built; the certificates were fetched after each attempt.
    EXPECT_EQ(Stats(), (servertest::AasStats{2, 0, 1}));
    EXPECT_EQ(CAas::GetToken(), Remember(response.strToken));
    EXPECT_TRUE(TokenWorks(response.strToken));

    // A library whose cipher fails: both HTTP attempts are built up to the body and given up.
    MakeLibraryFail();
    int marker = 0;
    const auto [failing, viaHttps] = SignInAsync(kPassword, &marker);
    ASSERT_EQ(failing, 0);
    EXPECT_EQ(viaHttps.pUser, &marker);
    EXPECT_EQ(Stats(), (servertest::AasStats{4, 0, 2}));
    EXPECT_TRUE(TokenWorks(Remember(viaHttps.strToken)));

    // The messenger's credential (pin type 2) derives the reply key the other way.
    ThirdPartyAasLoginRsp messenger;
    ASSERT_EQ(CAas::thirdPartyLogin(Para(kMessengerCredential, "2"), messenger, nullptr, nullptr), 0);
    EXPECT_EQ(CAas::GetPintype(), "2");
    EXPECT_TRUE(TokenWorks(Remember(messenger.strToken)));
}

TEST_F(ThirdLogin, ServerErrorsOnBothHttpAttemptsGiveOneCallbackWithTheHttpsResult)
{
    FetchCertificates();
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/varrow/thirdlogin.do", .action = "status", .status = 500, .count = 2}));
    const auto [result, response] = SignInAsync(kPassword, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_signInCalls, 1);
    // The fault rule answered both HTTP attempts before the route saw them; each failure fetched the
    // certificates once more.
    EXPECT_EQ(Stats(), (servertest::AasStats{3, 0, 1}));
    EXPECT_TRUE(TokenWorks(Remember(response.strToken)));
}

TEST_F(ThirdLogin, FailedSignInsLeaveTheWorkingSessionAlone)
{
    ThirdPartyAasLoginRsp first;
    ASSERT_EQ(CAas::thirdPartyLogin(Para(kPassword, "9"), first, nullptr, nullptr), 0);
    const std::string token = Remember(first.strToken);

    EXPECT_EQ(SignInAsync("not the password", nullptr).first, 9432);
    ThirdPartyAasLoginRsp stranger;
    ThirdPartyAasLoginPara para = Para(kMessengerCredential, "2");
    para.strMsisdn = "13900000009";
    EXPECT_EQ(CAas::thirdPartyLogin(para, stranger, nullptr, nullptr), 9430);
    EXPECT_EQ(g_signInCalls, 1);

    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CAas::GetUser(), m_cloud.Account());
    EXPECT_EQ(CAas::GetPintype(), "9");
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("AAS"), token);
    EXPECT_TRUE(TokenWorks(token));
}

TEST_F(ThirdLogin, ExceptionsAndAWorkerThatCannotStartStillGiveOneResult)
{
    ThirdPartyAasLoginRsp first;
    ASSERT_EQ(CAas::thirdPartyLogin(Para(kPassword, "9"), first, nullptr, nullptr), 0);
    const std::string token = Remember(first.strToken);

    MakeLibraryUnavailable();
    CAasThirdProbe::SetFault([](const char* step) { ThrowAt("https", step); });
    const auto [result, response] = SignInAsync(kPassword, nullptr);
    EXPECT_LT(result, 0);
    EXPECT_EQ(g_signInCalls, 1);

    CAasThirdProbe::SetFault([](const char* step) { ThrowAt("worker", step); });
    ThirdPartyAasLoginRsp blocking;
    EXPECT_LT(CAas::thirdPartyLogin(Para(kPassword, "9"), blocking, nullptr, nullptr), 0);

    // No worker: the call itself says so, and no callback follows.
    CAasThirdProbe::SetFault([](const char* step) { ThrowAt("thread", step); });
    ThirdPartyAasLoginRsp unused;
    EXPECT_NE(CAas::thirdPartyLogin(Para(kPassword, "9"), unused, &OnSignIn, nullptr), 0);
    CAasThirdProbe::WaitWorkers();
    EXPECT_EQ(g_signInCalls, 1);

    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_TRUE(TokenWorks(token));
}

TEST_F(ThirdLogin, StaleCertificatesAreFetchedAnew)
{
    FetchCertificates();
    ASSERT_TRUE(RenewServerCertificate());
    ThirdPartyAasLoginRsp response;
    ASSERT_EQ(CAas::thirdPartyLogin(Para(kPassword, "9"), response, nullptr, nullptr), 0);
    Remember(response.strToken);
    // The old key was refused, the new certificates fetched, and the second HTTP attempt succeeded.
    EXPECT_EQ(Stats(), (servertest::AasStats{2, 2, 0}));

    // A not-before time the server does not know is refused the same way.
    ASSERT_TRUE(CAas::SetRegValue(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy", "CertNotBefore",
                                  "20000101000000"));
    ASSERT_EQ(CAas::thirdPartyLogin(Para(kPassword, "9"), response, nullptr, nullptr), 0);
    Remember(response.strToken);
    EXPECT_EQ(Stats(), (servertest::AasStats{3, 4, 0}));
}

TEST_F(ThirdLogin, ForcedClientOfferComesBackWithTheOffer)
{
    ASSERT_TRUE(SetClientOffer("9.0.0001", "1"));
    const std::string before = CAas::GetToken();
    const auto [result, response] = SignInAsync(kPassword, nullptr);
    EXPECT_EQ(result, 9434);
    EXPECT_EQ(response.serverinfo.iClientVersion, 1);
    EXPECT_EQ(response.serverinfo.clientVersion.strVersion, "9.0.0001");
    EXPECT_EQ(response.serverinfo.clientVersion.strUrl, m_cloud.HttpsUrl() + "/client/setup.exe");
    EXPECT_EQ(CAas::GetToken(), before);
}

TEST_F(ThirdLogin, HandOverTakesOnlyALivePortalCredentialOfTheSameAccount)
{
    const std::string other = "13900000077";
    ASSERT_EQ(m_cloud.Control("POST", "/localcloud/control/accounts",
                              "{\"account\":\"" + other + "\",\"password\":\"other-pw\"}")
                  .status,
              200);
    // A session as the portal issues it for a service domain (or, with another kind, for itself).
    auto issue = [this](const std::string& account, const std::string& kind) {
        Json::Value answer;
        Json::Reader().parse(m_cloud
                                 .Control("POST", "/localcloud/control/sessions",
                                          "{\"account\":\"" + account + "\",\"kind\":\"" + kind + "\"}")
                                 .body,
                             answer);
        return Remember(answer["token"].asString());
    };
    const std::string expired = issue(m_cloud.Account(), "portal:svc.alpha.example");
    ASSERT_EQ(m_cloud.Control("POST", "/localcloud/control/sessions/expire", "{\"token\":\"" + expired + "\"}")
                  .status,
              200);
    const struct
    {
        const char* name;
        std::string credential;
        std::string pintype;
        int result;
    } cases[] = {
        {"the portal's credential of the account", issue(m_cloud.Account(), "portal:svc.alpha.example"), "2", 0},
        {"the credential the control set", kMessengerCredential, "2", 0},
        {"another account's portal credential", issue(other, "portal:svc.alpha.example"), "2", 9432},
        {"the portal's own session", issue(m_cloud.Account(), "ssic"), "2", 9432},
        {"an expired portal credential", expired, "2", 9432},
        {"a portal credential for another pin type", issue(m_cloud.Account(), "portal:svc.alpha.example"), "8",
         9432},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.credential.empty());
        ThirdPartyAasLoginRsp response;
        EXPECT_EQ(CAas::thirdPartyLogin(Para(c.credential, c.pintype), response, nullptr, nullptr), c.result);
        if (c.result == 0)
            EXPECT_TRUE(TokenWorks(Remember(response.strToken)));
    }
}

} // namespace
