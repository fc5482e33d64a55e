// The task-list window as the program runs it: the engine initialised with a user database of its own
// per test (A1B2 bound), the window made and entered as the task-list receiver, and the engine's
// messages posted to it as OnTansyiNotify posts them (heap copies the window frees). Pause and resume
// go through the real engine, whose end-of-pause notice reaches the window as 1137; buttons and tabs
// are clicked with the pointer. With TANSY_SCREENSHOT set (app_syncinfo_screenshot under Xvfb) the
// window is also kept as the display shows it, one picture per tab.
#include "support/NimbraProcess.h"
#include "support/Recorders.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"

#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/TansyiMessages.h"
#include "engine/Task/RunTask.h"
#include "engine/tansyi.h"

#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Database/UserDB.h"
#include "skin/DUIListView.h"
#include "skin/SkinObjRes.h"
#include "skin/GuiCalls.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <vector>

using apptest::ModalAnswer;
using apptest::QtApp;
using apptest::WaitUntil;

namespace {

tagTaskTableRow Task(int id, const std::string& relDir, int type, int state, int64_t size = 1000)
{
    tagTaskTableRow row;
    row.ID = id;
    row.TASK_ID = std::to_string(id);
    row.REL_DIR = relDir;
    row.TYPE = type;
    row.STATE = state;
    row.TOTAL_SIZE = size;
    row.BEGIN_TIME = 1700000000 + id;
    row.SPEED_TEXT = state == TASK_SYNCING ? "1.5KB/S" : "";
    row.SPEED = state == TASK_SYNCING ? 1536 : 0;
    return row;
}

class SyncInfoDlgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QtApp();
        ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
        ASSERT_TRUE(apptest::OpenTestSkin());
    }

    void SetUp() override
    {
        static int account = 0;
        const std::string mobile = "1390000000" + std::to_string(account++);
        ASSERT_EQ(TANSYI_InitUserEnv(std::u16string(mobile.begin(), mobile.end()).c_str()), 0);
        CSyncDirT& dirs = *TANSYI_GetUserDB();
        dirs.CreateTable(); // false when it is there already
        ASSERT_TRUE(dirs.InsertSyncDirTable({0, "A1B2", m_dir.File("Phone"), "0"}));
        g_bNetDown = false;
        theApp.SetTrayState(APP_STATE_NORMAL);
        m_dlg = std::make_unique<CSyncInfoDlg>();
        ASSERT_TRUE(m_dlg->Create());
        // The one-second round runs when a test calls it, so that the side bar's records are the test's.
        m_dlg->SecondTimer().stop();
        Drain();
        SideBar();
    }

    void TearDown() override
    {
        // The engine's answers to this test's requests reach this window, not the next test's.
        if (m_dlg->m_bPause)
            TANSYI_ResumeSync(false);
        FlushEngine();
        Drain();
        m_dlg.reset();
        TANSYI_DestroyUserEnv();
    }

    // Every request queued for the engine's command thread so far has been handled.
    static void FlushEngine()
    {
        auto handled = std::make_unique<std::promise<void>>();
        std::future<void> done = handled->get_future();
        ASSERT_TRUE(TheApp().CommandThread()->PostThreadMessage(TANSYI_WM_HANDLED_UP_TO_HERE, 0,
                                                                reinterpret_cast<intptr_t>(handled.get())));
        handled.release();
        done.wait();
    }

    // Posts as the program's notification hand-over does and waits until the window has handled it.
    void Post(unsigned message, const tagTaskTableRow& row)
    {
        ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, message,
                                                reinterpret_cast<uintptr_t>(new tagTaskTableRow(row)), 0));
        Drain();
    }
    void PostEmpty(unsigned message)
    {
        ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, message, 0, 0));
        Drain();
    }

    // Every call queued for the GUI thread so far has run.
    static void Drain()
    {
        bool done = false;
        CGuiCalls::Post([&done] { done = true; });
        ASSERT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return done;
        }));
        QApplication::processEvents();
    }

    // The side-bar records queued since the last call.
    std::vector<SideBarSyncState> SideBar()
    {
        std::vector<SideBarSyncState> states;
        while (std::optional<SideBarSyncState> state = m_dlg->SideBarQueue().TryTake())
            states.push_back(*state);
        return states;
    }

    template <typename T = QWidget> T* Control(const char* name) { return m_dlg->findChild<T*>(name); }

    void Click(const char* name)
    {
        auto* button = Control<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<CSyncInfoDlg> m_dlg;
};

