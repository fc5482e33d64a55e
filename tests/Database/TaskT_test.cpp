// The task table: a new task's id is its own even while other threads insert on the same connection,
// the "last end time" of an upload's path counts only that path's finished downloads and folder
// deletions, folder counts match exactly, the task-window lists keep their limits and orders, and rows
// travel field by field (sizes and times beyond 32 bits included).
#include "LocalFile.h"

#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <thread>

namespace {

using Paths = std::vector<std::string>;

// Reduces task rows to their paths, so that a whole listing, order included, can be compared at
// once. The tests drive the task table of a CUserDB through its CTaskT interface: they queue rows,
// mostly with Add, and keep the id that the insert wrote into the row. Single-row lookups take a
// row whose key fields are set and write the answer into that same row, so probes are made afresh
// for each question. The last two tests bring their own database, one with an older table layout
// and one never opened.
Paths PathsOf(const std::vector<tagTaskTableRow>& rows)
{
    Paths paths;
    for (const tagTaskTableRow& row : rows)
        paths.push_back(row.REL_DIR);
    return paths;
}

class TaskTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.InitDatabase(m_dir.File("user.db"))); }

    // Inserts a task of the given path, type, state and end time; returns its id.
    int Add(const std::string& relDir, int type, int state, int64_t endTime = 0,
            const std::string& fileId = {})
    {
        tagTaskTableRow row;
        row.REL_DIR = relDir;
        row.TYPE = type;
        row.STATE = state;
        // One value serves as both times, so lists ordered by either time see these rows in the
        // same sequence.
        row.BEGIN_TIME = endTime;
        row.END_TIME = endTime;
        row.FILE_ID = fileId;
        // A non-fatal check, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(m_tasks.InsertTaskTable(row)) << relDir;
        return row.ID;
    }

    // Members are destroyed in reverse order, so the database object goes before the directory
    // object that named its file.
    testsupport::TempDir m_dir;
    CUserDB m_db;
    CTaskT& m_tasks = m_db;
};

