// The task table T_TASK: its statements. Columns are named in every read, so the positions below hold
// for old and new files alike; no statement text is ever built from a value.
#include "Public/inc/Database/TaskT.h"

#include "Public/inc/Database/PathPrefix.h"
#include "Public/inc/Database/SqlStatement.h"

namespace {

// Positions 0 to 16: ID to SYS_FAIL_REASON.
// clang-format off
#define TASK_COLUMNS                                                                                         \
    "ID, TASK_ID, URL, REL_DIR, NEW_DIR, FILE_ID, DEALED_SIZE, TOTAL_SIZE, TYPE, STATE, REMARK, "            \
    "BEGIN_TIME, END_TIME, FILE_VERSION, PRIORITY, TRYTIMES, SYS_FAIL_REASON"
// REL_DIR up to and including its last "/".
#define TASK_FOLDER "rtrim(task.REL_DIR, replace(task.REL_DIR, '/', ''))"
// The columns of the list for the task window: ID, REL_DIR, NEW_DIR, sizes, TYPE, times and STATE.
#define TASK_LIST_COLUMNS "ID, REL_DIR, NEW_DIR, DEALED_SIZE, TOTAL_SIZE, TYPE, BEGIN_TIME, END_TIME, STATE"
// clang-format on

void ReadShort(const CSqlStatement& st, tagTaskTableRow& row)
{
    // Takes positions 0 to 12 of TASK_COLUMNS. FILE_VERSION, PRIORITY, TRYTIMES and
    // SYS_FAIL_REASON keep whatever the record held before, so a caller that reuses a record must
    // not take them for the found row's values.
    row.ID = st.Int(0);
    row.TASK_ID = st.Text(1);
    row.URL = st.Text(2);
    row.REL_DIR = st.Text(3);
    row.NEW_DIR = st.Text(4);
    row.FILE_ID = st.Text(5);
    row.DEALED_SIZE = st.Int64(6);
    row.TOTAL_SIZE = st.Int64(7);
    row.TYPE = st.Int(8);
    row.STATE = st.Int(9);
    row.REMARK = st.Text(10);
    row.BEGIN_TIME = st.Int64(11);
    row.END_TIME = st.Int64(12);
}

void ReadFull(const CSqlStatement& st, tagTaskTableRow& row)
{
    // Adds positions 13 to 15 but not SYS_FAIL_REASON at 16; the callers that want it read it
    // themselves after this call.
    ReadShort(st, row);
    row.FILE_VERSION = st.Text(13);
    row.PRIORITY = st.Int(14);
    row.TRYTIMES = st.Int(15);
}

void ReadListColumns(const CSqlStatement& st, tagTaskTableRow& row)
{
    // Positions of TASK_LIST_COLUMNS. SelectFailedTasks writes out the same nine columns in the
    // same order before its own two, so a change of order has to be made in all three places.
    row.ID = st.Int(0);
    row.REL_DIR = st.Text(1);
    row.NEW_DIR = st.Text(2);
    row.DEALED_SIZE = st.Int64(3);
    row.TOTAL_SIZE = st.Int64(4);
    row.TYPE = st.Int(5);
    row.BEGIN_TIME = st.Int64(6);
    row.END_TIME = st.Int64(7);
    row.STATE = st.Int(8);
}

// Binds the sixteen columns that the insert and the update write, TASK_ID to SYS_FAIL_REASON, at 1..16.
bool BindWrittenColumns(CSqlStatement& st, const tagTaskTableRow& row)
{
    // The order is shared by the column lists of InsertTaskTable and UpdateTaskTable. The chain
    // stops at the first bind that fails, and the callers then do not run the statement. ID is
    // left out: the insert lets SQLite assign it and the update binds it at 17.
    return st.BindText(1, row.TASK_ID) && st.BindText(2, row.URL) && st.BindText(3, row.REL_DIR) &&
           st.BindText(4, row.NEW_DIR) && st.BindText(5, row.FILE_ID) && st.BindInt64(6, row.DEALED_SIZE) &&
           st.BindInt64(7, row.TOTAL_SIZE) && st.BindInt(8, row.TYPE) && st.BindInt(9, row.STATE) &&
           st.BindText(10, row.REMARK) && st.BindInt64(11, row.BEGIN_TIME) &&
           st.BindInt64(12, row.END_TIME) && st.BindText(13, row.FILE_VERSION) &&
           st.BindInt(14, row.PRIORITY) && st.BindInt(15, row.TRYTIMES) &&
           st.BindInt(16, row.SYS_FAIL_REASON);
}

// A list of task-window rows from a fixed statement.
bool ListTaskWindowRows(CSqliteTool& db, const char* sql, std::vector<tagTaskTableRow>& rows)
{
    CSqlStatement st(db, sql);
    // Each row starts as a new record, so fields outside the nine list columns hold their initial
    // values, not data from the table.
    return st.ListRows(rows, ReadListColumns);
}

} // namespace

