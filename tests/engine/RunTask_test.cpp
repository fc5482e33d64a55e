// The task runner with the transfer pool and a fake transfer task (it moves nothing: it counts how many
// of its kind run at once, finishes when the test opens its gate, and fails as often as the test plans
// for its path). Checked: no more jobs run at once than the pool's maximum, a task failing three times
// ends failed and one failing twice ends finished, with T_TASK and the sync tables to match, and only
// failed tries are reported as failures; a pause holds every job until the resume and a task queued
// meanwhile is stored stopped; a stop ends a runner that waits for a task; a file rename the cloud
// refused for good moves the local row of the renamed item only; a file a local deletion kept (edited
// here) goes up as a new file; a local task its check turned back leaves none of its places hidden. The
// runner, the queue and the pool are the process's own.
#include "EngineUserDb.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FTLPool.h"
#include "engine/FileUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/FileMoveTask.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/Task.h"
#include "engine/TrackFilter.h"
#include "platform/core/Event.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

struct tagFakeTransfers
{
    std::mutex lock;
    std::condition_variable changed;
    bool gateOpen = true;
    bool pausedWindow = false; // between the test's pause and resume
    int running = 0;
    int peak = 0;
    int runsWhilePaused = 0;
    int pauses = 0;
    std::map<std::string, int> failuresLeft; // by REL_DIR
    std::set<std::string> folderMissing;     // REL_DIRs whose failures find no cloud folder
    int endedBeforeCommit = 0;               // results applied while the task's row said it had ended already
};

// The loader of the stored tasks has finished (the runner sends TASK_LOADED after it).
plat::Event g_loaded{true, false};

// The failure notices: the path and the state of each row reported failed.
std::mutex g_failLock;
std::vector<std::pair<std::string, int>> g_failed;

int OnNotify(int code, void* param, int*)
{
    if (code == TANSYI_NOTIFY_TASK_LOADED)
        g_loaded.Set();
    if (code == TANSYI_NOTIFY_TASK_FAIL && param) {
        const auto* row = static_cast<const tagTaskTableRow*>(param);
        std::lock_guard<std::mutex> guard(g_failLock);
        g_failed.emplace_back(row->REL_DIR, row->STATE);
    }
    return 0;
}

tagFakeTransfers& Fakes()
{
    static tagFakeTransfers fakes;
    return fakes;
}

class CFakeTransferTask : public CTask
{
public:
    static CTask* Make() { return new CFakeTransferTask(); }

    bool Run() override
    {
        tagFakeTransfers& fakes = Fakes();
        std::lock_guard<std::mutex> guard(fakes.lock);
        fakes.peak = std::max(fakes.peak, ++fakes.running);
        if (fakes.pausedWindow)
            ++fakes.runsWhilePaused;
        fakes.changed.notify_all();
        return true;
    }
    void QueryProcess() override
    {
        tagFakeTransfers& fakes = Fakes();
        std::lock_guard<std::mutex> guard(fakes.lock);
        if (m_finished || !fakes.gateOpen)
            return;
        int& failures = fakes.failuresLeft[GetTaskRow().REL_DIR];
        m_success = failures == 0;
        if (failures > 0)
            --failures;
        m_finished = true;
        --fakes.running;
        fakes.changed.notify_all();
    }
    bool Pause() override
    {
        tagFakeTransfers& fakes = Fakes();
        std::lock_guard<std::mutex> guard(fakes.lock);
        ++fakes.pauses;
        return true;
    }
    bool WaitsForFolder() const override
    {
        std::lock_guard<std::mutex> guard(Fakes().lock);
        return !m_success && Fakes().folderMissing.count(GetTaskRow().REL_DIR) > 0;
    }
    bool IsRunFinished() override { return m_finished; }
    bool IsRunSuccess() override { return m_success; }
    bool IsRunSuspend() override { return false; }
    void ResetRunFlags() override
    {
        m_finished = false;
        m_success = false;
    }
    void GetJobResult(tagTaskResult& result) override
    {
        const tagTaskTableRow row = GetTaskRow();
        // Until the item's rows are written, its task is still to end: a comparison in between would
        // otherwise find neither and queue the transfer again.
        tagTaskTableRow stored;
        stored.REL_DIR = row.REL_DIR;
        if (EngineDatabases().pUserDB->SelectTaskByRelDir(stored) && stored.STATE == TASK_FINISHED) {
            std::lock_guard<std::mutex> guard(Fakes().lock);
            ++Fakes().endedBeforeCommit;
        }
        result.strName = row.REL_DIR.substr(row.REL_DIR.rfind('/') + 1);
        result.strFolderPath = "/root/";
        result.strParentId = "root";
        result.strFileId = "id-" + result.strName;
        result.nSize = 1;
    }

private:
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_success{false};
};

