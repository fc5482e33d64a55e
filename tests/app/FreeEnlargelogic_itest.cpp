// The free-space missions against the local cloud: the list fetched after the sign-in reports the
// desktop mission at once; a mission allowed once is reported once and a second report is refused
// here, before any request; a report before the list arrived sends nothing; and the server's "already
// done" answer (3001) still shows the tray's success tip.
#include "support/LoginWindow.h"
#include "support/MarketCloud.h"
#include "support/QtApp.h"

#include "app/FreeEnlargelogic.h"
#include "app/Tansy.h"
#include "app/TrayUi.h"

#include <gtest/gtest.h>

#include <vector>

using apptest::PumpUntil;

namespace {

class CTipTray : public ITrayUi
{
public:
    void ShowState(int) override {}
    void PopupTrayMenu(int, int) override {}
    void PostEvent(int) override {}
    void ShowProgressTip() override {}
    void HideTips() override {}
    void ShowFreeEnlargeSuccess(const std::string& freeSpace) override { tips.push_back(freeSpace); }

    std::vector<std::string> tips;
};

Json::Value Mission(const char* id, int maxTimes, const char* freeSpace)
{
    Json::Value mission;
    mission["missionId"] = id;
    mission["missionName"] = std::string("mission ") + id;
    mission["describe"] = "";
    mission["terminal"] = "0";
    mission["freeSpace"] = freeSpace;
    mission["activeTime"] = "20200101000000";
    mission["maxTimes"] = maxTimes;
    return mission;
}

class FreeEnlargeMissions : public apptest::MarketCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MarketCloudTest::SetUp());
        apptest::QtApp();
        theApp.SetTrayUi(&m_tray);
        Json::Value missions;
        missions["account"] = m_cloud.Account();
        missions["missions"].append(Mission(MISSION_DESKTOP_SIGN_IN, 1, "1G"));
        missions["missions"].append(Mission(MISSION_SYNC_FOLDER, 1, "500M"));
        missions["missions"].append(Mission(MISSION_SHARE_LINK, 5, "200M"));
        Control("POST", "/localcloud/control/market/missions", missions);
    }
    void TearDown() override
    {
        theApp.SetTrayUi(nullptr);
        MarketCloudTest::TearDown();
    }

    int ReportsReceived() const
    {
        return Control("GET", "/localcloud/control/faults")["faults"][0]["hits"].asInt();
    }
    std::string FinishTimes(const std::string& id) const
    {
        for (const tagFreeMissionInfo& mission : CFreeEnlargelogic::Missions())
            if (mission.missionId == id)
                return mission.finishTimes;
        return "-";
    }

    CTipTray m_tray;
};

} // namespace

TEST_F(FreeEnlargeMissions, EachMissionIsReportedNoMoreOftenThanItMayBe)
{
    // Counts every mission report that reaches the cloud.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/vond/api/IFreeMission", .root = "rptMission", .action = "delay", .count = 0}));
    // Before the list is there nothing is known, so nothing is sent.
    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SYNC_FOLDER);

    CFreeEnlargelogic::GetFreeSpaceMissioninfo();
    ASSERT_TRUE(PumpUntil([&] { return m_tray.tips.size() == 1; })) << "the desktop mission's tip";
    EXPECT_EQ(m_tray.tips[0], "1G");
    EXPECT_EQ(Stat("finishes", MISSION_DESKTOP_SIGN_IN), 1);
    EXPECT_EQ(FinishTimes(MISSION_DESKTOP_SIGN_IN), "1");

    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SYNC_FOLDER);
    ASSERT_TRUE(PumpUntil([&] { return m_tray.tips.size() == 2; }));
    EXPECT_EQ(m_tray.tips[1], "500M");
    EXPECT_EQ(FinishTimes(MISSION_SYNC_FOLDER), "1");

    // Done as often as it may be: refused here. The share mission's report after it is the next to
    // reach the cloud.
    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SYNC_FOLDER);
    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SHARE_LINK);
    ASSERT_TRUE(PumpUntil([&] { return m_tray.tips.size() == 3; }));
    EXPECT_EQ(m_tray.tips[2], "200M");
    EXPECT_EQ(ReportsReceived(), 3);
    EXPECT_EQ(Stat("finishes", MISSION_SYNC_FOLDER), 1);
    EXPECT_EQ(Stat("finishes", MISSION_SHARE_LINK), 1);
}

TEST_F(FreeEnlargeMissions, AlreadyDoneCountsAsSuccessAndARefusalShowsNothing)
{
    CFreeEnlargelogic::GetFreeSpaceMissioninfo();
    ASSERT_TRUE(PumpUntil([&] { return m_tray.tips.size() == 1; }));

    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/vond/api/IFreeMission",
         .root = "rptMission",
         .action = "garbage",
         .body = "<result><resultCode>3001</resultCode><finishedTimes>1</finishedTimes></result>"}));
    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SHARE_LINK);
    ASSERT_TRUE(PumpUntil([&] { return m_tray.tips.size() == 2; })) << "3001: the server had it as done";
    EXPECT_EQ(m_tray.tips[1], "200M");

    // Any other code is a failure: no tip, and the mission stays as it was.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/vond/api/IFreeMission", .root = "rptMission", .action = "result", .resultCode = 1002}));
    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SYNC_FOLDER);
    ASSERT_TRUE(PumpUntil([&] { return Control("GET", "/localcloud/control/faults")["faults"].empty(); }))
        << "the refusal was sent";
    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SHARE_LINK);
    ASSERT_TRUE(PumpUntil([&] { return m_tray.tips.size() == 3; }));
    EXPECT_EQ(m_tray.tips[2], "200M") << "no tip for the refused report";
    EXPECT_EQ(FinishTimes(MISSION_SYNC_FOLDER), "0");
}