// The result is that of the ALTER alone. A new file and an older one without SYS_FAIL_REASON both
// give true; a file that already has the column gives false, although its table and indexes are
// usable. On an existing table the CREATE fails as well, and inside an open transaction such a
// failure makes the later Commit roll back, so this must not run within a batch.
bool CTaskT::CreateTable()
{
    ExecuteSql(
        "CREATE TABLE T_TASK( ID INTEGER PRIMARY KEY AUTOINCREMENT, TASK_ID TEXT DEFAULT '', "
        "URL TEXT DEFAULT '', REL_DIR TEXT DEFAULT '', NEW_DIR TEXT DEFAULT '', FILE_ID TEXT DEFAULT '', "
        "DEALED_SIZE INTEGER, TOTAL_SIZE INTEGER, TYPE INTEGER, STATE INTEGER, REMARK TEXT DEFAULT '', "
        "BEGIN_TIME DATATIME, END_TIME DATATIME, FILE_VERSION TEXT DEFAULT '', PRIORITY INTEGER, "
        "TRYTIMES INTEGER)");
    const bool added = ExecuteSql("ALTER TABLE T_TASK ADD SYS_FAIL_REASON INTEGER");
    // Queueing a task looks the table up by the item's path, its id and a move's new place; without
    // these every lookup read the whole history, and queueing slowed as the table grew. Older files gain
    // them here too.
    ExecuteSql("CREATE INDEX IF NOT EXISTS IX_TASK_REL_DIR ON T_TASK(REL_DIR)");
    ExecuteSql("CREATE INDEX IF NOT EXISTS IX_TASK_FILE_ID ON T_TASK(FILE_ID)");
    ExecuteSql("CREATE INDEX IF NOT EXISTS IX_TASK_NEW_DIR ON T_TASK(NEW_DIR)");
    return added;
}

bool CTaskT::InsertTaskTable(tagTaskTableRow& row)
{
    // RETURNING hands back the id of the row this very statement inserted; a separate max(ID) query
    // could see another thread's insert in between.
    CSqlStatement st(*this, "INSERT INTO T_TASK(TASK_ID, URL, REL_DIR, NEW_DIR, FILE_ID, DEALED_SIZE, "
                            "TOTAL_SIZE, TYPE, STATE, REMARK, BEGIN_TIME, END_TIME, FILE_VERSION, PRIORITY, "
                            "TRYTIMES, SYS_FAIL_REASON) "
                            "VALUES ( ? ,? ,? ,? ,? ,?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID");
    if (!BindWrittenColumns(st, row) || st.Step() != CSqlStatement::EStep::Row)
        return false;
    // The id is taken before the next step, because after that step the statement no longer stands
    // on a row.
    const int id = st.Int(0);
    // The statement has to run to its end: outside a transaction the insert is committed only
    // then, and that can still fail. The record gets its ID only after this, so a failed insert
    // leaves it unchanged.
    if (st.Step() != CSqlStatement::EStep::Done)
        return false;
    row.ID = id;
    return true;
}