// A local move that does nothing: its check passes or turns it back as the test plans.
std::atomic<bool> g_movePassesCheck{true};

class CFakeLocalMove : public CTask
{
public:
    static CTask* Make() { return new CFakeLocalMove(); }

    bool PrepareRun() override { return g_movePassesCheck.load(); }
    bool Run() override
    {
        m_bRunSuccess = true;
        m_bRunFinished.store(true, std::memory_order_release);
        return true;
    }
};

class RunTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, "root", m_db.Dir().File("sync"), "0"}));
        CRunTask::RegisterTaskClass(UPLOAD, &CFakeTransferTask::Make);
        g_loaded.Reset();
        {
            std::lock_guard<std::mutex> guard(g_failLock);
            g_failed.clear();
        }
        TheApp().SetNotifyCallback(&OnNotify);
        tagFakeTransfers& fakes = Fakes();
        std::lock_guard<std::mutex> guard(fakes.lock);
        fakes.gateOpen = false;
        fakes.pausedWindow = false;
        fakes.running = fakes.peak = fakes.runsWhilePaused = fakes.pauses = 0;
        fakes.failuresLeft.clear();
        fakes.folderMissing.clear();
        fakes.endedBeforeCommit = 0;
    }
    void TearDown() override
    {
        SetGate(true);
        m_runner.StopTask();
        CRunTask::RegisterTaskClass(UPLOAD, nullptr);
        TheApp().SetNotifyCallback(nullptr);
    }

    // Starts the runner and waits (30 s at most) for its loader: rows added before the loader read
    // T_TASK would be loaded a second time.
    bool Start() { return m_runner.RunTask() && g_loaded.Wait(30000); }

    static void SetGate(bool open)
    {
        std::lock_guard<std::mutex> guard(Fakes().lock);
        Fakes().gateOpen = open;
    }

    // Waits (30 s at most: a deadline, not a measure) until the fakes are in the state asked for.
    template <typename Predicate> static bool WaitForFakes(Predicate done)
    {
        tagFakeTransfers& fakes = Fakes();
        std::unique_lock<std::mutex> guard(fakes.lock);
        return fakes.changed.wait_for(guard, std::chrono::seconds(30), [&] { return done(fakes); });
    }

    bool Add(const std::string& name)
    {
        // The invalid-task filter wants the file there.
        ::mkdir(m_db.Dir().File("sync").c_str(), 0700);
        if (const size_t slash = name.rfind('/'); slash != std::string::npos)
            ::mkdir(m_db.Dir().File("sync/" + name.substr(0, slash)).c_str(), 0700);
        testsupport::WriteFile(m_db.Dir().File("sync/" + name), "x");
        tagTaskTableRow row;
        row.TYPE = UPLOAD;
        row.STATE = TASK_WAITING;
        row.REL_DIR = "/root/" + name;
        row.TOTAL_SIZE = 1;
        return m_runner.AddRunTaskItem(row, true);
    }

    std::map<std::string, tagTaskTableRow> Rows()
    {
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        std::map<std::string, tagTaskTableRow> byPath;
        for (const tagTaskTableRow& row : rows)
            byPath[row.REL_DIR] = row;
        return byPath;
    }

    // Waits (30 s at most) until no stored task is live and the pool has let go of every job (a job
    // stores its row before it applies its result).
    bool WaitUntilSettled()
    {
        for (int i = 0; i < 3000; ++i) {
            const auto rows = Rows();
            int running = 0;
            int waiting = 0;
            FTLPool::GetInstance()->GetPool().GetJobCounts(running, waiting);
            if (running == 0 && waiting == 0 && std::all_of(rows.begin(), rows.end(), [](const auto& entry) {
                    return entry.second.STATE == TASK_FINISHED || entry.second.STATE == TASK_FAILED;
                }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The local table records the file /root/<name> as id.
    void LocalFile(const std::string& id, const std::string& name)
    {
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_PARENTID = "root";
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = "/root/";
        local.LOCAL_TYPE = "F";
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    }

    // The cloud refused the rename f.txt -> g.log of the item "old" for good.
    static void RenameOfOldRefusedForGood()
    {
        tagTaskTableRow refused;
        refused.TYPE = SER_FRENAMED;
        refused.REL_DIR = "/root/f.txt";
        refused.NEW_DIR = "/root/g.log";
        refused.FILE_ID = "old";
        CRunTask::FollowRefusedRename(refused);
    }

    CEngineUserDb m_db;
    CRunTask& m_runner = *CRunTask::GetInstance();
};

TEST_F(RunTaskTest, AtMostTheMaximumRunAtOnceAndFailuresAreRetriedThreeTimes)
{
    const int maxThreads = FTLPool::GetInstance()->GetPool().GetMaxThreads();
    {
        std::lock_guard<std::mutex> guard(Fakes().lock);
        Fakes().failuresLeft["/root/f00.txt"] = 3;
        Fakes().failuresLeft["/root/f01.txt"] = 2;
    }
    ASSERT_TRUE(Start());
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.txt", i);
        ASSERT_TRUE(Add(name));
    }
    ASSERT_TRUE(WaitForFakes([&](const tagFakeTransfers& f) { return f.running == maxThreads; }));
    SetGate(true);
    Fakes().changed.notify_all();
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_EQ(Fakes().peak, maxThreads);

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 20u);
    for (const auto& [path, row] : rows) {
        const int expectedState = path == "/root/f00.txt" ? TASK_FAILED : TASK_FINISHED;
        const int expectedTries = path == "/root/f00.txt" ? 3 : path == "/root/f01.txt" ? 2 : 0;
        EXPECT_EQ(row.STATE, expectedState) << path;
        EXPECT_EQ(row.TRYTIMES, expectedTries) << path;
        EXPECT_GT(row.END_TIME, 0) << path;
    }
    std::vector<tagBaseRow> base;
    m_db.Db().SelectAllBaseTable(base);
    EXPECT_EQ(base.size(), 19u) << "every finished upload is committed, the failed one is not";
    EXPECT_EQ(Fakes().endedBeforeCommit, 0) << "a task's row ended before its item's rows were written";

    // Every failed try is reported, and nothing that finished: the rows carry their type's init error
    // until a run replaces it, success or not.
    std::map<std::string, int> failures;
    {
        std::lock_guard<std::mutex> guard(g_failLock);
        for (const auto& [path, state] : g_failed) {
            EXPECT_NE(state, TASK_FINISHED) << path << " finished but was reported failed";
            ++failures[path];
        }
    }
    EXPECT_EQ(failures, (std::map<std::string, int>{{"/root/f00.txt", 3}, {"/root/f01.txt", 2}}));
}

TEST_F(RunTaskTest, PauseHoldsEveryJobUntilResume)
{
    const int maxThreads = FTLPool::GetInstance()->GetPool().GetMaxThreads();
    ASSERT_TRUE(Start());
    for (int i = 0; i < maxThreads + 3; ++i)
        ASSERT_TRUE(Add("p" + std::to_string(i) + ".txt"));
    ASSERT_TRUE(WaitForFakes([&](const tagFakeTransfers& f) { return f.running == maxThreads; }));

    m_runner.PauseTask();
    {
        std::lock_guard<std::mutex> guard(Fakes().lock);
        Fakes().pausedWindow = true;
        EXPECT_EQ(Fakes().pauses, maxThreads) << "every running transfer was paused itself";
    }
    // The running jobs may finish their transfer now, but no job starts while paused; a task added
    // meanwhile is stored stopped.
    SetGate(true);
    ASSERT_TRUE(Add("late.txt"));
    EXPECT_EQ(Rows()["/root/late.txt"].STATE, TASK_STOPPED);
    {
        std::lock_guard<std::mutex> guard(Fakes().lock);
        Fakes().pausedWindow = false;
    }
    m_runner.ResumeTask();
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_EQ(Fakes().runsWhilePaused, 0);
    for (const auto& [path, row] : Rows())
        EXPECT_EQ(row.STATE, TASK_FINISHED) << path;
}

TEST_F(RunTaskTest, StopEndsARunnerWaitingForATask)
{
    ASSERT_TRUE(Start());
    auto stopped = std::async(std::launch::async, [this] { m_runner.StopTask(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(1)), std::future_status::ready);
}

TEST_F(RunTaskTest, TriesThatFindTheCloudFolderNotMadeYetCountOnlyWhenNoCreationOfItWaits)
{
    // Both files fail five times for want of their cloud folder; the engine is making "keep" on the
    // cloud (its creation waits in T_TASK), nothing is making "lost".
    {
        std::lock_guard<std::mutex> guard(Fakes().lock);
        Fakes().gateOpen = true;
        for (const char* path : {"/root/keep/note.txt", "/root/lost/note.txt"}) {
            Fakes().failuresLeft[path] = 5;
            Fakes().folderMissing.insert(path);
        }
    }
    ASSERT_TRUE(Start());
    tagTaskTableRow creation;
    creation.TYPE = SER_DCREATE;
    creation.STATE = TASK_WAITING;
    creation.REL_DIR = "/root/keep";
    ASSERT_TRUE(m_db.Db().InsertTaskTable(creation));
    ASSERT_TRUE(Add("keep/note.txt"));
    ASSERT_TRUE(Add("lost/note.txt"));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const auto rows = Rows();
        return rows.count("/root/keep/note.txt") && rows.at("/root/keep/note.txt").STATE == TASK_FINISHED &&
               rows.count("/root/lost/note.txt") && rows.at("/root/lost/note.txt").STATE == TASK_FAILED;
    }));
    const auto rows = Rows();
    EXPECT_EQ(rows.at("/root/keep/note.txt").TRYTIMES, 0);
    EXPECT_EQ(rows.at("/root/lost/note.txt").TRYTIMES, 3);
    // A try that waited for the folder is no failure to tell of; each counted one is.
    std::map<std::string, int> failures;
    {
        std::lock_guard<std::mutex> guard(g_failLock);
        for (const auto& [path, state] : g_failed)
            ++failures[path];
    }
    EXPECT_EQ(failures, (std::map<std::string, int>{{"/root/lost/note.txt", 3}}));
}

