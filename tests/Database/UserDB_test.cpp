// The user database and the factory: new and old files open with their tables, defaults and settings;
// reopening switches files; and the subtree operations (delete, rename, unbind) reach exactly their
// subtree whatever a name holds ("_", "'", ":", look-alike siblings, bindings whose ids share a
// beginning, paths far beyond any statement-text limit), all tables or none.
#include "Public/inc/Database/AccountDB.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/DatabaseFactory.h"
#include "Public/inc/Database/LoginDB.h"
#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace {

using Names = std::vector<std::string>;

Names Columns(CSqliteTool& db, const std::string& table)
{
    Names names;
    CSqlStatement st(db, "SELECT name FROM pragma_table_info(?)");
    if (st.BindText(1, table))
        st.List([&](const CSqlStatement& s) { names.push_back(s.Text(0)); });
    return names;
}

// Reads the first column of the first row as text. A statement that yields no row gives "", which
// differs from each value the tests expect, so a failed read shows up as a mismatch.
std::string Pragma(CSqliteTool& db, const char* sql)
{
    CSqlStatement st(db, sql);
    return st.Step() == CSqlStatement::EStep::Row ? st.Text(0) : "";
}

bool HasColumn(CSqliteTool& db, const std::string& table, const std::string& column)
{
    const Names names = Columns(db, table);
    return std::find(names.begin(), names.end(), column) != names.end();
}