// Several tasks may share a path. Each match overwrites the record, and without an ORDER BY the
// one that remains is whichever SQLite returns last. With no match the record stays as it was and
// the result is false.
bool CTaskT::SelectTaskByRelDir(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE REL_DIR = ?");
    if (!st.BindText(1, row.REL_DIR))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        ReadFull(s, row);
        row.SYS_FAIL_REASON = s.Int(16);
    });
}

bool CTaskT::SelectAllTaskTable(std::vector<tagTaskTableRow>& rows)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK");
    return st.ListRows(rows, ReadFull);
}

bool CTaskT::UpdateTaskTable(const tagTaskTableRow& row)
{
    CSqlStatement st(*this, "UPDATE T_TASK SET TASK_ID = ?, URL = ?, REL_DIR = ?, NEW_DIR = ?, FILE_ID = ?, "
                            "DEALED_SIZE = ?, TOTAL_SIZE = ?, TYPE = ?, STATE = ?, REMARK = ?, "
                            "BEGIN_TIME = ?, END_TIME = ?, FILE_VERSION = ?, PRIORITY = ?, TRYTIMES = ?, "
                            "SYS_FAIL_REASON = ? WHERE ID = ?");
    // ID follows the sixteen written columns as parameter 17. An ID that is not in the table still
    // gives true.
    return BindWrittenColumns(st, row) && st.BindInt(17, row.ID) && st.Change();
}

// Only state 2 is left out, so the failed tasks of state 5 are listed here too, oldest BEGIN_TIME
// first.
bool CTaskT::SelectUnfinishedTasks(std::vector<tagTaskTableRow>& rows)
{
    return ListTaskWindowRows(
        *this, "SELECT " TASK_LIST_COLUMNS " FROM T_TASK WHERE STATE !=2 ORDER BY BEGIN_TIME", rows);
}

// Tasks of type 15 stay out of the list and do not use up any of its 100 places, since the filter
// applies before the limit.
bool CTaskT::SelectFinishedTasks(std::vector<tagTaskTableRow>& rows)
{
    return ListTaskWindowRows(*this,
                              "SELECT " TASK_LIST_COLUMNS " FROM T_TASK WHERE STATE = 2 AND TYPE!=15 "
                              "ORDER BY END_TIME DESC LIMIT 100",
                              rows);
}

// The template is both filter and work record: its STATE is bound first, then every row is read
// into it and copied out. Fields that ReadFull does not touch therefore pass from the template
// into each result, and after the call it holds the last row read.
bool CTaskT::SelectTasksByState(std::vector<tagTaskTableRow>& rows, tagTaskTableRow& templ)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE = ? ORDER BY BEGIN_TIME");
    if (!st.BindInt(1, templ.STATE))
        return false;
    return st.List([&](const CSqlStatement& s) {
        ReadFull(s, templ);
        rows.push_back(templ);
    });
}

bool CTaskT::SelectTaskByTaskId(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE TASK_ID = ?");
    if (!st.BindText(1, row.TASK_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadFull(s, row); });
}

