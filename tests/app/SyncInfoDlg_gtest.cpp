// The task-list window as the program runs it: the engine initialised with a user database of its own
// per test (A1B2 bound), the window made and entered as the task-list receiver, and the engine's
// messages posted to it as OnTansyiNotify posts them (heap copies the window frees). Pause and resume
// go through the real engine, whose end-of-pause notice reaches the window as 1137; buttons and tabs
// are clicked with the pointer. With TANSY_SCREENSHOT set (app_syncinfo_screenshot under Xvfb) the
// window is also kept as the display shows it, one picture per tab.
#include "support/NimbraProcess.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"

#include "support/Recorders.h"

#include "app/SyncInfoDlg.h"
#include "app/TrayTipDlg.h"
#include "engine/TaskFailDetail.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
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
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

using apptest::ModalAnswer;
using apptest::QtApp;
using apptest::WaitUntil;

namespace {

// Builds the row that the engine would send. Only a syncing task has a speed, given twice in
// agreement: 1536 bytes per second and the text "1.5KB/S". The start time grows with the id, so a
// higher id is a later task.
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

// Tests post engine messages with Post() and PostEmpty(), which return after the window has
// handled them, and then look at its lists and at the side-bar records. FlushEngine() does the
// same waiting for the engine's thread. Together they leave nothing under way when a check is
// made.
class SyncInfoDlgTest : public ::testing::Test
{
protected:
    // The engine and the skin are opened once for all tests in this fixture; the user's database
    // and the window are made anew for each one.
    static void SetUpTestSuite()
    {
        QtApp();
        ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
        ASSERT_TRUE(apptest::OpenTestSkin());
    }

    void SetUp() override
    {
        // The counter gives each test another account and so another user database, and no task or
        // binding is carried over.
        static int account = 0;
        const std::string mobile = "1390000000" + std::to_string(account++);
        // The digits are plain ASCII, so copying them one by one into UTF-16 is correct.
        ASSERT_EQ(TANSYI_InitUserEnv(std::u16string(mobile.begin(), mobile.end()).c_str()), 0);
        CSyncDirT& dirs = *TANSYI_GetUserDB();
        dirs.CreateTable(); // false when it is there already
        // Binds the cloud folder A1B2 to "Phone" in the temporary folder: a task's "/A1B2/f1" is
        // shown as ".../Phone/f1".
        ASSERT_TRUE(dirs.InsertSyncDirTable({0, "A1B2", m_dir.File("Phone"), "0"}));
        // The network flag and the tray state are global, so they are set back in case the
        // previous test changed them.
        g_bNetDown = false;
        theApp.SetTrayState(APP_STATE_NORMAL);
        m_dlg = std::make_unique<CSyncInfoDlg>();
        ASSERT_TRUE(m_dlg->Create());
        // The one-second round runs when a test calls it, so that the side bar's records are the test's.
        m_dlg->SecondTimer().stop();
        // Making the window queues calls and side-bar records. They are run and thrown away here,
        // so a test sees just what it caused itself.
        Drain();
        SideBar();
    }

    // The order matters: the resume is a request to the engine, FlushEngine() waits until it is
    // handled, and Drain() runs the answers it posted. Only then may the window go, and after it
    // the user environment.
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
        // The promise travels through the engine's queue behind the earlier requests; once its
        // handler fulfils it, everything queued before it is done.
        auto handled = std::make_unique<std::promise<void>>();
        std::future<void> done = handled->get_future();
        ASSERT_TRUE(TheApp().CommandThread()->PostThreadMessage(TANSYI_WM_HANDLED_UP_TO_HERE, 0,
                                                                reinterpret_cast<intptr_t>(handled.get())));
        // The handler owns the promise from here on. It is released only after the post succeeded;
        // with a failed post the unique_ptr still frees it.
        handled.release();
        // This blocks the GUI thread without running its events, so what the engine posts in the
        // meantime waits for the next Drain().
        done.wait();
    }

    // Posts as the program's notification hand-over does and waits until the window has handled it.
    void Post(unsigned message, const tagTaskTableRow& row)
    {
        // The row is copied to the heap because the window frees what it receives; the caller's
        // row stays its own and can be changed and posted again.
        ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, message,
                                                reinterpret_cast<uintptr_t>(new tagTaskTableRow(row)), 0));
        Drain();
    }
    // For messages that carry no row, such as the end of a pause.
    void PostEmpty(unsigned message)
    {
        ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, message, 0, 0));
        Drain();
    }

    // Every call queued for the GUI thread so far has run.
    static void Drain()
    {
        // The marker is queued behind the calls already waiting, so when it has run they have run
        // too. It sets a local variable, which is why the function waits for it before returning.
        bool done = false;
        CGuiCalls::Post([&done] { done = true; });
        ASSERT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return done;
        }));
        // One more round for events that the handled calls caused themselves, such as painting.
        QApplication::processEvents();
    }

    // The side-bar records queued since the last call.
    std::vector<SideBarSyncState> SideBar()
    {
        // Taking the records empties the queue, so a bare SideBar() call serves to forget what
        // came before. A record holds a state, a number of files, a speed and a folder, as in {4,
        // 3, "4.5KB/S", "A1B2"}.
        std::vector<SideBarSyncState> states;
        while (std::optional<SideBarSyncState> state = m_dlg->SideBarQueue().TryTake())
            states.push_back(*state);
        return states;
    }

    // Gives null if the form has no control of this name and type.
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

// The task ids in the order of the list, which makes order and content one comparison.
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
    // Each task is added and finished before the next one comes, so the completed list grows by
    // one per turn and passes its limit of 100 at the last.
    for (int id = 1; id <= 101; ++id) {
        Post(WM_TASK_ADD, Task(id, "/A1B2/f" + std::to_string(id), UPLOAD, TASK_WAITING));
        Post(WM_TASK_CHANGE, Task(id, "/A1B2/f" + std::to_string(id), UPLOAD, TASK_FINISHED));
    }
    CSyncTaskData& done = m_dlg->SyncOkList();
    ASSERT_EQ(done.GetCount(), 100);
    EXPECT_EQ(done.GetAt(0)->m_nTaskId, 101) << "newest first";
    EXPECT_EQ(done.GetAt(99)->m_nTaskId, 2) << "the oldest went";
    // The bound folder's id is replaced by its local path: "/A1B2/f101" becomes "Phone/f101" in
    // the temporary folder.
    EXPECT_EQ(done.GetAt(0)->GetShowPath(), m_dir.File("Phone") + "/f101");
    EXPECT_EQ(m_dlg->SyncingList().GetCount(), 0);
    // The 1000 bytes added with each task were taken off again when it finished.
    EXPECT_EQ(m_dlg->SizeAll(), 0u);
    EXPECT_TRUE(m_dlg->CompleteTimer().isActive()) << "the completion tip is timed";
}