TEST(UserDbOpen, NewFileGetsTablesDefaultsAndSettings)
{
    // Declared before the database object, so it is destroyed after it: the file is let go while
    // the directory object still exists. The other tests keep the same order.
    testsupport::TempDir dir;
    CUserDB db;
    ASSERT_TRUE(db.InitDatabase(dir.File("user.db")));
    for (const char* table : {"T_ACCOUNT", "T_CONFIG", "T_SYNC_REMOTE", "T_SYNC_LOCAL", "T_SYNC_BASE",
                              "T_TASK", "T_SYNC_DIR_MAP"})
        EXPECT_FALSE(Columns(db, table).empty()) << table;
    EXPECT_TRUE(HasColumn(db, "T_SYNC_LOCAL", "SHARE_STATUS"));
    EXPECT_TRUE(HasColumn(db, "T_TASK", "SYS_FAIL_REASON"));

    std::vector<tagNameValueRow> config;
    ASSERT_TRUE(db.SelectAllConfigTable(config));
    // A set makes the comparison independent of the order in which the rows come back.
    std::set<std::pair<std::string, std::string>> pairs;
    for (const tagNameValueRow& row : config)
        pairs.insert({row.strName, row.strValue});
    EXPECT_EQ(pairs,
              (std::set<std::pair<std::string, std::string>>{{"TIPS_END", "1"}, {"TIPS_UPDATE", "0"}}));

    // The journal mode is stored in the file, but synchronous, temp_store and cache_size belong to
    // the connection. They have to be asked through the object that InitDatabase set up; a second
    // connection would report its own values.
    EXPECT_EQ(Pragma(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Pragma(db, "PRAGMA synchronous"), "1") << "NORMAL";
    EXPECT_EQ(Pragma(db, "PRAGMA temp_store"), "2") << "MEMORY";
    EXPECT_EQ(Pragma(db, "PRAGMA cache_size"), "8000");

    // Tips the user switched off stay off when the file is opened again.
    ASSERT_TRUE(db.UpdateConfigTable({"TIPS_END", "0"}));
    // Opened while the first object still holds the file. If opening wrote the defaults again,
    // TIPS_END would go back to "1" and the check below would fail.
    CUserDB again;
    ASSERT_TRUE(again.InitDatabase(dir.File("user.db")));
    // The name is the key and the value is filled in by the lookup. It starts empty, so a "0"
    // afterwards must have come from the table.
    tagNameValueRow tips{"TIPS_END", ""};
    ASSERT_TRUE(again.SelectConfigTable(tips));
    EXPECT_EQ(tips.strValue, "0");
}

TEST(UserDbOpen, OldLayoutGainsColumnsKeepsRowsAndRunsInWal)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("user.db");
    {
        // A file of the earliest layout, in the rollback journal, with a setting of its own and no tips.
        CUserDB old;
        // OpenDatabase, not InitDatabase: the plain CREATE TABLE statements below would fail on
        // tables that already exist, and the journal must still be in its old mode.
        ASSERT_TRUE(old.OpenDatabase(path));
        // Compared with what InitDatabase must leave behind, this layout lacks DEL_FLAG and
        // SHARE_STATUS in T_SYNC_LOCAL, TOMBSTONED in T_SYNC_REMOTE, SYS_FAIL_REASON in T_TASK,
        // and the whole of T_SYNC_BASE. One row in each table shows whether the data survives the
        // upgrade.
        ASSERT_TRUE(old.ExecuteSql(
            "CREATE TABLE T_CONFIG( CONFIG_NAME TEXT PRIMARY KEY DEFAULT '', CONFIG_VALUE TEXT DEFAULT '' );"
            "INSERT INTO T_CONFIG VALUES('STR_DEFAULT_FOLDER', '/cloud');"
            "CREATE TABLE T_ACCOUNT( ACCOUNT TEXT PRIMARY KEY DEFAULT '', PASSWORD TEXT DEFAULT '' );"
            "INSERT INTO T_ACCOUNT VALUES('13800000000', 'ciphered');"
            "CREATE TABLE T_SYNC_LOCAL( ID INTEGER PRIMARY KEY AUTOINCREMENT, FILE_ID TEXT DEFAULT '', "
            "LOCAL_PARENTID TEXT DEFAULT '', LOCAL_NAME TEXT DEFAULT '', LOCAL_TYPE TEXT DEFAULT '', "
            "LOCAL_SIZE INTEGER, LOCAL_RELPATH TEXT DEFAULT '', LOCAL_TIME TEXT DEFAULT '', LOCAL_ETAG TEXT "
            "DEFAULT '', LOCAL_FILEVERSION TEXT DEFAULT '', LOCAL_MODIFIED TEXT DEFAULT '', LOCAL_STATE TEXT "
            "DEFAULT '', CATALOG_NUM INTEGER, MD5 TEXT DEFAULT '', SYNCSTATE INTEGER, "
            "UNIQUE(LOCAL_NAME, LOCAL_RELPATH));"
            "INSERT INTO T_SYNC_LOCAL(FILE_ID, LOCAL_NAME, LOCAL_TYPE, LOCAL_RELPATH, CATALOG_NUM, "
            "SYNCSTATE) "
            "VALUES('f1', 'a.txt', 'F', '/R/', 1, 2);"
            "CREATE TABLE T_SYNC_REMOTE( REMOTE_ID TEXT PRIMARY KEY DEFAULT '', REMOTE_PARENTID TEXT DEFAULT "
            "'', REMOTE_NAME TEXT DEFAULT '', REMOTE_TYPE TEXT DEFAULT '', REMOTE_SIZE INTEGER, REMOTE_PATH "
            "TEXT DEFAULT '', REMOTE_ETAG TEXT DEFAULT '', REMOTE_FILEVERSION TEXT DEFAULT '', DEL_FLAG "
            "INTEGER DEFAULT 1, MD5 TEXT DEFAULT '');"
            "INSERT INTO T_SYNC_REMOTE(REMOTE_ID, REMOTE_NAME, REMOTE_PATH) VALUES('f1', 'a.txt', '/R/');"
            "CREATE TABLE T_TASK( ID INTEGER PRIMARY KEY AUTOINCREMENT, TASK_ID TEXT DEFAULT '', URL TEXT "
            "DEFAULT '', REL_DIR TEXT DEFAULT '', NEW_DIR TEXT DEFAULT '', FILE_ID TEXT DEFAULT '', "
            "DEALED_SIZE INTEGER, TOTAL_SIZE INTEGER, TYPE INTEGER, STATE INTEGER, REMARK TEXT DEFAULT '', "
            "BEGIN_TIME DATATIME, END_TIME DATATIME, FILE_VERSION TEXT DEFAULT '', PRIORITY INTEGER, "
            "TRYTIMES INTEGER);"
            "INSERT INTO T_TASK(REL_DIR, TYPE, STATE) VALUES('/R/a.txt', 1, 4);"
            "CREATE TABLE T_SYNC_DIR_MAP( ID INTEGER PRIMARY KEY AUTOINCREMENT, REMOTE_ID TEXT DEFAULT '', "
            "LOCAL_PATH TEXT DEFAULT '', TOKEN TEXT DEFAULT '');"
            "INSERT INTO T_SYNC_DIR_MAP(REMOTE_ID, LOCAL_PATH, TOKEN) VALUES('R', '/home/u/Sync', '7');"));
        // Pins the starting point: if the file were already in WAL mode, the "wal" check after the
        // upgrade would prove nothing.
        EXPECT_EQ(Pragma(old, "PRAGMA journal_mode"), "delete");
    }

    // The old object ended with its block, so its connection no longer stands in the way when the
    // file changes its journal mode, which SQLite allows only without other users of the file.
    CUserDB db;
    ASSERT_TRUE(db.InitDatabase(path));
    EXPECT_EQ(Pragma(db, "PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(HasColumn(db, "T_SYNC_LOCAL", "DEL_FLAG"));
    EXPECT_TRUE(HasColumn(db, "T_SYNC_LOCAL", "SHARE_STATUS"));
    EXPECT_TRUE(HasColumn(db, "T_SYNC_REMOTE", "TOMBSTONED"));
    EXPECT_TRUE(HasColumn(db, "T_TASK", "SYS_FAIL_REASON"));
    EXPECT_FALSE(Columns(db, "T_SYNC_BASE").empty()) << "a table the file lacked is created";

    std::vector<tagNameValueRow> config;
    ASSERT_TRUE(db.SelectAllConfigTable(config));
    ASSERT_EQ(config.size(), 1u) << "no defaults are written into an existing table";
    EXPECT_EQ(config[0].strValue, "/cloud");
    tagNameValueRow password{"13800000000", ""};
    EXPECT_TRUE(db.SelectAccountTable(password));
    EXPECT_EQ(password.strValue, "ciphered");

    tagLocalRow local;
    local.FILE_ID = "f1";
    // The cast picks the local table's own lookup from among the table classes that CUserDB
    // combines. The row goes in holding its key, FILE_ID, and comes back filled.
    ASSERT_TRUE(static_cast<CLocalT&>(db).SelectByFileId(local));
    EXPECT_EQ(local.LOCAL_NAME, "a.txt");
    EXPECT_EQ(local.SYNCSTATE, 2);
    std::vector<tagLocalRow> locals;
    ASSERT_TRUE(db.SelectAllLocalTable(locals));
    ASSERT_EQ(locals.size(), 1u);
    EXPECT_EQ(locals[0].SHARE_STATUS, 0) << "older rows read 0 in the new columns";

    tagRemoteRow remote;
    remote.REMOTE_ID = "f1";
    ASSERT_TRUE(static_cast<CRemoteT&>(db).SelectByRemoteId(remote));
    EXPECT_EQ(remote.REMOTE_PATH, "/R/");
    // Rows from before the column read as empty, not "0", so a query that asks for TOMBSTONED =
    // '0' does not match them.
    EXPECT_EQ(remote.TOMBSTONED, "");

    std::vector<tagTaskTableRow> tasks;
    ASSERT_TRUE(db.SelectAllTaskTable(tasks));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].REL_DIR, "/R/a.txt");

    std::vector<tagSyncDirRow> bindings;
    ASSERT_TRUE(db.SelectAllBound(bindings));
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].TOKEN, "7");
}

