// The task list's report of a finished batch against the local cloud: ten files that finish in one
// batch reach the account's timeline as one event of type "9" that names eight of them and counts ten,
// and the mission "20003" is reported; a batch of folders only sends nothing.
#include "support/LoginWindow.h"
#include "support/MarketCloud.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"

#include "app/FreeEnlargelogic.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "app/TrayUi.h"
#include "engine/TansyiMessages.h"
#include "engine/tansyi.h"
#include "inc/server/src/IEvent.h"
#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Database/UserDB.h"
#include "Public/inc/Untils/UntilsConst.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using apptest::PumpUntil;

namespace {

class CMissionTray : public ITrayUi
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

tagTaskTableRow Task(int id, const std::string& relDir, int type, int state)
{
    tagTaskTableRow row;
    row.ID = id;
    row.TASK_ID = std::to_string(id);
    row.FILE_ID = "F" + std::to_string(id);
    row.REL_DIR = relDir;
    row.TYPE = type;
    row.STATE = state;
    row.TOTAL_SIZE = 1000;
    row.BEGIN_TIME = 1700000000 + id;
    row.END_TIME = 1700000100 + id;
    return row;
}

int Count(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

class RecentTaskReport : public apptest::MarketCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MarketCloudTest::SetUp());
        apptest::QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
        ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
        const std::string mobile = m_cloud.Account();
        ASSERT_EQ(TANSYI_InitUserEnv(std::u16string(mobile.begin(), mobile.end()).c_str()), 0);
        CSyncDirT& dirs = *TANSYI_GetUserDB();
        dirs.CreateTable();
        ASSERT_TRUE(dirs.InsertSyncDirTable({0, "A1B2", m_dir.File("Phone"), "0"}));
        theApp.SetTrayUi(&m_tray);

        Json::Value mission;
        mission["missionId"] = MISSION_SYNC_FOLDER;
        mission["missionName"] = "sync";
        mission["describe"] = "";
        mission["terminal"] = "0";
        mission["freeSpace"] = "500M";
        mission["activeTime"] = "20200101000000";
        mission["maxTimes"] = 5;
        Json::Value missions;
        missions["account"] = m_cloud.Account();
        missions["missions"].append(mission);
        Control("POST", "/localcloud/control/market/missions", missions);
        CFreeEnlargelogic::GetFreeSpaceMissioninfo();
        ASSERT_TRUE(PumpUntil([] { return !CFreeEnlargelogic::Missions().empty(); }));

        m_dlg = std::make_unique<CSyncInfoDlg>();
        ASSERT_TRUE(m_dlg->Create());
        m_dlg->SecondTimer().stop();
        apptest::Pump();
    }

    void TearDown() override
    {
        m_dlg.reset();
        theApp.SetTrayUi(nullptr);
        TANSYI_DestroyUserEnv();
        TANSYI_Destroy();
        MarketCloudTest::TearDown();
    }

    void Post(unsigned message, const tagTaskTableRow& row)
    {
        ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, message,
                                                reinterpret_cast<uintptr_t>(new tagTaskTableRow(row)), 0));
        apptest::Pump();
    }

    // A batch: every task is added, then each finishes; the last to finish ends the batch.
    void RunBatch(const std::vector<tagTaskTableRow>& tasks)
    {
        for (tagTaskTableRow task : tasks) {
            task.STATE = TASK_WAITING;
            Post(WM_TASK_ADD, task);
        }
        for (tagTaskTableRow task : tasks) {
            task.STATE = TASK_FINISHED;
            Post(WM_TASK_CHANGE, task);
        }
    }

    std::vector<tagEventInfo> Events() const
    {
        tagGetEventsReq req;
        req.bNum = "1";
        req.eNum = "50";
        tagEventRes res;
        EXPECT_EQ(CIEvent::GetEvents(req, res, nullptr, nullptr), 0);
        return res.eventList;
    }

    testsupport::TempDir m_dir;
    CMissionTray m_tray;
    std::unique_ptr<CSyncInfoDlg> m_dlg;
};

} // namespace

TEST_F(RecentTaskReport, TenFilesOfOneBatchMakeOneEventNamingEightAndTheMissionIsReported)
{
    std::vector<tagTaskTableRow> files;
    for (int id = 1; id <= 10; ++id)
        files.push_back(Task(id, "/A1B2/photo" + std::to_string(id) + ".jpg", id % 2 ? UPLOAD : DOWNLOAD, 0));
    RunBatch(files);

    ASSERT_TRUE(PumpUntil([&] { return !Events().empty(); })) << "the batch's event reaches the timeline";
    ASSERT_TRUE(PumpUntil([&] { return Stat("finishes", MISSION_SYNC_FOLDER) == 1; }))
        << "the mission is reported";
    const std::vector<tagEventInfo> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventType, 9);
    EXPECT_EQ(events[0].objectNum, 10);
    EXPECT_EQ(Count(events[0].subObjects, "<obj>"), 8) << events[0].subObjects;
    // The first eight to finish are named.
    EXPECT_NE(events[0].subObjects.find("<obj>photo1.jpg|"), std::string::npos) << events[0].subObjects;
    EXPECT_EQ(events[0].subObjects.find("photo9.jpg"), std::string::npos) << events[0].subObjects;
    EXPECT_NE(events[0].subObjects.find("|F1||"), std::string::npos) << "each object names its file's id";

    // A batch of folders only: nothing more reaches the timeline (a file batch after it shows that the
    // folders' batch has been handled by then).
    RunBatch({Task(21, "/A1B2/albums", DCREATE, 0), Task(22, "/A1B2/old", SER_DDEL, 0)});
    RunBatch({Task(31, "/A1B2/note.txt", UPLOAD, 0)});
    ASSERT_TRUE(PumpUntil([&] { return Events().size() == 2; }));
    const std::vector<tagEventInfo> after = Events();
    EXPECT_EQ(after[0].objectNum, 1) << "the folders' batch sent no event of its own";
    EXPECT_EQ(Count(after[0].subObjects, "<obj>"), 1);
}