// Eight threads insert 500 tasks each through one connection, 4000 in all. If the id were fetched
// in a step apart from its insert, another thread's insert could come between the two, and the
// caller would note down a foreign id. That shows below as a short map, an id seen twice, or an id
// whose stored task is another one.
TEST_F(TaskTableTest, ConcurrentInsertsEachGetTheirOwnId)
{
    constexpr int kThreads = 8;
    constexpr int kTasks = 500;
    // Sized before the threads start, and each thread writes only to its own element, so the maps
    // need no lock.
    std::vector<std::map<int, std::string>> returned(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &returned] {
            for (int i = 0; i < kTasks; ++i) {
                tagTaskTableRow row;
                row.ID = -5; // the caller's id is ignored and replaced
                row.TASK_ID = "t" + std::to_string(t) + "-" + std::to_string(i);
                row.REL_DIR = "/R/" + row.TASK_ID;
                row.TYPE = UPLOAD;
                row.STATE = TASK_WAITING;
                // A failed insert is not reported here; it leaves this thread's map short of 500
                // entries, which is checked after the join.
                if (m_tasks.InsertTaskTable(row))
                    returned[t][row.ID] = row.TASK_ID;
                if (i % 50 == 0) { // the GUI reads its lists meanwhile
                    std::vector<tagTaskTableRow> rows;
                    m_tasks.SelectUnfinishedTasks(rows);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Every returned id selects back the task its caller inserted.
    std::vector<tagTaskTableRow> all;
    ASSERT_TRUE(m_tasks.SelectAllTaskTable(all));
    std::map<int, std::string> stored;
    for (const tagTaskTableRow& row : all)
        stored[row.ID] = row.TASK_ID;
    ASSERT_EQ(stored.size(), static_cast<size_t>(kThreads * kTasks));
    std::set<int> ids;
    for (int t = 0; t < kThreads; ++t) {
        // An id given twice to the same thread would overwrite its own entry, so the size catches
        // that as well as a failed insert.
        ASSERT_EQ(returned[t].size(), static_cast<size_t>(kTasks)) << "thread " << t;
        for (const auto& [id, taskId] : returned[t]) {
            // The set spans all threads, so it catches an id shared between two of them, which the
            // separate maps cannot show.
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " handed out twice";
            // An id missing from the table makes operator[] add an empty string, which then
            // differs from the task id.
            EXPECT_EQ(stored[id], taskId) << "id " << id;
        }
    }
}

TEST_F(TaskTableTest, IdsStartAtOneAndAreNeverReused)
{
    EXPECT_EQ(Add("/R/a", UPLOAD, TASK_WAITING), 1);
    const int second = Add("/R/b", UPLOAD, TASK_WAITING);
    EXPECT_EQ(second, 2);
    tagTaskTableRow last;
    last.ID = second;
    // Deleting the newest row is the telling case: SQLite's default choice of one more than the
    // largest id present would hand out 2 again, while the next insert must get 3.
    ASSERT_TRUE(m_tasks.DeleteTaskById(last));
    EXPECT_EQ(Add("/R/c", UPLOAD, TASK_WAITING), 3);
    tagTaskTableRow max;
    ASSERT_TRUE(m_tasks.SelectMaxTaskId(max));
    EXPECT_EQ(max.ID, 3);
}

// The engine drops an upload whose path finished a download (whole or incremental) or a folder deletion
// less than 3 s ago.
TEST_F(TaskTableTest, LastEndTimeHoldsBackOnlyUploadsOfThePathItself)
{
    // 3 + 2048 + 6 = 2057 characters, so the path would be cut short by a 2048-byte buffer.
    const std::string longPath = "/R/" + std::string(2048, 'x') + "/f.txt";
    struct Case
    {
        std::string what;
        std::string taskPath;
        int type;
        int state;
        std::string uploadPath;
        bool heldBack;
    };
    // Read once and used both as the stored end time and as the current time, so a slow run cannot
    // change a result.
    const int64_t now = std::time(nullptr);
    for (const Case& c : std::vector<Case>{
             {"folder deletion elsewhere", "/R/other/", DDEL, TASK_FINISHED, "/R/a.txt", false},
             {"download elsewhere", "/R/b.txt", DOWNLOAD, TASK_FINISHED, "/R/a.txt", false},
             {"unfinished download", "/R/a.txt", DOWNLOAD, TASK_SYNCING, "/R/a.txt", false},
             {"finished upload", "/R/a.txt", UPLOAD, TASK_FINISHED, "/R/a.txt", false},
             {"finished download", "/R/a.txt", DOWNLOAD, TASK_FINISHED, "/R/a.txt", true},
             {"finished incremental download", "/R/a.txt", INCDOWNLOAD, TASK_FINISHED, "/R/a.txt", true},
             {"unfinished incremental download", "/R/a.txt", INCDOWNLOAD, TASK_EXCEPTION, "/R/a.txt", false},
             {"finished folder deletion", "/R/d", DDEL, TASK_FINISHED, "/R/d", true},
             {"apostrophe", "/R/it's.txt", DOWNLOAD, TASK_FINISHED, "/R/it's.txt", true},
             {"apostrophe stays in its path", "/R/x' OR '1'='1", DOWNLOAD, TASK_FINISHED, "/R/x", false},
             {"2 KB path", longPath, DOWNLOAD, TASK_FINISHED, longPath, true},
         }) {
        // Without this, a finished task from an earlier case, such as the download of "/R/a.txt",
        // would hold back the uploads of later ones.
        ASSERT_TRUE(m_tasks.ClearTaskTable());
        Add(c.taskPath, c.type, c.state, now);
        tagTaskTableRow upload;
        upload.REL_DIR = c.uploadPath;
        // A leftover value that the call must replace: when no task counts, it still returns true
        // and END_TIME becomes 0, not 99.
        upload.END_TIME = 99;
        EXPECT_TRUE(m_tasks.SelectLastEndTime(upload)) << c.what;
        EXPECT_EQ(upload.END_TIME, c.heldBack ? now : 0) << c.what;
        // The three-second rule in numbers: with a match, now < now + 3 is true and the upload is
        // held back; without one, now < 0 + 3 is false and it goes on.
        EXPECT_EQ(now < upload.END_TIME + 3, c.heldBack) << c.what;
    }

    // The latest of several wins, times beyond 32 bits included.
    const int64_t later = 4102444800; // 2100-01-01
    // The larger time goes in first, so an answer taken from the newest row would give later and
    // fail. Both times are above 2147483647, the largest signed 32-bit value.
    Add("/R/a.txt", DOWNLOAD, TASK_FINISHED, later + 100);
    Add("/R/a.txt", DOWNLOAD, TASK_FINISHED, later);
    tagTaskTableRow upload;
    upload.REL_DIR = "/R/a.txt";
    ASSERT_TRUE(m_tasks.SelectLastEndTime(upload));
    EXPECT_EQ(upload.END_TIME, later + 100);
}

TEST_F(TaskTableTest, RowsTravelFieldByFieldAndLookupsFillOnlyTheirFields)
{
    tagTaskTableRow row;
    row.TASK_ID = "server-task";
    row.URL = "http://127.0.0.1/up";
    row.REL_DIR = "/R/big.iso";
    row.NEW_DIR = "/R/renamed.iso";
    row.FILE_ID = "f1";
    // 5368709120 bytes, and 6442450944 in the next line: both are too large even for an unsigned
    // 32-bit field.
    row.DEALED_SIZE = 5LL << 30;
    row.TOTAL_SIZE = 6LL << 30;
    row.TYPE = FRENAMED;
    row.STATE = TASK_EXCEPTION;
    row.REMARK = "it's";
    row.BEGIN_TIME = 4102444800;
    row.END_TIME = 4102444801;
    row.FILE_VERSION = "v3";
    row.PRIORITY = 2;
    row.TRYTIMES = 1;
    row.SYS_FAIL_REASON = 9403;
    ASSERT_TRUE(m_tasks.InsertTaskTable(row));

    tagTaskTableRow got;
    got.REL_DIR = row.REL_DIR;
    got.SPEED_TEXT = "1KB/S"; // run-time fields are never read from the table
    got.CATALOG_NUM = 7;
    ASSERT_TRUE(m_tasks.SelectTaskByRelDir(got));
    // Built from the inserted row, which by now holds its new ID, plus the two run-time values
    // that the probe carried in and must keep.
    tagTaskTableRow expected = row;
    expected.SPEED_TEXT = "1KB/S";
    expected.CATALOG_NUM = 7;
    EXPECT_EQ(got, expected);

    row.STATE = TASK_FINISHED;
    row.DEALED_SIZE = row.TOTAL_SIZE;
    row.SYS_FAIL_REASON = 0;
    ASSERT_TRUE(m_tasks.UpdateTaskTable(row));
    std::vector<tagTaskTableRow> all;
    ASSERT_TRUE(m_tasks.SelectAllTaskTable(all));
    // Still one row: the update changed the stored task and did not add a second one.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].DEALED_SIZE, 6LL << 30);
    EXPECT_EQ(all[0].STATE, TASK_FINISHED);
    EXPECT_EQ(all[0].FILE_VERSION, "v3");
    EXPECT_EQ(all[0].TRYTIMES, 1);

    // A short read leaves FILE_VERSION to TRYTIMES alone.
    row.STATE = TASK_WAITING;
    // Back to waiting first, because the live lookup used next passes over finished tasks.
    ASSERT_TRUE(m_tasks.UpdateTaskTable(row));
    tagTaskTableRow live;
    live.REL_DIR = row.REL_DIR;
    // This and the 9 below differ from the stored "v3" and 1, so a lookup that did read these
    // columns would be noticed.
    live.FILE_VERSION = "mine";
    live.TRYTIMES = 9;
    ASSERT_TRUE(m_tasks.SelectLiveTaskByRelDir(live));
    EXPECT_EQ(live.ID, row.ID);
    EXPECT_EQ(live.END_TIME, row.END_TIME);
    EXPECT_EQ(live.FILE_VERSION, "mine");
    EXPECT_EQ(live.TRYTIMES, 9);

    // By destination: renames and moves, never deletions, conflicts or transfers (whose NEW_DIR names
    // their own place); of two, the latest.
    tagTaskTableRow byNewDir;
    byNewDir.NEW_DIR = "/R/renamed.iso";
    ASSERT_TRUE(m_tasks.SelectTaskByNewDir(byNewDir));
    EXPECT_EQ(byNewDir.ID, row.ID);
    // The copy also carries the first task's ID, but the insert replaces it, so two tasks now
    // share one destination and FILE_ID tells them apart.
    tagTaskTableRow later = row;
    later.TYPE = SER_FRENAMED;
    later.FILE_ID = "f2";
    ASSERT_TRUE(m_tasks.InsertTaskTable(later));
    tagTaskTableRow latest;
    latest.NEW_DIR = "/R/renamed.iso";
    ASSERT_TRUE(m_tasks.SelectTaskByNewDir(latest));
    EXPECT_EQ(latest.FILE_ID, "f2");
    // This has to go before the loop: a server-side rename left in the table would still match the
    // destination, and every lookup below would find it.
    ASSERT_TRUE(m_tasks.DeleteTaskById(latest));
    for (int type : {FDEL, DDEL, CLASH, DOWNLOAD, INCDOWNLOAD, UPLOAD}) {
        // The same row is rewritten with each type, so only the type can decide whether the
        // destination is found.
        row.TYPE = type;
        ASSERT_TRUE(m_tasks.UpdateTaskTable(row));
        tagTaskTableRow none;
        none.NEW_DIR = "/R/renamed.iso";
        EXPECT_FALSE(m_tasks.SelectTaskByNewDir(none)) << type;
        // The ID is still at its initial value, so a miss has filled nothing in.
        EXPECT_EQ(none.ID, 0);
    }
}

// A finished task is found by none of these lookups. A failed one is no longer live but is still
// found by path and type, so that lookup is the one that can tell whether a path has a failed task
// of the same kind.
TEST_F(TaskTableTest, LiveLookupsTellStatesApart)
{
    struct Case
    {
        int state;
        bool live;         // SelectLiveTaskByRelDir and SelectLiveTaskByFileIdAndType
        bool liveOrFailed; // SelectTaskByRelDirAndType
    };
    for (const Case& c : std::vector<Case>{{TASK_STOPPED, true, true},
                                           {TASK_SYNCING, true, true},
                                           {TASK_FINISHED, false, false},
                                           {TASK_EXCEPTION, true, true},
                                           {TASK_WAITING, true, true},
                                           {TASK_FAILED, false, true}}) {
        ASSERT_TRUE(m_tasks.ClearTaskTable());
        Add("/R/a.txt", DOWNLOAD, c.state, 0, "f");
        // One probe for each lookup, since a match overwrites the row it is given and would change
        // the key of the next question.
        tagTaskTableRow byPath, byFile, byPathAndType, otherType;
        byPath.REL_DIR = "/R/a.txt";
        byFile.FILE_ID = "f";
        byFile.TYPE = DOWNLOAD;
        byPathAndType.REL_DIR = "/R/a.txt";
        byPathAndType.TYPE = DOWNLOAD;
        otherType.REL_DIR = "/R/a.txt";
        otherType.TYPE = UPLOAD;
        EXPECT_EQ(m_tasks.SelectLiveTaskByRelDir(byPath), c.live) << c.state;
        EXPECT_EQ(m_tasks.SelectLiveTaskByFileIdAndType(byFile), c.live) << c.state;
        EXPECT_EQ(m_tasks.SelectTaskByRelDirAndType(byPathAndType), c.liveOrFailed) << c.state;
        // The path matches in each state but the type does not, so a lookup that ignored TYPE
        // would fail here.
        EXPECT_FALSE(m_tasks.SelectTaskByRelDirAndType(otherType)) << c.state;
    }
}

// Whether a folder was renamed or moved away from a place here, its change still to reach the cloud:
// only a cloud-side folder rename or move of exactly that place counts, and only while it is live.
TEST_F(TaskTableTest, LiveFolderMoveFromFindsOnlyAFolderStillLeavingThatPlace)
{
    // REL_DIR is the place being left. The last two cases hold a path inside the folder and one
    // that is only the beginning of its name; neither may count as the folder itself.
    const struct Case
    {
        const char* relDir;
        int type;
        int state;
        bool found;
    } cases[] = {
        {"/R/docs", SER_DRENAMED, TASK_WAITING, true},
        {"/R/docs", SER_DMOVED, TASK_SYNCING, true},
        {"/R/docs", SER_DRENAMED, TASK_EXCEPTION, true},
        {"/R/docs", SER_DRENAMED, TASK_FINISHED, false},
        {"/R/docs", SER_DMOVED, TASK_FAILED, false},
        {"/R/docs", SER_FRENAMED, TASK_WAITING, false}, // a file's
        {"/R/docs", DRENAMED, TASK_WAITING, false},     // the cloud's change carried out here
        {"/R/docs/sub", SER_DRENAMED, TASK_WAITING, false},
        {"/R/doc", SER_DRENAMED, TASK_WAITING, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_tasks.ClearTaskTable());
        Add(c.relDir, c.type, c.state, 0, "d");
        tagTaskTableRow probe;
        probe.REL_DIR = "/R/docs";
        EXPECT_EQ(m_tasks.SelectLiveFolderMoveFrom(probe), c.found)
            << c.relDir << " " << c.type << " " << c.state;
        // FILE_ID is only looked at on a match, as the row is filled in only then.
        if (c.found)
            EXPECT_EQ(probe.FILE_ID, "d");
    }
}

// The folder is given by its bare name and stands for every path below "/name/", subfolders
// included. For "R" the waiting, stopped, syncing and exception tasks count, which makes 4; the
// finished and the failed one do not.
TEST_F(TaskTableTest, UnfinishedCountMatchesTheFolderExactly)
{
    Add("/R/a.txt", UPLOAD, TASK_WAITING);
    Add("/R/sub/b.txt", UPLOAD, TASK_STOPPED);
    Add("/R/c.txt", UPLOAD, TASK_SYNCING);
    Add("/R/d.txt", UPLOAD, TASK_EXCEPTION);
    Add("/R/e.txt", UPLOAD, TASK_FINISHED);
    Add("/R/f.txt", UPLOAD, TASK_FAILED);
    // Near misses for "R": this folder only begins with the same letter, and the next one differs
    // in case.
    Add("/R2/a.txt", UPLOAD, TASK_WAITING);
    Add("/r/a.txt", UPLOAD, TASK_WAITING);
    Add("/X_Y/a.txt", UPLOAD, TASK_WAITING);
    Add("/XaY/a.txt", UPLOAD, TASK_WAITING);
    Add("/X%/a.txt", UPLOAD, TASK_WAITING);
    Add("/X'Z/a.txt", UPLOAD, TASK_WAITING);

    EXPECT_EQ(m_tasks.CountUnfinishedTasks("R"), 4);
    EXPECT_EQ(m_tasks.CountUnfinishedTasks("R2"), 1);
    // Taken as a wildcard, "_" would match "/XaY/" too and give 2; in the next line "%" would
    // match all four folders that begin with X and give 4.
    EXPECT_EQ(m_tasks.CountUnfinishedTasks("X_Y"), 1);
    EXPECT_EQ(m_tasks.CountUnfinishedTasks("X%"), 1);
    EXPECT_EQ(m_tasks.CountUnfinishedTasks("X'Z"), 1);
    EXPECT_EQ(m_tasks.CountUnfinishedTasks("none"), 0);
}

TEST_F(TaskTableTest, TaskWindowListsKeepTheirLimitsAndOrders)
{
    // 105 finished tasks (one a conflict), newest last; 3 failures of one path and one of another.
    for (int i = 1; i <= 105; ++i)
        Add("/R/f" + std::to_string(i), i == 105 ? CLASH : DOWNLOAD, TASK_FINISHED, 1000 + i);
    // The latest failure goes in second of the three, so picking the first or the last inserted
    // row would give the wrong FILE_ID.
    Add("/R/bad", UPLOAD, TASK_FAILED, 50, "old");
    Add("/R/bad", UPLOAD, TASK_FAILED, 70, "latest");
    Add("/R/bad", UPLOAD, TASK_FAILED, 60, "middle");
    Add("/R/worse", UPLOAD, TASK_FAILED, 40, "w");
    const int waiting = Add("/R/w", UPLOAD, TASK_WAITING, 5);
    // Queued after the waiting task but with an earlier begin time, so listing by ID instead of by
    // time would swap the two.
    const int stopped = Add("/R/s", UPLOAD, TASK_STOPPED, 1);

    std::vector<tagTaskTableRow> finished;
    ASSERT_TRUE(m_tasks.SelectFinishedTasks(finished));
    // 105 finished tasks less the conflict leave 104. The limit of 100 keeps f104 down to f5, and
    // the oldest four, f1 to f4, drop out.
    ASSERT_EQ(finished.size(), 100u);
    EXPECT_EQ(finished.front().REL_DIR, "/R/f104") << "newest first, the conflict left out";
    EXPECT_EQ(finished.back().REL_DIR, "/R/f5");

    std::vector<tagTaskTableRow> recent;
    ASSERT_TRUE(m_tasks.SelectRecentTasks(recent));
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front().REL_DIR, "/R/f105") << "conflicts included";
    EXPECT_EQ(recent.front().TYPE, CLASH);

    std::vector<tagTaskTableRow> failed;
    ASSERT_TRUE(m_tasks.SelectFailedTasks(failed));
    // Four failures but two paths: each path is listed once.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].REL_DIR, "/R/bad");
    EXPECT_EQ(failed[0].END_TIME, 70);
    EXPECT_EQ(failed[0].FILE_ID, "latest") << "every column from the latest failure";
    EXPECT_EQ(failed[1].REL_DIR, "/R/worse");

    std::vector<tagTaskTableRow> unfinished;
    ASSERT_TRUE(m_tasks.SelectUnfinishedTasks(unfinished));
    // The begin times behind this order are 1, 5, 40, 50, 60 and 70. Failed tasks belong to this
    // list, each with its own row, although CountUnfinishedTasks leaves them out.
    EXPECT_EQ(PathsOf(unfinished), (Paths{"/R/s", "/R/w", "/R/worse", "/R/bad", "/R/bad", "/R/bad"}))
        << "every state but finished, by BEGIN_TIME";
    EXPECT_EQ(unfinished[0].ID, stopped);
    EXPECT_EQ(unfinished[1].ID, waiting);

    std::vector<tagTaskTableRow> noneRecent;
    ASSERT_TRUE(m_tasks.DeleteFinishedTasks());
    // The failed, waiting and stopped tasks are still stored, so the false result also shows that
    // the recent list draws on finished tasks alone.
    EXPECT_FALSE(m_tasks.SelectRecentTasks(noneRecent)) << "true only when a row came";
}

TEST_F(TaskTableTest, UnfinishedListingCarriesTheLocalRowsDepthAndType)
{
    tagLocalRow folder = LocalFile("/R/", "docs");
    // LocalFile makes a row of type "F", as the file below shows, so the folder's type has to be
    // set by hand.
    folder.LOCAL_TYPE = "D";
    folder.CATALOG_NUM = 1;
    tagLocalRow file = LocalFile("/R/docs/", "a.txt");
    file.CATALOG_NUM = 2;
    CLocalT& local = m_db;
    ASSERT_TRUE(local.InsertLocalTable(folder));
    ASSERT_TRUE(local.InsertLocalTable(file));

    Add("/R/docs/a.txt", UPLOAD, TASK_WAITING);
    Add("/R/docs", DCREATE, TASK_SYNCING);
    Add("/R/new.txt", UPLOAD, TASK_EXCEPTION);
    Add("/R/done.txt", UPLOAD, TASK_FINISHED);
    Add("/R/bad.txt", UPLOAD, TASK_FAILED);
    std::vector<tagTaskTableRow> rows;
    ASSERT_TRUE(m_tasks.SelectUnfinishedTasksWithLocal(rows));
    // The failed task is missing here, unlike in SelectUnfinishedTasks, which lists it.
    ASSERT_EQ(PathsOf(rows), (Paths{"/R/docs/a.txt", "/R/docs", "/R/new.txt"}));
    EXPECT_EQ(rows[0].CATALOG_NUM, 2);
    EXPECT_EQ(rows[0].LOCAL_TYPE, "F");
    EXPECT_EQ(rows[1].CATALOG_NUM, 1);
    EXPECT_EQ(rows[1].LOCAL_TYPE, "D");
    // The task is listed even without a local row; depth 0 and an empty type are what a caller
    // gets then.
    EXPECT_EQ(rows[2].CATALOG_NUM, 0) << "no local row";
    EXPECT_EQ(rows[2].LOCAL_TYPE, "");
}

// The local row of a task is the one whose folder path followed by its name is the task's REL_DIR, and
// no other: names with blanks, quotes, wildcards and non-ASCII letters, the same name in another
// folder, and paths that only look alike.
TEST_F(TaskTableTest, UnfinishedListingFindsExactlyTheItemsOwnLocalRow)
{
    const std::vector<std::pair<std::string, std::string>> locals = {
        {"/R/", "a.txt"},        {"/R/docs/", "a.txt"}, {"/R/docs/", "数据 文件.txt"},
        {"/R/it's/", "x_%.txt"}, {"/R/a/b/", "c"},      {"/R/docs/", ".hidden"},
        {"/R/x y/", "ü"},        {"/R2/", "a.txt"},
    };
    CLocalT& local = m_db;
    for (size_t i = 0; i < locals.size(); ++i) {
        tagLocalRow row = LocalFile(locals[i].first, locals[i].second);
        // The depth serves as a label for the local row: values 10 to 17 name one row each, and
        // none is the 0 that means no local row.
        row.CATALOG_NUM = static_cast<int>(i) + 10;
        ASSERT_TRUE(local.InsertLocalTable(row));
    }
    // The first eight paths each belong to one local row. The other eight come close: a wrong
    // folder, a lost slash, a folder path without a name, another letter case, a letter where the
    // name has "_", a bare name, a slash too many, and a parent folder.
    const Paths tasks = {"/R/a.txt",        "/R/docs/a.txt", "/R/docs/数据 文件.txt",
                         "/R/it's/x_%.txt", "/R/a/b/c",      "/R/docs/.hidden",
                         "/R/x y/ü",        "/R2/a.txt",     "/R/x/a.txt",
                         "/R/docsa.txt",    "/R/docs/",      "/R/docs/A.txt",
                         "/R/it's/xa%.txt", "a.txt",         "/R/a/b/c/",
                         "/R/a/b"};
    for (const std::string& path : tasks)
        Add(path, UPLOAD, TASK_WAITING);

    std::vector<tagTaskTableRow> rows;
    ASSERT_TRUE(m_tasks.SelectUnfinishedTasksWithLocal(rows));
    ASSERT_EQ(PathsOf(rows), tasks) << "one row per task, by ID";
    for (const tagTaskTableRow& row : rows) {
        int expected = 0;
        // Works out the expected label by plainly joining folder and name, apart from the query
        // under test; a path without a match keeps 0.
        for (size_t i = 0; i < locals.size(); ++i)
            if (locals[i].first + locals[i].second == row.REL_DIR)
                expected = static_cast<int>(i) + 10;
        EXPECT_EQ(row.CATALOG_NUM, expected) << row.REL_DIR;
        EXPECT_EQ(row.LOCAL_TYPE, expected ? "F" : "") << row.REL_DIR;
    }
}

TEST_F(TaskTableTest, BulkStateChangesTouchOnlyTheirStates)
{
    // Relies on the six states being numbered 0 to 5 without a gap. Each path is named after its
    // state, so "/R/4" is the waiting task.
    for (int state = TASK_STOPPED; state <= TASK_FAILED; ++state)
        Add("/R/" + std::to_string(state), UPLOAD, state);
    Add("/R/4", DOWNLOAD, TASK_SYNCING); // a second task of the path "/R/4"
    // Returns the states in the order the rows were added, so a position in the vectors below
    // always means the same task until rows are deleted.
    const auto states = [&] {
        std::vector<tagTaskTableRow> rows;
        EXPECT_TRUE(m_tasks.SelectAllTaskTable(rows));
        std::vector<int> out;
        for (const tagTaskTableRow& row : rows)
            out.push_back(row.STATE);
        return out;
    };
    ASSERT_TRUE(m_tasks.StopWaitingTasks());
    // Only the fifth task changes, from waiting (4) to stopped (0); the syncing, finished,
    // exception and failed ones stay as they are.
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 2, 3, 0, 5, 1}));
    ASSERT_TRUE(m_tasks.WaitStoppedTasks());
    // The first task was stopped from the start and is set waiting as well: stopping keeps no note
    // of which tasks had been waiting before.
    EXPECT_EQ(states(), (std::vector<int>{4, 1, 2, 3, 4, 5, 1}));
    tagTaskTableRow path;
    path.REL_DIR = "/R/4";
    // Both tasks of the path are finished, whatever their type or state: the waiting upload and
    // the syncing download. The probe has no ID set, so no row marks a point in the queue as in
    // the next test.
    ASSERT_TRUE(m_tasks.FinishTasksByRelDir(path));
    EXPECT_EQ(states(), (std::vector<int>{4, 1, 2, 3, 2, 5, 2}));

    std::vector<tagTaskTableRow> byState;
    tagTaskTableRow templ;
    templ.STATE = TASK_FINISHED;
    ASSERT_TRUE(m_tasks.SelectTasksByState(byState, templ));
    // The third task was finished from the start; the fifth and seventh became so just now.
    EXPECT_EQ(byState.size(), 3u);
    EXPECT_EQ(templ.ID, byState.back().ID) << "the template holds the last row";

    ASSERT_TRUE(m_tasks.DeleteFinishedTasks());
    ASSERT_TRUE(m_tasks.DeleteFailedTasks());
    // The three finished tasks and the failed one are gone, which leaves the first, second and
    // fourth.
    EXPECT_EQ(states(), (std::vector<int>{4, 1, 3}));
}

