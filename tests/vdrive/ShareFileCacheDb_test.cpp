// The share-file cache's tables in a cache.db of a temporary folder: the schema of a new file, the
// upgrade of files made by earlier versions (column order kept), and what a stored share record keeps.
#include "vdrive/VDShareFileCacheDb.h"

#include "platform/misc/SQLConnection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using misc::SQLConnection;

// Runs the sharefile functions directly on one SQLite connection that the fixture opens before
// each test and releases after it. Each test calls CreateTables first, because the Add and GetAll
// calls need its tables. Records then go in through AddContent and AddCatalog, or through plain
// SQL for an old layout, and come back through GetAllContent and GetAllCatalog into a
// VDShareFileStore, whose shares are looked up by parent ID. Columns and Last check the schema
// apart from those functions, by asking SQLite itself.
class ShareFileCacheDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_connection = misc::SQLConnectionFactory::GetConnection("sqlite3", m_db.c_str(), nullptr, nullptr);
        ASSERT_NE(m_connection, nullptr);
    }
    // Runs before the members are destroyed, so the connection is given up while the temporary
    // folder still exists.
    void TearDown() override { m_connection->Release(); }

    std::vector<std::string> Columns(const std::string& table)
    {
        std::vector<std::string> names;
        misc::SQLPreparedStatement* p = m_connection->Prepare(("PRAGMA table_info(" + table + ")").c_str());
        misc::SQLResultSet* r = p->ExecuteQuery();
        char name[256];
        while (r->Next()) {
            // Field 1 of a table_info row is the column's name; field 0 is its position. The
            // buffer is reused for every row, hence the copy into a string.
            r->GetString(1, name, sizeof name);
            names.emplace_back(name);
        }
        r->Close();
        p->Release();
        return names;
    }

    void Execute(const std::string& sql)
    {
        misc::SQLStatement* s = m_connection->CreateStatement();
        // A non-fatal check, so the statement is still released when the SQL fails, and the
        // message shows which SQL it was.
        EXPECT_EQ(s->Execute(sql.c_str(), 0), 0) << sql;
        s->Release();
    }

    testsupport::TempDir m_dir;
    // Initialized from m_dir, so it must stay declared after it.
    std::string m_db = m_dir.File("cache.db");
    SQLConnection* m_connection = nullptr;
};

std::vector<std::string> Last(const std::vector<std::string>& all, size_t n)
{
    // A list shorter than n comes back whole, which keeps the iterator from moving before the
    // start. With 22 names and n = 5 the result is the names at 17 to 21.
    return all.size() < n ? all : std::vector<std::string>(all.end() - static_cast<long>(n), all.end());
}

TEST_F(ShareFileCacheDb, ANewFileGetsBothTablesAndEveryStartSucceeds)
{
    ASSERT_EQ(sharefile::CreateTables(*m_connection), 0);
    // The second call finds both tables complete and must still report success.
    EXPECT_EQ(sharefile::CreateTables(*m_connection), 0);
    const std::vector<std::string> catalogs = Columns("sfCatalogs");
    const std::vector<std::string> contents = Columns("sfContents");
    ASSERT_EQ(catalogs.size(), 22u);
    ASSERT_EQ(contents.size(), 40u);
    EXPECT_EQ(Last(catalogs, 5),
              (std::vector<std::string>{"SharerID", "shareType", "strSharee", "Path", "readStus"}));
    EXPECT_EQ(Last(contents, 5), (std::vector<std::string>{"midthumbnailURL", "SharerID", "shareType",
                                                           "strSharee", "readStus"}));
}

TEST_F(ShareFileCacheDb, AFileOfAnEarlierVersionGainsTheLaterColumnsInOrder)
{
    // Made when only shareType had been added.
    Execute(
        "create table sfCatalogs(parentID char(32),catalogID char(32),catalogName varchar(256),catalogType "
        "int,"
        "createtime char(14),updatetime char(14),isShared int,catalogLevel int,shareDoneeCount int,"
        "ETagOprType int,openType int,dirEtag int,tombstoned int,proxyID char(40),moved int,isFixedDir int,"
        "isSynced int,SharerID string,shareType char(40))");
    // Columns left out here are NULL in the row, as are those the upgrade adds, so loading it also
    // covers records with missing values.
    Execute("insert into sfCatalogs(parentID, catalogID, catalogName, SharerID, shareType) "
            "values('00019700101000000067', 'old', 'kept', '13800000001', '2')");
    ASSERT_EQ(sharefile::CreateTables(*m_connection), 0);
    // The old table has 19 columns and three are added behind shareType, which gives the 22 of a
    // new file in the same order.
    EXPECT_EQ(Last(Columns("sfCatalogs"), 4),
              (std::vector<std::string>{"shareType", "strSharee", "Path", "readStus"}));

    VDShareFileStore store;
    sharefile::GetAllCatalog(*m_connection, store);
    ASSERT_EQ(store.shares.size(), 1u);
    const tagDetailShareRspInfo& record = store.shares.begin()->second;
    EXPECT_EQ(record.catalogInfo.catalogName, "kept");
    EXPECT_EQ(record.catalogInfo.shareType, "2");
    EXPECT_EQ(record.shareInfo.sharer, "13800000001");
    // Loading a row also marks its parent as loaded.
    EXPECT_EQ(store.loaded.count("00019700101000000067"), 1u);
}

