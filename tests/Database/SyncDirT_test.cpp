// The sync-folder map table: suffix lookups are exact, the bound-folder list leaves out half-made rows,
// and clearing tokens keeps the bindings.
#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Runs the sync-folder table of a CUserDB, opened on a file in a new directory for each test,
// through its CSyncDirT interface. Tests put rows in with Bind, then look them up with a row that
// has one key field set; a match fills in the other fields. Both the return value and the row are
// checked, so a miss that still filled something in would show.
class SyncDirTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_user.InitDatabase(m_dir.File("user.db"))); }

    void Bind(const std::string& remoteId, const std::string& localPath, const std::string& token = "7")
    {
        // A fatal assertion returns from Bind only: the test body would go on without this row.
        ASSERT_TRUE(m_db.InsertSyncDirTable({0, remoteId, localPath, token}));
    }

    testsupport::TempDir m_dir;
    CUserDB m_user;
    CSyncDirT& m_db = m_user;
};

TEST_F(SyncDirTableTest, SuffixLookupMatchesTheEndOfAnIdExactly)
{
    Bind("9123", "/l/9123");
    Bind("1234", "/l/1234");
    Bind("AB_C", "/l/AB_C");
    Bind("xyz", "/l/xyz");

    struct Case
    {
        std::string suffix;
        bool found;
        std::string localPath;
    };
    for (const Case& c : std::vector<Case>{
             {"123", true, "/l/9123"},  // the end of 9123; 1234 only begins with it
             {"9123", true, "/l/9123"}, // the whole id
             {"B_C", true, "/l/AB_C"},
             {"BXC", false, ""},  // "_" is no wildcard
             {"%C", false, ""},   // nor is "%"
             {"XYZ", false, ""},  // letter case counts
             {"0123", false, ""}, // longer than the matching part
         }) {
        // A fresh row for each case, so a miss must leave LOCAL_PATH empty and no earlier match
        // can show through.
        tagSyncDirRow row;
        row.REMOTE_ID = c.suffix;
        EXPECT_EQ(m_db.SelectByRemoteIdLike(row), c.found) << c.suffix;
        EXPECT_EQ(row.LOCAL_PATH, c.localPath) << c.suffix;
    }
}

TEST_F(SyncDirTableTest, BoundListLeavesOutHalfMadeRowsAndTokensResetToZero)
{
    Bind("R1", "/l/one");
    Bind("", "/l/unbound");
    Bind("R3", "");
    std::vector<tagSyncDirRow> bound, all;
    ASSERT_TRUE(m_db.SelectAllBound(bound));
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].REMOTE_ID, "R1");
    EXPECT_EQ(bound[0].LOCAL_PATH, "/l/one");
    EXPECT_EQ(bound[0].TOKEN, "7");

    ASSERT_TRUE(m_db.ResetTokens());
    ASSERT_TRUE(m_db.SelectAllSyncDirTable(all));
    // The two half-made rows are still stored; only the bound list passes over them.
    ASSERT_EQ(all.size(), 3u);
    for (const tagSyncDirRow& row : all)
        EXPECT_EQ(row.TOKEN, "0");
    EXPECT_EQ(all[0].REMOTE_ID, "R1");
    EXPECT_EQ(all[0].LOCAL_PATH, "/l/one");
}

TEST_F(SyncDirTableTest, LookupsUpdatesAndDeletesByEitherSide)
{
    Bind("R'1", "/l/it's");
    tagSyncDirRow byPath;
    byPath.LOCAL_PATH = "/l/it's";
    ASSERT_TRUE(m_db.SelectByLocalPath(byPath));
    EXPECT_EQ(byPath.REMOTE_ID, "R'1");

    ASSERT_TRUE(m_db.UpdateSyncDirTable({0, "R'1", "/l/it's", "next"}));
    // True here means that the statement ran, not that a row matched.
    EXPECT_TRUE(m_db.UpdateSyncDirTable({0, "R9", "/l/nowhere", "x"})) << "no row: nothing changes";
    tagSyncDirRow byId;
    byId.REMOTE_ID = "R'1";
    ASSERT_TRUE(m_db.SelectByRemoteId(byId));
    EXPECT_EQ(byId.LOCAL_PATH, "/l/it's");
    EXPECT_EQ(byId.TOKEN, "next");

    // The row filled by the lookup above serves as the key here.
    ASSERT_TRUE(m_db.DeleteByRemoteId(byId));
    tagSyncDirRow gone;
    gone.LOCAL_PATH = "/l/it's";
    EXPECT_FALSE(m_db.SelectByLocalPath(gone));
    EXPECT_TRUE(gone.REMOTE_ID.empty());
}

} // namespace
