// The task queue: a row already waiting is refused, a cloud-side rename or move follows the waiting
// tasks of its item (and folds into a waiting rename, whose stored row takes the final name while the
// folded row leaves T_TASK) but not the tasks made after it, a paused queue hands out nothing, a
// stopping runner is woken, and removing a binding's tasks takes exactly the tasks under "/" + id + "/".
#include "EngineUserDb.h"
#include "engine/Task/Task.h"
#include "engine/TaskQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A task that is only queued here, never run.
class CQueuedTask : public CTask
{
public:
    explicit CQueuedTask(const tagTaskTableRow& row) { SetTaskRow(row); }
    bool Run() override { return true; }
};

tagTaskTableRow Row(int id, int type, const std::string& relDir, const std::string& newDir = {})
{
    tagTaskTableRow row;
    row.ID = id;
    row.TYPE = type;
    row.STATE = TASK_WAITING;
    row.REL_DIR = relDir;
    row.NEW_DIR = newDir;
    return row;
}

tagTaskTableRow WithId(tagTaskTableRow row, const std::string& fileId)
{
    row.FILE_ID = fileId;
    return row;
}

// Takes everything queued, in order, and frees it.
std::vector<tagTaskTableRow> Drain(CTaskQueue& queue)
{
    std::vector<tagTaskTableRow> rows;
    while (!queue.IsEmpty()) {
        CTask* task = queue.PopTask();
        rows.push_back(task->GetTaskRow());
        delete task;
    }
    return rows;
}

class TaskQueueTest : public ::testing::Test
{
protected:
    // Stores the row in T_TASK (its ID from the insert) and pushes a task for it.
    bool Push(tagTaskTableRow row, tagTaskTableRow* stored = nullptr)
    {
        EXPECT_TRUE(m_db.Db().InsertTaskTable(row));
        if (stored)
            *stored = row;
        auto task = std::make_unique<CQueuedTask>(row);
        if (!m_queue.PushTask(task.get()))
            return false;
        task.release();
        return true;
    }

    CEngineUserDb m_db;
    CTaskQueue m_queue;
};

TEST_F(TaskQueueTest, RefusesARowAlreadyWaiting)
{
    tagTaskTableRow row = Row(0, UPLOAD, "/root/a.txt");
    ASSERT_TRUE(Push(row, &row));
    CQueuedTask again(row);
    EXPECT_FALSE(m_queue.PushTask(&again));
    const auto rows = Drain(m_queue);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ID, row.ID);
}

// A row stops waiting when it is taken, put back or removed with its binding, and only then: a push of
// its ID is refused exactly while a task of it waits.
TEST_F(TaskQueueTest, ARowWaitsFromItsPushUntilItIsTakenOrRemoved)
{
    tagTaskTableRow row = Row(0, DOWNLOAD, "/root/a.txt");
    ASSERT_TRUE(Push(row, &row));
    CTask* taken = m_queue.PopTask();
    auto again = std::make_unique<CQueuedTask>(row);
    EXPECT_TRUE(m_queue.PushTask(again.get())) << "taken, it waits no more";
    again.release();
    CQueuedTask third(row);
    EXPECT_FALSE(m_queue.PushTask(&third));
    delete m_queue.PopTask();
    m_queue.PutBack(taken);
    EXPECT_FALSE(m_queue.PushTask(&third)) << "put back, it waits again";
    m_queue.RemoveTasksByRemoteId("root");
    EXPECT_TRUE(m_queue.IsEmpty());
    auto fourth = std::make_unique<CQueuedTask>(row);
    EXPECT_TRUE(m_queue.PushTask(fourth.get())) << "removed with its binding, it waits no more";
    fourth.release();
    EXPECT_EQ(Drain(m_queue).size(), 1u);
}