TEST_F(ShareFileCacheDb, AStoredShareKeepsItsFieldsSharerAndReadState)
{
    ASSERT_EQ(sharefile::CreateTables(*m_connection), 0);
    const std::string me = "13900000002";

    tagDetailShareRspInfo file;
    file.shareInfo.sharer = "13800000001";
    // The signed-in account stands second and differs from the first entry in the fourth value,
    // "1" against "0", so taking the wrong entry would show in the read state checked below.
    file.shareInfo.shareeInfoList = {{"13700000000", "1", "1", "0", ""}, {me, "1", "1", "1", ""}};
    file.contentInfo.contentID = "f1";
    file.contentInfo.contentName = "报告.docx";
    file.contentInfo.updateTime = "20260101120000";
    file.contentInfo.shareType = "2";
    file.contentInfo.digest = "d41d8cd98f00b204e9800998ecf8427e";
    file.contentInfo.moved = 1;
    file.contentInfo.version = "not stored";
    ASSERT_EQ(sharefile::AddContent(*m_connection, "00019700101000000067", file, me), 0);

    // A folder below a shared folder comes from a listing: no sharer, no sharee entry of its own.
    tagDetailShareRspInfo below;
    below.catalogInfo.catalogID = "c2";
    below.catalogInfo.catalogName = "B";
    below.catalogInfo.path = "/c1/c2";
    below.catalogInfo.isFixedDir = 1;
    ASSERT_EQ(sharefile::AddCatalog(*m_connection, "c1", below, me), 0);

    VDShareFileStore store;
    // Both loaders fill the same store: the folder lands under c1 and the file under its own
    // parent, two records in all.
    sharefile::GetAllCatalog(*m_connection, store);
    sharefile::GetAllContent(*m_connection, store);
    ASSERT_EQ(store.shares.size(), 2u);

    const tagDetailShareRspInfo& readFile = store.shares.find("00019700101000000067")->second;
    EXPECT_EQ(readFile.contentInfo.contentID, "f1");
    EXPECT_EQ(readFile.contentInfo.contentName, "报告.docx");
    EXPECT_EQ(readFile.contentInfo.updateTime, "20260101120000");
    EXPECT_EQ(readFile.contentInfo.digest, file.contentInfo.digest);
    EXPECT_EQ(readFile.contentInfo.moved, 1);
    EXPECT_EQ(readFile.contentInfo.shareType, "2");
    EXPECT_TRUE(readFile.contentInfo.version.empty());
    EXPECT_EQ(readFile.shareInfo.sharer, "13800000001");
    // One sharee entry: the signed-in account with its own read state, so that the next listing of an
    // unchanged share compares equal.
    ASSERT_EQ(readFile.shareInfo.shareeInfoList.size(), 1u);
    EXPECT_EQ(readFile.shareInfo.shareeInfoList[0].sharee, me);
    EXPECT_EQ(readFile.shareInfo.shareeInfoList[0].readStus, "1");

    const tagDetailShareRspInfo& readFolder = store.shares.find("c1")->second;
    EXPECT_EQ(readFolder.catalogInfo.catalogName, "B");
    EXPECT_EQ(readFolder.catalogInfo.path, "/c1/c2");
    EXPECT_EQ(readFolder.catalogInfo.isFixedDir, 1);
    EXPECT_TRUE(readFolder.shareInfo.sharer.empty());
    ASSERT_EQ(readFolder.shareInfo.shareeInfoList.size(), 1u);
    // The entry for the signed-in account is there even though the folder was stored without one;
    // its read state is just empty.
    EXPECT_EQ(readFolder.shareInfo.shareeInfoList[0].readStus, "");

    // A parent's rows go table by table.
    EXPECT_EQ(sharefile::DeleteRecordByParentID(*m_connection, "c1", true), 0);
    // The flag picks the table: true for folders, false for files. Each parent has a row in only
    // one of them, so swapped flags would delete nothing and the store below would not be empty.
    EXPECT_EQ(sharefile::DeleteRecordByParentID(*m_connection, "00019700101000000067", false), 0);
    VDShareFileStore empty;
    sharefile::GetAllCatalog(*m_connection, empty);
    sharefile::GetAllContent(*m_connection, empty);
    EXPECT_TRUE(empty.shares.empty());
}

} // namespace
