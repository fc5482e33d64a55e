// The lifecycle exports without a server: init's steps for each login type, the token hand-over with
// its refusals, the digest export and setProperties. Tokens and digests reach the SDK.log only as
// masks (the process's logs are searched for them at the end).
#include "sdk/KestrelSdk.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/Login.h"
#include "service/IConfig.h"
#include "support/ServerTestEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using servertest::ConfigDir;
using servertest::Root;

bool LogHas(const std::string& text)
{
    return servertest::SdkLogText().find(text) != std::string::npos;
}

class SdkLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        servertest::WriteConfig("LogLevel=0\nAasServer=https://aas.example/login\n"
                                "OseHttpsServer=https://ose.example\n");
    }
};

TEST_F(SdkLifecycle, InitWithoutALogFolderChangesNothing)
{
    CAas::SetLoginType(5);
    const testsupport::TempDir elsewhere;
    EXPECT_FALSE(init(nullptr, 0, elsewhere.Path().c_str(), 0));
    EXPECT_TRUE(LogHas("日志目录无效pLogDir = NULL"));
    EXPECT_EQ(CAas::GetLoginType(), 5);
}

TEST_F(SdkLifecycle, InitPreparesTheSessionForItsLoginType)
{
    // Any type but 0: the illegal-type line, the safe-box address, and nothing else of the session.
    const std::string loginUrl = CAas::GetLoginUrl();
    ASSERT_TRUE(init(Root().c_str(), 1, ConfigDir().c_str(), 0));
    EXPECT_TRUE(LogHas(" type = AAS"));
    EXPECT_TRUE(LogHas("登陆类型非法[1]"));
    EXPECT_EQ(CAas::GetSafeBoxURL(), "https://ose.example/devapp/ISafe");
    EXPECT_EQ(CIConfig::GetConfigParam()->IsLoginChirrupMode, 1);
    EXPECT_EQ(CAas::GetLoginUrl(), loginUrl);

    // Type 0: the authentication addresses from sdkconfig.ini, read afresh.
    servertest::WriteConfig(
        "LogLevel=0\nAasServer=https://aas.example/login2\nOseHttpsServer=https://ose2.example\n");
    ASSERT_TRUE(init(Root().c_str(), 0, ConfigDir().c_str(), 0));
    EXPECT_TRUE(LogHas(" type = Chirrup"));
    EXPECT_EQ(CAas::GetLoginUrl(), "https://aas.example/login2");
    EXPECT_EQ(CAas::GetSafeBoxURL(), "https://ose2.example/devapp/ISafe");
    EXPECT_EQ(CIConfig::GetConfigParam()->IsLoginChirrupMode, 0);
}

TEST_F(SdkLifecycle, SetTokenInfoNeedsUserAndToken)
{
    ASSERT_TRUE(init(Root().c_str(), 0, ConfigDir().c_str(), 0));
    const std::string token = "7D0E3A5C19B24F86A0C1D2E3F4051627";
    servertest::RememberSecret(token);
    ASSERT_EQ(SetTokenInfo("13800000031", token, "PC-LIFE-1"), 0);
    EXPECT_EQ(CAas::GetUser(), "13800000031");
    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("AAS"), token);
    EXPECT_TRUE(LogHas("strUser = 13800000031 strToken = ***(32)"));

    // An empty user or token changes nothing.
    const std::string other = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
    servertest::RememberSecret(other);
    EXPECT_EQ(SetTokenInfo("13800000032", "", "PC-LIFE-2"), -1);
    EXPECT_TRUE(LogHas("用户(13800000032)或TOKEN(***(0))为空，不更新TOKEN"));
    EXPECT_EQ(SetTokenInfo("", other, "PC-LIFE-2"), -1);
    EXPECT_EQ(CAas::GetUser(), "13800000031");
    EXPECT_EQ(CAas::GetToken(), token);
    EXPECT_EQ(CAas::GetDeviceID(), "PC-LIFE-1");
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("AAS"), token);
}

TEST(SdkDigest, Md5CalFileGivesTheDigestOrNothing)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("abc"), "abc");
    testsupport::WriteFile(dir.File("empty"), "");
    const struct
    {
        std::string path;
        const char* expected;
    } cases[] = {
        {dir.File("abc"), "900150983CD24FB0D6963F7D28E17F72"},
        {dir.File("empty"), "D41D8CD98F00B204E9800998ECF8427E"},
        // A file that cannot be read: no digest, never the one the buffer held before.
        {dir.File("missing"), ""},
        {dir.Path(), ""},
    };
    for (const auto& c : cases) {
        char out[33];
        std::strcpy(out, "00112233445566778899AABBCCDDEEFF"); // a previous file's digest
        Md5CalFile(c.path.c_str(), out);
        EXPECT_STREQ(out, c.expected) << c.path;
    }
    Md5CalFile(dir.File("abc").c_str(), nullptr); // no buffer: nothing written, nothing breaks
}

TEST(SdkLifecycleExports, SetPropertiesAndCallbackRegistrationAskNothing)
{
    EXPECT_EQ(setProperties(), 0);
    AddCallBack(nullptr, EN_CATALOG_LS); // a null callback is not registered, and nothing fails
}

} // namespace
