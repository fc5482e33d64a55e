// The share-file cache without a server: answers from memory (loaded from a cache.db the test writes),
// windows, display paths, restarts on the same file, and what an account change forgets.
#include "vdrive/VDShareFileCache.h"
#include "vdrive/VDShareFileCacheDb.h"

#include "platform/misc/SQLConnection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test starts from a small cache.db written through the sharefile functions over a connection
// of its own; the cache is then initialized on that file, so what it answers comes from rows a
// reader can see in SetUp. The queries go to the received shares as a whole or to the shared
// folder "s", with or without a window. CVDShareFileCache is one object for the whole process, so
// every test must leave it destroyed for the next one. The restart and account tests destroy and
// initialize it again themselves.
constexpr const char* kMe = "13900000002";

// The single "0" in the sharee entry is the value the restart test reads back as readStus.
tagDetailShareRspInfo SharedFile(const std::string& id)
{
    tagDetailShareRspInfo record;
    record.shareInfo.sharer = "13800000001";
    record.shareInfo.shareeInfoList = {{kMe, "1", "1", "0", ""}};
    record.contentInfo.contentID = id;
    record.contentInfo.contentName = id + ".txt";
    return record;
}

// The name is filled in as well as the id because IsFolderEntry wants both; a record with an id
// alone would count as neither folder nor file.
tagDetailShareRspInfo SharedFolder(const std::string& id)
{
    tagDetailShareRspInfo record;
    record.shareInfo.sharer = "13800000001";
    record.catalogInfo.catalogID = id;
    record.catalogInfo.catalogName = "name of " + id;
    return record;
}

class ShareFileCache : public ::testing::Test
{
protected:
    // The file "r0" is written before the folder "s", so the load order the tests expect, folders
    // first, cannot come from the order of insertion.
    void SetUp() override
    {
        misc::SQLConnection* c =
            misc::SQLConnectionFactory::GetConnection("sqlite3", m_db.c_str(), nullptr, nullptr);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(sharefile::CreateTables(*c), 0);
        // Three received shares; inside shared folder "s": folder "c0" and files "f0", "f1".
        ASSERT_EQ(sharefile::AddContent(*c, kReceivedSharesCatalogId, SharedFile("r0"), kMe), 0);
        ASSERT_EQ(sharefile::AddCatalog(*c, kReceivedSharesCatalogId, SharedFolder("s"), kMe), 0);
        ASSERT_EQ(sharefile::AddContent(*c, kReceivedSharesCatalogId, SharedFile("r1"), kMe), 0);
        ASSERT_EQ(sharefile::AddContent(*c, "s", SharedFile("f0"), kMe), 0);
        ASSERT_EQ(sharefile::AddContent(*c, "s", SharedFile("f1"), kMe), 0);
        ASSERT_EQ(sharefile::AddCatalog(*c, "s", SharedFolder("c0"), kMe), 0);
        // The test gives up its own connection before the cache is started on the same file.
        c->Release();
        ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, kMe), VDCACHE_OK);
    }
    // Destroy's result is not checked: a cache that is already stopped answers
    // VDCACHE_E_NOT_READY, and that is no failure here.
    void TearDown() override { m_cache.Destroy(); }

    // Keeps the order of the answer, so a comparison checks sorting as well as content. A record
    // that is both folder and file is listed by its folder id.
    static std::vector<std::string> Ids(const tagGetShareListRsp& ret)
    {
        std::vector<std::string> ids;
        for (const tagDetailShareRspInfo& r : ret.detailShareRspInfoList)
            ids.push_back(CVDShareFileCache::IsFolderEntry(r) ? r.catalogInfo.catalogID : r.contentInfo.contentID);
        return ids;
    }

    // Must stay declared before m_db, whose initializer asks it for a file name.
    testsupport::TempDir m_dir;
    std::string m_db = m_dir.File("cache.db");
    CVDShareFileCache& m_cache = *CVDShareFileCache::GetInstance();
};

