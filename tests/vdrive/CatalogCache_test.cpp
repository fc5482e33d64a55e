// The catalog cache without a server: answers from memory (loaded from a cache.db the test writes),
// windows of children, display paths, and what an account change forgets.
#include "vdrive/VDCache.h"
#include "vdrive/VDCacheDb.h"

#include "inc/server/src/ICatalog.h"
#include "platform/misc/SQLConnection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CatalogCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        misc::SQLConnection* c =
            misc::SQLConnectionFactory::GetConnection("sqlite3", m_db.c_str(), nullptr, nullptr);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(CreateCatalogTables(*c), 0);
        // Under "p": catalogs c0..c2 and files f0..f9, stored files first to show that catalogs still
        // come first.
        for (int i = 0; i < 10; ++i) {
            tagContentInfo file;
            file.contentID = "f" + std::to_string(i);
            ASSERT_EQ(AddContent(*c, "p", file), 0);
        }
        for (int i = 0; i < 3; ++i) {
            tagCatalogInfo folder;
            folder.catalogID = "c" + std::to_string(i);
            ASSERT_EQ(AddCatalog(*c, "p", folder), 0);
        }
        c->Release();
        ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, "13800138000"), VDCACHE_OK);
    }
    void TearDown() override { m_cache.Destroy(); }

    // The ids a window answers, and its nodeCount.
    std::pair<std::vector<std::string>, std::string> Window(const std::string& start, const std::string& end)
    {
        tagGetDiskParam param;
        param.catalogID = "p";
        param.startNumber = start;
        param.endNumber = end;
        tagGetDiskRet ret;
        EXPECT_EQ(m_cache.GetDiskFromCacheEx(param, ret), VDCACHE_OK);
        std::vector<std::string> ids;
        for (const tagCatalogInfo& c : ret.catalogList)
            ids.push_back(c.catalogID);
        for (const tagContentInfo& f : ret.contentList)
            ids.push_back(f.contentID);
        return {ids, ret.nodeCount};
    }

    testsupport::TempDir m_dir;
    std::string m_db = m_dir.File("cache.db");
    CVDCache& m_cache = *CVDCache::GetInstance();
};

TEST_F(CatalogCache, WindowsOfChildrenCountCatalogsFirst)
{
    struct Case
    {
        const char* start;
        const char* end;
        std::vector<std::string> ids;
        const char* nodeCount;
    };
    const Case cases[] = {
        {"5", "10", {"f2", "f3", "f4", "f5", "f6"}, "5"},
        {"0", "4", {"c0", "c1", "c2", "f0"}, "4"},
        {"-1", "10", {"c0", "c1", "c2", "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}, "13"},
        {"0", "-1", {"c0", "c1", "c2", "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}, "13"},
        {"10", "20", {"f7", "f8", "f9"}, "10"}, // nodeCount is the window's size, whatever it held
        {"x", "2", {"c0", "c1"}, "2"},          // a text that is no number counts as 0
    };
    for (const Case& c : cases) {
        const auto [ids, nodeCount] = Window(c.start, c.end);
        EXPECT_EQ(ids, c.ids) << c.start << ".." << c.end;
        EXPECT_EQ(nodeCount, c.nodeCount) << c.start << ".." << c.end;
    }
}

TEST_F(CatalogCache, DisplayPathsWalkTheNamesUpToTheDrive)
{
    m_cache.AddLocalCatalogInfo("A", LocalCatalogInfo("A", ""));
    m_cache.AddLocalCatalogInfo("B", LocalCatalogInfo("B", "A"));
    m_cache.AddLocalCatalogInfo("C", LocalCatalogInfo("C", "B"));
    EXPECT_EQ(m_cache.GetCatalogPath("C"), "Brindle云盘/A/B/C");
    EXPECT_EQ(m_cache.GetCatalogPath("unknown"), "Brindle云盘/");
    EXPECT_EQ(m_cache.GetCatalogPath(""), "Brindle云盘/");
    // A parent that is not known ends the path where the names end.
    m_cache.AddLocalCatalogInfo("D", LocalCatalogInfo("D", "gone"));
    EXPECT_EQ(m_cache.GetCatalogPath("D"), "Brindle云盘/D");

    // Parents that loop (a server's odd answer, or a move seen half) end the walk.
    m_cache.AddLocalCatalogInfo("X", LocalCatalogInfo("X", "Y"));
    m_cache.AddLocalCatalogInfo("Y", LocalCatalogInfo("Y", "X"));
    EXPECT_EQ(m_cache.GetCatalogPath("X"), "Brindle云盘/Y/X");
    m_cache.AddLocalCatalogInfo("S", LocalCatalogInfo("S", "S"));
    EXPECT_EQ(m_cache.GetCatalogPath("S"), "Brindle云盘/S");
}

TEST_F(CatalogCache, AnAccountChangeForgetsWhatWasLoadedAndNamed)
{
    m_cache.AddLocalCatalogInfo("A", LocalCatalogInfo("A", ""));
    ASSERT_TRUE(m_cache.IsLoaded("p"));
    ASSERT_EQ(m_cache.Destroy(), VDCACHE_OK);
    EXPECT_EQ(m_cache.Destroy(), VDCACHE_E_NOT_READY);
    EXPECT_FALSE(m_cache.IsLoaded("p"));
    EXPECT_FALSE(m_cache.HasSubCatalog("p"));
    EXPECT_EQ(m_cache.GetCatalogPath("A"), "Brindle云盘/");
    tagGetDiskParam param;
    param.catalogID = "p";
    tagGetDiskRet ret;
    EXPECT_EQ(m_cache.GetDiskFromCache(param, ret), VDCACHE_E_NOT_READY);
    EXPECT_EQ(m_cache.GetDisk(param, ret, false, false), VDCACHE_E_NOT_READY);
    EXPECT_EQ(m_cache.PrefetchAllCatalog("", "p", false), VDCACHE_E_NOT_READY);

    // The next account's file knows nothing of "p".
    ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_dir.File("other.db"), "13900000000"),
              VDCACHE_OK);
    EXPECT_FALSE(m_cache.IsLoaded("p"));
    EXPECT_EQ(m_cache.GetDiskFromCache(param, ret), VDCACHE_OK);
    EXPECT_EQ(ret.nodeCount, "0");
}

} // namespace