TEST_F(TaskQueueTest, CloudRenamesFollowAndFoldIntoWaitingTasks)
{
    const struct
    {
        const char* what;
        tagTaskTableRow waiting;
        tagTaskTableRow incoming;
        bool appended;
        std::string waitingRelDir;
        std::string waitingNewDir;
    } cases[] = {
        {"an upload follows its file", Row(0, UPLOAD, "/r/a.txt"),
         Row(0, SER_FRENAMED, "/r/a.txt", "/r/b.txt"), true, "/r/b.txt", "/r/a.txt"},
        {"a cloud folder creation follows its folder", Row(0, SER_DCREATE, "/r/d"),
         Row(0, SER_DMOVED, "/r/d", "/r/e/d"), true, "/r/e/d", "/r/d"},
        {"an incremental upload follows its file", Row(0, INCUPLOAD, "/r/a.txt"),
         Row(0, SER_FMOVED, "/r/a.txt", "/r/x/a.txt"), true, "/r/x/a.txt", ""},
        {"a second rename folds into the first", Row(0, SER_FRENAMED, "/r/a.txt", "/r/b.txt"),
         Row(0, SER_FRENAMED, "/r/b.txt", "/r/c.txt"), false, "/r/a.txt", "/r/c.txt"},
        {"another item's rename from the new name does not fold (a swap)",
         WithId(Row(0, SER_FRENAMED, "/r/p.txt", "/r/q.txt"), "P"),
         WithId(Row(0, SER_FRENAMED, "/r/q.txt", "/r/p.txt"), "Q"), true, "/r/p.txt", "/r/q.txt"},
        {"a rename of another item leaves it alone", Row(0, UPLOAD, "/r/a.txt"),
         Row(0, SER_FRENAMED, "/r/z.txt", "/r/y.txt"), true, "/r/a.txt", ""},
        {"a download is not moved", Row(0, DOWNLOAD, "/r/a.txt"),
         Row(0, SER_FRENAMED, "/r/a.txt", "/r/b.txt"), true, "/r/a.txt", ""},
        {"a local rename does not fold", Row(0, UPLOAD, "/r/a.txt"), Row(0, FRENAMED, "/r/a.txt", "/r/b.txt"),
         true, "/r/a.txt", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_db.Db().ClearTaskTable());
        tagTaskTableRow waiting;
        ASSERT_TRUE(Push(c.waiting, &waiting)) << c.what;
        tagTaskTableRow incoming;
        EXPECT_EQ(Push(c.incoming, &incoming), c.appended) << c.what;

        const auto rows = Drain(m_queue);
        ASSERT_EQ(rows.size(), c.appended ? 2u : 1u) << c.what;
        EXPECT_EQ(rows[0].REL_DIR, c.waitingRelDir) << c.what;
        EXPECT_EQ(rows[0].NEW_DIR, c.waitingNewDir) << c.what;
        if (c.appended) {
            EXPECT_EQ(rows[1].ID, incoming.ID) << c.what;
            continue;
        }
        // The folded rename: the waiting row in T_TASK has the final name, the folded one is gone.
        std::vector<tagTaskTableRow> stored;
        ASSERT_TRUE(m_db.Db().SelectAllTaskTable(stored));
        ASSERT_EQ(stored.size(), 1u) << c.what;
        EXPECT_EQ(stored[0].ID, waiting.ID);
        EXPECT_EQ(stored[0].NEW_DIR, c.waitingNewDir);
    }
}

// The user renamed a.txt to b.txt and then made a new a.txt; the cloud rename failed once and is pushed
// again behind the new file's upload, which must keep uploading a.txt, not follow the rename.
TEST_F(TaskQueueTest, ARetriedRenameLeavesTasksMadeAfterItAlone)
{
    tagTaskTableRow rename;
    ASSERT_TRUE(Push(Row(0, SER_FRENAMED, "/r/a.txt", "/r/b.txt"), &rename));
    ASSERT_EQ(Drain(m_queue).size(), 1u); // taken by the runner; it fails
    tagTaskTableRow upload;
    ASSERT_TRUE(Push(Row(0, UPLOAD, "/r/a.txt"), &upload));

    rename.TRYTIMES = 1;
    CQueuedTask* retry = new CQueuedTask(rename);
    ASSERT_TRUE(m_queue.PushTask(retry));

    const auto rows = Drain(m_queue);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ID, upload.ID);
    EXPECT_EQ(rows[0].REL_DIR, "/r/a.txt");
    EXPECT_EQ(rows[0].NEW_DIR, "");
    EXPECT_EQ(rows[1].ID, rename.ID);
}

TEST_F(TaskQueueTest, PausedQueueHandsOutNothingAndInterruptWakesTheTaker)
{
    ASSERT_TRUE(Push(Row(0, UPLOAD, "/r/a.txt")));
    m_queue.SetPaused(true);
    EXPECT_EQ(m_queue.PopTask(), nullptr);
    EXPECT_FALSE(m_queue.IsEmpty()) << "the task stays queued";
    m_queue.SetPaused(false);
    ASSERT_EQ(Drain(m_queue).size(), 1u);

    // A taker waiting on the empty queue wakes at the next push, and a stop wakes it with nothing.
    CTask* taken = nullptr;
    std::thread taker([&] { taken = m_queue.PopTask(); });
    ASSERT_TRUE(Push(Row(0, DOWNLOAD, "/r/b.txt")));
    taker.join();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetTaskRow().REL_DIR, "/r/b.txt");
    delete taken;

    std::thread stopped([&] { taken = m_queue.PopTask(); });
    m_queue.Interrupt();
    stopped.join();
    EXPECT_EQ(taken, nullptr);
}

TEST_F(TaskQueueTest, PutBackGoesToTheHead)
{
    ASSERT_TRUE(Push(Row(0, UPLOAD, "/r/a.txt")));
    ASSERT_TRUE(Push(Row(0, UPLOAD, "/r/b.txt")));
    CTask* first = m_queue.PopTask();
    m_queue.PutBack(first);
    const auto rows = Drain(m_queue);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].REL_DIR, "/r/a.txt");
}

TEST_F(TaskQueueTest, RemovesExactlyTheTasksOfOneBinding)
{
    for (const char* relDir : {"/ab/x.txt", "/abc/y.txt", "/zz/ab/z.txt", "/ab/d/w.txt", "ab/v.txt"})
        ASSERT_TRUE(Push(Row(0, UPLOAD, relDir)));
    m_queue.RemoveTasksByRemoteId("ab");
    std::vector<std::string> left;
    for (const tagTaskTableRow& row : Drain(m_queue))
        left.push_back(row.REL_DIR);
    EXPECT_EQ(left, (std::vector<std::string>{"/abc/y.txt", "/zz/ab/z.txt", "ab/v.txt"}));
}

} // namespace