// The user renamed or moved a folder here, and its cloud rename or move still waits: an upload into it
// finds no cloud folder at its new place until then, and such tries do not count either. A rename of a
// folder above counts as well; one that has ended, or that takes its folder elsewhere, does not.
TEST_F(RunTaskTest, TriesThatFindTheCloudFolderNotThereYetDoNotCountWhileItsRenameFromHereWaits)
{
    struct Case
    {
        const char* file;
        int renameType;
        const char* renamedTo;
        int renameState;
        int state;
        int tries;
    };
    const Case cases[] = {
        {"/root/renamed/note.txt", SER_DRENAMED, "/root/renamed", TASK_WAITING, TASK_FINISHED, 0},
        {"/root/moved/sub/note.txt", SER_DMOVED, "/root/moved", TASK_EXCEPTION, TASK_FINISHED, 0},
        {"/root/ended/note.txt", SER_DRENAMED, "/root/ended", TASK_FINISHED, TASK_FAILED, 3},
        {"/root/near/note.txt", SER_DRENAMED, "/root/nearby", TASK_WAITING, TASK_FAILED, 3},
    };
    {
        std::lock_guard<std::mutex> guard(Fakes().lock);
        Fakes().gateOpen = true;
        for (const Case& c : cases) {
            Fakes().failuresLeft[c.file] = 5;
            Fakes().folderMissing.insert(c.file);
        }
    }
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        tagTaskTableRow rename;
        rename.TYPE = c.renameType;
        rename.STATE = c.renameState;
        rename.REL_DIR = "/root/before";
        rename.NEW_DIR = c.renamedTo;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(rename));
    }
    for (const Case& c : cases) {
        const std::string name = std::string(c.file).substr(std::string("/root/").size());
        ::mkdir(m_db.Dir().File("sync").c_str(), 0700);
        ::mkdir(m_db.Dir().File("sync/" + name.substr(0, name.find('/'))).c_str(), 0700);
        ASSERT_TRUE(Add(name)) << c.file;
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const auto rows = Rows();
        return std::all_of(std::begin(cases), std::end(cases), [&](const Case& c) {
            return rows.count(c.file) &&
                   (rows.at(c.file).STATE == TASK_FINISHED || rows.at(c.file).STATE == TASK_FAILED);
        });
    }));
    const auto rows = Rows();
    for (const Case& c : cases) {
        EXPECT_EQ(rows.at(c.file).STATE, c.state) << c.file;
        EXPECT_EQ(rows.at(c.file).TRYTIMES, c.tries) << c.file;
    }
}

