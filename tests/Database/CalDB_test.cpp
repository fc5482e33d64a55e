// The calendar database: a new file gets its six tables in WAL mode and an old one keeps its rows but
// loses the earlier uid map; a failed batch of remote events leaves nothing behind and no transaction
// open; and the tables' keyed reads, updates and counts behave as the calendar sync expects.
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/SqlStatement.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Names = std::vector<std::string>;

// In LIKE a bare underscore matches any character, so it is escaped to mean a real "T_" prefix.
// Sorting by name lets the result be compared with a fixed list.
Names Tables(CSqliteTool& db)
{
    Names names;
    CSqlStatement st(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'T!_%' ESCAPE "
                         "'!' ORDER BY name");
    st.List([&](const CSqlStatement& s) { names.push_back(s.Text(0)); });
    return names;
}

std::string JournalMode(CSqliteTool& db)
{
    CSqlStatement st(db, "PRAGMA journal_mode");
    return st.Step() == CSqlStatement::EStep::Row ? st.Text(0) : "";
}

Names RemoteUids(CCalRemoteT& table)
{
    std::vector<tagCalRemoteRow> rows;
    EXPECT_TRUE(table.SelectCalRemoteTable(rows));
    Names uids;
    for (const tagCalRemoteRow& row : rows)
        uids.push_back(row.UID);
    // Sorted because the table read promises no order here, so tests can compare with a plain
    // list.
    std::sort(uids.begin(), uids.end());
    return uids;
}

class CalDbTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.InitDatabase(m_path)); }

    // The order of these members matters: the path is built from the directory, and destruction
    // runs backwards, so the database closes before its directory goes.
    testsupport::TempDir m_dir;
    std::string m_path = m_dir.File("cal.db");
    CCalDB m_db;
};

TEST_F(CalDbTest, NewFileHasItsTablesInWalModeAndReopeningKeepsRows)
{
    EXPECT_EQ(Tables(m_db), (Names{"T_CAL_LOCAL", "T_CAL_REMOTE", "T_CAL_SYNREC", "T_CAL_TASK",
                                   "T_CAL_UID_MAP_NEW", "T_CONFIG"}));
    EXPECT_EQ(JournalMode(m_db), "wal");
    ASSERT_TRUE(m_db.InsertCalUidMapTable({"entry", "uid"}));
    ASSERT_TRUE(m_db.InsertConfigTable({"CalSynToken", "t1"}));

    // The second call meets a file that already has its tables and must accept them; the row
    // counts below show that nothing was recreated empty.
    ASSERT_TRUE(m_db.InitDatabase(m_path)) << "reopening the same object";
    EXPECT_EQ(m_db.CountCalUidMapTable(), 1);
    // The name is the key and the empty value is filled by the lookup.
    tagNameValueRow token{"CalSynToken", ""};
    EXPECT_TRUE(m_db.SelectConfigTable(token));
    EXPECT_EQ(token.strValue, "t1");
}

TEST(CalDbUpgrade, EarlierUidMapIsDroppedAndNotCarriedOver)
{
    testsupport::TempDir dir;
    {
        // The inner scope closes this connection before the file is opened again as an upgrade.
        CCalDB old;
        // Opened without the table setup, so that the file holds just the older tables made here.
        ASSERT_TRUE(old.OpenDatabase(dir.File("cal.db")));
        // SQLite keeps a text it cannot convert as text even in a DOUBLE column, so the last value
        // really is stored as 'not a number' and the later read has to cope with it.
        ASSERT_TRUE(old.ExecuteSql("CREATE TABLE T_CAL_UID_MAP( EntryID TEXT PRIMARY KEY, ItemUID TEXT );"
                                   "INSERT INTO T_CAL_UID_MAP VALUES('e', 'u');"
                                   "CREATE TABLE T_CAL_LOCAL( UID TEXT PRIMARY KEY DEFAULT '', ETAG TEXT "
                                   "DEFAULT '', STATUS INTEGER, LASTMODIFYTIME DOUBLE );"
                                   "INSERT INTO T_CAL_LOCAL VALUES('kept', 'e1', 3, 'not a number');"));
    }
    CCalDB db;
    ASSERT_TRUE(db.InitDatabase(dir.File("cal.db")));
    const Names tables = Tables(db);
    // Compares whole names, so T_CAL_UID_MAP_NEW is not mistaken for the earlier table.
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "T_CAL_UID_MAP"), 0);
    // The row ('e', 'u') went with the old table instead of being copied into the new one.
    EXPECT_EQ(db.CountCalUidMapTable(), 0);
    tagCalLocalRow kept;
    kept.UID = "kept";
    ASSERT_TRUE(db.SelectCalLocalByUid(kept));
    EXPECT_EQ(kept.ETAG, "e1");
    EXPECT_EQ(kept.STATUS, 3);
    EXPECT_EQ(kept.LASTMODIFYTIME, 0.0) << "a time stored as a non-numeric text reads 0";
}