std::vector<int> Ids(CSyncTaskData& list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(i)->m_nTaskId);
    return ids;
}

} // namespace

TEST_F(SyncInfoDlgTest, TheHundredAndFirstCompletedRowPushesTheOldestOut)
{
    for (int id = 1; id <= 101; ++id) {
        Post(WM_TASK_ADD, Task(id, "/A1B2/f" + std::to_string(id), UPLOAD, TASK_WAITING));
        Post(WM_TASK_CHANGE, Task(id, "/A1B2/f" + std::to_string(id), UPLOAD, TASK_FINISHED));
    }
    CSyncTaskData& done = m_dlg->SyncOkList();
    ASSERT_EQ(done.GetCount(), 100);
    EXPECT_EQ(done.GetAt(0)->m_nTaskId, 101) << "newest first";
    EXPECT_EQ(done.GetAt(99)->m_nTaskId, 2) << "the oldest went";
    EXPECT_EQ(done.GetAt(0)->GetShowPath(), m_dir.File("Phone") + "/f101");
    EXPECT_EQ(m_dlg->SyncingList().GetCount(), 0);
    EXPECT_EQ(m_dlg->SizeAll(), 0u);
    EXPECT_TRUE(m_dlg->CompleteTimer().isActive()) << "the completion tip is timed";
}

TEST_F(SyncInfoDlgTest, AnExceptionPutsTheTaskBackAtTheEndWithItsSizeCountedAgain)
{
    Post(WM_TASK_ADD, Task(1, "/A1B2/a", UPLOAD, TASK_WAITING, 1000));
    Post(WM_TASK_ADD, Task(2, "/A1B2/b", UPLOAD, TASK_WAITING, 500));
    EXPECT_EQ(m_dlg->SizeAll(), 1500u);
    tagTaskTableRow progress = Task(1, "/A1B2/a", UPLOAD, TASK_SYNCING, 1000);
    progress.DEALED_SIZE = 400;
    Post(WM_TASK_CURTASK_CHANGE, progress);
    EXPECT_EQ(m_dlg->SizeAll(), 1100u) << "the current task's progress";
    EXPECT_EQ(m_dlg->CurTaskList().GetCount(), 1);

    tagTaskTableRow retry = Task(1, "/A1B2/a", UPLOAD, TASK_EXCEPTION, 1000);
    retry.SPEED_TEXT = "3KB/S";
    Post(WM_TASK_CHANGE, retry);
    CSyncTaskData& syncing = m_dlg->SyncingList();
    EXPECT_EQ(Ids(syncing), (std::vector<int>{2, 1}));
    EXPECT_EQ(syncing.GetAt(1)->m_dSpeed, 0.0);
    EXPECT_EQ(syncing.GetAt(1)->GetSpeed(), "");
    // 1100 + 1000 again − the 600 not yet dealt.
    EXPECT_EQ(m_dlg->SizeAll(), 1500u);
    EXPECT_EQ(m_dlg->CurTaskList().GetCount(), 0);
    EXPECT_EQ(m_dlg->SyncOkList().GetCount() + m_dlg->SyncFailList().GetCount(), 0);
}

TEST_F(SyncInfoDlgTest, OnlyTheFirstFailedRowTellsTheSideBar)
{
    Post(WM_TASK_ADD, Task(1, "/A1B2/a", UPLOAD, TASK_WAITING));
    Post(WM_TASK_ADD, Task(2, "/A1B2/b", UPLOAD, TASK_WAITING));
    SideBar();
    tagTaskTableRow failed = Task(1, "/A1B2/a", UPLOAD, TASK_FAILED);
    failed.SYS_FAIL_REASON = 12;
    Post(WM_TASK_CHANGE, failed);
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{5, 0, "", ""}}));
    Post(WM_TASK_CHANGE, Task(2, "/A1B2/b", UPLOAD, TASK_FAILED));
    const std::vector<SideBarSyncState> after = SideBar();
    EXPECT_EQ(after, (std::vector<SideBarSyncState>{{7, 0, "", ""}})) << "the list emptied; no second 5";
    ASSERT_EQ(m_dlg->SyncFailList().GetCount(), 2);
    EXPECT_EQ(m_dlg->SyncFailList().GetAt(1)->m_nFailCode, 12);
    EXPECT_EQ(m_dlg->SyncFailList().GetAt(0)->m_nRowState, SYNC_ROW_FAILED);
}