// The plan SQLite picks for a query: one detail line per step.
std::string QueryPlan(CSqliteTool& db, const std::string& query)
{
    // Column 3 of EXPLAIN QUERY PLAN holds the readable detail text. The query is planned and not
    // run, so its parameters can stay unbound and a DELETE or UPDATE passed in here changes no
    // rows.
    std::string plan;
    CSqlStatement st(db, "EXPLAIN QUERY PLAN " + query);
    st.List([&](const CSqlStatement& s) { plan += s.Text(3) + "\n"; });
    return plan;
}

// Works in three steps: show that the old file answers the path lookup without an index, open it
// with InitDatabase, then show that the plans name the new indexes and the old rows are still
// found.
TEST(UserDbOpen, OldSyncTablesGainTheLookupIndexesAndKeepTheirRows)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("user.db");
    {
        CUserDB old; // the base and remote tables as files made before the indexes hold them
        ASSERT_TRUE(old.OpenDatabase(path));
        ASSERT_TRUE(old.ExecuteSql(
            "CREATE TABLE T_SYNC_BASE ( FILE_ID TEXT PRIMARY KEY DEFAULT '', BASE_PARENTID TEXT DEFAULT '', "
            "BASE_NAME TEXT DEFAULT '', BASE_TYPE TEXT DEFAULT '', BASE_SIZE INTEGER, BASE_RELPATH TEXT "
            "DEFAULT '', BASE_TIME TEXT DEFAULT '', BASE_ETAG TEXT DEFAULT '', BASE_FILEVERSION TEXT "
            "DEFAULT '');"
            "INSERT INTO T_SYNC_BASE(FILE_ID, BASE_NAME, BASE_TYPE, BASE_SIZE, BASE_RELPATH) "
            "VALUES('b1', 'a.txt', 'F', 3221225472, '/R/docs/');"
            "CREATE TABLE T_SYNC_REMOTE( REMOTE_ID TEXT PRIMARY KEY DEFAULT '', REMOTE_PARENTID TEXT DEFAULT "
            "'', REMOTE_NAME TEXT DEFAULT '', REMOTE_TYPE TEXT DEFAULT '', REMOTE_SIZE INTEGER, REMOTE_PATH "
            "TEXT DEFAULT '', REMOTE_ETAG TEXT DEFAULT '', REMOTE_FILEVERSION TEXT DEFAULT '', DEL_FLAG "
            "INTEGER DEFAULT 1, MD5 TEXT DEFAULT '', TOMBSTONED TEXT DEFAULT '');"
            "INSERT INTO T_SYNC_REMOTE(REMOTE_ID, REMOTE_NAME, REMOTE_PATH, TOMBSTONED) "
            "VALUES('r1', 'a.txt', '/R/docs/', '0');"));
        // The primary key on FILE_ID has an automatic index, but it is no help for a path and name
        // lookup, so the plan is a plain scan. This proves that the index seen later came from the
        // upgrade.
        EXPECT_EQ(QueryPlan(old, "SELECT * FROM T_SYNC_BASE WHERE BASE_RELPATH = 'x' AND BASE_NAME = 'y'")
                      .find("INDEX"),
                  std::string::npos);
    }

    CUserDB db;
    ASSERT_TRUE(db.InitDatabase(path));
    // The lookups by folder path and name and the subtree ranges go through the new indexes.
    const struct
    {
        const char* query;
        const char* index;
    } cases[] = {
        {"SELECT * FROM T_SYNC_BASE WHERE BASE_RELPATH = ?1 AND BASE_NAME = ?2", "IX_SYNC_BASE_PATH_NAME"},
        {"SELECT * FROM T_SYNC_BASE WHERE BASE_RELPATH >= ?1 AND BASE_RELPATH < ?2",
         "IX_SYNC_BASE_PATH_NAME"},
        {"SELECT * FROM T_SYNC_REMOTE WHERE REMOTE_NAME = ?1 AND REMOTE_PATH = ?2 AND TOMBSTONED = '0'",
         "IX_SYNC_REMOTE_PATH_NAME"},
        {"DELETE FROM T_SYNC_REMOTE WHERE DEL_FLAG = 0 AND REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
         "IX_SYNC_REMOTE_PATH_NAME"},
    };
    // The plan must name the exact index, since some other index could also serve. Equality on
    // path and name and a half-open range on the path can share one index as long as the path is
    // its leading column.
    for (const auto& c : cases)
        EXPECT_NE(QueryPlan(db, c.query).find(c.index), std::string::npos) << c.query;

    tagBaseRow base;
    base.BASE_RELPATH = "/R/docs/";
    base.BASE_NAME = "a.txt";
    ASSERT_TRUE(static_cast<CBaseT&>(db).SelectByPathAndName(base));
    EXPECT_EQ(base.FILE_ID, "b1");
    // 3221225472 is 3 GiB, above the signed 32-bit limit of 2147483647, so a size squeezed through
    // a 32-bit int anywhere on the way would come back wrong.
    EXPECT_EQ(base.BASE_SIZE, 3221225472);
    tagRemoteRow remote;
    remote.REMOTE_PATH = "/R/docs/";
    remote.REMOTE_NAME = "a.txt";
    ASSERT_TRUE(db.SelectByNameAndPath(remote));
    EXPECT_EQ(remote.REMOTE_ID, "r1");

    // The object is still open on this file. The upgrade has to notice what is already there,
    // because SQLite reports an error when a column is added twice.
    ASSERT_TRUE(db.InitDatabase(path)) << "opening an upgraded file again changes nothing";
    // The row still carries its path and name from the first lookup, so it can serve as the key
    // again.
    ASSERT_TRUE(static_cast<CBaseT&>(db).SelectByPathAndName(base));
}

