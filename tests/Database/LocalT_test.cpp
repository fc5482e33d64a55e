// The local item table: the delete-flag protocol of a scan stays inside its own binding, rows keyed by
// local path land in their own folder, folder paths are matched exactly, and rows map field by field.
#include "LocalFile.h"

#include "Public/inc/Database/StorageLog.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>

namespace {

// Each test gets a fresh user database in its own temporary folder. The tests go through the
// CLocalT reference, not through m_user, because the local and the remote table both offer methods
// such as ResetDelFlag, SetDelFlag and DeleteDelFlag, and the reference settles which table is
// meant.
class LocalTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_user.InitDatabase(m_dir.File("user.db"))); }

    // Reduces the table to its map keys, which are folder path plus name: "/X/" and "a.txt" give
    // "/X/a.txt". Comparing whole sets shows both lost rows and rows that should have gone.
    std::set<std::string> Keys()
    {
        std::map<std::string, tagLocalRow> rows;
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in
        // a function that returns a set.
        EXPECT_TRUE(m_db.SelectAllKeyedByPath(rows));
        std::set<std::string> keys;
        for (const auto& [key, row] : rows)
            keys.insert(key);
        return keys;
    }

    // Declared first so that it is destroyed last: the database object goes before the folder that
    // holds its file.
    testsupport::TempDir m_dir;
    CUserDB m_user;
    // Must stay below m_user, since members are initialised in the order of declaration and this
    // one binds to it.
    CLocalT& m_db = m_user;
};

// Bindings whose ids a LIKE pattern would confuse: "_" matches "a", "%" matches anything, an apostrophe
// ends an SQL text, and letter case must matter.
const std::vector<std::string> kBindings = {"X", "X_Y", "XaY", "X'Z", "X%", "x"};

// Three items per binding: two in the bound folder, one in a sub-folder.
std::vector<tagLocalRow> ItemsOf(const std::string& id)
{
    // The order matters to the callers: element 0 is the row a scan meets again, element 1 is the
    // one inserted a second time to provoke a duplicate.
    return {LocalFile("/" + id + "/", "a.txt"), LocalFile("/" + id + "/", "b.txt"),
            LocalFile("/" + id + "/sub/", "c.txt")};
}

// Runs each test once per binding id while the rows of all six bindings are in the table, so a
// statement that reaches too far has something to damage.
class DelFlagProtocolTest : public LocalTableTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        // Opens the database first; the inserts below need it. Six bindings with three items each
        // make 18 rows.
        LocalTableTest::SetUp();
        for (const std::string& id : kBindings)
            for (const tagLocalRow& row : ItemsOf(id))
                ASSERT_TRUE(m_db.InsertLocalTable(row)) << row.LOCAL_RELPATH;
    }

    // The 15 keys that a scan of the given binding must not touch. Ids are compared as whole
    // strings here, so "X" and "x" count as two bindings, as they must in the table.
    std::set<std::string> AllKeysExcept(const std::string& scanned)
    {
        std::set<std::string> keys;
        for (const std::string& id : kBindings)
            if (id != scanned)
                for (const tagLocalRow& row : ItemsOf(id))
                    keys.insert(row.LOCAL_RELPATH + row.LOCAL_NAME);
        return keys;
    }
};

