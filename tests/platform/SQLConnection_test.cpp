// The utility library's SQL connection objects on a real SQLite file in a temporary folder: a batch is
// whole or not there, texts are bound as copies and read back byte for byte (cut at a whole UTF-8
// character when the buffer is short), and two connections writing one file at once both succeed.
#include "platform/misc/SQLConnection.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using misc::SQLConnection;
using misc::SQLConnectionFactory;

class SQLConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_dir.File("cache.db");
        SQLConnection* c = Open();
        ASSERT_NE(c, nullptr);
        misc::SQLStatement* s = c->CreateStatement();
        ASSERT_EQ(s->Execute("create table t(k text, v int)", 0), 0);
        s->Release();
        c->Release();
    }

    SQLConnection* Open()
    {
        return SQLConnectionFactory::GetConnection("sqlite3", m_path.c_str(), nullptr, nullptr);
    }

    static int Insert(SQLConnection& c, const char* key, int value)
    {
        misc::SQLPreparedStatement* p = c.Prepare("insert into t values(?,?)");
        if (!p)
            return -1;
        p->BindText(1, key, -1);
        p->BindInt(2, value);
        const int rc = p->ExecuteUpdate();
        p->Release();
        return rc;
    }

    // Every row as "key=value", in table order.
    std::vector<std::string> Rows(int buffer = 2048)
    {
        std::vector<std::string> rows;
        SQLConnection* c = Open();
        misc::SQLPreparedStatement* p = c->Prepare("select k, v from t");
        misc::SQLResultSet* r = p->ExecuteQuery();
        std::vector<char> text(static_cast<size_t>(buffer));
        while (r->Next()) {
            r->GetString(0, text.data(), buffer);
            rows.push_back(std::string(text.data()) + "=" + std::to_string(r->GetInt(1)));
        }
        r->Close();
        p->Release();
        c->Release();
        return rows;
    }

    testsupport::TempDir m_dir;
    std::string m_path;
};

TEST_F(SQLConnectionTest, OpensOnlySqliteFilesThatCanBeMade)
{
    EXPECT_EQ(SQLConnectionFactory::GetConnection("mysql", m_path.c_str(), nullptr, nullptr), nullptr);
    EXPECT_EQ(SQLConnectionFactory::GetConnection("sqlite3", nullptr, nullptr, nullptr), nullptr);
    const std::string missing = m_dir.File("no/such/folder/cache.db");
    EXPECT_EQ(SQLConnectionFactory::GetConnection("sqlite3", missing.c_str(), nullptr, nullptr), nullptr);
    SQLConnection* c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Prepare("select nonsense from nowhere"), nullptr);
    c->Release();
}

TEST_F(SQLConnectionTest, ABatchWithAFailedStatementIsRolledBackAtCommit)
{
    SQLConnection* c = Open();
    ASSERT_TRUE(c->BeginTransaction());
    EXPECT_FALSE(c->BeginTransaction()); // one at a time
    ASSERT_EQ(Insert(*c, "a", 1), 0);
    misc::SQLStatement* s = c->CreateStatement();
    EXPECT_NE(s->Execute("insert into missing values(1)", 0), 0);
    s->Release();
    ASSERT_EQ(Insert(*c, "b", 2), 0);
    EXPECT_FALSE(c->Commit());
    EXPECT_TRUE(Rows().empty());

    // The connection goes on: the next batch commits.
    ASSERT_TRUE(c->BeginTransaction());
    ASSERT_EQ(Insert(*c, "c", 3), 0);
    EXPECT_TRUE(c->Commit());
    EXPECT_EQ(Rows(), std::vector<std::string>{"c=3"});

    // Released inside a batch: nothing of it stays.
    ASSERT_TRUE(c->BeginTransaction());
    ASSERT_EQ(Insert(*c, "d", 4), 0);
    c->Release();
    EXPECT_EQ(Rows(), std::vector<std::string>{"c=3"});
}

TEST_F(SQLConnectionTest, BoundTextsAreCopiesAndStatementsAreReused)
{
    SQLConnection* c = Open();
    for (int i = 0; i < 3; ++i) {
        misc::SQLPreparedStatement* p = c->Prepare("insert into t values(?,?)");
        ASSERT_NE(p, nullptr);
        std::string key = "key" + std::to_string(i);
        p->BindText(1, key.c_str(), -1);
        key.assign(key.size(), 'X'); // the caller's buffer changes before the statement runs
        p->BindInt(2, i);
        EXPECT_EQ(p->ExecuteUpdate(), 0);
        p->Release();
    }
    c->Release();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"key0=0", "key1=1", "key2=2"}));
}

TEST_F(SQLConnectionTest, TextsComeBackWholeOrCutAtACharacter)
{
    SQLConnection* c = Open();
    const std::string chinese = "云盘云盘"; // 12 bytes
    ASSERT_EQ(Insert(*c, chinese.c_str(), 7), 0);
    misc::SQLPreparedStatement* p = c->Prepare("insert into t values(NULL, NULL)");
    ASSERT_EQ(p->ExecuteUpdate(), 0);
    p->Release();
    c->Release();
    EXPECT_EQ(Rows(), (std::vector<std::string>{chinese + "=7", "=0"}));
    // 8 bytes of room with the terminator: two whole characters (6 bytes), not a split third.
    EXPECT_EQ(Rows(8), (std::vector<std::string>{"云盘=7", "=0"}));
}

TEST_F(SQLConnectionTest, TwoConnectionsWritingAtOnceBothCommit)
{
    constexpr int kRows = 200;
    auto writer = [this](const char* key, bool& ok) {
        SQLConnection* c = Open();
        ok = c && c->BeginTransaction();
        for (int i = 0; ok && i < kRows; ++i)
            ok = Insert(*c, key, i) == 0;
        ok = ok && c->Commit();
        if (c)
            c->Release();
    };
    bool first = false;
    bool second = false;
    std::thread a(writer, "a", std::ref(first));
    std::thread b(writer, "b", std::ref(second));
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(Rows().size(), 2u * kRows);
}

} // namespace