// The cloud deleted a file. Edited here since the last sync, it is kept by the deletion and goes up as a
// new file: its rows went with the cloud's item, and an upload of the edit queued before finds no item
// to send it to. As the sync left it, it goes to the Trash and nothing is uploaded. When the cloud lists
// another file of the name by now, the download of that one keeps the file aside instead: an upload
// queued here would meet it as a conflict of its own.
TEST_F(RunTaskTest, AFileTheDeletionKeptGoesUpAsANewFile)
{
    ASSERT_TRUE(Start());
    SetGate(true);
    const std::string sync = m_db.Dir().File("sync");
    ::mkdir(sync.c_str(), 0700);
    // The deleted file goes to a Trash of the test's own.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string previousDataHome = dataHome ? dataHome : "";
    ASSERT_EQ(::setenv("XDG_DATA_HOME", m_db.Dir().File("data").c_str(), 1), 0);
    tagRemoteRow another;
    another.REMOTE_ID = "another";
    another.REMOTE_NAME = "rewritten.txt";
    another.REMOTE_PATH = "/root/";
    another.REMOTE_TYPE = "F";
    another.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(another));
    const struct
    {
        const char* name;
        bool edited;
        bool uploaded;
    } cases[] = {{"edited.txt", true, true}, {"synced.txt", false, false}, {"rewritten.txt", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const bool edited = c.edited;
        testsupport::WriteFile(sync + "/" + name, "as synced");
        tagBaseRow base;
        base.FILE_ID = "id-" + name;
        base.BASE_NAME = name;
        base.BASE_RELPATH = "/root/";
        base.BASE_TYPE = "F";
        base.BASE_SIZE = 9;
        base.BASE_TIME = GetFileModifyTime(sync + "/" + name);
        ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
        ASSERT_NO_FATAL_FAILURE(LocalFile(base.FILE_ID, name));
        if (edited)
            testsupport::WriteFile(sync + "/" + name, "as synced, then edited here");

        tagTaskTableRow deletion;
        deletion.TYPE = FDEL;
        deletion.STATE = TASK_WAITING;
        deletion.REL_DIR = "/root/" + name;
        deletion.FILE_ID = base.FILE_ID;
        ASSERT_TRUE(m_runner.AddRunTaskItem(deletion, true));
        const auto uploadQueued = [&] {
            const auto rows = Rows();
            const auto found = rows.find(deletion.REL_DIR);
            return found != rows.end() && (found->second.TYPE == UPLOAD || found->second.TYPE == CLASH);
        };
        if (c.uploaded) {
            EXPECT_TRUE(testsupport::WaitUntil(uploadQueued)) << "the upload of the kept file is queued";
            EXPECT_EQ(testsupport::ReadFile(sync + "/" + name), "as synced, then edited here");
        } else if (edited) {
            EXPECT_TRUE(WaitUntilSettled());
            EXPECT_FALSE(uploadQueued());
            EXPECT_EQ(testsupport::ReadFile(sync + "/" + name), "as synced, then edited here");
        } else {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return ::access((sync + "/" + name).c_str(), F_OK) != 0; }));
            EXPECT_TRUE(WaitUntilSettled());
            EXPECT_FALSE(uploadQueued());
        }
    }
    ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
}