// A scan withdraws the confirmation of the binding's rows, confirms again what it meets, then
// deletes what stayed unconfirmed. For "X" that removes b.txt and sub/c.txt, so 16 of the 18 rows
// remain.
TEST_P(DelFlagProtocolTest, ScanDeletesOnlyItsOwnStaleRows)
{
    const std::string id = GetParam();
    {
        CTransaction tx(m_db);
        ASSERT_TRUE(tx.IsActive());
        ASSERT_TRUE(m_db.ResetDelFlag(id));
        ASSERT_TRUE(m_db.UpdateLocalTable(ItemsOf(id)[0])); // the walk meets a.txt again, and nothing else
        // Has to follow the walk: run straight after ResetDelFlag, it would delete all three rows
        // of the binding.
        ASSERT_TRUE(m_db.DeleteDelFlag(id));
        ASSERT_TRUE(tx.Commit());
    }
    // For "X_Y" a pattern match would also hit "XaY", and rows of that binding would be missing
    // from the result.
    std::set<std::string> expected = AllKeysExcept(id);
    expected.insert("/" + id + "/a.txt");
    EXPECT_EQ(Keys(), expected);

    // The other bindings' rows kept their confirmation: a later cleanup of theirs must not lose them.
    std::vector<tagLocalRow> rows;
    ASSERT_TRUE(m_db.SelectAllLocalTable(rows));
    // The keys alone would not show a reset that reached too far, because the cleanup is bound to
    // one id and leaves the other bindings' rows in place. Only the flag reveals it.
    for (const tagLocalRow& row : rows)
        EXPECT_EQ(row.DEL_FLAG, 1) << row.LOCAL_RELPATH << row.LOCAL_NAME;
}

// SetDelFlag confirms the whole binding again, including the two rows the walk never reached, so
// the cleanup that follows finds nothing to delete and all 18 rows stay.
TEST_P(DelFlagProtocolTest, InterruptedScanKeepsEveryRow)
{
    const std::string id = GetParam();
    CTransaction tx(m_db);
    ASSERT_TRUE(m_db.ResetDelFlag(id));
    ASSERT_TRUE(m_db.UpdateLocalTable(ItemsOf(id)[0]));
    ASSERT_TRUE(m_db.SetDelFlag(id)); // paused: the unfinished walk must not delete what it did not reach
    ASSERT_TRUE(m_db.DeleteDelFlag(id));
    ASSERT_TRUE(tx.Commit());
    std::set<std::string> expected = AllKeysExcept(id);
    for (const tagLocalRow& row : ItemsOf(id))
        expected.insert(row.LOCAL_RELPATH + row.LOCAL_NAME);
    EXPECT_EQ(Keys(), expected);
}

INSTANTIATE_TEST_SUITE_P(Bindings, DelFlagProtocolTest, ::testing::ValuesIn(kBindings),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The name uses the index because GoogleTest allows only letters,
                             // digits and underscores in it: "X'Z" runs as Binding3.
                             return "Binding" + std::to_string(info.index);
                         });

// Leaving the block without Commit must undo everything the scan did: the withdrawn confirmations
// as well as the new row.
TEST_F(LocalTableTest, ScanThatFailsMidBatchLeavesTheTableAsBefore)
{
    for (const tagLocalRow& row : ItemsOf("X"))
        ASSERT_TRUE(m_db.InsertLocalTable(row));
    {
        // The inner block ends the transaction's life before the checks, so these read the table
        // after the rollback.
        CTransaction tx(m_db);
        ASSERT_TRUE(m_db.ResetDelFlag("X"));
        ASSERT_TRUE(m_db.InsertLocalTable(LocalFile("/X/", "new.txt")));
        // A write fails (duplicate key) and the scan gives up without committing.
        ASSERT_FALSE(m_db.InsertLocalTable(ItemsOf("X")[1]));
    }
    EXPECT_EQ(Keys(), (std::set<std::string>{"/X/a.txt", "/X/b.txt", "/X/sub/c.txt"}));
    // That the three keys are back does not prove the reset was undone. Rows left unconfirmed
    // would be lost at the next cleanup, hence the look at the flags.
    std::vector<tagLocalRow> rows;
    ASSERT_TRUE(m_db.SelectAllLocalTable(rows));
    for (const tagLocalRow& row : rows)
        EXPECT_EQ(row.DEL_FLAG, 1);
}

// Rows of the bindings 12 and 123, keyed by local path: each lands in its own folder whatever the
// order of the bindings, folders get a trailing "/", and rows gone from disk or of no binding drop out.
class LocalPathMapTest : public LocalTableTest, public ::testing::WithParamInterface<bool>
{
};