TEST_F(SyncInfoDlgTest, AnExceptionPutsTheTaskBackAtTheEndWithItsSizeCountedAgain)
{
    Post(WM_TASK_ADD, Task(1, "/A1B2/a", UPLOAD, TASK_WAITING, 1000));
    Post(WM_TASK_ADD, Task(2, "/A1B2/b", UPLOAD, TASK_WAITING, 500));
    // 1000 + 500 bytes wait to be transferred.
    EXPECT_EQ(m_dlg->SizeAll(), 1500u);
    tagTaskTableRow progress = Task(1, "/A1B2/a", UPLOAD, TASK_SYNCING, 1000);
    // 400 of task 1's 1000 bytes are done, so 1500 - 400 = 1100 remain.
    progress.DEALED_SIZE = 400;
    Post(WM_TASK_CURTASK_CHANGE, progress);
    EXPECT_EQ(m_dlg->SizeAll(), 1100u) << "the current task's progress";
    EXPECT_EQ(m_dlg->CurTaskList().GetCount(), 1);

    tagTaskTableRow retry = Task(1, "/A1B2/a", UPLOAD, TASK_EXCEPTION, 1000);
    // The message brings a speed along, but a task put back into the queue is not running, so the
    // row must end up without one.
    retry.SPEED_TEXT = "3KB/S";
    Post(WM_TASK_CHANGE, retry);
    CSyncTaskData& syncing = m_dlg->SyncingList();
    // Task 1 was first and now stands behind task 2.
    EXPECT_EQ(Ids(syncing), (std::vector<int>{2, 1}));
    EXPECT_EQ(syncing.GetAt(1)->m_dSpeed, 0.0);
    EXPECT_EQ(syncing.GetAt(1)->GetSpeed(), "");
    // 1100 + 1000 again − the 600 not yet dealt.
    EXPECT_EQ(m_dlg->SizeAll(), 1500u);
    EXPECT_EQ(m_dlg->CurTaskList().GetCount(), 0);
    // An exception is not a failure: the task is tried again and enters neither history.
    EXPECT_EQ(m_dlg->SyncOkList().GetCount() + m_dlg->SyncFailList().GetCount(), 0);
}

TEST_F(SyncInfoDlgTest, OnlyTheFirstFailedRowTellsTheSideBar)
{
    Post(WM_TASK_ADD, Task(1, "/A1B2/a", UPLOAD, TASK_WAITING));
    Post(WM_TASK_ADD, Task(2, "/A1B2/b", UPLOAD, TASK_WAITING));
    SideBar();
    tagTaskTableRow failed = Task(1, "/A1B2/a", UPLOAD, TASK_FAILED);
    // A reason that the second failure does not have, so that the order of the failed list can be
    // told by it.
    failed.SYS_FAIL_REASON = 12;
    Post(WM_TASK_CHANGE, failed);
    // State 5 marks the first entry of an empty failed list. Task 2 is still in the syncing list,
    // so no "all done" follows yet.
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{5, 0, "", ""}}));
    Post(WM_TASK_CHANGE, Task(2, "/A1B2/b", UPLOAD, TASK_FAILED));
    const std::vector<SideBarSyncState> after = SideBar();
    EXPECT_EQ(after, (std::vector<SideBarSyncState>{{7, 0, "", ""}})) << "the list emptied; no second 5";
    ASSERT_EQ(m_dlg->SyncFailList().GetCount(), 2);
    // Newest first: task 1 with its code 12 has moved to index 1.
    EXPECT_EQ(m_dlg->SyncFailList().GetAt(1)->m_nFailCode, 12);
    EXPECT_EQ(m_dlg->SyncFailList().GetAt(0)->m_nRowState, SYNC_ROW_FAILED);
}

TEST_F(SyncInfoDlgTest, AServerRenameEntersWithItsNewPathAndIsMatchedByItsId)
{
    tagTaskTableRow rename = Task(7, "/A1B2/old.txt", SER_FRENAMED, TASK_WAITING);
    // A rename has two paths: REL_DIR is the old one, NEW_DIR the one it will have.
    rename.NEW_DIR = "/A1B2/new.txt";
    Post(WM_TASK_ADD, rename);
    CSyncTaskData& syncing = m_dlg->SyncingList();
    ASSERT_EQ(syncing.GetCount(), 1);
    // The row is kept and shown under the new path, while GetLocalPath() still gives the old file,
    // which is what lies on the disk until the rename is done.
    EXPECT_EQ(syncing.GetAt(0)->GetRelDir(), "/A1B2/new.txt");
    EXPECT_EQ(syncing.GetAt(0)->GetShowPath(), m_dir.File("Phone") + "/new.txt");
    EXPECT_EQ(syncing.GetAt(0)->GetLocalPath(), m_dir.File("Phone") + "/old.txt");

    rename.STATE = TASK_SYNCING;
    Post(WM_TASK_CHANGE, rename);
    // The message names the old path and the row the new one, so a search by path would not find
    // it.
    EXPECT_EQ(syncing.GetAt(0)->m_nRowState, SYNC_ROW_UPLOAD) << "found by its task id";
    rename.STATE = TASK_FINISHED;
    Post(WM_TASK_CHANGE, rename);
    EXPECT_EQ(syncing.GetCount(), 0);
    EXPECT_EQ(Ids(m_dlg->SyncOkList()), std::vector<int>{7});
}

TEST_F(SyncInfoDlgTest, UnboundTasksStayOutExceptVersionDownloadsAndStrangersOnlyLog)
{
    // ZZ99 is not a bound folder and the next task has no path at all, so neither can be given a
    // local place.
    Post(WM_TASK_ADD, Task(1, "/ZZ99/a", UPLOAD, TASK_WAITING));
    Post(WM_TASK_ADD, Task(2, "", UPLOAD, TASK_WAITING));
    EXPECT_EQ(m_dlg->SyncingList().GetCount(), 0);
    // Downloading an older version is let in without a binding.
    Post(WM_TASK_ADD, Task(3, "/ZZ99/v", DOWNLOAD_VERSION, TASK_WAITING));
    EXPECT_EQ(Ids(m_dlg->SyncingList()), std::vector<int>{3});
    // Task 9 was never added: its end changes no list and makes no row.
    Post(WM_TASK_CHANGE, Task(9, "/A1B2/none", UPLOAD, TASK_FINISHED));
    EXPECT_EQ(m_dlg->SyncOkList().GetCount(), 0);
    // Failure rows go to the failed list only.
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(4, "/A1B2/empty", UPLOAD, TASK_FAILED, 0));
    // 4 GiB + 1 is 4294967297; kept in 32 bits it would read as 1.
    Post(WM_TASK_ABOVE_4G_FILE, Task(5, "/A1B2/huge", UPLOAD, TASK_FAILED, (int64_t{4} << 30) + 1));
    EXPECT_EQ(m_dlg->SyncFailList().GetCount(), 2);
    EXPECT_EQ(m_dlg->SyncFailList().GetAt(0)->m_llFileSize, (int64_t{4} << 30) + 1) << "64-bit sizes";
    EXPECT_EQ(Ids(m_dlg->SyncingList()), std::vector<int>{3});
}

