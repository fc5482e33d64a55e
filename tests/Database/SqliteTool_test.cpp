// The connection holder: a transaction is never joined or ended by another thread's statements, a
// failed or abandoned batch rolls back and leaves no transaction open, two processes scanning into one
// file lose no row, and the error text is safe to share between threads.
#include "LocalFile.h"

#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/SqliteTool.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

namespace {

// One table of names on one connection.
class CNamesDb : public virtual CSqliteTool
{
public:
    bool Open(const std::string& path)
    {
        return OpenDatabase(path) && ExecuteSql("CREATE TABLE IF NOT EXISTS T_NAMES(NAME TEXT PRIMARY KEY)");
    }
    bool Insert(const std::string& name)
    {
        CSqlStatement st(*this, "INSERT INTO T_NAMES(NAME) VALUES(?)");
        return st.BindText(1, name) && st.Change();
    }
    // The first name only: the walk stops after one row.
    std::string First()
    {
        CSqlStatement st(*this, "SELECT NAME FROM T_NAMES ORDER BY NAME");
        return st.Step() == CSqlStatement::EStep::Row ? st.Text(0) : "";
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        CSqlStatement st(*this, "SELECT NAME FROM T_NAMES ORDER BY NAME");
        st.List([&](const CSqlStatement& s) { names.push_back(s.Text(0)); });
        return names;
    }
};

class SqliteToolTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.Open(m_dir.File("names.db"))); }

    // What a fresh connection finds in the file: only committed rows.
    std::vector<std::string> Committed()
    {
        CNamesDb other;
        EXPECT_TRUE(other.Open(m_dir.File("names.db")));
        return other.Names();
    }

    testsupport::TempDir m_dir;
    CNamesDb m_db;
};

using Names = std::vector<std::string>;

TEST_F(SqliteToolTest, AnotherThreadsWriteNeitherJoinsNorEndsAnOpenTransaction)
{
    plat::Event begun;
    std::atomic<pid_t> otherThread{0};
    std::atomic<bool> reached{false};
    std::atomic<bool> finished{false};
    bool otherCommit = true;
    std::thread other;
    {
        CTransaction tx(m_db);
        ASSERT_TRUE(tx.IsActive());
        ASSERT_TRUE(m_db.Insert("batch"));
        other = std::thread([&] {
            otherThread = gettid();
            begun.Wait();
            reached = true;
            otherCommit = m_db.Commit(); // not its transaction: must not commit the half-done batch
            m_db.Insert("single");       // must not land inside the batch either
            finished = true;
        });
        begun.Set();
        // The other thread must come to wait on the connection (a faulty lock lets it through).
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] { return finished || (reached && testsupport::ThreadWaits(otherThread)); }));
        // The batch fails and is abandoned.
    }
    other.join();
    EXPECT_FALSE(otherCommit);
    EXPECT_EQ(m_db.Names(), Names{"single"});
    EXPECT_EQ(Committed(), Names{"single"});
}

TEST_F(SqliteToolTest, NestedRollbackMakesTheOuterCommitRollBack)
{
    ASSERT_TRUE(m_db.Begin());
    ASSERT_TRUE(m_db.Insert("outer"));
    {
        CTransaction inner(m_db);
        ASSERT_TRUE(inner.IsActive());
        ASSERT_TRUE(m_db.Insert("inner"));
    } // abandoned
    EXPECT_FALSE(m_db.Commit());
    EXPECT_FALSE(m_db.Commit()) << "no transaction left";
    EXPECT_TRUE(m_db.Names().empty());
    ASSERT_TRUE(m_db.Insert("after"));
    EXPECT_EQ(Committed(), Names{"after"}) << "later writes are not held in a lingering transaction";
}

TEST_F(SqliteToolTest, BatchesCommitAtEachBoundary)
{
    CTransaction tx(m_db);
    ASSERT_TRUE(m_db.Insert("first"));
    ASSERT_TRUE(tx.CommitAndBegin());
    ASSERT_TRUE(m_db.Insert("second"));
    EXPECT_EQ(Committed(), Names{"first"});
    ASSERT_TRUE(tx.Commit());
    EXPECT_EQ(Committed(), (Names{"first", "second"}));
}

