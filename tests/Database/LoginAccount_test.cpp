// The login and account databases: a failed login batch leaves nothing behind and no transaction open
// on the shared connection, old files gain their new columns, account.db is readable by its owner only,
// and the passwords of an older user.db move over without being lost when a write fails.
#include "Public/inc/Database/AccountDB.h"
#include "Public/inc/Database/LoginDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The values follow the field order of tagLoginRow: account, time, folder, remember flag. The
// defaults serve tests that care only about account and time.
tagLoginRow Login(const std::string& account, const std::string& time, const std::string& syncDir = "/s",
                  int remember = 1)
{
    return {account, time, syncDir, remember};
}

// Keeps the order in which the reader returns the rows, so comparing the result also checks the
// sorting.
std::vector<std::string> Accounts(CLoginT& db)
{
    std::vector<tagLoginRow> rows;
    EXPECT_TRUE(db.SelectLoginTable(rows));
    std::vector<std::string> accounts;
    for (const tagLoginRow& row : rows)
        accounts.push_back(row.ACCOUNT);
    return accounts;
}

using Names = std::vector<std::string>;

class LoginDbTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.InitDatabase(m_path)); }

    testsupport::TempDir m_dir;
    // Built from m_dir, which therefore has to be declared above it. The path is kept so that a
    // test can open the same file a second time.
    std::string m_path = m_dir.File("tansy.db");
    CLoginDB m_db;
};

// The second row of the batch repeats an account already stored. The first, valid by itself, must
// disappear again, and the third must not get in.
TEST_F(LoginDbTest, DuplicateInBatchRollsBackAndLaterWritesPersist)
{
    ASSERT_TRUE(m_db.InsertLoginTable(Login("13800000000", "2024-01-01 08:00:00")));
    EXPECT_FALSE(m_db.InsertLoginTables({Login("13900000000", "2024-01-02 08:00:00"),
                                         Login("13800000000", "2024-01-03 08:00:00"),
                                         Login("13700000000", "2024-01-04 08:00:00")}));
    EXPECT_EQ(Accounts(m_db), Names{"13800000000"}) << "all or nothing";

    // A later write on the same connection is committed, not held in a lingering transaction.
    ASSERT_TRUE(m_db.InsertLoginTable(Login("13600000000", "2024-01-05 08:00:00")));
    // Closing and reopening is the proof of the commit: SQLite drops an open transaction when its
    // connection closes, so a write held in one would be missing from the reopened file.
    ASSERT_TRUE(m_db.CloseDatabase());
    CLoginDB reopened;
    ASSERT_TRUE(reopened.InitDatabase(m_path));
    EXPECT_EQ(Accounts(reopened), (Names{"13600000000", "13800000000"}));

    ASSERT_TRUE(reopened.InsertLoginTables(
        {Login("a", "2024-02-01 00:00:00"), Login("b", "2024-03-01 00:00:00", "/t", 0)}));
    // Times are written year first with fixed widths, so their text order is their time order:
    // March, February, January 5, January 1.
    EXPECT_EQ(Accounts(reopened), (Names{"b", "a", "13600000000", "13800000000"})) << "newest first";
}