TEST_F(SyncInfoDlgTest, AServerRenameEntersWithItsNewPathAndIsMatchedByItsId)
{
    tagTaskTableRow rename = Task(7, "/A1B2/old.txt", SER_FRENAMED, TASK_WAITING);
    rename.NEW_DIR = "/A1B2/new.txt";
    Post(WM_TASK_ADD, rename);
    CSyncTaskData& syncing = m_dlg->SyncingList();
    ASSERT_EQ(syncing.GetCount(), 1);
    EXPECT_EQ(syncing.GetAt(0)->GetRelDir(), "/A1B2/new.txt");
    EXPECT_EQ(syncing.GetAt(0)->GetShowPath(), m_dir.File("Phone") + "/new.txt");
    EXPECT_EQ(syncing.GetAt(0)->GetLocalPath(), m_dir.File("Phone") + "/old.txt");

    rename.STATE = TASK_SYNCING;
    Post(WM_TASK_CHANGE, rename);
    EXPECT_EQ(syncing.GetAt(0)->m_nRowState, SYNC_ROW_UPLOAD) << "found by its task id";
    rename.STATE = TASK_FINISHED;
    Post(WM_TASK_CHANGE, rename);
    EXPECT_EQ(syncing.GetCount(), 0);
    EXPECT_EQ(Ids(m_dlg->SyncOkList()), std::vector<int>{7});
}

TEST_F(SyncInfoDlgTest, UnboundTasksStayOutExceptVersionDownloadsAndStrangersOnlyLog)
{
    Post(WM_TASK_ADD, Task(1, "/ZZ99/a", UPLOAD, TASK_WAITING));
    Post(WM_TASK_ADD, Task(2, "", UPLOAD, TASK_WAITING));
    EXPECT_EQ(m_dlg->SyncingList().GetCount(), 0);
    Post(WM_TASK_ADD, Task(3, "/ZZ99/v", DOWNLOAD_VERSION, TASK_WAITING));
    EXPECT_EQ(Ids(m_dlg->SyncingList()), std::vector<int>{3});
    Post(WM_TASK_CHANGE, Task(9, "/A1B2/none", UPLOAD, TASK_FINISHED));
    EXPECT_EQ(m_dlg->SyncOkList().GetCount(), 0);
    // Failure rows go to the failed list only.
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(4, "/A1B2/empty", UPLOAD, TASK_FAILED, 0));
    Post(WM_TASK_ABOVE_4G_FILE, Task(5, "/A1B2/huge", UPLOAD, TASK_FAILED, (int64_t{4} << 30) + 1));
    EXPECT_EQ(m_dlg->SyncFailList().GetCount(), 2);
    EXPECT_EQ(m_dlg->SyncFailList().GetAt(0)->m_llFileSize, (int64_t{4} << 30) + 1) << "64-bit sizes";
    EXPECT_EQ(Ids(m_dlg->SyncingList()), std::vector<int>{3});
}

TEST_F(SyncInfoDlgTest, ARowWithoutARelativePathDoesNotEndTheSecondsRound)
{
    // A server rename without its new path enters with an empty relative path.
    tagTaskTableRow rename = Task(1, "/A1B2/old", SER_FRENAMED, TASK_SYNCING);
    Post(WM_TASK_ADD, rename);
    Post(WM_TASK_ADD, Task(2, "/A1B2/b", UPLOAD, TASK_SYNCING));
    Post(WM_TASK_ADD, Task(3, "/A1B2/c", UPLOAD, TASK_SYNCING));
    ASSERT_EQ(m_dlg->SyncingList().GetAt(0)->GetRelDir(), "");
    SideBar();
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{4, 3, "4.5KB/S", "A1B2"}}));
    EXPECT_EQ(Control<QLabel>("SyncInfoSyncingStatic")->text(), "正在同步3个文件");
}