TEST_F(SqliteToolTest, RefusedCommitRollsBackAndClosesTheTransaction)
{
    // A deferred foreign key is checked at COMMIT, which then fails and leaves the transaction open.
    ASSERT_TRUE(m_db.ExecuteSql("PRAGMA foreign_keys = ON;"
                                "CREATE TABLE T_CHILD(PARENT TEXT REFERENCES T_NAMES(NAME) "
                                "DEFERRABLE INITIALLY DEFERRED)"));
    CTransaction tx(m_db);
    ASSERT_TRUE(m_db.Insert("batch"));
    ASSERT_TRUE(m_db.ExecuteSql("INSERT INTO T_CHILD VALUES('nobody')"));
    EXPECT_FALSE(tx.Commit());
    EXPECT_FALSE(m_db.GetLastError().empty());
    EXPECT_TRUE(m_db.Names().empty());
    ASSERT_TRUE(m_db.Insert("after"));
    EXPECT_EQ(Committed(), Names{"after"});
}

TEST_F(SqliteToolTest, ParallelWritersOnOneConnectionAllLand)
{
    constexpr int kThreads = 6;
    constexpr int kBatches = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int b = 0; b < kBatches; ++b) {
                CTransaction tx(m_db);
                for (int i = 0; i < 5; ++i)
                    m_db.Insert(std::to_string(t) + "-" + std::to_string(b) + "-" + std::to_string(i));
                if (b % 2 == 0)
                    tx.Commit();            // odd batches are abandoned and must leave nothing
                m_db.ExecuteSql("not sql"); // and errors from every thread at once
                (void)m_db.GetLastError();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(Committed().size(), static_cast<size_t>(kThreads * kBatches / 2 * 5));
}

// Statements are prepared once per connection and run again: each run starts afresh.
TEST_F(SqliteToolTest, AStatementRunAgainStartsAfreshAndHoldsNoSnapshotBetweenRuns)
{
    ASSERT_TRUE(m_db.Insert("b"));
    ASSERT_TRUE(m_db.Insert("c"));
    ASSERT_EQ(m_db.First(), "b");
    CNamesDb other;
    ASSERT_TRUE(other.Open(m_dir.File("names.db")));
    ASSERT_TRUE(other.Insert("a")) << "the walk left half-way holds no lock";
    EXPECT_EQ(m_db.First(), "a") << "the next run sees the other connection's commit from the start";
    EXPECT_TRUE(m_db.Insert("d"));
    EXPECT_EQ(other.Names(), (Names{"a", "b", "c", "d"}));
}

TEST_F(SqliteToolTest, AStatementRunsAgainInsideItsOwnWalk)
{
    ASSERT_TRUE(m_db.Insert("a"));
    ASSERT_TRUE(m_db.Insert("b"));
    std::vector<Names> inner;
    Names outer;
    CSqlStatement st(m_db, "SELECT NAME FROM T_NAMES ORDER BY NAME");
    ASSERT_TRUE(st.List([&](const CSqlStatement& s) {
        outer.push_back(s.Text(0));
        inner.push_back(m_db.Names()); // the same text, while the outer run is still out
    }));
    EXPECT_EQ(outer, (Names{"a", "b"}));
    EXPECT_EQ(inner, (std::vector<Names>{{"a", "b"}, {"a", "b"}}));
}

TEST_F(SqliteToolTest, AFailedStatementFailsItsBatch)
{
    CTransaction tx(m_db);
    ASSERT_TRUE(m_db.Insert("before"));
    {
        // Fails at its step, as a write refused for a lock or a full disk does.
        CSqlStatement st(m_db, "SELECT abs(?)");
        ASSERT_TRUE(st.BindInt64(1, INT64_MIN));
        ASSERT_EQ(st.Step(), CSqlStatement::EStep::Error);
    }
    ASSERT_TRUE(m_db.Insert("after"));
    EXPECT_FALSE(tx.Commit()) << "a batch that lost a statement is never committed in part";
    EXPECT_TRUE(Committed().empty());
}