// Seven rows go in and five come out. The id 12 is the beginning of 123, so a comparison without
// the closing "/" would take "/123/b.txt" for an item of binding 12.
TEST_P(LocalPathMapTest, EveryRowMapsToItsOwnFolder)
{
    // The folder names do not contain the ids, so a correct path can only come from the binding's
    // row.
    const std::string a = m_dir.File("twelve");
    const std::string b = m_dir.File("onetwothree");
    std::filesystem::create_directories(a + "/sub");
    std::filesystem::create_directories(b);
    testsupport::WriteFile(a + "/a.txt", "a");
    testsupport::WriteFile(a + "/sub/c.txt", "c");
    testsupport::WriteFile(b + "/b.txt", "b");
    // With a.txt in both folders, a row given to the wrong binding still finds a file on disk;
    // only the comparison of the mapped rows uncovers it.
    testsupport::WriteFile(b + "/a.txt", "same name in the other binding");

    tagLocalRow folder = LocalFile("/12/", "sub");
    folder.LOCAL_TYPE = "D";
    for (const tagLocalRow& row :
         {LocalFile("/12/", "a.txt"), folder, LocalFile("/12/sub/", "c.txt"), LocalFile("/123/", "b.txt"),
          LocalFile("/123/", "a.txt"), LocalFile("/12/", "gone.txt"), LocalFile("/999/", "a.txt")})
        ASSERT_TRUE(m_db.InsertLocalTable(row));

    // The second field is the id that begins LOCAL_RELPATH, the third the folder on disk:
    // "/12/sub/" and "c.txt" become the path of "twelve" plus "/sub/c.txt".
    std::vector<tagSyncDirRow> bindings = {{1, "12", a, "0"}, {2, "123", b, "0"}};
    // A loose prefix match could give the right answer when 123 happens to be tried first, so both
    // orders are run.
    if (GetParam())
        std::swap(bindings[0], bindings[1]);
    std::map<std::string, tagLocalRow> rows;
    ASSERT_TRUE(m_db.SelectAllKeyedByLocalPath(rows, bindings));

    std::map<std::string, std::string> relOf;
    // Only the key carries the folder's trailing "/"; the row itself still reads "/12/sub".
    for (const auto& [path, row] : rows)
        relOf[path] = row.LOCAL_RELPATH + row.LOCAL_NAME;
    const std::map<std::string, std::string> expected = {
        {a + "/a.txt", "/12/a.txt"},  {a + "/sub/", "/12/sub"},     {a + "/sub/c.txt", "/12/sub/c.txt"},
        {b + "/b.txt", "/123/b.txt"}, {b + "/a.txt", "/123/a.txt"},
    };
    EXPECT_EQ(relOf, expected);
}

INSTANTIATE_TEST_SUITE_P(BindingOrder, LocalPathMapTest, ::testing::Bool());

