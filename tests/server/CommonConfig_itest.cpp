// CIPublic against the local cloud's "/devapp/ICommon" over loopback: the public configuration comes
// back as the cloud is configured (its "common_config" setting), blocking and through the dispatcher
// (kind 9401) with the caller's user pointer.
#include "support/Delivery.h"
#include "support/SignedInCloud.h"

#include "inc/server/src/IPublic.h"
#include "inc/server/src/ServerCallBack.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

servertest::CDelivery<std::pair<int, tagConfigInfoRet>> g_config;
void OnConfig(int result, const tagConfigInfoRet& ret)
{
    g_config.Put({result, ret});
}

class CommonConfigCloud : public servertest::SignedInCloudTest
{
protected:
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        testsupport::WriteFile(m_settings.File("cloud.json"),
                               R"({"common_config": {"common.sharePageNums": "37", "common.other": "a&b"},
                                   "common_config_version": "v9"})");
        return {.extraArgs = {"--config", m_settings.File("cloud.json")}};
    }

    testsupport::TempDir m_settings;
};

TEST_F(CommonConfigCloud, CommonConfigurationAsTheCloudIsConfigured)
{
    tagConfigInfoRet ret;
    ASSERT_EQ(CIPublic::getCommConfig("", ret, nullptr, nullptr), 0);
    EXPECT_EQ(ret.mapPairs,
              (std::map<std::string, std::string>{{"common.other", "a&b"}, {"common.sharePageNums", "37"}}));
    EXPECT_EQ(ret.strVersion, "v9");

    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnConfig), EN_PUBLIC_GETCOMMCONFIG);
    int marker = 0;
    tagConfigInfoRet untouched;
    ASSERT_EQ(CIPublic::getCommConfig("v9", untouched, &OnConfig, &marker), 0);
    const auto delivered = g_config.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);
    EXPECT_EQ(delivered->second.mapPairs.at("common.sharePageNums"), "37");
    EXPECT_TRUE(untouched.mapPairs.empty());
}

TEST_F(CommonConfigCloud, AFailedExchangeIsTheResult)
{
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICommon", .action = "garbage"}));
    tagConfigInfoRet ret;
    EXPECT_EQ(CIPublic::getCommConfig("", ret, nullptr, nullptr), -50);
    // Until cleared: the transport may send again on a fresh connection after a drop.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICommon", .action = "drop", .count = 0}));
    EXPECT_LT(CIPublic::getCommConfig("", ret, nullptr, nullptr), 0);
    EXPECT_TRUE(ret.mapPairs.empty());
    ASSERT_TRUE(m_cloud.ClearFaults());
}

} // namespace