// For REL_DIR "/a/b/c.txt" the replace gives "abc.txt", rtrim strips those characters back to the
// last "/" and leaves "/a/b/", and substr from 5 + 1 = 6 gives "c.txt". A path without "/" gives
// an empty folder and the whole text as name. Unlike SelectUnfinishedTasks, state 5 is left out as
// well.
bool CTaskT::SelectUnfinishedTasksWithLocal(std::vector<tagTaskTableRow>& rows)
{
    // The item's local row is the one whose folder path and name make up REL_DIR. Comparing the two
    // columns with REL_DIR split at its last "/" (rtrim drops every trailing character but "/") finds
    // it through the table's unique (name, folder) index; comparing their concatenation instead reads
    // the whole local table once per task, seconds per listing with a large sync folder.
    CSqlStatement st(
        *this, "SELECT task.ID, task.TASK_ID, task.URL, task.REL_DIR, task.NEW_DIR, task.FILE_ID, "
               "task.DEALED_SIZE, task.TOTAL_SIZE, task.TYPE, task.STATE, task.REMARK, task.BEGIN_TIME, "
               "task.END_TIME, task.FILE_VERSION, task.PRIORITY, task.TRYTIMES, task.SYS_FAIL_REASON, "
               "local.CATALOG_NUM, local.LOCAL_TYPE FROM T_TASK AS task LEFT JOIN T_SYNC_LOCAL AS local "
               "ON local.LOCAL_RELPATH = " TASK_FOLDER " AND local.LOCAL_NAME = "
               "substr(task.REL_DIR, length(" TASK_FOLDER ") + 1) "
               "WHERE task.STATE != 2 AND task.STATE != 5 ORDER BY task.ID");
    return st.List([&](const CSqlStatement& s) {
        tagTaskTableRow row;
        ReadFull(s, row);
        row.SYS_FAIL_REASON = s.Int(16);
        // These two come from the LEFT JOIN: a task whose item has no local row is still listed,
        // with both columns NULL.
        row.CATALOG_NUM = s.Int(17);
        row.LOCAL_TYPE = s.Text(18);
        rows.push_back(row);
    });
}

bool CTaskT::SelectRecentTasks(std::vector<tagTaskTableRow>& rows)
{
    CSqlStatement st(*this, "SELECT REL_DIR, DEALED_SIZE, TOTAL_SIZE, TYPE, BEGIN_TIME, END_TIME FROM T_TASK "
                            "WHERE STATE = 2 ORDER BY END_TIME DESC LIMIT 0,10");
    // Lookup decides the result here, not List: true means that at least one row was added, so a
    // table without tasks of state 2 gives false where the other listings give true.
    return st.Lookup([&](const CSqlStatement& s) {
        tagTaskTableRow row;
        row.REL_DIR = s.Text(0);
        row.DEALED_SIZE = s.Int64(1);
        row.TOTAL_SIZE = s.Int64(2);
        row.TYPE = s.Int(3);
        row.BEGIN_TIME = s.Int64(4);
        row.END_TIME = s.Int64(5);
        rows.push_back(row);
    });
}

// With ID 0 the exception is off and every task of the path goes to state 2. With ID 40, a task 45
// of type 16 stays as it is, while a task 38 of type 16 and a task 45 of type 2 are both set to 2.
bool CTaskT::FinishTasksByRelDir(const tagTaskTableRow& row)
{
    // A creation or upload queued after the row (of a known ID) is of an item made there again.
    CSqlStatement st(*this, "UPDATE T_TASK SET STATE = 2 WHERE STATE!=2 AND REL_DIR = ?1 AND "
                            "NOT (?2 > 0 AND ID > ?2 AND TYPE IN (1, 16, 19))");
    return st.BindText(1, row.REL_DIR) && st.BindInt(2, row.ID) && st.Change();
}

// WaitStoppedTasks moves state 0 back to 4, but it is no exact undo: tasks that were already in
// state 0 before this call go to 4 with the rest.
bool CTaskT::StopWaitingTasks()
{
    return ExecuteSql("UPDATE T_TASK SET STATE = 0  WHERE STATE = 4");
}

// AUTOINCREMENT keeps its counter when the rows go, so later tasks still get higher IDs than any
// before. FinishTasksByRelDir relies on that when it compares IDs to tell which task was queued
// later.
bool CTaskT::ClearTaskTable()
{
    return ExecuteSql("DELETE FROM T_TASK");
}

int CTaskT::CountUnfinishedTasks(const std::string& root)
{
    // The range from ?1 up to but not including ?2 selects by prefix without LIKE, so "%" and "_"
    // in a path are plain characters and the index on REL_DIR can serve the search. The result of
    // CountUnder is not passed on, so a caller cannot tell a failed count from a real one.
    int count = 0;
    CountUnder(*this,
               "SELECT COUNT(1) FROM T_TASK WHERE (STATE = 0 OR STATE = 1 OR STATE = 4 OR "
               "STATE = 3) AND REL_DIR >= ?1 AND REL_DIR < ?2",
               BindingPrefix(root), count);
    return count;
}

