// The catalog cache's tables in a cache.db of a temporary folder: the schema of a new file and the
// upgrade of one made before shareType, starts after the first, the fields a row keeps, and the path of
// an account's cache.db.
#include "vdrive/VDCache.h"
#include "vdrive/VDCacheDb.h"
#include "vdrive/VDCachePrivate.h"

#include "platform/core/Folders.h"
#include "platform/misc/SQLConnection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using misc::SQLConnection;

// Each call makes a connection of its own, which the caller must Release. SQLite creates a missing
// file but not missing folders.
SQLConnection* Open(const std::string& path)
{
    return misc::SQLConnectionFactory::GetConnection("sqlite3", path.c_str(), nullptr, nullptr);
}

std::vector<std::string> Columns(const std::string& path, const std::string& table)
{
    std::vector<std::string> names;
    SQLConnection* c = Open(path);
    misc::SQLPreparedStatement* p = c->Prepare(("PRAGMA table_info(" + table + ")").c_str());
    misc::SQLResultSet* r = p->ExecuteQuery();
    char name[256];
    while (r->Next()) {
        r->GetString(1, name, sizeof name);
        names.emplace_back(name);
    }
    // Released from the inside out: the result before its statement, the statement before its
    // connection.
    r->Close();
    p->Release();
    c->Release();
    return names;
}

// Uses a short-lived connection, so nothing of the test's keeps the file open when the cache
// starts on it.
void Execute(const std::string& path, const std::string& sql)
{
    SQLConnection* c = Open(path);
    misc::SQLStatement* s = c->CreateStatement();
    EXPECT_EQ(s->Execute(sql.c_str(), 0), 0) << sql;
    s->Release();
    c->Release();
}

// Every stored text field of a file with a value of its own, and the fields that have no column.
tagContentInfo FullFile()
{
    tagContentInfo f;
    // The order gives each field its value: contentName is second and gets "v2-云". Different
    // values expose two columns swapped between writing and reading, and the non-ASCII character a
    // lost encoding. These 28 texts and moved make the 29 fields.
    std::string* stored[] = {&f.contentID,      &f.contentName,     &f.contentSuffix, &f.contentSize,
                             &f.contentDesc,    &f.isShared,        &f.contentType,   &f.contentOrigin,
                             &f.updateTime,     &f.commentCount,    &f.thumbnailURL,  &f.bigthumbnailURL,
                             &f.presentURL,     &f.shareDoneeCount, &f.safestate,     &f.transferstate,
                             &f.isFocusContent, &f.uploadTime,      &f.ETagOprType,   &f.openType,
                             &f.auditResult,    &f.channel,         &f.geoLocFlag,    &f.digest,
                             &f.fileVersion,    &f.tombstoned,      &f.proxyID,       &f.shareType};
    int n = 0;
    for (std::string* field : stored)
        *field = "v" + std::to_string(++n) + "-云";
    f.moved = 29;
    // These must come back empty. midthumbnailURL is among them although the contents table has a
    // column of that name.
    for (std::string* field : {&f.presentLURL, &f.presentHURL, &f.version, &f.fileEtag, &f.midthumbnailURL,
                               &f.phyFileID, &f.ownerMSISDN, &f.parentCatalogId, &f.owner})
        *field = "not stored";
    f.contentTAGList = {"tag"};
    return f;
}

// The cache is a process-wide singleton, so TearDown has to end it or its rows would reach the
// next test. It runs before the members are destroyed, so the cache is shut down before the
// temporary folder goes. Where a test never started the cache, the result of Destroy is of no
// interest.
class CatalogCacheDb : public ::testing::Test
{
protected:
    void TearDown() override { CVDCache::GetInstance()->Destroy(); }

    testsupport::TempDir m_dir;
    // Built from m_dir, so it must stay declared after it.
    std::string m_db = m_dir.File("cache.db");
};