// A local task its check turned back wrote nothing: none of its places stays hidden behind it, where
// the user's rename of a file there a moment later would be taken for the engine's own and the file
// reported as made at its new name only. A task that ran keeps its places hidden for its echo.
TEST_F(RunTaskTest, ALocalTaskTurnedBackByItsCheckLeavesNoneOfItsPlacesHidden)
{
    CRunTask::RegisterTaskClass(FMOVED, &CFakeLocalMove::Make);
    ASSERT_TRUE(Start());
    const std::string sync = m_db.Dir().File("sync");
    ::mkdir(sync.c_str(), 0700);
    ::mkdir((sync + "/work").c_str(), 0700);
    for (const bool passes : {false, true}) {
        SCOPED_TRACE(passes ? "ran" : "turned back");
        g_movePassesCheck = passes;
        const std::string name = passes ? "ran.txt" : "back.txt";
        testsupport::WriteFile(sync + "/" + name, "x");
        tagTaskTableRow move;
        move.TYPE = FMOVED;
        move.STATE = TASK_WAITING;
        move.REL_DIR = "/root/" + name;
        move.NEW_DIR = "/root/work/" + name;
        move.FILE_ID = "id-" + name;
        ASSERT_TRUE(m_runner.AddRunTaskItem(move, true));
        ASSERT_TRUE(WaitUntilSettled());
        // The runner shows the places again just after the task's row is stored.
        const auto hidden = [&] {
            return TrackFilter::IsOnWriteList(sync + "/" + name) ||
                   TrackFilter::IsOnWriteList(sync + "/work/" + name);
        };
        if (passes) {
            EXPECT_TRUE(TrackFilter::IsOnWriteList(sync + "/" + name));
            EXPECT_TRUE(TrackFilter::IsOnWriteList(sync + "/work/" + name));
        } else {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !hidden(); })) << "a place is still hidden";
        }
    }
    CRunTask::RegisterTaskClass(FMOVED, &CFileMoveTask::Make);
}

