// Handing the program's open-platform token to the drive's SDK session: once per value, in its three
// parts.
#include "vdrive/VDServiceHelpers.h"

#include "inc/server/src/LoginRecords.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by RecordCall in place of the SDK. It is global because the hook is a plain function, so
// SetUp empties it before a test counts on its size.
std::vector<tagSetTokenInfoExParam> g_calls;

int RecordCall(const tagSetTokenInfoExParam& param)
{
    // Stores a copy, since the reference need not outlive the call.
    g_calls.push_back(param);
    return 0;
}

class OPToken : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Redirects the current-user hive to a temporary folder first, so Write never touches the
        // real registry.
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_hives.Path());
        vdservice::SetTokenInfoExForTest(&RecordCall);
        g_calls.clear();
    }
    void TearDown() override
    {
        vdservice::SetTokenInfoExForTest(nullptr);
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {});
    }
    static void Write(const std::string& value)
    {
        plat::RegKey key;
        // A failed ASSERT here leaves only Write, and the calling test carries on.
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("Nimbra_OPToken", value), plat::kErrorSuccess);
    }

    testsupport::TempDir m_hives;
};

TEST_F(OPToken, AValueIsHandedToTheSdkOncePerChange)
{
    Write("portal:access:secret");
    EXPECT_TRUE(vdservice::initNimbraAndOPToken());
    // The unchanged value still gives true but adds no call, so the size stays 1.
    EXPECT_TRUE(vdservice::initNimbraAndOPToken());
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].strBrindleHao, "portal");
    EXPECT_EQ(g_calls[0].strAccessToken, "access");
    EXPECT_EQ(g_calls[0].strAccessSecret, "secret");
    EXPECT_TRUE(g_calls[0].strUser.empty() && g_calls[0].strToken.empty() && g_calls[0].strDeviceID.empty());

    // A renewed value is handed on; a value with one ":" still goes, with what it holds.
    Write("portal:access2:secret2");
    EXPECT_TRUE(vdservice::initNimbraAndOPToken());
    // With one colon, "only" becomes the first part and the access token stays empty; this is the
    // third call.
    Write("only:one");
    EXPECT_TRUE(vdservice::initNimbraAndOPToken());
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[1].strAccessToken, "access2");
    EXPECT_EQ(g_calls[2].strBrindleHao, "only");
    EXPECT_TRUE(g_calls[2].strAccessToken.empty());
}

} // namespace