TEST_F(SyncInfoDlgTest, ARowWithoutARelativePathDoesNotEndTheSecondsRound)
{
    // A server rename without its new path enters with an empty relative path.
    tagTaskTableRow rename = Task(1, "/A1B2/old", SER_FRENAMED, TASK_SYNCING);
    // NEW_DIR is left empty, so this row stands first in the list with no path from which a folder
    // could be read.
    Post(WM_TASK_ADD, rename);
    Post(WM_TASK_ADD, Task(2, "/A1B2/b", UPLOAD, TASK_SYNCING));
    Post(WM_TASK_ADD, Task(3, "/A1B2/c", UPLOAD, TASK_SYNCING));
    ASSERT_EQ(m_dlg->SyncingList().GetAt(0)->GetRelDir(), "");
    SideBar();
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);
    // Three rows at 1536 bytes per second make 4608, which is 4.5 KB/s. The row without a path is
    // counted too, and the folder's name comes from a row that has one.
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
    // Swaps the receiver: the engine's messages now go to the recorder and the window does not
    // hear of them.
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, &engineAnswers);
    // This pointer does not own the window: its deleter only enters the window as the receiver
    // again. That happens at the end of the test even if an ASSERT leaves it early.
    const std::unique_ptr<CSyncInfoDlg, void (*)(CSyncInfoDlg*)> backToTheWindow(
        m_dlg.get(), [](CSyncInfoDlg* dlg) { theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, dlg); });
    Click("SyncPauseBtn");
    // The window counts as paused at once, but the button stays disabled until the engine reports
    // that the running work has stopped.
    EXPECT_TRUE(m_dlg->m_bPause);
    EXPECT_FALSE(pause->isEnabled()) << "until the engine has paused";
    EXPECT_EQ(pause->text(), "暂停中");
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_RECONNECTED);
    // The request has been handled after this, but the end of pausing is reported separately and
    // has to be waited for.
    FlushEngine();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& message : engineAnswers.Messages())
            if (message.message == WM_TASK_PAUSE_END)
                return true;
        return false;
    })) << "the engine's end of pausing comes as 1137";
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, m_dlg.get());
    // Hands the window the same message that the recorder has caught.
    PostEmpty(WM_TASK_PAUSE_END);
    EXPECT_TRUE(pause->isEnabled());
    // The button names what a click would do next, so while paused it offers to sync.
    EXPECT_EQ(pause->text(), "全部同步");
    EXPECT_EQ(m_dlg->m_bPauseDone, 1);
    // State 3 is paused. It is sent when the engine has stopped, not at the click.
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{3, 0, "", ""}}));

    // The resumed engine may start a scan at once, which the tray shows as syncing: its notices are kept
    // aside again while the resume's own effects are looked at.
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, &engineAnswers);
    Click("SyncPauseBtn");
    EXPECT_FALSE(m_dlg->m_bPause);
    EXPECT_EQ(pause->text(), "全部暂停");
    // Resuming sends 4, syncing, and as the list is empty 7, all done, right behind it.
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{4, 0, "", ""}, {7, 0, "", ""}}));
    EXPECT_EQ(theApp.GetTrayState(), APP_STATE_NORMAL);
}

TEST_F(SyncInfoDlgTest, ResumeWhilePausingKeepsTheButtonTruthful)
{
    auto* pause = Control<QAbstractButton>("SyncPauseBtn");
    // Starts from "not paused", so the click handler, which switches between the two, asks for a
    // pause.
    m_dlg->m_bPause = false;
    m_dlg->OnBtnClickSyncPause();
    // The switch arrives before the engine has reported the end of the first pause.
    PostEmpty(WM_TASK_PAUSE_SWITCH);
    EXPECT_FALSE(m_dlg->m_bPause) << "1140 resumes at once";
    // The report of the pause that was taken back comes late. It must enable the button again but
    // not put the text of the paused state on it.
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
        // Each kind of full disk has its own global mark, which keeps the notice from being posted
        // again and again. It is set here as the sender would have it, and the window has to clear
        // it after the box.
        std::atomic<bool>& mark = message == WM_LOCAL_DISK_FULL ? g_bLocalDiskFullPosted : g_bCloudSpaceFullPosted;
        mark = true;
        QString text;
        // The answer is set up before the message is posted: the box is modal and would otherwise
        // hold up the handling inside Post(). Its texts are collected before OK is pressed.
        ModalAnswer answer("OKBtn", [&](QDialog& box) {
            for (QLabel* label : box.findChildren<QLabel*>())
                text += label->text();
        });
        Post(message, Task(1, "/A1B2/a", UPLOAD, TASK_FAILED));
        EXPECT_TRUE(answer.Answered());
        EXPECT_TRUE(text.contains(message == WM_LOCAL_DISK_FULL ? "同步磁盘空间已耗尽" : "云端磁盘空间已耗尽"));
        EXPECT_TRUE(m_dlg->m_bPause) << "still paused";
        EXPECT_FALSE(mark) << "the program may tell again";
        // This flag would mark a pause made by the full disk. Here the user's own pause came first
        // and stays the user's.
        EXPECT_EQ(m_dlg->m_bDiskFullPause, 0);
    }
    // While running, a full disk pauses.
    m_dlg->OnBtnClickSyncPause();
    ASSERT_FALSE(m_dlg->m_bPause);
    ModalAnswer answer("OKBtn");
    Post(WM_LOCAL_DISK_FULL, Task(1, "/A1B2/a", UPLOAD, TASK_FAILED));
    // The box is answered in the same way, but this time syncing was running and the message has
    // stopped it.
    EXPECT_TRUE(m_dlg->m_bPause);
}