// The cloud refused the rename f.txt -> g.log of the item "old" for good; the local row of that item
// takes the name the file has here. A new file the user made at f.txt meanwhile ("new", uploaded) keeps
// its row: renamed in the table, it would be taken for deleted here and deleted on the cloud.
TEST_F(RunTaskTest, ARenameRefusedForGoodMovesOnlyTheRenamedItemsRow)
{
    const struct
    {
        const char* atOldName;
        const char* expectedName;
    } cases[] = {{"old", "g.log"}, {"new", "f.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atOldName);
        ASSERT_NO_FATAL_FAILURE(LocalFile(c.atOldName, "f.txt"));
        RenameOfOldRefusedForGood();
        tagLocalRow after;
        after.FILE_ID = c.atOldName;
        ASSERT_TRUE(m_db.Db().CLocalT::SelectByFileId(after));
        EXPECT_EQ(after.LOCAL_NAME, c.expectedName);
        ASSERT_TRUE(m_db.Db().DeleteLocalTable(after));
    }
}

// The cloud refused the rename f.txt -> g.log of the item "old" for good, and meanwhile the cloud's
// own g.log ("other") came down to that name here, the renamed file stepping aside as a conflict copy.
// The renamed item stands at neither name: its row goes, so that the next comparison takes it for
// deleted here; "other" keeps its row. (With its file still at f.txt, the row stays.)
TEST_F(RunTaskTest, ARenameRefusedForGoodWhoseNewNameHoldsAnotherItemDropsTheRenamedItemsRow)
{
    for (const bool fileAtOldName : {false, true}) {
        SCOPED_TRACE(fileAtOldName ? "a file at f.txt" : "nothing at f.txt");
        for (const auto& [id, name] : {std::pair{"old", "f.txt"}, std::pair{"other", "g.log"}})
            ASSERT_NO_FATAL_FAILURE(LocalFile(id, name));
        const std::string oldFile = m_db.Dir().File("sync/f.txt");
        ::mkdir(m_db.Dir().File("sync").c_str(), 0700);
        if (fileAtOldName)
            testsupport::WriteFile(oldFile, "kept");
        RenameOfOldRefusedForGood();
        tagLocalRow renamed;
        renamed.FILE_ID = "old";
        EXPECT_EQ(m_db.Db().CLocalT::SelectByFileId(renamed), fileAtOldName);
        tagLocalRow other;
        other.FILE_ID = "other";
        ASSERT_TRUE(m_db.Db().CLocalT::SelectByFileId(other));
        EXPECT_EQ(other.LOCAL_NAME, "g.log");
        m_db.Db().ClearLocalTable();
        ::unlink(oldFile.c_str());
    }
}

} // namespace