// A deletion's end finishes the other tasks of its path, but for the creation or upload of an item made
// there again, queued after the deletion: finished, it still ran, and the folder made again was queued a
// second time and made twice on the cloud.
TEST_F(TaskTableTest, FinishingAPathsTasksLeavesAnItemMadeThereAgainAfterTheRowLive)
{
    // Same type and path as the creation queued after the deletion, so only its place before the
    // deletion can make the difference.
    const int before = Add("/R/pics", SER_DCREATE, TASK_WAITING);
    tagTaskTableRow deletion;
    deletion.REL_DIR = "/R/pics";
    // This id is the dividing line. Ids grow with each insert, so a larger one means that the task
    // was queued after the deletion.
    deletion.ID = Add("/R/pics", SER_DDEL, TASK_SYNCING);
    const int madeAgain = Add("/R/pics", SER_DCREATE, TASK_WAITING);
    const int uploadAgain = Add("/R/pics", UPLOAD, TASK_WAITING);
    // Queued after the deletion too, yet it must be finished: a later place alone does not spare a
    // task, its type must be a creation or an upload.
    const int downloadAfter = Add("/R/pics", DOWNLOAD, TASK_WAITING);
    ASSERT_TRUE(m_tasks.FinishTasksByRelDir(deletion));
    std::vector<tagTaskTableRow> rows;
    ASSERT_TRUE(m_tasks.SelectAllTaskTable(rows));
    const auto stateOf = [&](int id) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const tagTaskTableRow& row) { return row.ID == id; });
        // No state has the value -1, so a task that was deleted instead of finished fails its
        // comparison.
        return found == rows.end() ? -1 : found->STATE;
    };
    EXPECT_EQ(stateOf(before), TASK_FINISHED);
    EXPECT_EQ(stateOf(deletion.ID), TASK_FINISHED);
    EXPECT_EQ(stateOf(madeAgain), TASK_WAITING);
    EXPECT_EQ(stateOf(uploadAgain), TASK_WAITING);
    EXPECT_EQ(stateOf(downloadAfter), TASK_FINISHED);
}

