// The share-user list against the local cloud: a contact listing the platform refuses for its access
// token (error 102) is told to the program's command window as code 21, and a second load while one
// runs is not started.
#include "vdrive/VDCache.h"

#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "sdk/KestrelSdk.h"
#include "support/SignedInCloud.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr char kContacts[] = "/item/getList.json";

class ShareUserCloud : public servertest::SignedInCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignedInCloudTest::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        ASSERT_EQ(m_program.Open(COMMAND_WINDOW_CLASS, "", [this](const plat::CopyData& msg) {
            if (msg.dwData == SHELL_NIMBRA_TOKEN_INVALID && msg.bytes.empty())
                ++m_told;
            return 0;
        }),
                  0);
    }
    void TearDown() override
    {
        m_program.Close();
        SignedInCloudTest::TearDown();
    }

    plat::LocalEndpoint m_program;
    std::atomic<int> m_told{0};
};

TEST_F(ShareUserCloud, OneLoadAtATimeAndARefusedAccessTokenIsToldToTheProgram)
{
    CVDCache& cache = *CVDCache::GetInstance();
    // A slow answer keeps the first load running: a second is not started.
    ASSERT_TRUE(m_cloud.Fault({.path = kContacts, .action = "delay", .ms = 1500, .count = 1}));
    ASSERT_TRUE(m_cloud.Fault({.path = kContacts,
                               .action = "status",
                               .status = 200,
                               .body = R"({"error_code":102,"error_msg":"invalid access token"})",
                               .count = 0}));
    ASSERT_TRUE(cache.InitShareUser(1));
    EXPECT_FALSE(cache.InitShareUser(1));
    // Once it has ended the next load starts, and the platform refuses its token.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return cache.InitShareUser(1); }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_told >= 1; }));
    EXPECT_FALSE(cache.HasInitShareUser());
}

} // namespace