TEST_F(CatalogCacheDb, ANewFileGetsBothTablesAndEveryStartSucceeds)
{
    CVDCache& cache = *CVDCache::GetInstance();
    ASSERT_EQ(cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, "13800138000"), VDCACHE_OK);
    const std::vector<std::string> catalogs = Columns(m_db, "catalogs");
    const std::vector<std::string> contents = Columns(m_db, "contents");
    // The 17 columns of the older table, as the next test creates it, plus shareType.
    ASSERT_EQ(catalogs.size(), 18u);
    ASSERT_EQ(contents.size(), 37u);
    EXPECT_EQ(catalogs.front(), "parentID");
    EXPECT_EQ(catalogs.back(), "shareType");
    // Index 35 is the 36th of 37 columns, so midthumbnailURL comes directly before shareType.
    EXPECT_EQ(contents[35], "midthumbnailURL");
    EXPECT_EQ(contents.back(), "shareType");

    // Rows stored meanwhile are all there after the next start, which succeeds too.
    SQLConnection* c = Open(m_db);
    // These rows go in through a second connection, past the running cache, so only a new start
    // can bring them into its memory.
    tagCatalogInfo folder;
    folder.catalogID = "c1";
    folder.catalogType = "2"; // a text in an int column
    EXPECT_EQ(AddCatalog(*c, "root", folder), 0);
    EXPECT_EQ(AddContent(*c, "root", FullFile()), 0);
    // The second file lies under c1, which makes c1 a parent with rows of its own; the check of
    // IsLoaded("c1") below depends on it.
    EXPECT_EQ(AddContent(*c, "c1", FullFile()), 0);
    c->Release();
    ASSERT_EQ(cache.Destroy(), VDCACHE_OK);
    ASSERT_EQ(cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, "13800138000"), VDCACHE_OK);
    EXPECT_EQ(Columns(m_db, "catalogs").size(), 18u);
    // Nothing was listed from a server: a parent counts as loaded because rows are stored under
    // it.
    EXPECT_TRUE(cache.IsLoaded("root"));
    EXPECT_TRUE(cache.IsLoaded("c1"));
    EXPECT_TRUE(cache.HasSubCatalog("root"));
    tagGetDiskParam param;
    param.catalogID = "root";
    tagGetDiskRet ret;
    ASSERT_EQ(cache.GetDiskFromCache(param, ret), VDCACHE_OK);
    ASSERT_EQ(ret.catalogList.size(), 1u);
    EXPECT_EQ(ret.catalogList[0].catalogType, "2");
    EXPECT_EQ(ret.contentList.size(), 1u);
    // One folder and one file directly under root. The file under c1 is not counted.
    EXPECT_EQ(ret.nodeCount, "2");

    // A second Initialize without Destroy loads the rows once, not beside those already in memory.
    ASSERT_EQ(cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, "13800138000"), VDCACHE_OK);
    tagGetDiskRet again;
    cache.GetDiskFromCache(param, again);
    // Rows loaded beside the old ones would double the count to "4".
    EXPECT_EQ(again.nodeCount, "2");
}

TEST_F(CatalogCacheDb, AFileMadeBeforeShareTypeGetsTheColumnAndKeepsItsRows)
{
    // The older catalogs table with its 17 columns and no contents table at all, so one start has
    // to both extend a table and create one.
    Execute(m_db,
            "create table catalogs(parentID char(32),catalogID char(32),catalogName varchar(256),"
            "catalogType int,createtime char(14),updatetime char(14),isShared int,catalogLevel int,"
            "shareDoneeCount int,ETagOprType int,openType int,dirEtag int,tombstoned int,proxyID char(40),"
            "moved int,isFixedDir int,isSynced int)");
    // Names only three columns and leaves the others NULL, so loading also has to cope with
    // missing values.
    Execute(m_db, "insert into catalogs(parentID, catalogID, catalogName) values('p', 'old', 'kept')");
    CVDCache& cache = *CVDCache::GetInstance();
    ASSERT_EQ(cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, "13800138000"), VDCACHE_OK);
    EXPECT_EQ(Columns(m_db, "catalogs").back(), "shareType");
    EXPECT_EQ(Columns(m_db, "contents").size(), 37u);
    tagGetDiskParam param;
    param.catalogID = "p";
    tagGetDiskRet ret;
    cache.GetDiskFromCache(param, ret);
    ASSERT_EQ(ret.catalogList.size(), 1u);
    EXPECT_EQ(ret.catalogList[0].catalogName, "kept");
    // The row is older than the column, and its missing value reads as empty text.
    EXPECT_EQ(ret.catalogList[0].shareType, "");
}