// Each neighbour of "/R/a" traps one kind of loose match: "/R/ab/" a bare prefix, "/R/c/a/" a
// match in the middle, "/R/A/" one that ignores case, and "/R/aXb/" the wildcard "_" in "/R/a_b".
TEST_F(LocalTableTest, FolderPathsMatchExactlyAndRenameMovesOnlyThePrefix)
{
    for (const tagLocalRow& row :
         {LocalFile("/R/a/", "1.txt"), LocalFile("/R/a/x/", "2.txt"), LocalFile("/R/ab/", "3.txt"),
          LocalFile("/R/c/a/", "4.txt"), LocalFile("/R/a_b/", "5.txt"), LocalFile("/R/aXb/", "6.txt"),
          LocalFile("/R/A/", "7.txt")})
        ASSERT_TRUE(m_db.InsertLocalTable(row));

    // Starts at -1 so that a count of 0 can be told from a variable that was never written.
    int count = -1;
    EXPECT_TRUE(m_db.CountByPath("/R/a", count));
    // 1.txt in the folder itself and 2.txt in its sub-folder x: the count goes down the tree.
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(m_db.CountByPath("/R/a_b", count));
    EXPECT_EQ(count, 1);
    // A folder without rows is a success with count 0, not a failure.
    EXPECT_TRUE(m_db.CountByPath("/R/none", count));
    EXPECT_EQ(count, 0);

    std::vector<tagLocalRow> under;
    ASSERT_TRUE(m_db.SelectByPathLike(under, "/R/a_b"));
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under[0].LOCAL_NAME, "5.txt");

    // Replaces the leading folder path only: "/R/a/x/" becomes "/R/b/x/", while "/R/c/a/" keeps
    // its inner "a".
    ASSERT_TRUE(m_db.RenamePath("/R/a", "/R/b"));
    EXPECT_EQ(Keys(), (std::set<std::string>{"/R/b/1.txt", "/R/b/x/2.txt", "/R/ab/3.txt", "/R/c/a/4.txt",
                                             "/R/a_b/5.txt", "/R/aXb/6.txt", "/R/A/7.txt"}));
}

// Gives the fields distinct values where it can, so that two swapped columns show up, then reads
// the row back through the full listing, by file id and by MD5.
TEST_F(LocalTableTest, RowsMapFieldByFieldThroughEveryReader)
{
    tagLocalRow row = LocalFile("/R/", "big.iso", "id-1");
    row.LOCAL_PARENTID = "p";
    // 3 << 30 is 3221225472, above the signed 32-bit limit of 2147483647, so a size cut to an int
    // on the way in or out would be noticed.
    row.LOCAL_SIZE = 3LL << 30;
    row.LOCAL_TIME = "20131210153005";
    row.LOCAL_ETAG = "e";
    row.LOCAL_FILEVERSION = "v";
    row.LOCAL_MODIFIED = "m";
    row.LOCAL_STATE = "s";
    row.CATALOG_NUM = 3;
    row.MD5 = "d41d8cd98f00b204e9800998ecf8427e";
    row.SYNCSTATE = 1;
    ASSERT_TRUE(m_db.InsertLocalTable(row));
    EXPECT_FALSE(m_db.InsertLocalTable(row)) << "name and folder path are unique";
    // Set after the insert, so the 2 read back below can only have come from UpdateShareStatus.
    row.SHARE_STATUS = 2;
    ASSERT_TRUE(m_db.UpdateShareStatus(row));

    std::vector<tagLocalRow> all;
    ASSERT_TRUE(m_db.SelectAllLocalTable(all));
    ASSERT_EQ(all.size(), 1u);
    const tagLocalRow& got = all[0];
    EXPECT_EQ(got.ID, 1);
    EXPECT_EQ(got.FILE_ID, "id-1");
    EXPECT_EQ(got.LOCAL_PARENTID, "p");
    EXPECT_EQ(got.LOCAL_NAME, "big.iso");
    EXPECT_EQ(got.LOCAL_TYPE, "F");
    EXPECT_EQ(got.LOCAL_SIZE, 3LL << 30);
    EXPECT_EQ(got.LOCAL_RELPATH, "/R/");
    EXPECT_EQ(got.LOCAL_TIME, "20131210153005");
    EXPECT_EQ(got.LOCAL_ETAG, "e");
    EXPECT_EQ(got.LOCAL_FILEVERSION, "v");
    EXPECT_EQ(got.LOCAL_MODIFIED, "m");
    EXPECT_EQ(got.LOCAL_STATE, "s");
    // The test never sets this flag: a new row comes back confirmed, which is why a scan's cleanup
    // spares items it has just inserted.
    EXPECT_EQ(got.DEL_FLAG, 1);
    EXPECT_EQ(got.CATALOG_NUM, 3);
    EXPECT_EQ(got.MD5, row.MD5);
    EXPECT_EQ(got.SYNCSTATE, 1);
    EXPECT_EQ(got.SHARE_STATUS, 2);

    tagLocalRow byId;
    byId.FILE_ID = "id-1";
    // A marker: if 7 is still there after the call, this reader does not fill DEL_FLAG, and
    // callers must not draw conclusions from it.
    byId.DEL_FLAG = 7;
    ASSERT_TRUE(m_db.SelectByFileId(byId));
    EXPECT_EQ(byId.LOCAL_SIZE, 3LL << 30);
    EXPECT_EQ(byId.CATALOG_NUM, 3);
    EXPECT_EQ(byId.SYNCSTATE, 1);
    EXPECT_EQ(byId.DEL_FLAG, 7) << "read up to SYNCSTATE only";

    tagLocalRow byMd5;
    byMd5.MD5 = row.MD5;
    ASSERT_TRUE(m_db.SelectFileByMd5(byMd5));
    EXPECT_EQ(byMd5.FILE_ID, "id-1");

    // The record is both the search key and the output, so a lookup that finds nothing must leave
    // its fields as they were.
    tagLocalRow missing = LocalFile("/R/", "none.txt");
    const tagLocalRow before = missing;
    EXPECT_FALSE(m_db.SelectByPathAndName(missing));
    EXPECT_EQ(missing.FILE_ID, before.FILE_ID);
    EXPECT_EQ(missing.SYNCSTATE, before.SYNCSTATE);
}