TEST_F(SyncInfoDlgTest, PauseWaitsForTheEngineAndResumeTellsTheSideBar)
{
    auto* pause = Control<QAbstractButton>("SyncPauseBtn");
    ASSERT_NE(pause, nullptr);
    m_dlg->show();
    // A click goes through the window system and the window's events are processed with it, so the
    // engine's quick answer could be handled before anything is looked at: it is kept aside until the
    // pausing state has been checked, and then handed to the window as the program hands it.
    apptest::RecordingTarget engineAnswers;
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, &engineAnswers);
    const std::unique_ptr<CSyncInfoDlg, void (*)(CSyncInfoDlg*)> backToTheWindow(
        m_dlg.get(), [](CSyncInfoDlg* dlg) { theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, dlg); });
    Click("SyncPauseBtn");
    EXPECT_TRUE(m_dlg->m_bPause);
    EXPECT_FALSE(pause->isEnabled()) << "until the engine has paused";
    EXPECT_EQ(pause->text(), "暂停中");
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_RECONNECTED);
    FlushEngine();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& message : engineAnswers.Messages())
            if (message.message == WM_TASK_PAUSE_END)
                return true;
        return false;
    })) << "the engine's end of pausing comes as 1137";
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, m_dlg.get());
    PostEmpty(WM_TASK_PAUSE_END);
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_EQ(pause->text(), "全部同步");
    EXPECT_EQ(m_dlg->m_bPauseDone, 1);
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{3, 0, "", ""}}));

    Click("SyncPauseBtn");
    EXPECT_FALSE(m_dlg->m_bPause);
    EXPECT_EQ(pause->text(), "全部暂停");
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{4, 0, "", ""}, {7, 0, "", ""}}));
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_NORMAL);
}

TEST_F(SyncInfoDlgTest, ResumeWhilePausingKeepsTheButtonTruthful)
{
    auto* pause = Control<QAbstractButton>("SyncPauseBtn");
    m_dlg->m_bPause = false;
    m_dlg->OnBtnClickSyncPause();
    PostEmpty(WM_TASK_PAUSE_SWITCH);
    EXPECT_FALSE(m_dlg->m_bPause) << "1140 resumes at once";
    PostEmpty(WM_TASK_PAUSE_END);
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_EQ(pause->text(), "全部暂停") << "syncing runs: the button offers to pause";
}

TEST_F(SyncInfoDlgTest, ADiskFullMessageWhilePausedDoesNotResume)
{
    m_dlg->OnBtnClickSyncPause();
    PostEmpty(WM_TASK_PAUSE_END);
    ASSERT_TRUE(m_dlg->m_bPause);
    for (unsigned message : {WM_LOCAL_DISK_FULL, WM_CLOUD_DISK_FULL}) {
        std::atomic<bool>& mark = message == WM_LOCAL_DISK_FULL ? g_bLocalDiskFullPosted : g_bCloudSpaceFullPosted;
        mark = true;
        QString text;
        ModalAnswer answer("OKBtn", [&](QDialog& box) {
            for (QLabel* label : box.findChildren<QLabel*>())
                text += label->text();
        });
        Post(message, Task(1, "/A1B2/a", UPLOAD, TASK_FAILED));
        EXPECT_TRUE(answer.Answered());
        EXPECT_TRUE(text.contains(message == WM_LOCAL_DISK_FULL ? "同步磁盘空间已耗尽" : "云端磁盘空间已耗尽"));
        EXPECT_TRUE(m_dlg->m_bPause) << "still paused";
        EXPECT_FALSE(mark) << "the program may tell again";
        EXPECT_EQ(m_dlg->m_bDiskFullPause, 0);
    }
    // While running, a full disk pauses.
    m_dlg->OnBtnClickSyncPause();
    ASSERT_FALSE(m_dlg->m_bPause);
    ModalAnswer answer("OKBtn");
    Post(WM_LOCAL_DISK_FULL, Task(1, "/A1B2/a", UPLOAD, TASK_FAILED));
    EXPECT_TRUE(m_dlg->m_bPause);
}