TEST_F(SyncInfoDlgTest, AUsersPauseSurvivesANetworkLossAndTheSignInAfterIt)
{
    // The task runner runs (it has nothing to do: no task is stored).
    ASSERT_EQ(TANSYI_RunTask(), 1);
    // The button tells when the real engine has finished pausing, since it is enabled again only
    // then.
    auto* pause = Control<QAbstractButton>("SyncPauseBtn");
    m_dlg->OnBtnClickSyncPause();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return pause->isEnabled();
    }));
    // The network thread pauses the runner; the sign-in after the network's return resumes it.
    TANSYI_PauseSync(true);
    // The sign-in resumes syncing on its own account and must respect a pause that the user made
    // before the network went.
    theApp.ResumeSyncAfterSignIn();
    FlushEngine();
    // Both levels are looked at: the task runner and the pause flag of the engine's event
    // handling.
    EXPECT_TRUE(CRunTask::GetInstance()->IsPaused());
    EXPECT_TRUE(CTansyiEventProcesser::IsPauseSync());

    // Without the user's pause the sign-in resumes the runner.
    m_dlg->OnBtnClickSyncPause();
    ASSERT_FALSE(m_dlg->m_bPause);
    // The same two steps as above; the one difference is that the user's pause is gone.
    TANSYI_PauseSync(true);
    theApp.ResumeSyncAfterSignIn();
    FlushEngine();
    EXPECT_FALSE(CRunTask::GetInstance()->IsPaused());
    Drain();
}

TEST_F(SyncInfoDlgTest, TabsClearingAndTheFailedCounterByPointer)
{
    m_dlg->show();
    // One failed and one completed record, so each of the two history tabs has a row of its own.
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
    // The number in this line belongs to the tab on show and changes with it.
    EXPECT_EQ(Control<QLabel>("SyncInfoStatic")->text(), "最近同步的1条记录");
    Click("SyncFailedRadio");
    EXPECT_TRUE(Control("SyncFailedForm")->isVisible());
    EXPECT_FALSE(Control("SyncPauseBtn")->isVisible());
    EXPECT_EQ(Control<QLabel>("SyncInfoStatic")->text(), "共有1条同步失败记录");
    // The one button clears whichever history is shown; here that is the failed list.
    Click("ClearBtn");
    EXPECT_EQ(m_dlg->SyncFailList().GetCount(), 0);
    EXPECT_EQ(m_dlg->SyncOkList().GetCount(), 1) << "only the shown tab's history";
    EXPECT_EQ(Control<QLabel>("SyncInfoStatic")->text(), "共有0条同步失败记录");
    // State 6 takes back the failed mark that state 5 had set.
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{6, 0, "", ""}}));
    Click("CloseBtn");
    EXPECT_FALSE(m_dlg->isVisible());
}

TEST_F(SyncInfoDlgTest, ShowsRowsInEachTab)
{
    // Nine tasks: 1 and 2 are syncing and the rest wait; every third one is a download.
    for (int id = 1; id <= 9; ++id)
        Post(WM_TASK_ADD, Task(id, "/A1B2/photos/IMG_00" + std::to_string(id) + ".jpg", id % 3 ? UPLOAD : DOWNLOAD,
                               id < 3 ? TASK_SYNCING : TASK_WAITING, 1500000 * id));
    tagTaskTableRow progress = Task(1, "/A1B2/photos/IMG_001.jpg", UPLOAD, TASK_SYNCING, 1500000);
    progress.DEALED_SIZE = 900000;
    Post(WM_TASK_CURTASK_CHANGE, progress);
    // 7, 8 and 9 finish, so six rows stay in the syncing tab and three go to the completed one.
    for (int id = 7; id <= 9; ++id)
        Post(WM_TASK_CHANGE, Task(id, "/A1B2/photos/IMG_00" + std::to_string(id) + ".jpg", id % 3 ? UPLOAD : DOWNLOAD,
                                  TASK_FINISHED, 1500000 * id));
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(20, "/A1B2/notes/empty.txt", UPLOAD, TASK_FAILED, 0));
    m_dlg->m_bNetDisconnected = 0;
    m_dlg->show();
    ASSERT_TRUE(apptest::WaitShown(*m_dlg));
    // The timer was stopped in SetUp(), so the round that refreshes the rows and the count is run
    // by hand.
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);

    auto* list = Control<QListWidget>("SyncingListView");
    ASSERT_NE(list, nullptr);
    // The list has a fixed number of row widgets, filled from the data as it scrolls: there are
    // more widgets than the six tasks, and the rest stay blank.
    ASSERT_EQ(list->count(), CSyncInfoDlg::kVisibleRows);
    EXPECT_EQ(DUIListGetColumnCount(list), 4);
    IDUITVItem* first = DUIListGetItem(list, 0);
    EXPECT_EQ(DUIFindControl(DUIItemGetCell(first, 1), "FileDirStatic")->property("text").toString().toStdString(),
              m_dir.File("Phone") + "/photos/IMG_001.jpg");
    // 1500000 / 1048576 = 1.4305, shown with two decimals.
    EXPECT_EQ(DUIFindControl(DUIItemGetCell(first, 2), "JustTextStatic")->property("text").toString(), "1.43MB");
    auto* bar = Control<QScrollBar>("SyncingScrollBar");
    EXPECT_EQ(Control<QLabel>("SyncInfoSyncingStatic")->text(), "正在同步6个文件");
    EXPECT_FALSE(bar->isVisible()) << "six rows fit";

    const QImage syncing = apptest::ShotOf(*m_dlg);
    EXPECT_GT(apptest::Colours(syncing), 8u);
    const char* file = std::getenv("TANSY_SCREENSHOT");
    // Without the variable the window alone is grabbed. With it the whole screen is saved, with
    // the suffix in place of ".png", and the window's part of that picture is returned, so both
    // ways feed the same colour check.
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
    // The package is a folder, so the copy is recursive. The program's own package is not touched.
    std::filesystem::copy("Skin/Nimbra.dui", package, std::filesystem::copy_options::recursive);
    std::string form = testsupport::ReadFile(package + "/SyncInfoDUI.ui");
    // The quotes are part of the search, so a longer name that merely contains this one is not
    // hit.
    for (const std::string name : {"\"SyncPauseBtn\"", "\"SyncFailedRadio\""})
        form.replace(form.find(name), name.size(), "\"Missing\"");
    testsupport::WriteFile(package + "/SyncInfoDUI.ui", form);
    std::unique_ptr<ISkinObjResBase> skin = LoadSkin(package, "Skin/Default.skn");
    ASSERT_NE(skin, nullptr);
    // The skin is a global pointer: it is exchanged for the making of the window and put back
    // before the result is checked, so a failed creation does not leave the changed skin behind.
    ISkinObjResBase* const programSkin = theApp.m_pDUIRes;
    theApp.m_pDUIRes = skin.get();
    // Assigning alone would make the second window before destroying the first; the reset keeps
    // two from existing at once.
    m_dlg.reset();
    m_dlg = std::make_unique<CSyncInfoDlg>();
    const bool created = m_dlg->Create();
    theApp.m_pDUIRes = programSkin;
    ASSERT_TRUE(created);
    m_dlg->SecondTimer().stop();
    EXPECT_EQ(Control("SyncPauseBtn"), nullptr);

    PostEmpty(WM_TASK_PAUSE_SWITCH);
    // The state changes in the window itself; showing it on the button is a step that is left out
    // when there is none.
    EXPECT_TRUE(m_dlg->m_bPause) << "pausing works without its button";
    PostEmpty(WM_TASK_PAUSE_END);
    EXPECT_EQ(m_dlg->m_bPauseDone, 1);
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(4, "/A1B2/empty", UPLOAD, TASK_FAILED, 0));
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);
    EXPECT_EQ(m_dlg->SyncFailList().GetCount(), 1);
    // The engine was really paused, so it is resumed and its answers are run before the window
    // goes.
    TANSYI_ResumeSync(false);
    FlushEngine();
    Drain();
    m_dlg.reset();
    // The window built from the changed skin is gone before the local "skin" pointer frees that
    // skin at the end of the test.
    m_dlg = std::make_unique<CSyncInfoDlg>();
    ASSERT_TRUE(m_dlg->Create()) << "the program's skin again for the tear-down";
}

