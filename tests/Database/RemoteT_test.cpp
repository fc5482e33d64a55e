// The remote item table: the delete-flag protocol of a full listing stays inside its own binding (its
// cleanup deletes rows, and the engine removes their download copies), folder paths match exactly,
// tombstoned items are hidden from the live lookups, and rows map field by field.
#include "Public/inc/Database/StorageLog.h"
#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace {

// Without an explicit id the row gets path plus name, "/X/" and "a.txt" giving "/X/a.txt", so the
// sets of ids in the tests read like paths. The other texts are derived from path and name, which
// lets a mixed-up row be recognised.
tagRemoteRow RemoteFile(const std::string& path, const std::string& name, const std::string& id = {})
{
    tagRemoteRow row;
    row.REMOTE_ID = id.empty() ? path + name : id;
    row.REMOTE_PARENTID = "parent of " + path;
    row.REMOTE_NAME = name;
    row.REMOTE_TYPE = "F";
    row.REMOTE_SIZE = 10;
    row.REMOTE_PATH = path;
    row.REMOTE_ETAG = "1";
    row.REMOTE_FILEVERSION = "v1";
    row.MD5 = "md5 of " + name;
    // Needed for the row to count as live: the folder listing and the lookup by name leave out
    // rows that do not carry "0".
    row.TOMBSTONED = "0";
    return row;
}

// Opens a fresh user database per test. The CRemoteT reference selects the remote table's methods
// where the local table has some of the same name, and is declared after m_db because it binds to
// it.
class RemoteTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.InitDatabase(m_dir.File("user.db"))); }

    // The whole table as a set of ids, without regard to row order or tombstones.
    std::set<std::string> Ids()
    {
        std::vector<tagRemoteRow> rows;
        EXPECT_TRUE(m_remote.SelectAllRemoteTable(rows));
        std::set<std::string> ids;
        for (const tagRemoteRow& row : rows)
            ids.insert(row.REMOTE_ID);
        return ids;
    }

    testsupport::TempDir m_dir;
    CUserDB m_db;
    CRemoteT& m_remote = m_db;
};

// Bindings whose ids a LIKE pattern would confuse: "_" matches "a", "%" matches anything, an apostrophe
// ends an SQL text, and letter case must matter.
const std::vector<std::string> kBindings = {"X", "X_Y", "XaY", "X'Z", "X%", "x"};

// Element 0 is the item a listing confirms; the tests expect the other three to turn up as
// unconfirmed. The folder is a row of its own, named "sub" in "/X/", while c.txt lies in
// "/X/sub/".
std::vector<tagRemoteRow> ItemsOf(const std::string& id)
{
    tagRemoteRow folder = RemoteFile("/" + id + "/", "sub");
    folder.REMOTE_TYPE = "D";
    return {RemoteFile("/" + id + "/", "a.txt"), RemoteFile("/" + id + "/", "b.txt"), folder,
            RemoteFile("/" + id + "/sub/", "c.txt")};
}

// Lists one binding per run while the rows of all six are present, so that a statement reaching
// into a neighbour is caught.
class RemoteDelFlagTest : public RemoteTableTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        // The table has to exist before it is filled with 24 rows, four for each binding.
        RemoteTableTest::SetUp();
        for (const std::string& id : kBindings)
            for (const tagRemoteRow& row : ItemsOf(id))
                ASSERT_TRUE(m_remote.InsertRemoteTable(row)) << row.REMOTE_ID;
    }

    // The 20 ids that a listing of the given binding must leave alone. An argument that equals no
    // binding yields all 24.
    std::set<std::string> AllIdsExcept(const std::string& listed)
    {
        std::set<std::string> ids;
        for (const std::string& id : kBindings)
            if (id != listed)
                for (const tagRemoteRow& row : ItemsOf(id))
                    ids.insert(row.REMOTE_ID);
        return ids;
    }
};