TEST_F(CalDbTest, FailedRemoteBatchCommitsNothingAndLeavesNoTransactionOpen)
{
    ASSERT_TRUE(m_db.InsertCalRemoteTable({{"a", "1", 0}}));
    // A UID twice in the batch, and a UID already stored: either stops the batch.
    EXPECT_FALSE(m_db.InsertCalRemoteTable({{"b", "1", 0}, {"c", "1", 0}, {"b", "2", 0}}));
    // Here "d" is acceptable by itself and the clash comes with "a" after it, so the row already
    // written has to be undone.
    EXPECT_FALSE(m_db.InsertCalRemoteTable({{"d", "1", 0}, {"a", "2", 0}}));
    // Neither b, c nor d remains, and the stored "a" survives both failures.
    EXPECT_EQ(RemoteUids(m_db), Names{"a"});

    // Later writes on the same connection are committed, not held in a lingering transaction.
    ASSERT_TRUE(m_db.InsertCalLocalTable({"later", "e", 1, 1.5}));
    ASSERT_TRUE(m_db.InsertCalRemoteTable({{"e", "1", 0}, {"f", "1", 0}}));
    ASSERT_TRUE(m_db.InsertCalRemoteTable({})) << "an empty batch succeeds";
    // Closing and reading through a new connection is the proof: SQLite rolls back an open
    // transaction on close, so rows held in one would be missing below.
    ASSERT_TRUE(m_db.CloseDatabase());
    CCalDB reopened;
    ASSERT_TRUE(reopened.InitDatabase(m_path));
    EXPECT_EQ(RemoteUids(reopened), (Names{"a", "e", "f"}));
    EXPECT_EQ(reopened.CountCalLocalTable(), 1);
}