// Queueing a task looked T_TASK up by path, id and new place, and the tasks look local rows up by id:
// each read the whole table, and queueing slowed as the history grew.
TEST(UserDbOpen, OldTaskAndLocalTablesGainTheLookupIndexesAndKeepTheirRows)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("user.db");
    {
        CUserDB old; // the two tables as files made before the indexes hold them
        ASSERT_TRUE(old.OpenDatabase(path));
        ASSERT_TRUE(old.ExecuteSql(
            "CREATE TABLE T_TASK( ID INTEGER PRIMARY KEY AUTOINCREMENT, TASK_ID TEXT DEFAULT '', URL TEXT "
            "DEFAULT '', REL_DIR TEXT DEFAULT '', NEW_DIR TEXT DEFAULT '', FILE_ID TEXT DEFAULT '', "
            "DEALED_SIZE INTEGER, TOTAL_SIZE INTEGER, TYPE INTEGER, STATE INTEGER, REMARK TEXT DEFAULT '', "
            "BEGIN_TIME DATATIME, END_TIME DATATIME, FILE_VERSION TEXT DEFAULT '', PRIORITY INTEGER, "
            "TRYTIMES INTEGER);"
            "INSERT INTO T_TASK(REL_DIR, FILE_ID, TYPE, STATE) VALUES('/R/a.txt', 't1', 1, 0);"
            "CREATE TABLE T_SYNC_LOCAL( ID INTEGER PRIMARY KEY AUTOINCREMENT, FILE_ID TEXT DEFAULT '', "
            "LOCAL_PARENTID TEXT DEFAULT '', LOCAL_NAME TEXT DEFAULT '', LOCAL_TYPE TEXT DEFAULT '', "
            "LOCAL_SIZE INTEGER, LOCAL_RELPATH TEXT DEFAULT '', LOCAL_TIME TEXT DEFAULT '', LOCAL_ETAG TEXT "
            "DEFAULT '', LOCAL_FILEVERSION TEXT DEFAULT '', LOCAL_MODIFIED TEXT DEFAULT '', LOCAL_STATE TEXT "
            "DEFAULT '', CATALOG_NUM INTEGER, MD5 TEXT DEFAULT '', SYNCSTATE INTEGER, "
            "UNIQUE(LOCAL_NAME, LOCAL_RELPATH));"
            "INSERT INTO T_SYNC_LOCAL(FILE_ID, LOCAL_NAME, LOCAL_TYPE, LOCAL_RELPATH) "
            "VALUES('l1', 'a.txt', 'F', '/R/');"));
        // The UNIQUE constraint gives this table an automatic index, but it begins with LOCAL_NAME
        // and so cannot serve a search by FILE_ID alone.
        EXPECT_EQ(QueryPlan(old, "SELECT * FROM T_SYNC_LOCAL WHERE FILE_ID = 'x'").find("INDEX"),
                  std::string::npos);
    }

    CUserDB db;
    ASSERT_TRUE(db.InitDatabase(path));
    const char* const lookups[] = {
        "SELECT * FROM T_SYNC_LOCAL WHERE FILE_ID = ?1",
        "SELECT * FROM T_SYNC_LOCAL WHERE LOCAL_TYPE = 'F' AND MD5 = ?1",
        "SELECT * FROM T_TASK WHERE STATE!=2 AND STATE<5 AND REL_DIR = ?1",
        "SELECT * FROM T_TASK WHERE STATE!=2 AND STATE<5 AND FILE_ID = ?1 AND TYPE = ?2",
        "SELECT * FROM T_TASK WHERE STATE IN (0, 1, 3, 4) AND TYPE IN (13, 14) AND NEW_DIR = ?1",
        "UPDATE T_TASK SET STATE = 2 WHERE STATE!=2 AND REL_DIR = ?1",
    };
    // Looser than the test above: any index will do, and its name is not checked. The text "USING
    // INDEX" is enough for SELECT * queries, because they need the table row as well and so do not
    // show up as "USING COVERING INDEX".
    for (const char* query : lookups)
        EXPECT_NE(QueryPlan(db, query).find("USING INDEX"), std::string::npos) << query;

    tagTaskTableRow task;
    task.REL_DIR = "/R/a.txt";
    // The row was stored with state 0, which passes the STATE!=2 AND STATE<5 condition of the
    // lookups above, so it counts as live.
    ASSERT_TRUE(db.SelectLiveTaskByRelDir(task));
    EXPECT_EQ(task.FILE_ID, "t1");
    tagLocalRow local;
    local.FILE_ID = "l1";
    ASSERT_TRUE(db.CLocalT::SelectByFileId(local));
    EXPECT_EQ(local.LOCAL_NAME, "a.txt");
}