// The pause turns 1 and 4 into 0, and the resume turns 0 into 4. The pair is not a round trip:
// rows that began as 0 or 1 end as 4 too, while 2, 3 and 5 pass through unchanged.
TEST_F(LocalTableTest, BulkStateChangesTouchOnlyTheirStates)
{
    // The state doubles as the file name, so each row can be found again after its state has
    // changed.
    for (int state = 0; state <= 5; ++state) {
        tagLocalRow row = LocalFile("/R/", std::to_string(state));
        row.SYNCSTATE = state;
        ASSERT_TRUE(m_db.InsertLocalTable(row));
    }
    const auto states = [&] {
        std::map<std::string, tagLocalRow> rows;
        EXPECT_TRUE(m_db.SelectAllKeyedByPath(rows));
        std::vector<int> out;
        for (int state = 0; state <= 5; ++state)
            out.push_back(rows["/R/" + std::to_string(state)].SYNCSTATE);
        return out;
    };
    ASSERT_TRUE(m_db.PauseSyncStates());
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 2, 3, 0, 5}));
    ASSERT_TRUE(m_db.ResumeSyncStates());
    EXPECT_EQ(states(), (std::vector<int>{4, 4, 2, 3, 4, 5}));
}

TEST_F(LocalTableTest, OldFileGainsTheNewColumnsAndKeepsItsRows)
{
    testsupport::TempDir dir;
    CUserDB old;
    // OpenDatabase, not InitDatabase, which would already create the current tables; here the test
    // makes the old one itself.
    ASSERT_TRUE(old.OpenDatabase(dir.File("old.db")));
    ASSERT_TRUE(
        old.ExecuteSql("CREATE TABLE T_SYNC_LOCAL( ID INTEGER PRIMARY KEY AUTOINCREMENT, FILE_ID TEXT, "
                       "LOCAL_PARENTID TEXT, LOCAL_NAME TEXT, LOCAL_TYPE TEXT, LOCAL_SIZE INTEGER, "
                       "LOCAL_RELPATH TEXT, LOCAL_TIME TEXT, LOCAL_ETAG TEXT, LOCAL_FILEVERSION TEXT, "
                       "LOCAL_MODIFIED TEXT, LOCAL_STATE TEXT, CATALOG_NUM INTEGER, MD5 TEXT, "
                       "SYNCSTATE INTEGER, UNIQUE(LOCAL_NAME, LOCAL_RELPATH));"
                       "INSERT INTO T_SYNC_LOCAL(FILE_ID, LOCAL_NAME, LOCAL_RELPATH, CATALOG_NUM, SYNCSTATE) "
                       "VALUES('f', 'old.txt', '/R/', 2, 2);"));
    // The result says whether something was changed, so the false of the second call means up to
    // date, not an error. The qualified name picks the local table's CreateTable among those
    // CUserDB inherits.
    EXPECT_TRUE(old.CLocalT::CreateTable()) << "the last upgrade ran";
    EXPECT_FALSE(old.CLocalT::CreateTable()) << "nothing left to upgrade";

    std::vector<tagLocalRow> rows;
    ASSERT_TRUE(old.SelectAllLocalTable(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].LOCAL_NAME, "old.txt");
    EXPECT_EQ(rows[0].CATALOG_NUM, 2);
    EXPECT_EQ(rows[0].SYNCSTATE, 2);
    // The old row gets 0 in the added column and counts as confirmed only after an update sets it
    // to 1.
    EXPECT_EQ(rows[0].DEL_FLAG, 0);
    EXPECT_EQ(rows[0].SHARE_STATUS, 0);
    // The update finds the row by name and folder path: the FILE_ID passed here is "/R/old.txt",
    // while the stored one is "f".
    ASSERT_TRUE(old.UpdateLocalTable(LocalFile("/R/", "old.txt")));
    // Emptied so that rows[0] can only come from the second read.
    rows.clear();
    ASSERT_TRUE(old.SelectAllLocalTable(rows));
    EXPECT_EQ(rows[0].DEL_FLAG, 1);
}