bool CTaskT::SelectMaxTaskId(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT max(ID) FROM T_TASK");
    // An aggregate without GROUP BY gives exactly one row even for an empty table, where its value
    // is NULL. True therefore means that the query ran, not that a task exists.
    return st.List([&](const CSqlStatement& s) { row.ID = s.Int(0); });
}

// Two failures of one path, ID 3 ending at 100 and ID 9 ending at 200, give one row with ID 9 and
// 200. The limit thus counts paths, not failures.
bool CTaskT::SelectFailedTasks(std::vector<tagTaskTableRow>& rows)
{
    // With max() SQLite takes the bare columns of a group from the row holding the maximum, so each
    // path reports its latest failure (a GROUP BY over an ordered subquery guarantees no such thing).
    CSqlStatement st(*this, "SELECT ID, REL_DIR, NEW_DIR, DEALED_SIZE, TOTAL_SIZE, TYPE, BEGIN_TIME, "
                            "MAX(END_TIME) AS END_TIME, STATE, SYS_FAIL_REASON, FILE_ID FROM T_TASK "
                            "WHERE STATE = 5 GROUP BY REL_DIR ORDER BY END_TIME DESC LIMIT 100");
    return st.List([&](const CSqlStatement& s) {
        tagTaskTableRow row;
        ReadListColumns(s, row);
        row.SYS_FAIL_REASON = s.Int(9);
        row.FILE_ID = s.Text(10);
        rows.push_back(row);
    });
}

// A path without a matching task still gives true, because MAX returns one row holding NULL. When
// the statement fails, END_TIME keeps the value the caller passed in.
bool CTaskT::SelectLastEndTime(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT MAX(END_TIME) FROM T_TASK WHERE REL_DIR = ?1 AND TYPE IN (2, 6, 17) "
                            "AND STATE = 2");
    if (!st.BindText(1, row.REL_DIR))
        return false;
    return st.List([&](const CSqlStatement& s) { row.END_TIME = s.Int64(0); });
}

bool CTaskT::SelectLastEndTimeOfType(tagTaskTableRow& row)
{
    // Cleared before anything can fail, so a false result leaves 0 and not an old time, unlike
    // SelectLastEndTime.
    row.END_TIME = 0;
    CSqlStatement st(*this,
                     "SELECT MAX(END_TIME) FROM T_TASK WHERE REL_DIR = ?1 AND TYPE = ?2 AND STATE = 2");
    if (!st.BindText(1, row.REL_DIR) || !st.BindInt(2, row.TYPE))
        return false;
    return st.List([&](const CSqlStatement& s) { row.END_TIME = s.Int64(0); });
}

// The state test admits 0, 1, 3 and 4, the same states the move lookups below list by number. Only
// the columns of ReadShort are filled.
bool CTaskT::SelectLiveTaskByRelDir(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE!=2 AND STATE<5 AND REL_DIR = ?");
    if (!st.BindText(1, row.REL_DIR))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

bool CTaskT::DeleteFinishedTasks()
{
    CSqlStatement st(*this, "DELETE FROM T_TASK WHERE STATE = 2");
    return st.Change();
}

bool CTaskT::DeleteFailedTasks()
{
    CSqlStatement st(*this, "DELETE FROM T_TASK WHERE STATE =5");
    return st.Change();
}

bool CTaskT::DeleteTaskById(const tagTaskTableRow& row)
{
    CSqlStatement st(*this, "DELETE FROM T_TASK WHERE ID = ?");
    return st.BindInt(1, row.ID) && st.Change();
}

// State is not tested, so a task already in state 2 or 5 can be the answer. Of several tasks with
// this target, the highest ID, the one queued last, is returned.
bool CTaskT::SelectTaskByNewDir(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE TYPE IN (4, 5, 7, 8, 10, 11, 13, 14) "
                            "AND NEW_DIR = ? ORDER BY ID DESC LIMIT 1");
    if (!st.BindText(1, row.NEW_DIR))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadFull(s, row); });
}