TEST_F(ShareFileCache, WindowsOfTheReceivedSharesCountFromZero)
{
    // Loaded as cache.db holds them: folders of sfCatalogs first, then the files.
    tagGetShareListRsp all;
    ASSERT_EQ(m_cache.GetDiskFromCache(kReceivedSharesCatalogId, all), VDCACHE_OK);
    // "s" comes first although "r0" was stored before it; the two files keep their order.
    EXPECT_EQ(Ids(all), (std::vector<std::string>{"s", "r0", "r1"}));
    EXPECT_EQ(all.totalNums, "3");
    EXPECT_TRUE(m_cache.IsLoaded(kReceivedSharesCatalogId));

    struct Case
    {
        int64_t start;
        // The end is not part of the window: 1..2 holds index 1 alone, which is "r0".
        int64_t end;
        std::vector<std::string> ids;
        std::string total;
    };
    // With a start of zero or more the total is the width of the window, not the number of
    // records: 0..10 answers "10" for three records, and 5..7 answers "2" with an empty list. A
    // start of -1 asks for everything; its end is ignored and the total is the real count, "3".
    for (const Case& c : {Case{0, 10, {"s", "r0", "r1"}, "10"}, Case{1, 2, {"r0"}, "1"},
                          Case{-1, 5, {"s", "r0", "r1"}, "3"}, Case{5, 7, {}, "2"}}) {
        tagGetShareListRsp ret;
        ASSERT_EQ(m_cache.GetDiskFromCacheEx(kReceivedSharesCatalogId, c.start, c.end, ret), VDCACHE_OK);
        EXPECT_EQ(Ids(ret), c.ids) << c.start << ".." << c.end;
        EXPECT_EQ(ret.totalNums, c.total) << c.start << ".." << c.end;
    }
}

TEST_F(ShareFileCache, AFolderInsideAShareAnswersFoldersAndFilesApart)
{
    struct Case
    {
        // Both bounds travel as text in tagGetDiskParam, which is why a bound that is no number
        // needs a case of its own.
        std::string start;
        std::string end;
        size_t folders;
        size_t files;
        std::string nodeCount;
    };
    // The window runs over one joined sequence, folders before files: c0, f0, f1. So 0..2 takes c0
    // and f0, and 1..3 takes f0 and f1 and no folder. A start of -1 or one that is no number ("x")
    // gives the whole folder. In each case nodeCount equals folders plus files returned.
    for (const Case& c : {Case{"-1", "-1", 1, 2, "3"}, Case{"0", "2", 1, 1, "2"}, Case{"1", "3", 0, 2, "2"},
                          Case{"x", "2", 1, 2, "3"}}) {
        tagGetDiskParam param;
        param.catalogID = "s";
        param.startNumber = c.start;
        param.endNumber = c.end;
        tagGetDiskRet ret;
        ASSERT_EQ(m_cache.GetSubCatalogFromCacheEx(param, ret), VDCACHE_OK);
        EXPECT_EQ(ret.catalogList.size(), c.folders) << c.start << ".." << c.end;
        EXPECT_EQ(ret.contentList.size(), c.files) << c.start << ".." << c.end;
        EXPECT_EQ(ret.nodeCount, c.nodeCount) << c.start << ".." << c.end;
    }
}

TEST_F(ShareFileCache, DisplayPathsBeginWithTheReceivedSharesFolder)
{
    // An unknown id and an empty one both give the bare root with its closing slash; a path that
    // ends in a named folder has no slash at its end.
    EXPECT_EQ(m_cache.GetCatalogPath("unknown"), "Brindle云盘/收到的分享/");
    EXPECT_EQ(m_cache.GetCatalogPath(""), "Brindle云盘/收到的分享/");
    // B is a shared folder whose parent (the sharer's folder) is not known; C lies inside it.
    m_cache.AddLocalCatalogInfo("b", LocalCatalogInfo("B", "sharers-folder"));
    m_cache.AddLocalCatalogInfo("c", LocalCatalogInfo("C", "b"));
    // The walk goes upward and puts each name in front: C, then B, then "sharers-folder", which
    // has no entry and so ends the walk under the root.
    EXPECT_EQ(m_cache.GetCatalogPath("c"), "Brindle云盘/收到的分享/B/C");
    // A loop of parents ends the walk.
    m_cache.AddLocalCatalogInfo("x", LocalCatalogInfo("X", "y"));
    m_cache.AddLocalCatalogInfo("y", LocalCatalogInfo("Y", "x"));
    // From X the walk reaches Y, whose parent is x again; each name appears once.
    EXPECT_EQ(m_cache.GetCatalogPath("x"), "Brindle云盘/收到的分享/Y/X");
    // Reading an unknown id adds nothing: it stays unknown to a later walk through it.
    m_cache.AddLocalCatalogInfo("d", LocalCatalogInfo("D", "unknown"));
    // This proves something only because "unknown" was already asked for at the top of the test;
    // keep that lookup before this one.
    EXPECT_EQ(m_cache.GetCatalogPath("d"), "Brindle云盘/收到的分享/D");
}