TEST(UserDbOpen, ReopeningSwitchesFilesAndAFailedOpenReportsIt)
{
    testsupport::TempDir dir;
    CUserDB db;
    ASSERT_TRUE(db.InitDatabase(dir.File("a.db")));
    ASSERT_TRUE(db.InsertConfigTable({"only-in-a", "1"}));
    // Called without closing a.db first: the same object has to let go of one file and take up the
    // other.
    ASSERT_TRUE(db.InitDatabase(dir.File("b.db")));
    EXPECT_EQ(db.GetFileName(), dir.File("b.db"));
    tagNameValueRow row{"only-in-a", ""};
    // The key exists in a.db alone, so a false result proves that the reads now go to b.db.
    EXPECT_FALSE(db.SelectConfigTable(row));
    // SQLite creates a missing file but not a missing directory, so this open must fail. It must
    // also not leave the object working on b.db, which the next call checks with a non-empty id,
    // so that the refusal of empty ids cannot be the cause.
    EXPECT_FALSE(db.InitDatabase(dir.File("missing/user.db")));
    EXPECT_FALSE(db.DeleteSyncFolderData("R")) << "a closed object fails";
}

TEST(DatabaseFactory, CreatesTheFourDatabaseClassesClosedAndNothingElse)
{
    // The factory works from the type_info and hands back an owning pointer to the common base.
    // The caller has to open the database itself, as the IsOpen check shows.
    const std::unique_ptr<CSqliteTool> login = CDatabaseFactory::CreateDB(typeid(CLoginDB));
    ASSERT_NE(login, nullptr);
    EXPECT_NE(dynamic_cast<CLoginDB*>(login.get()), nullptr);
    EXPECT_FALSE(login->IsOpen());
    EXPECT_NE(CDatabaseFactory::CreateDB<CUserDB>(), nullptr);
    EXPECT_NE(CDatabaseFactory::CreateDB<CCalDB>(), nullptr);
    EXPECT_NE(CDatabaseFactory::CreateDB<CAccountDB>(), nullptr);
    // A class that is not one of the four databases gives a null pointer, so the result must be
    // checked before use.
    EXPECT_EQ(CDatabaseFactory::CreateDB(typeid(CLoginT)), nullptr);
    EXPECT_EQ(CDatabaseFactory::CreateDB<CLocalT>(), nullptr);
}

// ---- Subtree operations -------------------------------------------------------------------------------

// One item: its stored folder path and name. Every item has a row in the remote, local and base tables
// and a task.
struct tagItem
{
    std::string folder;
    std::string name;
    // The set orders its elements with this operator, while comparing two sets uses operator==.
    // Both must look at the same fields: a new field joins the defaulted == by itself but has to
    // be added here by hand.
    bool operator<(const tagItem& other) const
    {
        return std::tie(folder, name) < std::tie(other.folder, other.name);
    }
    bool operator==(const tagItem&) const = default;
};

using Items = std::set<tagItem>;

// Longer than any statement text a fixed buffer would hold; its sibling shares the first 1,400 bytes.
const std::string kLong(1490, 'L');