// Insert refuses an account that exists, so saving again means insert, then update. The second row
// differs in every field but the key, which shows that the update writes them all.
TEST_F(LoginDbTest, SavingALoginAgainUpdatesItsRow)
{
    ASSERT_TRUE(m_db.InsertLoginTable(Login("u", "2024-01-01 00:00:00", "/one", 1)));
    const tagLoginRow again = Login("u", "2024-06-01 12:30:00", "/two", 0);
    EXPECT_FALSE(m_db.InsertLoginTable(again));
    ASSERT_TRUE(m_db.UpdateLoginTable(again));

    std::map<std::string, tagLoginRow> rows;
    // An entry already in the map must be overwritten by the stored row. A plain map insert would
    // keep the stale one.
    rows["u"] = Login("u", "stale", "/stale", 1);
    ASSERT_TRUE(m_db.SelectAllLoginTable(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows["u"].LOGIN_TIME, "2024-06-01 12:30:00");
    EXPECT_EQ(rows["u"].SYNC_DIR, "/two");
    EXPECT_EQ(rows["u"].REM_PSW, 0);

    ASSERT_TRUE(m_db.DeleteLoginTable("u"));
    EXPECT_TRUE(Accounts(m_db).empty());
    // Works again because the delete freed the key.
    ASSERT_TRUE(m_db.InsertLoginTable(again));
    ASSERT_TRUE(m_db.ClearLoginTable());
    EXPECT_TRUE(Accounts(m_db).empty());
}

TEST(LoginDbUpgrade, OldTwoColumnTableGainsSyncDirAndRemember)
{
    testsupport::TempDir dir;
    {
        // The block destroys this object before the same file is opened below for the upgrade.
        CLoginDB old;
        ASSERT_TRUE(old.OpenDatabase(dir.File("tansy.db")));
        ASSERT_TRUE(old.ExecuteSql("CREATE TABLE T_LOGIN( ACCOUNT TEXT PRIMARY KEY DEFAULT '', LOGIN_TIME "
                                   "DATETIME ); INSERT INTO T_LOGIN VALUES('old', '2013-01-01 00:00:00');"));
    }
    CLoginDB db;
    ASSERT_TRUE(db.InitDatabase(dir.File("tansy.db")));
    std::vector<tagLoginRow> rows;
    ASSERT_TRUE(db.SelectLoginTable(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ACCOUNT, "old");
    EXPECT_EQ(rows[0].SYNC_DIR, "");
    // Accounts from before the column existed count as remembered, and their folder is left blank.
    EXPECT_EQ(rows[0].REM_PSW, 1);
    EXPECT_FALSE(db.CreateTable()) << "already up to date";
}

TEST(LoginDbOpen, FailedOpenReportsFalse)
{
    testsupport::TempDir dir;
    CLoginDB db;
    // The folder "missing" does not exist, and SQLite creates a file but no folders. Later calls
    // on the unopened object report false as well.
    EXPECT_FALSE(db.InitDatabase(dir.File("missing/tansy.db")));
    EXPECT_FALSE(db.InsertLoginTables({Login("a", "t")}));
    std::vector<tagLoginRow> rows;
    EXPECT_FALSE(db.SelectLoginTable(rows));
}

class AccountDbTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.InitDatabase(m_dir.File("account.db"))); }

    // Takes the database as a parameter so that it can read both the source and the target of a
    // move. The map makes the comparison independent of row order.
    std::map<std::string, std::string> Passwords(CAccountT& db)
    {
        std::vector<tagNameValueRow> rows;
        EXPECT_TRUE(db.SelectAllAccountTable(rows));
        std::map<std::string, std::string> out;
        for (const tagNameValueRow& row : rows)
            out[row.strName] = row.strValue;
        return out;
    }

    testsupport::TempDir m_dir;
    CAccountDB m_db;
};