TEST_F(SyncInfoDlgTest, AUsersPauseSurvivesANetworkLossAndTheSignInAfterIt)
{
    // The task runner runs (it has nothing to do: no task is stored).
    ASSERT_EQ(TANSYI_RunTask(), 1);
    auto* pause = Control<QAbstractButton>("SyncPauseBtn");
    m_dlg->OnBtnClickSyncPause();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return pause->isEnabled();
    }));
    // The network thread pauses the runner; the sign-in after the network's return resumes it.
    TANSYI_PauseSync(true);
    theApp.ResumeSyncAfterSignIn();
    FlushEngine();
    EXPECT_TRUE(CRunTask::GetInstance()->IsPaused());
    EXPECT_TRUE(CTansyiEventProcesser::IsPauseSync());

    // Without the user's pause the sign-in resumes the runner.
    m_dlg->OnBtnClickSyncPause();
    ASSERT_FALSE(m_dlg->m_bPause);
    TANSYI_PauseSync(true);
    theApp.ResumeSyncAfterSignIn();
    FlushEngine();
    EXPECT_FALSE(CRunTask::GetInstance()->IsPaused());
    Drain();
}

TEST_F(SyncInfoDlgTest, TabsClearingAndTheFailedCounterByPointer)
{
    m_dlg->show();
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(4, "/A1B2/empty", UPLOAD, TASK_FAILED, 0));
    Post(WM_TASK_ADD, Task(1, "/A1B2/a", UPLOAD, TASK_WAITING));
    Post(WM_TASK_CHANGE, Task(1, "/A1B2/a", UPLOAD, TASK_FINISHED));
    SideBar();

    // The syncing tab has no clear button: the pause button is where it would be.
    EXPECT_FALSE(Control("ClearBtn")->isVisible());
    EXPECT_TRUE(Control("SyncPauseBtn")->isVisible());
    Click("SyncCompleteRadio");
    EXPECT_TRUE(Control("SyncCompleteForm")->isVisible());
    EXPECT_FALSE(Control("SyncingForm")->isVisible());
    EXPECT_EQ(Control<QLabel>("SyncInfoStatic")->text(), "最近同步的1条记录");
    Click("SyncFailedRadio");
    EXPECT_TRUE(Control("SyncFailedForm")->isVisible());
    EXPECT_FALSE(Control("SyncPauseBtn")->isVisible());
    EXPECT_EQ(Control<QLabel>("SyncInfoStatic")->text(), "共有1条同步失败记录");
    Click("ClearBtn");
    EXPECT_EQ(m_dlg->SyncFailList().GetCount(), 0);
    EXPECT_EQ(m_dlg->SyncOkList().GetCount(), 1) << "only the shown tab's history";
    EXPECT_EQ(Control<QLabel>("SyncInfoStatic")->text(), "共有0条同步失败记录");
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{6, 0, "", ""}}));
    Click("CloseBtn");
    EXPECT_FALSE(m_dlg->isVisible());
}