TEST_F(TaskTableTest, OldFileGainsTheFailureReasonColumn)
{
    testsupport::TempDir dir;
    CUserDB old;
    // Opened without InitDatabase, so that the old table layout written below is in place before
    // CreateTable first runs.
    ASSERT_TRUE(old.OpenDatabase(dir.File("old.db")));
    // This table has every column but SYS_FAIL_REASON, and its one row is in state 5, failed, so
    // SelectFailedTasks can read it back after the upgrade.
    ASSERT_TRUE(
        old.ExecuteSql("CREATE TABLE T_TASK( ID INTEGER PRIMARY KEY AUTOINCREMENT, TASK_ID TEXT DEFAULT '', "
                       "URL TEXT DEFAULT '',"
                       "REL_DIR TEXT DEFAULT '', NEW_DIR TEXT DEFAULT '', FILE_ID TEXT DEFAULT '',"
                       "DEALED_SIZE INTEGER, TOTAL_SIZE INTEGER, TYPE INTEGER,"
                       "STATE INTEGER, REMARK TEXT DEFAULT '', BEGIN_TIME DATATIME,"
                       "END_TIME DATATIME, FILE_VERSION TEXT DEFAULT '', PRIORITY INTEGER, TRYTIMES INTEGER);"
                       "INSERT INTO T_TASK(REL_DIR, TYPE, STATE) VALUES('/R/old', 1, 5);"));
    CTaskT& tasks = old;
    // The result tells whether an upgrade was made, not whether the table can be used: the second
    // call returns false on a table that is in order.
    EXPECT_TRUE(tasks.CreateTable()) << "the upgrade ran";
    EXPECT_FALSE(tasks.CreateTable()) << "nothing left to upgrade";
    std::vector<tagTaskTableRow> failed;
    ASSERT_TRUE(tasks.SelectFailedTasks(failed));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].REL_DIR, "/R/old");
    // A row written before the column existed reads as 0, the same value as a task without a
    // recorded reason.
    EXPECT_EQ(failed[0].SYS_FAIL_REASON, 0);
}