bool CTaskT::WaitStoppedTasks()
{
    return ExecuteSql("UPDATE T_TASK SET STATE = 4 WHERE STATE = 0");
}

bool CTaskT::SelectLiveTaskByFileIdAndType(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE!=2 AND STATE<5 AND FILE_ID = ? "
                            "AND TYPE = ?");
    if (!st.BindText(1, row.FILE_ID) || !st.BindInt(2, row.TYPE))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

// Both the target and the FILE_ID must match; SelectAnyLiveFileMoveTo asks the same question for
// any file.
bool CTaskT::SelectLiveFileMoveTo(tagTaskTableRow& row)
{
    CSqlStatement st(*this,
                     "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE IN (0, 1, 3, 4) AND TYPE IN (10, 11) "
                     "AND NEW_DIR = ? AND FILE_ID = ?");
    if (!st.BindText(1, row.NEW_DIR) || !st.BindText(2, row.FILE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

bool CTaskT::SelectAnyLiveFileMoveTo(tagTaskTableRow& row)
{
    CSqlStatement st(*this,
                     "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE IN (0, 1, 3, 4) AND TYPE IN (10, 11) "
                     "AND NEW_DIR = ?");
    if (!st.BindText(1, row.NEW_DIR))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

// Covers both type pairs, 10 and 11 as well as 13 and 14, and matches the path the item leaves
// (REL_DIR), not its target.
bool CTaskT::SelectLiveMoveAwayOf(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE IN (0, 1, 3, 4) "
                            "AND TYPE IN (10, 11, 13, 14) AND REL_DIR = ? AND FILE_ID = ?");
    if (!st.BindText(1, row.REL_DIR) || !st.BindText(2, row.FILE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

bool CTaskT::SelectLiveFileMoveOf(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE IN (0, 1, 3, 4) "
                            "AND TYPE IN (10, 11) AND FILE_ID = ?");
    if (!st.BindText(1, row.FILE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

bool CTaskT::SelectLiveFolderMoveOf(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE IN (0, 1, 3, 4) "
                            "AND TYPE IN (13, 14) AND FILE_ID = ?");
    if (!st.BindText(1, row.FILE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

bool CTaskT::SelectLiveFolderMoveTo(tagTaskTableRow& row)
{
    CSqlStatement st(*this,
                     "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE IN (0, 1, 3, 4) AND TYPE IN (13, 14) "
                     "AND NEW_DIR = ?");
    if (!st.BindText(1, row.NEW_DIR))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

// The counterpart of SelectLiveFolderMoveTo: the same types and states, matched on REL_DIR in
// place of NEW_DIR.
bool CTaskT::SelectLiveFolderMoveFrom(tagTaskTableRow& row)
{
    CSqlStatement st(*this,
                     "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE IN (0, 1, 3, 4) AND TYPE IN (13, 14) "
                     "AND REL_DIR = ?");
    if (!st.BindText(1, row.REL_DIR))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}

// Looks for types 7 and 8, not the 13 and 14 of the live folder lookups. When two tasks ended at
// the same time, the higher ID decides.
bool CTaskT::SelectFinishedFolderMoveFrom(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE = 2 AND TYPE IN (7, 8) "
                            "AND REL_DIR = ? ORDER BY END_TIME DESC, ID DESC LIMIT 1");
    if (!st.BindText(1, row.REL_DIR))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadFull(s, row); });
}

// The bound is 6 here, not 5, so a task in state 5 is found too, which SelectLiveTaskByRelDir
// would pass over.
bool CTaskT::SelectTaskByRelDirAndType(tagTaskTableRow& row)
{
    CSqlStatement st(*this, "SELECT " TASK_COLUMNS " FROM T_TASK WHERE STATE!=2 AND STATE<6 AND REL_DIR = ? "
                            "AND TYPE = ?");
    if (!st.BindText(1, row.REL_DIR) || !st.BindInt(2, row.TYPE))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadShort(s, row); });
}
