// Fixture of the session-login and registration tests against the local cloud: one sdkconfig.ini for
// both sides (the client reads it from the test's configuration folder, the local cloud from its data
// folder), with two service domains, the portal's digest domain, the account portal's application and
// the shipped mobile-create key; the transport started with the local cloud's CA; an empty token map.
// Every test ends by searching the client's logs for the secrets it remembered.
//
// Result functions are request keys and a key keeps its first kind, so each kind has its own function
// here, delivering into its own CDelivery.
#pragma once

#include "LoginProbe.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/Register.h"
#include "inc/server/src/ServerCallBack.h"
#include "service/IConfig.h"
#include "support/Http.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

namespace portaltest {

using servertest::CDelivery;

inline CDelivery<std::pair<int, tagLoginServerRet>> g_signIn;
inline CDelivery<std::pair<int, tagLoginServerRet>> g_keepAlive;
inline CDelivery<std::pair<int, tagPictureVerifyCodeRet>> g_picture;
inline CDelivery<std::pair<int, tagSmsVerifyCodeRet>> g_sms;
inline CDelivery<int> g_online;
inline CDelivery<std::pair<int, tagNimbraLoginShowRet>> g_login;
inline CDelivery<std::pair<int, tagGetDyncPasswdRet>> g_dynamic;
inline CDelivery<std::pair<int, tagNimbraRegisterAndLoginRet>> g_registerAndLogin;

inline void OnSignIn(int result, const tagLoginServerRet& ret)
{
    g_signIn.Put({result, ret});
}
inline void OnKeepAlive(int result, const tagLoginServerRet& ret)
{
    g_keepAlive.Put({result, ret});
}
inline void OnPicture(int result, const tagPictureVerifyCodeRet& ret)
{
    g_picture.Put({result, ret});
}
inline void OnSms(int result, const tagSmsVerifyCodeRet& ret)
{
    g_sms.Put({result, ret});
}
inline void OnOnline(int result, const tagTestServerOnlineRet&)
{
    g_online.Put(result);
}
inline void OnLogin(int result, const tagNimbraLoginShowRet& ret)
{
    g_login.Put({result, ret});
}
inline void OnDynamic(int result, const tagGetDyncPasswdRet& ret)
{
    g_dynamic.Put({result, ret});
}
inline void OnRegisterAndLogin(int result, const tagNimbraRegisterAndLoginRet& ret)
{
    g_registerAndLogin.Put({result, ret});
}

// The value of key in section [SDK] of the shipped sdkconfig.ini, which is kept beside the sources.
inline std::string ShippedSetting(const std::string& key)
{
    const std::filesystem::path file = std::filesystem::path(TANSY_SOURCE_DIR) / "service" / "sdkconfig.ini";
    const std::string text = testsupport::ReadFile(file.string());
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return {};
    const size_t begin = at + key.size() + 2;
    return text.substr(begin, text.find_first_of("\r\n", begin) - begin);
}

class PortalCloud : public testsupport::LocalCloudTest
{
protected:
    static constexpr const char* kVerifyDomain = "portal.verify.test";
    static constexpr const char* kFirstDomain = "svc.alpha.example";
    static constexpr const char* kSecondDomain = "svc.beta.example";

    void SetUp() override
    {
        LocalCloudTest::SetUp();
        m_appKey = ShippedSetting("MoblieCreateApp_key");
        ASSERT_EQ(m_appKey.size(), 32u);
        servertest::RememberSecret(m_appKey);
        ASSERT_TRUE(WriteSettings(m_appKey));
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
        CLoginProbe::SetTokens({});
    }

    void TearDown() override
    {
        for (const std::string& hit : servertest::SecretsInLogs({m_cloud.LogFile()}))
            ADD_FAILURE() << "a log holds a secret: " << hit;
        CHttpX::ShutDown();
        LocalCloudTest::TearDown();
    }