TEST_F(SyncInfoDlgTest, ShowsRowsInEachTab)
{
    for (int id = 1; id <= 9; ++id)
        Post(WM_TASK_ADD, Task(id, "/A1B2/photos/IMG_00" + std::to_string(id) + ".jpg", id % 3 ? UPLOAD : DOWNLOAD,
                               id < 3 ? TASK_SYNCING : TASK_WAITING, 1500000 * id));
    tagTaskTableRow progress = Task(1, "/A1B2/photos/IMG_001.jpg", UPLOAD, TASK_SYNCING, 1500000);
    progress.DEALED_SIZE = 900000;
    Post(WM_TASK_CURTASK_CHANGE, progress);
    for (int id = 7; id <= 9; ++id)
        Post(WM_TASK_CHANGE, Task(id, "/A1B2/photos/IMG_00" + std::to_string(id) + ".jpg", id % 3 ? UPLOAD : DOWNLOAD,
                                  TASK_FINISHED, 1500000 * id));
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(20, "/A1B2/notes/empty.txt", UPLOAD, TASK_FAILED, 0));
    m_dlg->m_bNetDisconnected = 0;
    m_dlg->show();
    ASSERT_TRUE(apptest::WaitShown(*m_dlg));
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);

    auto* list = Control<QListWidget>("SyncingListView");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), CSyncInfoDlg::kVisibleRows);
    EXPECT_EQ(DUIListGetColumnCount(list), 4);
    IDUITVItem* first = DUIListGetItem(list, 0);
    EXPECT_EQ(DUIFindControl(DUIItemGetCell(first, 1), "FileDirStatic")->property("text").toString().toStdString(),
              m_dir.File("Phone") + "/photos/IMG_001.jpg");
    EXPECT_EQ(DUIFindControl(DUIItemGetCell(first, 2), "JustTextStatic")->property("text").toString(), "1.43MB");
    auto* bar = Control<QScrollBar>("SyncingScrollBar");
    EXPECT_EQ(Control<QLabel>("SyncInfoSyncingStatic")->text(), "正在同步6个文件");
    EXPECT_FALSE(bar->isVisible()) << "six rows fit";

    const QImage syncing = apptest::ShotOf(*m_dlg);
    EXPECT_GT(apptest::Colours(syncing), 8u);
    const char* file = std::getenv("TANSY_SCREENSHOT");
    const auto keep = [file](QWidget& window, const char* suffix) {
        if (!file)
            return window.grab().toImage();
        QApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(0).toImage();
        screen.save(QString::fromLocal8Bit(file).replace(".png", suffix));
        return screen.copy(window.frameGeometry());
    };
    Click("SyncCompleteRadio");
    EXPECT_GT(apptest::Colours(keep(*m_dlg, "-complete.png")), 8u);
    Click("SyncFailedRadio");
    IDUITVItem* failed = DUIListGetItem(Control("SyncFailedListView"), 0);
    EXPECT_EQ(DUIFindControl(DUIItemGetCell(failed, 1), "HL10Static")->property("text").toString(), "不支持0KB文件同步");
    EXPECT_GT(apptest::Colours(keep(*m_dlg, "-failed.png")), 8u);
}

TEST_F(SyncInfoDlgTest, AControlMissingFromTheFormIsLoggedAndItsFeatureStaysOff)
{
    // The program's package with a form that lacks the pause button and the failed tab's radio.
    const std::string package = m_dir.File("Nimbra.dui");
    std::filesystem::copy("Skin/Nimbra.dui", package, std::filesystem::copy_options::recursive);
    std::string form = testsupport::ReadFile(package + "/SyncInfoDUI.ui");
    for (const std::string name : {"\"SyncPauseBtn\"", "\"SyncFailedRadio\""})
        form.replace(form.find(name), name.size(), "\"Missing\"");
    testsupport::WriteFile(package + "/SyncInfoDUI.ui", form);
    std::unique_ptr<ISkinObjResBase> skin = LoadSkin(package, "Skin/Default.skn");
    ASSERT_NE(skin, nullptr);
    ISkinObjResBase* const programSkin = theApp.m_pDUIRes;
    theApp.m_pDUIRes = skin.get();
    m_dlg.reset();
    m_dlg = std::make_unique<CSyncInfoDlg>();
    const bool created = m_dlg->Create();
    theApp.m_pDUIRes = programSkin;
    ASSERT_TRUE(created);
    m_dlg->SecondTimer().stop();
    EXPECT_EQ(Control("SyncPauseBtn"), nullptr);

    PostEmpty(WM_TASK_PAUSE_SWITCH);
    EXPECT_TRUE(m_dlg->m_bPause) << "pausing works without its button";
    PostEmpty(WM_TASK_PAUSE_END);
    EXPECT_EQ(m_dlg->m_bPauseDone, 1);
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(4, "/A1B2/empty", UPLOAD, TASK_FAILED, 0));
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);
    EXPECT_EQ(m_dlg->SyncFailList().GetCount(), 1);
    TANSYI_ResumeSync(false);
    FlushEngine();
    Drain();
    m_dlg.reset();
    m_dlg = std::make_unique<CSyncInfoDlg>();
    ASSERT_TRUE(m_dlg->Create()) << "the program's skin again for the tear-down";
}