// The items: a folder "a" with look-alike siblings "a_b" and "aXb", names with "'" and ":" (one holding
// ":" followed by a whole other path), a folder path of over 1,500 bytes, and a second binding R2 whose
// id begins with R.
Items AllItems()
{
    return {
        {"/R/", "top.txt"},
        {"/R/a/", "x.txt"},
        {"/R/a/deep/", "y.txt"},
        {"/R/a/k:/R/a/", "m.txt"},
        {"/R/a_b/", "u.txt"},
        {"/R/aXb/", "v.txt"},
        {"/R/it's/", "q'.txt"},
        {"/R/c:/R/a/", "n.txt"},
        {"/R/" + kLong + "/", "w.txt"},
        {"/R/" + kLong + "Z/", "w.txt"},
        {"/R2/", "r.txt"},
        {"/R2/a/", "x.txt"},
    };
}

// The items of a table's rows, by the row's folder and name fields.
template <class Row>
Items ItemsOf(const std::vector<Row>& rows, std::string Row::*folder, std::string Row::*name)
{
    // Rows with the same folder and name collapse into one item, so a set comparison does not
    // reveal duplicate rows.
    Items items;
    for (const Row& row : rows)
        items.insert({row.*folder, row.*name});
    return items;
}

// A user database that can fill its tables from a list of items and read each table back in the
// same form, so one expected set can be compared with several tables.
class CSubtreeDb : public CUserDB
{
public:
    // Each item gets one id, shared by its remote, local and base rows: id1 to id12 for AllItems,
    // in the sorted order of the set. It must return void because ASSERT_TRUE returns from the
    // function on failure.
    void Fill(const Items& items)
    {
        int n = 0;
        for (const tagItem& item : items) {
            const std::string id = "id" + std::to_string(++n);
            tagRemoteRow remote;
            remote.REMOTE_ID = id;
            remote.REMOTE_NAME = item.name;
            remote.REMOTE_PATH = item.folder;
            remote.TOMBSTONED = "0";
            ASSERT_TRUE(InsertRemoteTable(remote));
            tagLocalRow local;
            local.FILE_ID = id;
            local.LOCAL_NAME = item.name;
            local.LOCAL_RELPATH = item.folder;
            ASSERT_TRUE(InsertLocalTable(local));
            tagBaseRow base;
            base.FILE_ID = id;
            base.BASE_NAME = item.name;
            base.BASE_RELPATH = item.folder;
            ASSERT_TRUE(InsertBaseTable(base));
            tagTaskTableRow task;
            // A task keeps the whole path in one string, such as "/R/a/" + "x.txt" = "/R/a/x.txt",
            // while the other three tables hold folder and name apart.
            task.REL_DIR = item.folder + item.name;
            task.TYPE = UPLOAD;
            task.STATE = TASK_WAITING;
            ASSERT_TRUE(InsertTaskTable(task));
        }
    }
    // EXPECT is used here and in the readers below because ASSERT cannot stand in a function that
    // returns a value. After a failed read the test goes on with whatever rows were collected.
    Items Remote()
    {
        std::vector<tagRemoteRow> rows;
        EXPECT_TRUE(SelectAllRemoteTable(rows));
        return ItemsOf(rows, &tagRemoteRow::REMOTE_PATH, &tagRemoteRow::REMOTE_NAME);
    }
    Items Local()
    {
        std::vector<tagLocalRow> rows;
        EXPECT_TRUE(SelectAllLocalTable(rows));
        return ItemsOf(rows, &tagLocalRow::LOCAL_RELPATH, &tagLocalRow::LOCAL_NAME);
    }
    Items Base()
    {
        std::vector<tagBaseRow> rows;
        EXPECT_TRUE(SelectAllBaseTable(rows));
        return ItemsOf(rows, &tagBaseRow::BASE_RELPATH, &tagBaseRow::BASE_NAME);
    }
    std::set<std::string> Tasks()
    {
        std::vector<tagTaskTableRow> rows;
        EXPECT_TRUE(SelectAllTaskTable(rows));
        std::set<std::string> paths;
        for (const tagTaskTableRow& row : rows)
            paths.insert(row.REL_DIR);
        return paths;
    }
};

// Selects the call the test makes: DeleteByPathPrefix, DeleteSyncFolderData or RenamePathPrefix.
enum class EOp
{
    Delete,
    Unbind,
    Rename,
};

// The touched items are written out by hand, not computed from the prefix, so a wrong idea of what
// a prefix matches cannot hide in both the test and the code it checks.
struct tagSubtreeCase
{
    const char* label;
    EOp op;
    std::string arg;    // prefix, or the remote id for Unbind
    std::string newArg; // new prefix of Rename
    Items touched;      // the items the operation must reach, and no other
};