    // The settings of both sides; appKey is the client's mobile-create key (the local cloud's is the
    // shipped one).
    bool WriteSettings(const std::string& appKey)
    {
        const std::string verifyHost = "127.0.0.1:" + std::to_string(m_cloud.HttpPort());
        const std::string file =
            testsupport::WriteSdkConfig(m_cloud, servertest::ConfigDir(),
                                        {{"AppDomains", std::string(kFirstDomain) + "," + kSecondDomain},
                                         {"AasVerifyDomain", kVerifyDomain},
                                         {"ChirrupVerifyServer", verifyHost},
                                         {"NimbraLoginAppid", "tansy-pc"},
                                         {"NimbraLoginService", "disk"},
                                         {"MobileCreateUrl", m_cloud.HttpsUrl() + "/mobile/create"},
                                         {"MoblieCreateApp_key", m_appKey}});
        if (file.empty())
            return false;
        std::string text = testsupport::ReadFile(file);
        testsupport::WriteFile(m_cloud.DataDir() + "/sdkconfig.ini", text);
        if (appKey != m_appKey) {
            const size_t at = text.find(m_appKey);
            text.replace(at, m_appKey.size(), appKey);
            testsupport::WriteFile(file, text);
        }
        CIConfig::InitConfigParam(nullptr);
        CLogin::getLoginInstance()->InitConfigParam(CIConfig::GetConfigParam().get());
        return true;
    }

    // Gives the account (created when missing) a messenger identity.
    ::testing::AssertionResult AddPortalUser(const std::string& account, const std::string& password,
                                             const std::string& sid = {}, const std::string& email = {},
                                             const std::string& userId = {})
    {
        servertest::RememberSecret(password);
        std::string json = "{\"account\":\"" + account + "\",\"password\":\"" + password + "\",\"sid\":\"" +
                           sid + "\",\"email\":\"" + email + "\"";
        if (!userId.empty())
            json += ",\"user_id\":\"" + userId + "\"";
        const testsupport::HttpReply reply =
            m_cloud.Control("POST", "/localcloud/control/portal/users", json + "}");
        if (!reply.Ok() || reply.status != 200)
            return ::testing::AssertionFailure() << reply.status << " " << reply.body;
        return ::testing::AssertionSuccess();
    }

    // A code the account portal handed out ("reg" for send-code, "dyn" for dynamic passwords).
    std::string Code(const std::string& kind, const std::string& id) const
    {
        std::string escaped;
        for (const char c : id)
            escaped += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : "%" + Hex(c);
        const std::string body =
            m_cloud.Control("GET", "/localcloud/control/portal/code?kind=" + kind + "&id=" + escaped).body;
        const size_t at = body.find("\"code\":\"");
        return at == std::string::npos ? std::string() : body.substr(at + 8, body.find('"', at + 8) - at - 8);
    }

    // Whether token is a live session of account on the local cloud.
    bool TokenWorks(const std::string& account, const std::string& token) const
    {
        return m_cloud.TokenWorks(token, account);
    }

    std::pair<int, tagLoginServerRet> SignIn(const tagLoginServerParam& param, void* user = nullptr)
    {
        const int started = CLogin::getLoginInstance()->LoginServer(param, &OnSignIn, user);
        if (started != 0)
            return {started, {}};
        auto delivered = g_signIn.Take();
        return delivered ? *delivered : std::pair<int, tagLoginServerRet>{-999, {}};
    }

    std::pair<int, tagLoginServerRet> KeepAlive(const std::string& ssic)
    {
        tagKeepActiveParam param;
        param.strSsiCredential = ssic;
        param.strDomains = CIConfig::GetConfigParam()->AppDomains;
        const int started = CLogin::getLoginInstance()->KeepActive(param, &OnKeepAlive);
        if (started != 0)
            return {started, {}};
        auto delivered = g_keepAlive.Take();
        return delivered ? *delivered : std::pair<int, tagLoginServerRet>{-999, {}};
    }

    // The portal session cookie that the last sign-in set, as the transport would send it.
    std::string SsicCookie() const
    {
        const std::string cookies =
            CHttpX::GetCookie(CIConfig::GetConfigParam()->ChirrupServerIp + "/ssiportal/SSIAppSignInV4.aspx");
        const size_t at = cookies.find("ssic=");
        return at == std::string::npos ? std::string()
                                       : cookies.substr(at + 5, cookies.find(';', at) - at - 5);
    }

    static std::string Hex(char c)
    {
        static const char* const kHex = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(c);
        return {kHex[b >> 4], kHex[b & 15]};
    }

    std::string m_appKey;
};

} // namespace portaltest