TEST_F(ShareFileCache, ARestartOnTheSameFileSucceedsAndLoadsTheSameRecords)
{
    ASSERT_EQ(m_cache.Destroy(), VDCACHE_OK);
    // A second stop is told apart from the first, and queries to a stopped cache get the same code
    // instead of an empty list.
    EXPECT_EQ(m_cache.Destroy(), VDCACHE_E_NOT_READY);
    tagGetShareListRsp none;
    EXPECT_EQ(m_cache.GetDiskFromCache(kReceivedSharesCatalogId, none), VDCACHE_E_NOT_READY);
    // The second start finds every column there and adds none: success.
    ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, kMe), VDCACHE_OK);
    // No Destroy in between: starting a running cache must also succeed.
    ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, kMe), VDCACHE_OK);
    tagGetShareListRsp ret;
    ASSERT_EQ(m_cache.GetDiskFromCache(kReceivedSharesCatalogId, ret), VDCACHE_OK);
    EXPECT_EQ(ret.detailShareRspInfoList.size(), 3u); // not twice: a second start replaces the first
    // Slot 0 is the folder "s", which was stored without sharees, so the check looks at "r0" in
    // slot 1.
    ASSERT_EQ(ret.detailShareRspInfoList[1].shareInfo.shareeInfoList.size(), 1u);
    EXPECT_EQ(ret.detailShareRspInfoList[1].shareInfo.shareeInfoList[0].readStus, "0");
}

TEST_F(ShareFileCache, AnAccountChangeForgetsWhatWasLoadedAndNamed)
{
    m_cache.AddLocalCatalogInfo("b", LocalCatalogInfo("B", ""));
    ASSERT_EQ(m_cache.Destroy(), VDCACHE_OK);
    testsupport::TempDir other;
    // A fresh folder and another number: nothing the first account stored can be read from this
    // file.
    ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, other.File("cache.db"), "13700000000"), VDCACHE_OK);
    // The received-shares folder has one fixed id for every account: not loaded for the new one.
    EXPECT_FALSE(m_cache.IsLoaded(kReceivedSharesCatalogId));
    EXPECT_FALSE(m_cache.IsLoaded("s"));
    EXPECT_EQ(m_cache.GetCatalogPath("b"), "Brindle云盘/收到的分享/");
    EXPECT_TRUE(m_cache.GetCurCatalogID().empty());
    tagGetShareListRsp ret;
    // An account without shares gets success and an empty list, not an error.
    ASSERT_EQ(m_cache.GetDiskFromCache(kReceivedSharesCatalogId, ret), VDCACHE_OK);
    EXPECT_TRUE(ret.detailShareRspInfoList.empty());
}

TEST_F(ShareFileCache, ShareRecordsAreFoldersOrFilesByIdAndName)
{
    struct Case
    {
        std::string catalogId, catalogName, contentId, contentName;
        bool folder, file;
    };
    // Each kind needs its own id and name together. The two checks do not exclude each other: ids
    // without names make neither, and a fully filled record is both.
    for (const Case& c : {Case{"c", "C", "", "", true, false}, Case{"", "", "f", "F", false, true},
                          Case{"c", "", "f", "", false, false}, Case{"c", "C", "f", "F", true, true}}) {
        tagDetailShareRspInfo r;
        r.catalogInfo.catalogID = c.catalogId;
        r.catalogInfo.catalogName = c.catalogName;
        r.contentInfo.contentID = c.contentId;
        r.contentInfo.contentName = c.contentName;
        EXPECT_EQ(CVDShareFileCache::IsFolderEntry(r), c.folder) << c.catalogId << c.catalogName;
        EXPECT_EQ(CVDShareFileCache::IsFileEntry(r), c.file) << c.contentId << c.contentName;
    }
}

} // namespace