// Works on the table functions directly, without the singleton, so a difference can only come from
// writing or reading the rows.
TEST_F(CatalogCacheDb, AStoredFileKeepsItsTwentyNineFields)
{
    SQLConnection* c = Open(m_db);
    ASSERT_EQ(CreateCatalogTables(*c), 0);
    const tagContentInfo written = FullFile();
    ASSERT_EQ(AddContent(*c, "parent", written), 0);
    tagCatalogInfo folder;
    folder.catalogID = "c";
    folder.catalogName = "名字";
    folder.updateTime = "20260101120000";
    folder.shareType = "2";
    folder.moved = 1;
    folder.isFixedDir = 2;
    folder.isSynced = 3;
    // The parent is passed to AddCatalog as an argument of its own and is the key in memory; this
    // field is not written and must come back empty.
    folder.parentCatalogID = "not stored";
    ASSERT_EQ(AddCatalog(*c, "parent", folder), 0);

    // Both loaders fill the same object: rows are filed under their parent, and the parent is
    // noted in loaded.
    VDCachePrivate data;
    EXPECT_EQ(GetAllContent(*c, data), 0);
    EXPECT_EQ(GetAllCatalog(*c, data), 0);
    c->Release();
    ASSERT_EQ(data.contents.count("parent"), 1u);
    // Counted once, although a file row and a folder row both name this parent.
    EXPECT_EQ(data.loaded.count("parent"), 1u);

    // What should come back is the written file less the fields that are not stored.
    tagContentInfo expected = written;
    for (std::string* field : {&expected.presentLURL, &expected.presentHURL, &expected.version,
                               &expected.fileEtag, &expected.midthumbnailURL, &expected.phyFileID,
                               &expected.ownerMSISDN, &expected.parentCatalogId, &expected.owner})
        field->clear();
    expected.contentTAGList.clear();
    const tagContentInfo& read = data.contents.find("parent")->second;
    // Ties references to the members, so one comparison covers them all. A field added to
    // tagContentInfo goes unchecked until it is listed here, and in FullFile if it is stored.
    const auto asTuple = [](const tagContentInfo& f) {
        return std::tie(f.contentID, f.contentName, f.contentSuffix, f.contentSize, f.contentDesc, f.isShared,
                        f.contentType, f.contentOrigin, f.updateTime, f.commentCount, f.thumbnailURL,
                        f.bigthumbnailURL, f.presentURL, f.shareDoneeCount, f.safestate, f.transferstate,
                        f.isFocusContent, f.uploadTime, f.ETagOprType, f.openType, f.auditResult, f.channel,
                        f.geoLocFlag, f.digest, f.fileVersion, f.tombstoned, f.proxyID, f.shareType, f.moved,
                        f.presentLURL, f.presentHURL, f.version, f.fileEtag, f.midthumbnailURL, f.phyFileID,
                        f.ownerMSISDN, f.parentCatalogId, f.owner, f.contentTAGList);
    };
    EXPECT_TRUE(asTuple(read) == asTuple(expected));
    // A fixed value besides the comparison: the second stored field, with its non-ASCII character
    // intact.
    EXPECT_EQ(read.contentName, "v2-云");
    EXPECT_EQ(read.moved, 29);
    EXPECT_TRUE(read.version.empty());

    const tagCatalogInfo& readFolder = data.catalogs.find("parent")->second;
    EXPECT_EQ(readFolder.catalogName, "名字");
    EXPECT_EQ(readFolder.updateTime, "20260101120000");
    EXPECT_EQ(readFolder.shareType, "2");
    EXPECT_EQ(readFolder.moved, 1);
    EXPECT_EQ(readFolder.isFixedDir, 2);
    EXPECT_EQ(readFolder.isSynced, 3);
    EXPECT_TRUE(readFolder.parentCatalogID.empty());
}

TEST_F(CatalogCacheDb, ADeleteTakesOnlyTheParentsRows)
{
    SQLConnection* c = Open(m_db);
    ASSERT_EQ(CreateCatalogTables(*c), 0);
    tagCatalogInfo folder;
    // Each parent gets one folder and one file, so each table holds a row that must go and one
    // that must stay.
    for (const char* parent : {"a", "b"}) {
        folder.catalogID = std::string(parent) + "-child";
        ASSERT_EQ(AddCatalog(*c, parent, folder), 0);
        ASSERT_EQ(AddContent(*c, parent, FullFile()), 0);
    }
    // One call clears one table, so removing a parent completely takes both.
    EXPECT_TRUE(DeleteRecordByParentID(*c, "a", VDCacheTable::Catalogs));
    EXPECT_TRUE(DeleteRecordByParentID(*c, "a", VDCacheTable::Contents));
    VDCachePrivate data;
    GetAllCatalog(*c, data);
    GetAllContent(*c, data);
    c->Release();
    EXPECT_EQ(data.catalogs.count("a") + data.contents.count("a"), 0u);
    // One folder and one file of b are left, 1 + 1.
    EXPECT_EQ(data.catalogs.count("b") + data.contents.count("b"), 2u);
}

TEST_F(CatalogCacheDb, AFileThatDoesNotOpenLeavesTheCacheNotReady)
{
    CVDCache& cache = *CVDCache::GetInstance();
    // The folders in this path do not exist and SQLite does not create them, so opening fails.
    EXPECT_EQ(cache.Initialize(VDCACHE_MODE_ASYNC, true, m_dir.File("missing/folder/cache.db"), "1"),
              VDCACHE_E_DATABASE);
    // A failed start leaves nothing to end, so Destroy reports that the cache is not ready.
    EXPECT_EQ(cache.Destroy(), VDCACHE_E_NOT_READY);
    // With the database switched off the path is not needed, and the cache starts even after the
    // failure before. TearDown ends this start.
    EXPECT_EQ(cache.Initialize(VDCACHE_MODE_ASYNC, false, "", "1"), VDCACHE_OK);
}

// The account becomes a folder name, so whatever is not one plain name is refused with an empty
// path, not cleaned up.
TEST_F(CatalogCacheDb, TheAccountFolderIsOnePlainName)
{
    const std::string path = CatalogCacheDbPath("13800138000");
    EXPECT_EQ(path, plat::Folders::DocumentsDir() + "/Tansy/13800138000/cache.db");
    // Covers the empty name, the two dot names, a path leading upwards, a separator inside the
    // name and a control character. "..", for instance, would put cache.db beside the Tansy folder
    // and not below it.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\nb"})
        EXPECT_EQ(CatalogCacheDbPath(bad), "") << bad;
}

} // namespace