TEST_F(CalDbTest, KeyedReadsUpdatesAndDeletes)
{
    // The times end in .25 and .5, which a double holds exactly, so they can be compared with
    // plain equality after a round trip.
    ASSERT_TRUE(m_db.InsertCalLocalTable({"u1", "e1", 1, 1700000000.25}));
    EXPECT_FALSE(m_db.InsertCalLocalTable({"u1", "e2", 2, 0})) << "UID is the key";
    ASSERT_TRUE(m_db.UpdateCalLocalTable({"u1", "e3", 4, 1700000001.5}));
    EXPECT_TRUE(m_db.UpdateCalLocalTable({"nobody", "x", 0, 0})) << "no row matched: still a success";
    tagCalLocalRow local;
    local.UID = "u1";
    ASSERT_TRUE(m_db.SelectCalLocalByUid(local));
    EXPECT_EQ(local.ETAG, "e3");
    EXPECT_EQ(local.STATUS, 4);
    EXPECT_EQ(local.LASTMODIFYTIME, 1700000001.5);

    ASSERT_TRUE(m_db.InsertCalTaskTable({"t1", "e", 1, 2, 3}));
    // Each column gets a different value, so an update that swapped two of them would show in the
    // checks below.
    ASSERT_TRUE(m_db.UpdateCalTaskTable({"t1", "f", 4, 5, 6}));
    tagCalTaskRow task;
    task.UID = "t1";
    ASSERT_TRUE(m_db.SelectCalTaskByUid(task));
    EXPECT_EQ(task.ETAG, "f");
    EXPECT_EQ(task.SYNDIR, 4);
    EXPECT_EQ(task.ACTION, 5);
    EXPECT_EQ(task.STATUS, 6);
    tagCalTaskRow missing;
    missing.UID = "none";
    EXPECT_FALSE(m_db.SelectCalTaskByUid(missing));
    // -1 is the row's initial value; a failed lookup must not write into the caller's row.
    EXPECT_EQ(missing.STATUS, -1) << "untouched";
    ASSERT_TRUE(m_db.DeleteCalTaskTable("t1"));
    // Deleting an id that is already gone succeeds, so a delete can be repeated.
    EXPECT_TRUE(m_db.DeleteCalTaskTable("t1"));
    EXPECT_EQ(m_db.CountCalTaskTable(), 0);

    // Two entries share one item uid: the entry is unique in this table, the uid is not.
    ASSERT_TRUE(m_db.InsertCalUidMapTable({"e1", "shared"}));
    ASSERT_TRUE(m_db.InsertCalUidMapTable({"e2", "shared"}));
    tagNameValueRow pair{"", "shared"};
    ASSERT_TRUE(m_db.SelectEntryId(pair));
    // The lookup goes by strValue and fills strName. With both e1 and e2 matching, the caller gets
    // a single one.
    EXPECT_EQ(pair.strName, "e2") << "the last row read wins";
    tagNameValueRow unknown{"nope", "kept"};
    EXPECT_FALSE(m_db.SelectItemUid(unknown));
    EXPECT_EQ(unknown.strValue, "kept");
    // Matches by uid alone, the entry being left empty, and removes both rows that share it.
    ASSERT_TRUE(m_db.DeleteByItemUid({"", "shared"}));
    EXPECT_EQ(m_db.CountCalUidMapTable(), 0);

    // The ID 9 given here is not what a reader gets: the row comes back with 0, so callers cannot
    // find a run by the ID they passed in.
    ASSERT_TRUE(m_db.InsertCalSynRecTable({9, "2024-01-01 10:00:00", 3, "ok", "tok"}));
    std::vector<tagCalSynRecRow> runs;
    ASSERT_TRUE(m_db.SelectCalSynRecTable(runs));
    // An ASSERT, since the lines after it index the first element and must not run on an empty
    // list.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ID, 0);
    EXPECT_EQ(runs[0].SYNTIME, "2024-01-01 10:00:00");
    EXPECT_EQ(runs[0].SYNCOUNT, 3);
    EXPECT_EQ(runs[0].SYNRESULT, "ok");
    EXPECT_EQ(runs[0].SYNTOKEN, "tok");
    ASSERT_TRUE(m_db.ClearCalSynRecTable());
    EXPECT_EQ(m_db.CountCalSynRecTable(), 0);
}

TEST(CalDbClosed, EveryOperationFailsAndCountsAreZero)
{
    testsupport::TempDir dir;
    CCalDB db;
    // SQLite creates a missing file but not a missing folder, so opening fails and the object
    // stays closed for the checks below.
    EXPECT_FALSE(db.InitDatabase(dir.File("missing/cal.db")));
    // A closed database counts as 0, the same as an empty table, so a count cannot tell the two
    // apart.
    EXPECT_EQ(db.CountCalLocalTable(), 0);
    EXPECT_EQ(db.CountCalRemoteTable(), 0);
    // The empty batch that succeeds on an open database fails here: the connection is required
    // even with nothing to write.
    EXPECT_FALSE(db.InsertCalRemoteTable({}));
    EXPECT_FALSE(db.InsertCalLocalTable({"u", "e", 0, 0}));
    std::vector<tagCalSynRecRow> runs;
    EXPECT_FALSE(db.SelectCalSynRecTable(runs));
}

} // namespace