TEST_F(SyncInfoDlgTest, FailedRowsReadTheirReason)
{
    const int64_t fourGiB = int64_t{4} << 30;
    const struct
    {
        int code;
        int64_t size;
        std::string text;
    } cases[] = {
        {0, 0, "不支持0KB文件同步"},
        {0, fourGiB + 1, "不支持大于4G文件同步"},
        {0, fourGiB, ErrorCodeDesMap::GetErrorCodeDesEx(0, UPLOAD)}, // exactly 4 GiB is not above
        {0, 10, ErrorCodeDesMap::GetErrorCodeDesEx(0, UPLOAD)},
        {12, 0, ErrorCodeDesMap::GetErrorCodeDesEx(12, UPLOAD)},
        {-2, 10, ErrorCodeDesMap::GetErrorCodeDesEx(-2, UPLOAD)}, // a fresh row's code counts as a code
    };
    // A code other than 0 decides by itself, even for an empty file: 12 with size 0 gives the text
    // for 12. With code 0 the size decides: 0 is the empty-file text, above 4294967296 the
    // too-large text, and anything between falls back to the text for code 0.
    for (const auto& c : cases)
        EXPECT_EQ(CSyncInfoDlg::FailureText(c.code, c.size, UPLOAD), c.text) << c.code << " " << c.size;

    // As the failed tab paints them, newest first.
    m_dlg->show();
    Post(WM_TASK_ABOVE_4G_FILE, Task(5, "/A1B2/huge", UPLOAD, TASK_FAILED, fourGiB + 1));
    Post(WM_TASK_ZERO_CONTENT_FILE, Task(4, "/A1B2/empty", UPLOAD, TASK_FAILED, 0));
    Click("SyncFailedRadio");
    auto* list = Control<QListWidget>("SyncFailedListView");
    // The reason is in the second column of a visible row; row 0 is the newest failure.
    const auto reason = [&](int row) {
        return DUIFindControl(DUIItemGetCell(DUIListGetItem(list, row), 1), "HL10Static")->property("text").toString();
    };
    // The empty file was posted last and therefore stands above the huge one.
    EXPECT_EQ(reason(0), "不支持0KB文件同步");
    EXPECT_EQ(reason(1), "不支持大于4G文件同步");
    EXPECT_EQ(reason(2), "") << "a blank row";
}

TEST_F(SyncInfoDlgTest, UnbindingAFolderRemovesItsRowsFromEveryListAndKeepsItsNamesakes)
{
    // "A1B2X" begins with "A1B2", so a comparison of beginnings would remove its rows along with
    // the others.
    ASSERT_TRUE(TANSYI_GetUserDB()->InsertSyncDirTable({0, "A1B2X", m_dir.File("Other"), "0"}));
    for (const std::string folder : {"A1B2", "A1B2X"}) {
        // The ids tell the folders apart: 1 to 3 belong to A1B2 and 11 to 13 to A1B2X. In both,
        // the first runs, the second is done and the third has failed.
        const int base = folder == "A1B2" ? 0 : 10;
        Post(WM_TASK_ADD, Task(base + 1, "/" + folder + "/run", UPLOAD, TASK_SYNCING));
        Post(WM_TASK_ADD, Task(base + 2, "/" + folder + "/done", UPLOAD, TASK_WAITING));
        Post(WM_TASK_CHANGE, Task(base + 2, "/" + folder + "/done", UPLOAD, TASK_FINISHED));
        Post(WM_TASK_ADD, Task(base + 3, "/" + folder + "/bad", UPLOAD, TASK_WAITING));
        Post(WM_TASK_CHANGE, Task(base + 3, "/" + folder + "/bad", UPLOAD, TASK_FAILED));
    }
    tagTaskTableRow progress = Task(1, "/A1B2/run", UPLOAD, TASK_SYNCING);
    progress.DEALED_SIZE = 10;
    // Task 1 becomes the current task, which is kept in a list of its own and has to be cleaned up
    // there too.
    Post(WM_TASK_CURTASK_CHANGE, progress);
    ASSERT_EQ(m_dlg->CurTaskList().GetCount(), 1);
    SideBar();

    const auto unbind = [](const char* remoteId) {
        // The message carries the folder's id as a char array on the heap, which the window frees;
        // the extra byte is for the terminating zero.
        char* id = new char[std::strlen(remoteId) + 1];
        std::strcpy(id, remoteId);
        ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, WM_TASK_REMOVE_ALL,
                                                reinterpret_cast<uintptr_t>(id), 0));
        Drain();
    };
    unbind("A1B2");
    EXPECT_EQ(Ids(m_dlg->SyncingList()), std::vector<int>{11});
    EXPECT_EQ(Ids(m_dlg->SyncOkList()), std::vector<int>{12});
    EXPECT_EQ(m_dlg->SyncFailList().GetCount(), 1);
    EXPECT_EQ(m_dlg->SyncFailList().GetAt(0)->GetShowPath(), m_dir.File("Other") + "/bad");
    EXPECT_EQ(m_dlg->CurTaskList().GetCount(), 0) << "the current task went with its row";
    // Task 11 still runs, so there is nothing to tell the side bar.
    EXPECT_EQ(SideBar(), std::vector<SideBarSyncState>{}) << "still syncing";

    // The last folder, while paused: all synced, then paused.
    m_dlg->m_bPause = true;
    unbind("A1B2X");
    EXPECT_EQ(m_dlg->SyncingList().GetCount() + m_dlg->SyncOkList().GetCount() + m_dlg->SyncFailList().GetCount(), 0);
    // The syncing list became empty, which gives 7; the 3 after it puts the paused mark back, as
    // the last state sent is the one that stays.
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{7, 0, "", ""}, {3, 0, "", ""}}));
    // Only the window's flag was set, the engine never paused. Left on, it would make TearDown()
    // resume it.
    m_dlg->m_bPause = false;

    // One task dropped by the engine: 7 alone once the list is empty.
    Post(WM_TASK_ADD, Task(30, "/A1B2/x", UPLOAD, TASK_WAITING));
    SideBar();
    Post(WM_TASK_REMOVE_ONE, Task(30, "/A1B2/x", UPLOAD, TASK_WAITING));
    EXPECT_EQ(m_dlg->SyncingList().GetCount(), 0);
    EXPECT_EQ(SideBar(), (std::vector<SideBarSyncState>{{7, 0, "", ""}}));
}