// The order is reset, write what the listing reports, read the unconfirmed rows, delete them.
// Reading must come before deleting, because afterwards nothing tells which items went.
TEST_P(RemoteDelFlagTest, FullListingDeletesOnlyItsOwnUnconfirmedRows)
{
    const std::string id = GetParam();
    const std::vector<tagRemoteRow> items = ItemsOf(id);
    ASSERT_TRUE(m_remote.ResetDelFlag(id));
    // The listing reports a.txt (update) and a new item (insert); b.txt, sub and sub/c.txt are gone.
    ASSERT_TRUE(m_remote.UpdateRemoteTable(items[0]));
    // A new row is stored as confirmed, so the cleanup of the same listing does not take it away
    // again.
    ASSERT_TRUE(m_remote.InsertRemoteTable(RemoteFile("/" + id + "/", "new.txt")));

    std::vector<tagRemoteRow> unconfirmed;
    ASSERT_TRUE(m_remote.SelectDelFlagByPath(id, unconfirmed));
    // Keyed by id because no order of the returned rows is assumed.
    std::map<std::string, tagRemoteRow> byId;
    for (const tagRemoteRow& row : unconfirmed)
        byId[row.REMOTE_ID] = row;
    // Four items less the updated a.txt: b.txt, the folder sub and its c.txt.
    ASSERT_EQ(byId.size(), 3u);
    // Starts at 1, since element 0 was confirmed by the update. Comparing field by field shows
    // that this reader returns full rows, not just ids.
    for (size_t i = 1; i < items.size(); ++i) {
        const tagRemoteRow& want = items[i];
        // Checked first, because operator[] would quietly add an empty row for an id that is not
        // there.
        ASSERT_TRUE(byId.count(want.REMOTE_ID)) << want.REMOTE_ID;
        const tagRemoteRow& got = byId[want.REMOTE_ID];
        EXPECT_EQ(got.REMOTE_PARENTID, want.REMOTE_PARENTID);
        EXPECT_EQ(got.REMOTE_NAME, want.REMOTE_NAME);
        EXPECT_EQ(got.REMOTE_TYPE, want.REMOTE_TYPE);
        EXPECT_EQ(got.REMOTE_SIZE, want.REMOTE_SIZE);
        EXPECT_EQ(got.REMOTE_PATH, want.REMOTE_PATH);
        EXPECT_EQ(got.REMOTE_ETAG, want.REMOTE_ETAG);
        EXPECT_EQ(got.REMOTE_FILEVERSION, want.REMOTE_FILEVERSION);
        EXPECT_EQ(got.MD5, want.MD5);
        EXPECT_EQ(got.TOMBSTONED, want.TOMBSTONED);
    }

    ASSERT_TRUE(m_remote.DeleteDelFlag(id));
    std::set<std::string> expected = AllIdsExcept(id);
    expected.insert(items[0].REMOTE_ID);
    expected.insert("/" + id + "/new.txt");
    // 20 rows of the other bindings plus a.txt and new.txt: 22 in all.
    EXPECT_EQ(Ids(), expected);

    // Every other binding's rows are still confirmed: their own cleanup must not lose any.
    for (const std::string& other : kBindings) {
        // The listed binding is checked too: after its cleanup it has no unconfirmed rows left
        // either.
        std::vector<tagRemoteRow> none;
        ASSERT_TRUE(m_remote.SelectDelFlagByPath(other, none));
        EXPECT_TRUE(none.empty()) << other;
    }
}

// SetDelFlag takes the reset back for the whole binding. The list of unconfirmed rows is then
// empty, so no download copy would be removed, and the cleanup leaves all 24 rows.
TEST_P(RemoteDelFlagTest, FailedListingKeepsEveryRow)
{
    const std::string id = GetParam();
    ASSERT_TRUE(m_remote.ResetDelFlag(id));
    ASSERT_TRUE(m_remote.UpdateRemoteTable(ItemsOf(id)[0]));
    ASSERT_TRUE(m_remote.SetDelFlag(id)); // the listing failed half way
    std::vector<tagRemoteRow> unconfirmed;
    ASSERT_TRUE(m_remote.SelectDelFlagByPath(id, unconfirmed));
    EXPECT_TRUE(unconfirmed.empty());
    ASSERT_TRUE(m_remote.DeleteDelFlag(id));
    EXPECT_EQ(Ids(), AllIdsExcept(""));
}

INSTANTIATE_TEST_SUITE_P(Bindings, RemoteDelFlagTest, ::testing::ValuesIn(kBindings),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Ids such as "X%" are not valid in a GoogleTest name, so the index
                             // takes their place.
                             return "Binding" + std::to_string(info.index);
                         });