TEST(TaskTableClosed, EveryOperationReturnsItsFailureValue)
{
    CUserDB db; // never opened
    CTaskT& tasks = db;
    tagTaskTableRow row;
    row.REL_DIR = "/R/a";
    EXPECT_FALSE(tasks.InsertTaskTable(row));
    // A failed insert leaves no id behind that a caller could take for a stored task.
    EXPECT_EQ(row.ID, 0);
    EXPECT_FALSE(tasks.SelectTaskByRelDir(row));
    EXPECT_FALSE(tasks.SelectLastEndTime(row));
    // Here the false result sets this apart from an open table without a matching task, where
    // END_TIME is 0 as well but the call returns true.
    EXPECT_EQ(row.END_TIME, 0);
    // The count has no failure value of its own: a closed database looks the same as a folder
    // without unfinished tasks.
    EXPECT_EQ(tasks.CountUnfinishedTasks("R"), 0);
    std::vector<tagTaskTableRow> rows;
    EXPECT_FALSE(tasks.SelectAllTaskTable(rows));
    EXPECT_FALSE(tasks.SelectUnfinishedTasksWithLocal(rows));
    EXPECT_FALSE(tasks.SelectMaxTaskId(row));
    EXPECT_TRUE(rows.empty());
}

} // namespace