TEST_F(SyncInfoDlgTest, TheBubbleTipSettingDecidesWhichTipsShow)
{
    IDatabase* db = TANSYI_GetUIDB();
    ASSERT_NE(db, nullptr);
    // The tip is hidden first, so one left over from the previous kind cannot pass for the new
    // one. ShowTips() only says whether it agreed to show; the window appears when the queue has
    // run.
    const auto shown = [this](int kind, const std::wstring& text = {}) {
        if (m_dlg->TrayTip())
            m_dlg->TrayTip()->hide();
        const bool asked = m_dlg->ShowTips(kind, text);
        Drain();
        return asked && m_dlg->TrayTip() && m_dlg->TrayTip()->isVisible();
    };
    // The setting "0" holds back four kinds and lets the others through.
    ASSERT_TRUE(db->SetConfigValue("TIPS_END", "0"));
    for (int kind : {0, 6, 8, 16})
        EXPECT_FALSE(shown(kind)) << kind;
    for (int kind : {1, 3, 4, 5, 13, 14, 15})
        EXPECT_TRUE(shown(kind)) << kind;
    // Placed above the notification area, 294 x 86.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 for the edge. 296 from
    // the right edge leaves 2 pixels beside a width of 294, and 87 from the lower edge leaves 1
    // below a height of 86.
    EXPECT_EQ(m_dlg->TrayTip()->geometry(),
              QRect(work.right() + 1 - 296, work.bottom() + 1 - 87, CTrayTipDlg::kWidth, CTrayTipDlg::kHeight));

    ASSERT_TRUE(db->SetConfigValue("TIPS_END", "2"));
    for (int kind = 0; kind <= 16; ++kind)
        EXPECT_TRUE(shown(kind)) << kind;
    // With a text of its own, kind 8 names the file it is about.
    EXPECT_TRUE(shown(8, L"photos/a.jpg"));
    QString texts;
    for (QLabel* label : m_dlg->TrayTip()->findChildren<QLabel*>())
        texts += label->text();
    EXPECT_TRUE(texts.contains("同步中: photos/a.jpg")) << texts.toStdString();
    m_dlg->TrayTip()->hide();
    // The setting is still "2" here, under which the other kinds show.
    ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, WM_TASK_SHOW_COMPLETE_TIP, 1, 0));
    Drain();
    EXPECT_FALSE(m_dlg->TrayTip()->isVisible()) << "the all-synced tip needs exactly 1";

    // With 1 the all-synced tip shows; while paused it tells the side bar nothing.
    ASSERT_TRUE(db->SetConfigValue("TIPS_END", "1"));
    // The flag is set by hand: it is enough for the window to treat itself as paused.
    m_dlg->m_bPause = true;
    SideBar();
    ASSERT_TRUE(theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, WM_TASK_SHOW_COMPLETE_TIP, 1, 0));
    Drain();
    EXPECT_TRUE(m_dlg->TrayTip()->isVisible());
    EXPECT_EQ(SideBar(), std::vector<SideBarSyncState>{});
    m_dlg->m_bPause = false;

    // A kind outside the table shows nothing; its text is freed by the caller all the same.
    m_dlg->TrayTip()->hide();
    auto* text = new std::wstring(L"x");
    // Called directly and not through the queue, so nobody else frees the text and the test does
    // it in the next line.
    EXPECT_EQ(m_dlg->HandleMessage(WM_SHOW_TIPS, 17, reinterpret_cast<intptr_t>(text)), -1);
    FreeNotifyPayload(WM_SHOW_TIPS, 17, reinterpret_cast<intptr_t>(text));
    EXPECT_FALSE(m_dlg->TrayTip()->isVisible());

    // The network-lost notice: its tip always shows, and the speeds go blank.
    ASSERT_TRUE(db->SetConfigValue("TIPS_END", "0"));
    // The running task has the speed "1.5KB/S", which the loss of the network has to blank.
    Post(WM_TASK_ADD, Task(1, "/A1B2/a", UPLOAD, TASK_SYNCING));
    m_dlg->m_bNetDisconnected = 0;
    PostEmpty(WM_SHOW_DISCONNECT_INFO);
    Drain();
    EXPECT_TRUE(m_dlg->TrayTip()->isVisible());
    // The window remembers the loss, and a tip appears although the setting is "0".
    EXPECT_EQ(m_dlg->m_bNetDisconnected, 1);
    EXPECT_EQ(m_dlg->SyncingList().GetAt(0)->GetSpeed(), "");
}