TEST_F(AccountDbTest, FileIsReadableByItsOwnerOnly)
{
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_dir.File("account.db").c_str(), &st), 0);
    // The mask cuts off the file type bits: a regular file's 0100600 becomes 0600, read and write
    // for the owner and nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An older file made with a wider mode is narrowed at the next opening.
    const std::string older = m_dir.File("older.db");
    {
        // The plain table class opens the file without the InitDatabase of CAccountDB, the step
        // that narrows the mode.
        CAccountT plain;
        ASSERT_TRUE(plain.OpenDatabase(older));
        ASSERT_TRUE(plain.CreateTable());
    }
    // Sets the wide mode explicitly, so the test does not depend on the umask it runs under.
    ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
    CAccountDB db;
    ASSERT_TRUE(db.InitDatabase(older));
    ASSERT_EQ(::stat(older.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccountDbTest, PasswordsAreStoredAsHandedOver)
{
    int count = -1;
    ASSERT_TRUE(m_db.CountAccountTable(count));
    EXPECT_EQ(count, 0);
    // The apostrophe would end the text early if the value were pasted into the SQL statement.
    ASSERT_TRUE(m_db.InsertAccountTable({"a", "ciphered'1"}));
    // An empty password is still a row: it is counted and comes back in the listing.
    ASSERT_TRUE(m_db.InsertAccountTable({"b", ""}));
    ASSERT_TRUE(m_db.InsertAccountTable({"c", "x"}));
    EXPECT_FALSE(m_db.InsertAccountTable({"a", "other"})) << "ACCOUNT is the key";
    ASSERT_TRUE(m_db.UpdateAccountTable({"c", "y"}));
    ASSERT_TRUE(m_db.CountAccountTable(count));
    EXPECT_EQ(count, 3);

    tagNameValueRow lookup{"a", ""};
    ASSERT_TRUE(m_db.SelectAccountTable(lookup));
    EXPECT_EQ(lookup.strValue, "ciphered'1");
    // The marker shows that a failed lookup does not blank the caller's value.
    tagNameValueRow missing{"nobody", "keep"};
    EXPECT_FALSE(m_db.SelectAccountTable(missing));
    EXPECT_EQ(missing.strValue, "keep");
    EXPECT_EQ(Passwords(m_db),
              (std::map<std::string, std::string>{{"a", "ciphered'1"}, {"b", ""}, {"c", "y"}}));

    ASSERT_TRUE(m_db.ClearAccountTable());
    EXPECT_TRUE(Passwords(m_db).empty());
}

// For an account in both files the moved password wins, so "a" ends as "from user.db"; "c", known
// only to the target, stays.
TEST_F(AccountDbTest, PasswordsOfAnOlderUserDbMoveOverAndReplaceStoredOnes)
{
    CAccountT userDb;
    ASSERT_TRUE(userDb.OpenDatabase(m_dir.File("user.db")));
    ASSERT_TRUE(userDb.CreateTable());
    ASSERT_TRUE(userDb.InsertAccountTable({"a", "from user.db"}));
    ASSERT_TRUE(userDb.InsertAccountTable({"b", "only in user.db"}));
    ASSERT_TRUE(m_db.InsertAccountTable({"a", "older in account.db"}));
    ASSERT_TRUE(m_db.InsertAccountTable({"c", "untouched"}));

    ASSERT_TRUE(m_db.MovePasswordsFrom(userDb));
    EXPECT_EQ(Passwords(m_db), (std::map<std::string, std::string>{
                                   {"a", "from user.db"}, {"b", "only in user.db"}, {"c", "untouched"}}));
    // The move empties its source, so repeating it is a success without effect and cannot
    // overwrite newer passwords with old ones.
    EXPECT_TRUE(Passwords(userDb).empty());
    EXPECT_TRUE(m_db.MovePasswordsFrom(userDb)) << "nothing left to move";
}

// The source rows may go only once the target holds all of them. Deleting them any earlier would
// lose passwords when a write fails.
TEST_F(AccountDbTest, FailedMoveKeepsTheSourceRows)
{
    CAccountT userDb;
    ASSERT_TRUE(userDb.OpenDatabase(m_dir.File("user.db")));
    ASSERT_TRUE(userDb.CreateTable());
    ASSERT_TRUE(userDb.InsertAccountTable({"a", "secret"}));
    ASSERT_TRUE(userDb.InsertAccountTable({"b", "other"}));

    // account.db refuses one of the rows (a stand-in for a full disk or an I/O error).
    ASSERT_TRUE(m_db.ExecuteSql("CREATE TRIGGER refuse BEFORE INSERT ON T_ACCOUNT WHEN NEW.ACCOUNT = 'b' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // RAISE(ABORT) ends only the failing statement and leaves the transaction open, so a row "a"
    // written before it disappears only if the move itself rolls back.
    EXPECT_FALSE(m_db.MovePasswordsFrom(userDb));
    EXPECT_EQ(Passwords(userDb), (std::map<std::string, std::string>{{"a", "secret"}, {"b", "other"}}));
    EXPECT_TRUE(Passwords(m_db).empty()) << "all or nothing";
    ASSERT_TRUE(m_db.ExecuteSql("DROP TRIGGER refuse"));
    ASSERT_TRUE(m_db.MovePasswordsFrom(userDb)) << "tried again at the next opening";
    EXPECT_TRUE(Passwords(userDb).empty());
    // The successful move emptied the source; the next case needs a row that could be lost.
    ASSERT_TRUE(userDb.InsertAccountTable({"a", "secret"}));

    CAccountDB closed; // account.db could not be opened
    EXPECT_FALSE(closed.MovePasswordsFrom(userDb));
    EXPECT_EQ(Passwords(userDb), (std::map<std::string, std::string>{{"a", "secret"}}));

    // A marker: a failed count must leave it alone, so callers have to look at the result before
    // they use the number.
    int count = 42;
    EXPECT_FALSE(closed.CountAccountTable(count));
    EXPECT_EQ(count, 42);
}

} // namespace