// The log sink is process-wide; this test is the only one here that installs one.
std::mutex g_logLock;
std::vector<std::string> g_logLines;
// Keeps just the text of each line; the level and the two other strings are dropped.
void CaptureLog(EStorageLogLevel, const char*, const char*, const std::string& text)
{
    std::lock_guard guard(g_logLock);
    g_logLines.push_back(text);
}

TEST_F(LocalTableTest, EmptyNameIsLoggedAsAbnormalAndStillWritten)
{
    SetStorageLogSink(&CaptureLog);
    tagLocalRow row = LocalFile("/R/", "", "id-x");
    EXPECT_TRUE(m_db.InsertLocalTable(row));
    // Taken out before any fatal assertion, which would otherwise leave it installed for later
    // tests, and before the lock, because CaptureLog takes the same non-recursive mutex.
    SetStorageLogSink(nullptr);
    std::lock_guard guard(g_logLock);
    ASSERT_FALSE(g_logLines.empty());
    EXPECT_EQ(g_logLines[0], "LocalT(67)本地文件路径：/R/ id：id-x 文件名为空，数据异常！");
    // With an empty name the key is the bare folder path.
    EXPECT_EQ(Keys(), (std::set<std::string>{"/R/"}));
}

// On a connection that was never opened each call must report false and leave the caller's row and
// vector as they were.
TEST(LocalTableClosed, EveryOperationFailsAndLeavesTheRecordAlone)
{
    CUserDB user; // never opened
    CLocalT& db = user;
    tagLocalRow row = LocalFile("/R/", "a.txt", "id");
    const tagLocalRow before = row;
    // The qualified call runs the table's own CreateTable without virtual dispatch.
    EXPECT_FALSE(db.CLocalT::CreateTable());
    EXPECT_FALSE(db.InsertLocalTable(row));
    EXPECT_FALSE(db.SelectByPathAndName(row));
    EXPECT_FALSE(db.SelectByFileId(row));
    EXPECT_FALSE(db.ResetDelFlag("R"));
    EXPECT_FALSE(db.DeleteDelFlag("R"));
    std::vector<tagLocalRow> rows;
    EXPECT_FALSE(db.SelectAllLocalTable(rows));
    EXPECT_FALSE(db.RenamePath("/R", "/S"));
    EXPECT_EQ(row.FILE_ID, before.FILE_ID);
    EXPECT_EQ(row.CATALOG_NUM, before.CATALOG_NUM);
    EXPECT_TRUE(rows.empty());
}

} // namespace