TEST_F(SyncInfoDlgTest, TheTransfersTipCountsTheRunningFilesTheirSpeedAndTheTimeLeft)
{
    // A "|" after each label keeps their texts apart, so a search also proves that two texts stand
    // in neighbouring labels in this order.
    const auto tipTexts = [this] {
        QString texts;
        for (QLabel* label : m_dlg->TrayTip()->findChildren<QLabel*>())
            texts += label->text() + "|";
        return texts.toStdString();
    };
    // Two uploads of 384,000 bytes at 1.5 KB/s each: 768,000 bytes at 3 KB/s take 250 seconds.
    Post(WM_TASK_ADD, Task(1, "/A1B2/a.bin", UPLOAD, TASK_SYNCING, 384000));
    Post(WM_TASK_ADD, Task(2, "/A1B2/b.bin", UPLOAD, TASK_SYNCING, 384000));
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);
    Drain();
    ASSERT_NE(m_dlg->TrayTip(), nullptr) << "the tip window is made for the texts";
    EXPECT_FALSE(m_dlg->TrayTip()->isVisible()) << "refreshing the texts does not show the tip";
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(m_dlg->TrayTip()->geometry().topLeft(), QPoint(work.right() + 1 - 296, work.bottom() + 1 - 87));
    // 384000 + 384000 = 768000 bytes at 3072 per second are 250 seconds; the tip gives whole
    // minutes, so 4.
    EXPECT_NE(tipTexts().find("正在同步2个文件|速度3.0KB/S 剩余4分钟|"), std::string::npos) << tipTexts();

    // The program's call reaches the same window; with no speed the time left is none.
    Post(WM_TASK_CHANGE, Task(2, "/A1B2/b.bin", UPLOAD, TASK_STOPPED, 384000));
    // Stopped tasks stay in the list and are still counted as two files, but their speed is gone.
    Post(WM_TASK_CHANGE, Task(1, "/A1B2/a.bin", UPLOAD, TASK_STOPPED, 384000));
    // Set just for this call and cleared right after it, so theApp does not keep a pointer to a
    // window that the fixture destroys.
    theApp.m_pSyncInfoDlg = m_dlg.get();
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);
    theApp.RefreshTaskTipsInfo();
    theApp.m_pSyncInfoDlg = nullptr;
    EXPECT_NE(tipTexts().find("正在同步2个文件|速度0B/S 剩余0秒|"), std::string::npos) << tipTexts();

    // A notice on show keeps its texts while the person reads it.
    ASSERT_TRUE(TANSYI_GetUIDB()->SetConfigValue("TIPS_END", "2"));
    // A tip of kind 1 has other texts than the transfers, so an overwrite would be noticed.
    ASSERT_TRUE(m_dlg->ShowTips(1, {}));
    Drain();
    ASSERT_TRUE(m_dlg->TrayTip()->isVisible());
    const std::string notice = tipTexts();
    ASSERT_EQ(notice.find("正在同步"), std::string::npos) << notice;
    m_dlg->RefreshTaskTipsInfo();
    EXPECT_EQ(tipTexts(), notice);
    m_dlg->TrayTip()->hide();
    m_dlg->RefreshTaskTipsInfo();
    EXPECT_NE(tipTexts().find("正在同步2个文件"), std::string::npos) << "a hidden tip takes the transfers' texts";
}

TEST_F(SyncInfoDlgTest, TheSideBarsRequestGetsFiveMarkMessagesAtEachView)
{
    // The pause between two messages is shortened from 1000 to 20 milliseconds. The value is
    // static, so the last line sets it back for the tests that follow.
    CSyncInfoDlg::SetSideBarInterval(std::chrono::milliseconds(20));
    // Two endpoints of the same window class stand for two open views; the messages have to reach
    // both.
    apptest::RecordingEndpoint first(VD_VIEW_CLASS);
    apptest::RecordingEndpoint second(VD_VIEW_CLASS);
    ASSERT_EQ(first.OpenResult(), 0);
    ASSERT_EQ(second.OpenResult(), 0);
    PostEmpty(WM_INIT_SIDEBAR_SYNC_STATE);
    PostEmpty(WM_INIT_SIDEBAR_SYNC_STATE); // coalesced into the one sender
    ASSERT_TRUE(WaitUntil([&] {
        return first.ReceivedWith(kSideBarMarksCode).size() >= 5 && second.ReceivedWith(kSideBarMarksCode).size() >= 5;
    }));
    // Waits for the sender to finish, so that messages beyond the fifth would have arrived before
    // they are counted.
    ASSERT_TRUE(WaitUntil([&] { return m_dlg->SideBarSendsLeft() == 0; }));
    for (const auto* view : {&first, &second}) {
        const std::vector<plat::CopyData> got = view->ReceivedWith(kSideBarMarksCode);
        EXPECT_GE(got.size(), 5u);
        // Two separate senders would bring ten messages to each view.
        EXPECT_LE(got.size(), 6u) << "one sender, not two";
        for (const plat::CopyData& msg : got)
            EXPECT_EQ(msg.bytes.size(), 20u);
    }
    CSyncInfoDlg::SetSideBarInterval(std::chrono::milliseconds(1000));
}

TEST_F(SyncInfoDlgTest, TheNotifierPassesTheWindowsStatesToTheSideBar)
{
    apptest::RecordingEndpoint view(VD_VIEW_CLASS);
    // From here on the notifier takes the records out of the queue, so the marks are read and
    // SideBar() is not used.
    m_dlg->StartSideBarNotifier();
    Post(WM_TASK_ADD, Task(1, "/A1B2/a", UPLOAD, TASK_WAITING));
    // One failing task gives two states: 5 because it is the first failure, and 7 because the
    // syncing list is empty after it.
    Post(WM_TASK_CHANGE, Task(1, "/A1B2/a", UPLOAD, TASK_FAILED));
    // The notifier sets the marks one after the other: both are waited for.
    EXPECT_TRUE(WaitUntil([&] {
        const auto marks = theApp.m_sideBar.GetMarks();
        return marks.state5 == 1 && marks.state7 == 1;
    })) << "failed mark " << theApp.m_sideBar.GetMarks().state5 << ", mark 7 "
        << theApp.m_sideBar.GetMarks().state7;
}