std::vector<tagSubtreeCase> SubtreeCases()
{
    // Each name tests one way a statement can go wrong. As a LIKE pattern "/R/a_b/" would also
    // match "/R/aXb/", because "_" stands for any character there; an apostrophe pasted into
    // statement text would end the string literal. The bare prefix "/R" would reach "/R2/" as
    // well, which the unbind cases rule out. A new case must list every item of AllItems that it
    // reaches.
    return {
        {"folder a, not its look-alike siblings",
         EOp::Delete,
         "/R/a/",
         "",
         {{"/R/a/", "x.txt"}, {"/R/a/deep/", "y.txt"}, {"/R/a/k:/R/a/", "m.txt"}}},
        {"underscore is no wildcard", EOp::Delete, "/R/a_b/", "", {{"/R/a_b/", "u.txt"}}},
        {"apostrophe", EOp::Delete, "/R/it's/", "", {{"/R/it's/", "q'.txt"}}},
        {"1,500-byte path", EOp::Delete, "/R/" + kLong + "/", "", {{"/R/" + kLong + "/", "w.txt"}}},
        {"prefix without its slash reaches folders that begin with it",
         EOp::Delete,
         "/R/a",
         "",
         {{"/R/a/", "x.txt"},
          {"/R/a/deep/", "y.txt"},
          {"/R/a/k:/R/a/", "m.txt"},
          {"/R/a_b/", "u.txt"},
          {"/R/aXb/", "v.txt"}}},
        {"unbind R keeps R2",
         EOp::Unbind,
         "R",
         "",
         {{"/R/", "top.txt"},
          {"/R/a/", "x.txt"},
          {"/R/a/deep/", "y.txt"},
          {"/R/a/k:/R/a/", "m.txt"},
          {"/R/a_b/", "u.txt"},
          {"/R/aXb/", "v.txt"},
          {"/R/it's/", "q'.txt"},
          {"/R/c:/R/a/", "n.txt"},
          {"/R/" + kLong + "/", "w.txt"},
          {"/R/" + kLong + "Z/", "w.txt"}}},
        {"unbind R2", EOp::Unbind, "R2", "", {{"/R2/", "r.txt"}, {"/R2/a/", "x.txt"}}},
        {"rename a, only the leading prefix, not after ':'",
         EOp::Rename,
         "/R/a/",
         "/R/b'/",
         {{"/R/a/", "x.txt"}, {"/R/a/deep/", "y.txt"}, {"/R/a/k:/R/a/", "m.txt"}}},
        {"rename a_b", EOp::Rename, "/R/a_b/", "/R/a%/", {{"/R/a_b/", "u.txt"}}},
        {"rename the long path", EOp::Rename, "/R/" + kLong + "/", "/R/s/", {{"/R/" + kLong + "/", "w.txt"}}},
    };
}

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same namespace as the type. Failures then print the label instead of raw bytes.
void PrintTo(const tagSubtreeCase& c, std::ostream* os)
{
    *os << c.label;
}

// What the tables must hold after the case ran: the untouched items as they were; the touched ones
// gone (Delete, Unbind) or with the leading prefix replaced (Rename).
Items Expected(const tagSubtreeCase& c)
{
    Items expected;
    for (const tagItem& item : AllItems()) {
        // For the rename of "/R/a/" to "/R/b'/", the folder "/R/a/k:/R/a/" loses its first 5
        // characters and becomes "/R/b'/k:/R/a/"; the second "/R/a/" stays. Each touched folder of
        // a rename must begin with the old prefix, since substr throws when the folder is shorter
        // than it.
        if (!c.touched.count(item))
            expected.insert(item);
        else if (c.op == EOp::Rename)
            expected.insert({c.newArg + item.folder.substr(c.arg.size()), item.name});
    }
    return expected;
}

// Joins folder and name just as Fill does for REL_DIR; the two must stay in step.
std::set<std::string> TaskPaths(const Items& items)
{
    std::set<std::string> paths;
    for (const tagItem& item : items)
        paths.insert(item.folder + item.name);
    return paths;
}

// Gives each test its own freshly filled database. The directory member comes before the database
// member, so the database is destroyed first.
class SubtreeTest : public ::testing::TestWithParam<tagSubtreeCase>
{
protected:
    void SetUp() override
    {
        // A fatal failure here or inside Fill keeps the test body from running on a half-filled
        // database.
        ASSERT_TRUE(m_db.InitDatabase(m_dir.File("user.db")));
        m_db.Fill(AllItems());
    }

    testsupport::TempDir m_dir;
    CSubtreeDb m_db;
};