// Inserted rows are confirmed from the start. Only a reset makes them candidates, so a cleanup
// without one keeps all four.
TEST_F(RemoteTableTest, ListingWithoutResetDeletesNothing)
{
    for (const tagRemoteRow& row : ItemsOf("X"))
        ASSERT_TRUE(m_remote.InsertRemoteTable(row));
    ASSERT_TRUE(m_remote.DeleteDelFlag("X"));
    EXPECT_EQ(Ids().size(), ItemsOf("X").size());
}

TEST_F(RemoteTableTest, FolderListingMatchesExactlyAndHidesTombstones)
{
    // Shares its folder with 1.txt, so its absence from the results can only be due to the
    // tombstone.
    tagRemoteRow dead = RemoteFile("/R/a/", "dead.txt");
    dead.TOMBSTONED = "1";
    for (const tagRemoteRow& row :
         {RemoteFile("/R/a/", "1.txt"), RemoteFile("/R/a/x/", "2.txt"), RemoteFile("/R/ab/", "3.txt"),
          RemoteFile("/R/a_b/", "4.txt"), RemoteFile("/R/aXb/", "5.txt"), RemoteFile("/R/A/", "6.txt"),
          RemoteFile("/R/c/a/", "7.txt"), dead})
        ASSERT_TRUE(m_remote.InsertRemoteTable(row));

    const auto names = [&](const std::string& path) {
        std::vector<tagRemoteRow> rows;
        EXPECT_TRUE(m_remote.SelectByPathLike(rows, path));
        std::set<std::string> out;
        for (const tagRemoteRow& row : rows)
            out.insert(row.REMOTE_NAME);
        return out;
    };
    // The listing includes sub-folders, which brings in 2.txt from "/R/a/x/", but neither "/R/ab/"
    // nor "/R/A/" belongs to it.
    EXPECT_EQ(names("/R/a"), (std::set<std::string>{"1.txt", "2.txt"}));
    EXPECT_EQ(names("/R/a_b"), (std::set<std::string>{"4.txt"}));
    EXPECT_EQ(names("/R/A"), (std::set<std::string>{"6.txt"}));
    // As a wildcard the "%" would match "/R/ab/" and more; taken literally it names a folder that
    // does not exist.
    EXPECT_EQ(names("/R/a%"), (std::set<std::string>{}));

    // Path and name are the search key, and the call fills in the remaining fields of the same
    // record.
    tagRemoteRow lookup;
    lookup.REMOTE_PATH = "/R/a/";
    lookup.REMOTE_NAME = "dead.txt";
    EXPECT_FALSE(m_remote.SelectByNameAndPath(lookup)) << "tombstoned";
    lookup.REMOTE_NAME = "1.txt";
    ASSERT_TRUE(m_remote.SelectByNameAndPath(lookup));
    EXPECT_EQ(lookup.REMOTE_ID, "/R/a/1.txt");
    EXPECT_EQ(lookup.MD5, "md5 of 1.txt");
}

TEST_F(RemoteTableTest, TombstonedRowsGoOnlyWhenTheirStateMatches)
{
    tagRemoteRow dead = RemoteFile("/R/", "dead.txt", "d");
    dead.TOMBSTONED = "1";
    const tagRemoteRow live = RemoteFile("/R/", "live.txt", "l");
    ASSERT_TRUE(m_remote.InsertRemoteTable(dead));
    ASSERT_TRUE(m_remote.InsertRemoteTable(live));
    // Names the live row but asks for the tombstoned state. The delete needs both to match, so the
    // row stays, and the call still returns true: success does not mean that a row was removed.
    tagRemoteRow ask = live;
    ask.TOMBSTONED = "1";
    ASSERT_TRUE(m_remote.DeleteRemoteTableByIdAndTombstoned(ask));
    ASSERT_TRUE(m_remote.DeleteRemoteTableByIdAndTombstoned(dead));
    EXPECT_EQ(Ids(), (std::set<std::string>{"l"}));
}