TEST_F(SqliteToolTest, AnExistingKeyDoesNotFailTheBatch)
{
    // Insert, and when the key exists, update: the refused insert changed nothing.
    CTransaction tx(m_db);
    ASSERT_TRUE(m_db.Insert("a"));
    EXPECT_FALSE(m_db.Insert("a"));
    ASSERT_TRUE(m_db.Insert("b"));
    EXPECT_TRUE(tx.Commit());
    EXPECT_EQ(Committed(), (Names{"a", "b"}));
}

// Two processes scan into one user database at the same time, each its own binding, looking every
// item up before inserting it and writing 400 items per batch as the local scan does. A batch that
// cannot be written (the other process held the file past the busy timeout: SQLite does not queue
// writers) fails as a whole and is written again, as the next scan would. Every item of both must
// land, and no batch may report success without its rows. The children exit with: 0 every batch
// written, 2 a batch committed without one of its inserts, 3 a batch never written, 4 the file did
// not open, 5 the start signal never came.
TEST(SqliteToolProcesses, TwoProcessesScanningIntoOneFileLoseNoRow)
{
    constexpr int kItems = 10000;
    constexpr int kBatch = 400;
    constexpr int kAttempts = 50;
    testsupport::TempDir dir;
    const std::string path = dir.File("user.db");
    {
        CUserDB db; // tables made before the fork: no connection crosses it
        ASSERT_TRUE(db.InitDatabase(path));
    }
    auto writeBatch = [](CLocalT& db, const std::string& binding, int first, int end) -> int {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            CTransaction tx(db);
            if (!tx.IsActive())
                continue;
            bool insertFailed = false;
            for (int i = first; i < end; ++i) {
                const tagLocalRow row = LocalFile("/" + binding + "/", "file" + std::to_string(i));
                tagLocalRow probe = row;
                if (!db.SelectByPathAndName(probe) && !db.InsertLocalTable(row))
                    insertFailed = true;
            }
            const bool committed = tx.Commit();
            if (committed)
                return insertFailed ? 2 : 0;
        }
        return 3;
    };
    auto scan = [&](const std::string& binding) -> int {
        CUserDB db;
        if (!db.InitDatabase(path))
            return 4;
        for (int first = 0; first < kItems; first += kBatch) {
            if (const int failure = writeBatch(db, binding, first, std::min(first + kBatch, kItems)))
                return failure;
        }
        return 0;
    };
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    const std::string bindings[2] = {"A", "B"};
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) {
            close(go[1]);
            char start;
            _exit(read(go[0], &start, 1) == 1 ? scan(bindings[c]) : 5);
        }
    }
    close(go[0]);
    EXPECT_EQ(write(go[1], "xx", 2), 2); // both start at once
    close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    CUserDB db;
    ASSERT_TRUE(db.InitDatabase(path));
    CLocalT& local = db;
    for (const std::string& binding : bindings) {
        int count = -1;
        local.CountByPath("/" + binding, count);
        EXPECT_EQ(count, kItems) << binding;
    }
}

TEST(SqliteToolClosed, StatementsFailWithoutTouchingSqlite)
{
    CNamesDb db;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.ExecuteSql("SELECT 1"));
    EXPECT_FALSE(db.Insert("x"));
    EXPECT_FALSE(db.Begin());
    EXPECT_FALSE(db.Commit());
    EXPECT_FALSE(db.Rollback());
    EXPECT_TRUE(db.CloseDatabase());
}

TEST(SqliteToolOpen, ReopeningSwitchesFilesAndABadPathFails)
{
    testsupport::TempDir dir;
    CNamesDb db;
    ASSERT_TRUE(db.Open(dir.File("a.db")));
    ASSERT_TRUE(db.Insert("in a"));
    ASSERT_TRUE(db.Open(dir.File("b.db")));
    EXPECT_TRUE(db.Names().empty());
    EXPECT_FALSE(db.OpenDatabase(dir.File("missing/folder/c.db")));
    EXPECT_FALSE(db.IsOpen());
}

} // namespace