TEST_P(SubtreeTest, TouchesExactlyItsSubtreeInEveryTable)
{
    const tagSubtreeCase& c = GetParam();
    // Starts false, so an operation missing from the switch fails the test instead of passing
    // without having run.
    bool ok = false;
    switch (c.op) {
    case EOp::Delete:
        ok = m_db.DeleteByPathPrefix(c.arg);
        break;
    case EOp::Unbind:
        // Takes the binding's id, not a path: "R" covers the folders that begin with "/R/", so
        // "/R2/" stays.
        ok = m_db.DeleteSyncFolderData(c.arg);
        break;
    case EOp::Rename:
        ok = m_db.RenamePathPrefix(c.arg, c.newArg);
        break;
    }
    ASSERT_TRUE(ok);
    // One set serves three tables, because Fill gave them the same items and each operation must
    // treat them alike.
    const Items expected = Expected(c);
    EXPECT_EQ(m_db.Remote(), expected);
    EXPECT_EQ(m_db.Local(), expected);
    EXPECT_EQ(m_db.Base(), expected);
    // Only unbinding reaches the tasks.
    EXPECT_EQ(m_db.Tasks(), TaskPaths(c.op == EOp::Unbind ? expected : AllItems()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SubtreeTest, ::testing::ValuesIn(SubtreeCases()),
                         [](const ::testing::TestParamInfo<tagSubtreeCase>& info) {
                             // Test names may not contain the spaces and punctuation of the
                             // labels, so the position is used, case0 to case9. A case inserted in
                             // the middle renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

// TEST_F runs this once, apart from the case table, so GetParam must not be called here or in the
// tests below.
TEST_F(SubtreeTest, RenameThatWouldCollideChangesNoTable)
{
    // A local item already at the new place: the local table refuses the rename, and the remote table,
    // renamed first, goes back with it.
    tagLocalRow blocker;
    // The non-empty id matters: a row without one would give way to the renamed item, as the next
    // test shows.
    blocker.FILE_ID = "blocker";
    blocker.LOCAL_NAME = "u.txt";
    blocker.LOCAL_RELPATH = "/R/aXb/";
    ASSERT_TRUE(m_db.InsertLocalTable(blocker));
    const Items remoteBefore = m_db.Remote();
    const Items localBefore = m_db.Local();

    // "/R/a_b/" + "u.txt" would become "/R/aXb/" + "u.txt", exactly the place and name of the
    // blocker.
    EXPECT_FALSE(m_db.RenamePathPrefix("/R/a_b/", "/R/aXb/"));
    EXPECT_EQ(m_db.Remote(), remoteBefore);
    EXPECT_EQ(m_db.Local(), localBefore);
    EXPECT_EQ(m_db.Base(), AllItems());
}

TEST_F(SubtreeTest, RenameTakesThePlaceOfQueuedRowsOfNoIdWhereItsItemsLand)
{
    // Tasks queued at the new place before the rename was committed keep their state in rows of no id:
    // the one where a renamed item lands gives way to the item's row, the others stay.
    for (const char* name : {"u.txt", "new.txt"}) {
        // FILE_ID stays empty, which marks the row as one that may be replaced. The name "u.txt"
        // is where a renamed item lands; "new.txt" matches none.
        tagLocalRow queued;
        queued.LOCAL_NAME = name;
        queued.LOCAL_RELPATH = "/R/aXb/";
        ASSERT_TRUE(m_db.InsertLocalTable(queued));
    }

    // The target folder already holds v.txt, so this rename merges into a folder in use, and that
    // item has to stay as well.
    ASSERT_TRUE(m_db.RenamePathPrefix("/R/a_b/", "/R/aXb/"));
    Items expected = AllItems();
    expected.erase({"/R/a_b/", "u.txt"});
    expected.insert({"/R/aXb/", "u.txt"});
    EXPECT_EQ(m_db.Remote(), expected);
    EXPECT_EQ(m_db.Base(), expected);
    // The queued rows were put into the local table alone, so the survivor is expected there and
    // not in the remote or base table.
    expected.insert({"/R/aXb/", "new.txt"});
    EXPECT_EQ(m_db.Local(), expected);
    tagLocalRow landed;
    landed.LOCAL_NAME = "u.txt";
    landed.LOCAL_RELPATH = "/R/aXb/";
    ASSERT_TRUE(m_db.CLocalT::SelectByPathAndName(landed));
    // The set comparison cannot tell which u.txt row survived. The id can: the queued row had
    // none, the item's row has the one Fill gave it.
    EXPECT_FALSE(landed.FILE_ID.empty());
}

// An empty string is the beginning of every path, so taking it as a prefix would reach all items.
// The calls must report failure rather than succeed with nothing done.
TEST_F(SubtreeTest, EmptyPrefixOrIdTouchesNothing)
{
    EXPECT_FALSE(m_db.DeleteByPathPrefix(""));
    EXPECT_FALSE(m_db.DeleteSyncFolderData(""));
    EXPECT_FALSE(m_db.RenamePathPrefix("", "/X/"));
    EXPECT_EQ(m_db.Remote(), AllItems());
    EXPECT_EQ(m_db.Tasks(), TaskPaths(AllItems()));
}

TEST_F(SubtreeTest, UnbindInsideTheEnginesTransactionIsUndoneWithIt)
{
    {
        // The operation has to work inside a transaction that is already open, although SQLite
        // refuses a second BEGIN there. Nothing commits tx, so leaving the block rolls back all
        // that was done in it.
        CTransaction tx(m_db);
        ASSERT_TRUE(m_db.DeleteSyncFolderData("R2"));
        tagSyncDirRow binding;
        binding.LOCAL_PATH = "/home/u/Sync2";
        // The fixture stores no bindings, so this also shows that deleting one that does not exist
        // counts as success.
        ASSERT_TRUE(m_db.DeleteByLocalPath(binding));
        // The removal of the folder's watch fails: the engine abandons the unbinding.
    }
    // Read after the block has ended; inside it the R2 items would still be missing.
    EXPECT_EQ(m_db.Remote(), AllItems());
    EXPECT_EQ(m_db.Tasks(), TaskPaths(AllItems()));
}

} // namespace