// A row goes only if its stored etag is lower than the given one. As text "9" sorts after "10",
// which would reverse the first two cases; equal etags keep the row.
TEST_F(RemoteTableTest, EtagDeletionComparesNumbers)
{
    struct Case
    {
        std::string stored;
        std::string given;
        bool deleted;
    };
    // The last pair goes beyond 32 bits: 1000000000000 is larger than 4294967295, so a narrower
    // conversion could not hold it.
    for (const Case& c : std::vector<Case>{
             {"9", "10", true}, {"10", "9", false}, {"10", "10", false}, {"2", "1000000000000", true}}) {
        // Each case stores the same id again, which the key would refuse if the row of the case
        // before were still there.
        ASSERT_TRUE(m_remote.ClearRemoteTable());
        tagRemoteRow row = RemoteFile("/R/", "a.txt", "id");
        row.REMOTE_ETAG = c.stored;
        ASSERT_TRUE(m_remote.InsertRemoteTable(row));
        row.REMOTE_ETAG = c.given;
        ASSERT_TRUE(m_remote.DeleteRemoteTableByIdAndEtag(row));
        EXPECT_EQ(m_remote.IsRemoteIdExist("id"), c.deleted ? 0 : 1) << c.stored << " vs " << c.given;
    }
}

TEST_F(RemoteTableTest, RowsMapFieldByFieldThroughEveryReader)
{
    // The apostrophe in the path checks that values reach the SQL statement and come back
    // unharmed.
    tagRemoteRow row = RemoteFile("/R/it's/", "big.iso", "id-1");
    row.REMOTE_SIZE = 3LL << 30;
    ASSERT_TRUE(m_remote.InsertRemoteTable(row));
    EXPECT_FALSE(m_remote.InsertRemoteTable(row)) << "REMOTE_ID is the key";
    EXPECT_EQ(m_remote.IsRemoteIdExist("id-1"), 1);
    EXPECT_EQ(m_remote.IsRemoteIdExist("id-2"), 0);

    tagRemoteRow byId;
    byId.REMOTE_ID = "id-1";
    ASSERT_TRUE(m_remote.SelectByRemoteId(byId));
    EXPECT_EQ(byId.REMOTE_SIZE, 3LL << 30);
    EXPECT_EQ(byId.REMOTE_PATH, "/R/it's/");
    EXPECT_EQ(byId.REMOTE_NAME, "big.iso");
    EXPECT_EQ(byId.TOMBSTONED, "0");

    tagRemoteRow byMd5;
    byMd5.MD5 = row.MD5;
    ASSERT_TRUE(m_remote.SelectByMd5(byMd5));
    EXPECT_EQ(byMd5.REMOTE_ID, "id-1");
    EXPECT_EQ(byMd5.REMOTE_SIZE, 3LL << 30);

    // A new id for the item at that place.
    tagRemoteRow moved = row;
    // The update finds the row by path and name and replaces its key: "id-1" is gone and there is
    // still one row, not two.
    moved.REMOTE_ID = "id-9";
    moved.REMOTE_ETAG = "7";
    ASSERT_TRUE(m_remote.UpdateRemoteTableByPathAndName(moved));
    EXPECT_EQ(Ids(), (std::set<std::string>{"id-9"}));

    tagRemoteRow missing;
    missing.REMOTE_ID = "none";
    missing.REMOTE_NAME = "keep";
    EXPECT_FALSE(m_remote.SelectByRemoteId(missing));
    EXPECT_EQ(missing.REMOTE_NAME, "keep");

    // Takes the record with the new id; "id-1" no longer names a row.
    ASSERT_TRUE(m_remote.DeleteRemoteTable(moved));
    EXPECT_TRUE(Ids().empty());
}

// The old table lacks only the tombstone column. Its rows survive the upgrade, but without a "0"
// there they stay out of the folder listing and the lookup by name.
TEST_F(RemoteTableTest, OldFileGainsTombstonedAndItsRowsAreNotLive)
{
    testsupport::TempDir dir;
    CUserDB old;
    ASSERT_TRUE(old.OpenDatabase(dir.File("old.db")));
    ASSERT_TRUE(
        old.ExecuteSql("CREATE TABLE T_SYNC_REMOTE( REMOTE_ID TEXT PRIMARY KEY DEFAULT '', "
                       "REMOTE_PARENTID TEXT DEFAULT '', REMOTE_NAME TEXT DEFAULT '', "
                       "REMOTE_TYPE TEXT DEFAULT '', REMOTE_SIZE INTEGER, REMOTE_PATH TEXT DEFAULT '', "
                       "REMOTE_ETAG TEXT DEFAULT '', REMOTE_FILEVERSION TEXT DEFAULT '', "
                       "DEL_FLAG INTEGER DEFAULT 1, MD5 TEXT DEFAULT '');"
                       "INSERT INTO T_SYNC_REMOTE(REMOTE_ID, REMOTE_NAME, REMOTE_PATH) "
                       "VALUES('o', 'old.txt', '/R/');"));
    CRemoteT& remote = old;
    // True because a column was added.
    EXPECT_TRUE(remote.CreateTable());
    std::vector<tagRemoteRow> rows;
    ASSERT_TRUE(remote.SelectAllRemoteTable(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].TOMBSTONED, "");
    rows.clear();
    ASSERT_TRUE(remote.SelectByPathLike(rows, "/R"));
    EXPECT_TRUE(rows.empty());
    tagRemoteRow lookup;
    lookup.REMOTE_PATH = "/R/";
    lookup.REMOTE_NAME = "old.txt";
    EXPECT_FALSE(remote.SelectByNameAndPath(lookup));
}

