// The fixture of the authentication-server integration tests: a local cloud with the demo account, the
// client pointed at it in messenger-credential mode (login type 0) with a shared AppointCode (written to
// the client's settings and to the local cloud's data folder, which it reads them from), credentials
// of pin types 9 and 2 set up for the demo account, and no certificates or not-before time on the
// client. At the end every log, the local cloud's with headers and bodies, is searched for the secrets
// the test remembered.
#pragma once

#include "support/ClientCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IUser.h"
#include "platform/registry/RegKey.h"
#include "support/Http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace servertest {

// The local cloud's counters: certificate downloads, sign-ins over HTTP and over HTTPS.
struct AasStats
{
    long long getCert = -1;
    long long http = -1;
    long long https = -1;

    bool operator==(const AasStats&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const AasStats& s)
    {
        return out << "{getCert " << s.getCert << ", http " << s.http << ", https " << s.https << "}";
    }
};

class AasCloudTest : public ClientCloudTest
{
protected:
    const std::string kPassword = "pin-nine-password";
    const std::string kMessengerCredential = "messenger-credential-0123";
    const std::string kAppointCode = "it-appoint-code";

    SdkKeys ClientKeys() const override
    {
        return {{"IsLoginChirrupMode", "0"}, {"AppointCode", kAppointCode}};
    }

    // Headers and bodies in the local cloud's log too, so the search for secrets covers both sides.
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        return {.extraArgs = {"--log-level", "3"}};
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientCloudTest::SetUp());
        std::filesystem::copy_file(m_configFile, m_cloud.DataDir() + "/sdkconfig.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        for (const std::string& secret : {kPassword, kMessengerCredential, kAppointCode, PinNineDigest()})
            RememberSecret(secret);

        CAas::SetLoginType(0);
        const auto settings = CIConfig::GetConfigParam();
        CAas::InitAas("", settings->AasServer, settings->ThirdLoginHttp, settings->ThirdLoginHttps, 0);
        CAas::SetSafeBoxURL(settings->OseHttpsServer + "/devapp/ISafe");
        CAas::SetAppSessionID("");

        std::filesystem::remove_all(CAas::GetCertDir());
        for (const plat::RegHive hive : {plat::RegHive::CurrentUser, plat::RegHive::LocalMachine}) {
            plat::RegKey key;
            if (key.Open(hive, "SOFTWARE\\Quorlane\\Tansy") == plat::kErrorSuccess)
                key.DeleteValue("CertNotBefore");
        }
        ASSERT_EQ(SetCredential("9", kPassword).status, 200);
        ASSERT_EQ(SetCredential("2", kMessengerCredential).status, 200);
    }

    ThirdPartyAasLoginPara Para(const std::string& credential, const std::string& pintype) const
    {
        ThirdPartyAasLoginPara para;
        para.strMsisdn = m_cloud.Account();
        para.strRouteType = "1";
        para.strRandom = "4711";
        para.strVersion = "4.6.0680";
        para.strCredential = credential;
        para.strPintype = pintype;
        return para;
    }

    // The digest a pin-9 sign-in proves the password with.
    std::string PinNineDigest() const { return Sha1Hex("chirrup.quorlane.com:" + kPassword); }

    static std::string Remember(const std::string& token)
    {
        RememberSecret(token);
        return token;
    }

    // The token is a live session of the account: the local cloud answers who is calling.
    bool TokenWorks(const std::string& token) const { return m_cloud.TokenWorks(token); }

    testsupport::HttpReply SetCredential(const std::string& pintype, const std::string& credential) const
    {
        return m_cloud.Control("POST", "/localcloud/control/aas/credential",
                               "{\"account\":\"" + m_cloud.Account() + "\",\"pintype\":\"" + pintype +
                                   "\",\"password\":\"" + credential + "\"}");
    }

    bool SetClientOffer(const std::string& version, const std::string& force) const
    {
        return m_cloud
                   .Control("POST", "/localcloud/control/aas/client-offer",
                            "{\"version\":\"" + version + "\",\"forceupdate\":\"" + force +
                                "\",\"name\":\"Tansy\",\"url\":\"" + m_cloud.HttpsUrl() +
                                "/client/"
                                "setup.exe\",\"md5\":\"00112233445566778899AABBCCDDEEFF\",\"size\":\"1024\"}")
                   .status == 200;
    }

    bool RenewServerCertificate() const
    {
        return m_cloud.Control("POST", "/localcloud/control/aas/certificate/renew").status == 200;
    }

    AasStats Stats() const
    {
        const std::string body = m_cloud.Control("GET", "/localcloud/control/aas/stats").body;
        auto number = [&body](const std::string& name) {
            const size_t at = body.find("\"" + name + "\":");
            return at == std::string::npos ? -1 : std::atoll(body.c_str() + at + name.size() + 3);
        };
        return {number("getCert"), number("thirdLoginHttp"), number("thirdLoginHttps")};
    }

    // The certificates and their not-before time, as a first sign-in would fetch them.
    void FetchCertificates() const
    {
        tagGetSecretKeyRet ret;
        ASSERT_EQ(CAas::getSecretKey(ret, nullptr, nullptr), 0);
        ASSERT_EQ(ret.vecCert.size(), 2u);
    }
};

} // namespace servertest