TEST_F(SyncInfoDlgTest, TheWheelMovesTheShownTabsRowsInsideTheList)
{
    m_dlg->show();
    // Twenty completed rows with seven visible make 20 - 7 = 13 the last position of the bar.
    for (int id = 1; id <= 20; ++id) {
        Post(WM_TASK_ADD, Task(id, "/A1B2/f" + std::to_string(id), UPLOAD, TASK_WAITING));
        Post(WM_TASK_CHANGE, Task(id, "/A1B2/f" + std::to_string(id), UPLOAD, TASK_FINISHED));
    }
    Click("SyncCompleteRadio");
    auto* bar = Control<QScrollBar>("SyncCompleteScrollBar");
    auto* list = Control<QListWidget>("SyncCompleteListView");
    DUIScrollSetPos(bar, 3);
    // Sends one turn of the wheel to the middle of the list and gives the bar's position after it.
    // 120 is one notch; a negative value turns towards the user and moves down.
    const auto turn = [&](int delta) {
        const QPoint at = list->viewport()->rect().center();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        QApplication::processEvents();
        return bar->value();
    };
    EXPECT_EQ(turn(-120), 4) << "down";
    EXPECT_EQ(turn(120), 3);
    EXPECT_EQ(turn(120), 2) << "up";
    DUIScrollSetPos(bar, 0);
    EXPECT_EQ(turn(120), 0) << "not above the first row";
    DUIScrollSetPos(bar, 13);
    EXPECT_EQ(turn(-120), 13) << "the last seven rows stay the last shown";
    // The painted rows follow the bar: row 0 shows the list's row 13 (the 14th newest).
    EXPECT_EQ(DUIFindControl(DUIItemGetCell(DUIListGetItem(list, 0), 1), "Static1")->property("text").toString().toStdString(),
              m_dir.File("Phone") + "/f7");

    // A list of six rows goes back to its top.
    Click("SyncFailedRadio");
    // Six rows fit into the seven visible ones, so there is nothing to scroll.
    for (int id = 31; id <= 36; ++id)
        Post(WM_TASK_ZERO_CONTENT_FILE, Task(id, "/A1B2/z" + std::to_string(id), UPLOAD, TASK_FAILED, 0));
    auto* failedBar = Control<QScrollBar>("SyncFailedScrollBar");
    // Puts the bar by hand into a position that six rows do not allow; the next turn of the wheel
    // has to bring it back to 0.
    failedBar->setRange(0, 10);
    failedBar->setValue(2);
    auto* failedList = Control<QListWidget>("SyncFailedListView");
    QWheelEvent wheel(QPointF(5, 5), failedList->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(failedList->viewport(), &wheel);
    EXPECT_EQ(failedBar->value(), 0);
}

TEST_F(SyncInfoDlgTest, ADoubleClickOnARowOpensItsFileInItsFolder)
{
    std::vector<std::pair<std::string, std::string>> opened;
    // Replaces the call that would open a file manager and records its two arguments. The function
    // is static and refers to a local vector, so it is taken out again at the end of the test.
    CSyncInfoDlg::SetFolderOpener(
        [&opened](const std::string& folder, const std::string& selected) { opened.emplace_back(folder, selected); });
    std::filesystem::create_directories(m_dir.File("Phone"));
    for (int id = 1; id <= 12; ++id) {
        const std::string name = "/A1B2/f" + std::to_string(id);
        // The files are really made, because a file that does not exist opens its folder with
        // nothing selected.
        testsupport::WriteFile(m_dir.File("Phone") + "/f" + std::to_string(id), "x");
        Post(WM_TASK_ADD, Task(id, name, UPLOAD, TASK_WAITING));
        Post(WM_TASK_CHANGE, Task(id, name, UPLOAD, TASK_FINISHED));
    }
    m_dlg->show();
    Click("SyncCompleteRadio");
    m_dlg->OnTimer(CSyncInfoDlg::kTimerSecond);
    DUIScrollSetPos(Control("SyncCompleteScrollBar"), 5);
    Drain();
    // Visible row 2 at position 5 is the list's row 7: the eighth newest, f5.
    auto* list = Control<QListWidget>("SyncCompleteListView");
    QWidget* path = DUIFindControl(DUIItemGetCell(DUIListGetItem(list, 2), 1), "Static1");
    ASSERT_NE(path, nullptr);
    // Checked before the click: position 5 plus visible row 2 is data row 7, and 12 - 7 = 5. A
    // wrong row would otherwise look like a wrong click.
    ASSERT_EQ(path->property("text").toString().toStdString(), m_dir.File("Phone") + "/f5");
    // The click lands on the label inside the row, and from there it has to find its way to the
    // row's task.
    QTest::mouseDClick(path, Qt::LeftButton);
    Drain();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(m_dir.File("Phone"), m_dir.File("Phone") + "/f5"));

    // A file that went opens its folder; a folder that went its nearest parent; no "/" nothing.
    opened.clear();
    CSyncInfoDlg::OpenFolderAndSelectItem(m_dir.File("Phone") + "/gone.txt");
    CSyncInfoDlg::OpenFolderAndSelectItem(m_dir.File("Phone") + "/gone/deeper/x.jpg");
    CSyncInfoDlg::OpenFolderAndSelectItem("nofolder.txt");
    // Three calls but two openings: the name without a "/" has no folder to open.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(m_dir.File("Phone"), std::string()));
    // Neither "gone" nor "deeper" exists, so the search goes up until it meets "Phone".
    EXPECT_EQ(opened[1], std::make_pair(m_dir.File("Phone"), std::string()));
    CSyncInfoDlg::SetFolderOpener(nullptr);
}

TEST_F(SyncInfoDlgTest, FinishedFilesAreCountedAcrossARestartAndTheReportResetsTheCount)
{
    IDatabase* db = TANSYI_GetUIDB();
    ASSERT_NE(db, nullptr);
    // Reads the number from the database, where it survives the window.
    const auto stored = [db] {
        std::string count;
        db->GetConfigValue("RECENT_TASK_COUNT", count);
        return count;
    };
    // This task never finishes. It keeps the syncing list from becoming empty, which would end the
    // batch and set the count back to 0.
    Post(WM_TASK_ADD, Task(99, "/A1B2/still", UPLOAD, TASK_SYNCING));
    int id = 1;
    // Three transfers of files and two folder operations, DCREATE and SER_DDEL.
    for (int type : {UPLOAD, DOWNLOAD, DCREATE, SER_DDEL, UPLOAD}) {
        tagTaskTableRow task = Task(id, "/A1B2/item" + std::to_string(id) + ".jpg", type, TASK_WAITING);
        task.FILE_ID = "F" + std::to_string(id);
        Post(WM_TASK_ADD, task);
        task.STATE = TASK_FINISHED;
        Post(WM_TASK_CHANGE, task);
        ++id;
    }
    // The window goes (the program's exit) while a task still runs: the three files are kept.
    m_dlg.reset();
    // Destroying the window has written the count, without waiting for the batch to end.
    EXPECT_EQ(stored(), "3") << "folders are not counted";
    m_dlg = std::make_unique<CSyncInfoDlg>();
    ASSERT_TRUE(m_dlg->Create());
    m_dlg->SecondTimer().stop();
    PostEmpty(WM_TASK_INIT);
    // The batch ends: the report goes (without a session it is refused and logged) and the count is 0.
    Post(WM_TASK_ADD, Task(7, "/A1B2/last.txt", UPLOAD, TASK_WAITING));
    // Task 7 is the only one in the new window's list, so its end empties the list and closes the
    // batch.
    tagTaskTableRow last = Task(7, "/A1B2/last.txt", UPLOAD, TASK_FINISHED);
    last.FILE_ID = "F7";
    Post(WM_TASK_CHANGE, last);
    // The count is set back although the report itself was refused.
    EXPECT_EQ(stored(), "0");
}