std::mutex g_logLock;
std::vector<std::string> g_logLines;
// Collects the texts for the log test below, which counts them to tell which levels got through.
void CaptureLog(EStorageLogLevel, const char*, const char*, const std::string& text)
{
    std::lock_guard guard(g_logLock);
    g_logLines.push_back(text);
}

// The line before each write is a debug line: at the default level a failed write logs only its
// failure, and a write that succeeds logs nothing.
TEST_F(RemoteTableTest, RowLinesAreDebugLinesAndAFailureIsAlwaysLogged)
{
    const tagRemoteRow row = RemoteFile("/R/", "a.txt", "id");
    // Inserted while no sink is installed: it leaves no lines, and it makes each insert in the
    // loop below a duplicate that fails.
    ASSERT_TRUE(m_remote.InsertRemoteTable(row));
    const std::string failure = "RemoteT(81)云端文件：a.txt ,入库失败！RemoteID：id, RemoteParentID：parent of /R/, "
                                "RemoteType：F,  RemotePath：/R/";
    // The same failing insert gives one line at Info, the failure, and two at Debug, the line
    // before the write and then the failure.
    const struct {
        EStorageLogLevel lowest;
        size_t lines;
    } cases[] = {{EStorageLogLevel::Info, 1}, {EStorageLogLevel::Debug, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lowest));
        g_logLines.clear();
        SetStorageLogSink(&CaptureLog, c.lowest);
        EXPECT_FALSE(m_remote.InsertRemoteTable(row));
        // Removed before the lock and the fatal assertion, so that a failing count cannot leave
        // the sink active for other tests.
        SetStorageLogSink(nullptr);
        std::lock_guard guard(g_logLock);
        ASSERT_EQ(g_logLines.size(), c.lines);
        // The last line is compared, because at Debug the failure comes second.
        EXPECT_EQ(g_logLines.back(), failure);
    }
    g_logLines.clear();
    // No level is given, so this runs at the default one, where a successful insert must stay
    // silent.
    SetStorageLogSink(&CaptureLog);
    EXPECT_TRUE(m_remote.InsertRemoteTable(RemoteFile("/R/", "b.txt", "id-b")));
    SetStorageLogSink(nullptr);
    EXPECT_TRUE(g_logLines.empty());
}

TEST(RemoteTableClosed, EveryOperationFailsAndLeavesTheRecordAlone)
{
    // The methods must cope with a connection that does not exist: they report false and do not
    // change the record or the vector passed in.
    CUserDB db; // never opened
    CRemoteT& remote = db;
    tagRemoteRow row = RemoteFile("/R/", "a.txt", "id");
    const tagRemoteRow before = row;
    EXPECT_FALSE(remote.InsertRemoteTable(row));
    EXPECT_FALSE(remote.SelectByRemoteId(row));
    EXPECT_FALSE(remote.ResetDelFlag("R"));
    EXPECT_FALSE(remote.DeleteDelFlag("R"));
    std::vector<tagRemoteRow> rows;
    EXPECT_FALSE(remote.SelectDelFlagByPath("R", rows));
    // This one returns a number, not a success flag: 0 is also the answer when the query could not
    // run, so it does not prove that the id is absent.
    EXPECT_EQ(remote.IsRemoteIdExist("id"), 0);
    EXPECT_EQ(row.REMOTE_NAME, before.REMOTE_NAME);
    EXPECT_TRUE(rows.empty());
}

} // namespace
