// The common-configuration and marketing exports against the local cloud: the public configuration as
// the cloud is configured, blocking (nothing registered) and with a callback; push messages read and a
// click reported; missions read with a callback and one reported; adverts read. Each marks its call
// with an empty TRACE line.
#include "SdkAnswer.h"
#include "SdkCloud.h"
#include "support/Json.h"
#include "support/ServerTestEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sdktest::CAnswer;

// Never handed to an export: it shows that the blocking call registered nothing under its kind.
void OnConfigNeverRegistered(int, const tagConfigInfoRet&) {}

class SdkMarket : public sdktest::SdkCloudTest
{
protected:
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        testsupport::WriteFile(
            m_settings.File("cloud.json"),
            R"({"common_config": {"common.sharePageNums": "37"}, "common_config_version": "v9"})");
        return {.extraArgs = {"--config", m_settings.File("cloud.json")}};
    }

    void Post(const std::string& path, const Json::Value& body) const
    {
        bool parsed = false;
        const Json::Value answer =
            testsupport::ParseJson(m_cloud.Control("POST", path, testsupport::JsonText(body)).body, &parsed);
        EXPECT_TRUE(parsed && answer["result"].asInt() == 0) << path;
    }

    testsupport::TempDir m_settings;
};

TEST_F(SdkMarket, CommonConfigurationAsTheCloudIsConfigured)
{
    tagConfigInfoRet config;
    ASSERT_EQ(GetCommConfig("", config, nullptr, nullptr), 0);
    EXPECT_EQ(config.mapPairs, (std::map<std::string, std::string>{{"common.sharePageNums", "37"}}));
    EXPECT_EQ(config.strVersion, "v9");

    int marker = 0;
    tagConfigInfoRet untouched;
    ASSERT_EQ(GetCommConfig("v9", untouched, CAnswer<tagConfigInfoRet>::Callback(), &marker), 0);
    const auto delivered = CAnswer<tagConfigInfoRet>::Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->pUser, &marker);
    EXPECT_EQ(delivered->mapPairs.at("common.sharePageNums"), "37");
    EXPECT_TRUE(untouched.mapPairs.empty());

    // The blocking call bound no function to the kind: a new one still takes it.
    AddCallBack(reinterpret_cast<void*>(&OnConfigNeverRegistered), EN_PUBLIC_GETCOMMCONFIG);
    EXPECT_EQ(servertest::SdkLogText().find("ignored (one result function per kind)"), std::string::npos);
}

TEST_F(SdkMarket, PushMessagesMissionsAndAdvertsThroughTheirExports)
{
    Json::Value message;
    message["pushMsgId"] = "shown";
    message["title"] = "Hello";
    message["content"] = "content";
    message["url"] = "http://example.invalid/shown";
    message["terminal"] = "0";
    message["endTime"] = "99991231235959";
    Json::Value messages;
    messages["messages"].append(message);
    Post("/localcloud/control/market/pushmsgs", messages);
    Json::Value mission;
    mission["missionId"] = "pc";
    mission["missionName"] = "mission pc";
    mission["terminal"] = "3";
    mission["freeSpace"] = "1024";
    mission["activeTime"] = "20240101000000";
    mission["maxTimes"] = 5;
    mission["finishTimes"] = 4;
    Json::Value missions;
    missions["account"] = Account();
    missions["missions"].append(mission);
    Post("/localcloud/control/market/missions", missions);
    int marker = 0;

    tagGetPushMsgRet pushed;
    ASSERT_EQ(GetPushMsg(Account(), pushed, nullptr, nullptr), 0);
    ASSERT_EQ(pushed.pushMsgInfos.size(), 1u);
    EXPECT_EQ(pushed.pushMsgInfos[0].title, "Hello");
    tagRptClickMsgRet clicked;
    ASSERT_EQ(RptClickMsg({Account(), "shown"}, clicked, CAnswer<tagRptClickMsgRet>::Callback(), &marker), 0);
    EXPECT_EQ(CAnswer<tagRptClickMsgRet>::Take()->pUser, &marker);

    tagGetMissonInfoRet offered;
    ASSERT_EQ(GetMissonInfo(Account(), offered, CAnswer<tagGetMissonInfoRet>::Callback(), &marker), 0);
    const auto listed = CAnswer<tagGetMissonInfoRet>::Take();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->pUser, &marker);
    ASSERT_EQ(listed->freeMissionInfos.size(), 1u);
    EXPECT_EQ(listed->freeMissionInfos[0].missionId, "pc");
    tagRptMissonRet reported;
    ASSERT_EQ(RptMisson({Account(), "pc", "1"}, reported, nullptr, nullptr), 0);
    EXPECT_EQ(reported.finishedTimes, "5");

    tagAdvertRet adverts;
    const testsupport::TempDir images;
    ASSERT_EQ(GetAdvert({"side", "1", "10", images.Path() + "/"}, adverts, nullptr, nullptr), 0);
    EXPECT_TRUE(adverts.advertInfos.empty());

    // Each call marked its place in the log with an empty TRACE line.
    const std::string log = servertest::SdkLogText();
    for (const char* name : {"GetPushMsg", "RptClickMsg", "GetMissonInfo", "RptMisson", "GetAdvert"})
        EXPECT_NE(log.find(std::string("Kestrel_SDK::") + name), std::string::npos) << name;
}

} // namespace
