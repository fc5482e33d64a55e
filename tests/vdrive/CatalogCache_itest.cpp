// The catalog cache against the local cloud, listing through the SDK as the drive does: first listings
// page by page, refreshes that change something or nothing, failed pages, an account change while a
// listing is out, prefetch with the display paths, share types, and the synchronous mode's stores.
//
// Nothing here waits for a time: a test waits until no listing request of the cache is alive (each
// completion frees its request last), and holds a completion where it wants one by blocking in a
// receiver (CGate), which the cache calls with none of its locks held.
#include "vdrive/VDCache.h"

#include "platform/misc/SQLConnection.h"
#include "sdk/SdkCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using servertest::CDiskShaper;
using servertest::kRootCatalog;

// Calls of the receivers per catalog, and a gate a page receiver can be held at.
struct CReceived
{
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, int> listings;
    std::map<std::string, int> pages;
    std::string holdAt; // a page receiver called for this catalog waits until it is opened
    bool held = false;

    void Reset()
    {
        std::lock_guard guard(lock);
        listings.clear();
        pages.clear();
        holdAt.clear();
        held = false;
    }
    int Listings(const std::string& id)
    {
        std::lock_guard guard(lock);
        return listings[id];
    }
    int Pages(const std::string& id)
    {
        std::lock_guard guard(lock);
        return pages[id];
    }
    void Open()
    {
        std::lock_guard guard(lock);
        holdAt.clear();
        changed.notify_all();
    }
    bool Held()
    {
        std::lock_guard guard(lock);
        return held;
    }
};
CReceived g_received;

void OnListing(const std::string& id)
{
    std::lock_guard guard(g_received.lock);
    ++g_received.listings[id];
}

void OnPage(const std::string& id)
{
    std::unique_lock guard(g_received.lock);
    ++g_received.pages[id];
    if (id == g_received.holdAt) {
        g_received.held = true;
        g_received.changed.wait(guard, [&] { return g_received.holdAt != id; });
    }
}

class CatalogCacheCloud : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        g_received.Reset();
        ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, Account()), VDCACHE_OK);
        m_cache.AddEventReceiver(&OnListing);
        m_cache.AddUpdatePageEventReceiver(&OnPage);
    }

    void TearDown() override
    {
        g_received.Open();
        EXPECT_TRUE(Settled());
        m_cache.Destroy();
        SdkCloudTest::TearDown();
    }

    static bool Settled()
    {
        return testsupport::WaitUntil([] { return CVDCache::RequestsOutstanding() == 0; });
    }

    // Lists in the background (the answer from memory in ret) and waits until every listing ended.
    int List(const std::string& id, bool refresh = false, tagGetDiskRet* ret = nullptr)
    {
        tagGetDiskParam param;
        param.catalogID = id;
        tagGetDiskRet answer;
        const int result = m_cache.GetDisk(param, ret ? *ret : answer, false, refresh);
        EXPECT_TRUE(Settled());
        return result;
    }

    // The children memory holds: catalog ids, then content ids.
    std::vector<std::string> Children(const std::string& id)
    {
        tagGetDiskParam param;
        param.catalogID = id;
        tagGetDiskRet ret;
        EXPECT_EQ(m_cache.GetDiskFromCache(param, ret), VDCACHE_OK);
        return Ids(ret);
    }

    static std::vector<std::string> Ids(const tagGetDiskRet& ret)
    {
        std::vector<std::string> ids;
        for (const tagCatalogInfo& c : ret.catalogList)
            ids.push_back(c.catalogID);
        for (const tagContentInfo& f : ret.contentList)
            ids.push_back(f.contentID);
        return ids;
    }

    // The children cache.db holds for a parent, by a fresh start of the cache on the file.
    std::vector<std::string> Stored(const std::string& id, const std::string& db = {})
    {
        EXPECT_TRUE(Settled());
        m_cache.Destroy();
        EXPECT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, db.empty() ? m_db : db, Account()),
                  VDCACHE_OK);
        return Children(id);
    }

    testsupport::TempDir m_dir;
    std::string m_db = m_dir.File("cache.db");
    CVDCache& m_cache = *CVDCache::GetInstance();
};

TEST_F(CatalogCacheCloud, AFirstListingArrivesPageByPageAndIsStored)
{
    const std::string big = MakeFolder(kRootCatalog, "big");
    const std::string exact = MakeFolder(kRootCatalog, "exact");
    const std::string empty = MakeFolder(kRootCatalog, "empty");
    ASSERT_EQ(MakeFolders(big, {"sub"}).size(), 1u);
    ASSERT_EQ(PutFiles(big, CDiskShaper::Numbered("f", 200, ".txt")).size(), 200u);
    ASSERT_EQ(PutFiles(exact, CDiskShaper::Numbered("f", 200, ".txt")).size(), 200u);

    struct Case
    {
        std::string id;
        size_t children;
        int pages;
    };
    for (const Case& c : {Case{big, 201, 2}, Case{exact, 200, 1}, Case{empty, 0, 1}}) {
        tagGetDiskRet answer;
        ASSERT_EQ(List(c.id, false, &answer), VDCACHE_OK);
        EXPECT_TRUE(answer.catalogList.empty() && answer.contentList.empty()); // nothing known yet
        EXPECT_TRUE(m_cache.IsLoaded(c.id));
        EXPECT_FALSE(m_cache.IsListing(c.id));
        EXPECT_EQ(g_received.Pages(c.id), c.pages) << c.children;
        EXPECT_EQ(g_received.Listings(c.id), 0);
        EXPECT_EQ(Children(c.id).size(), c.children);
    }
    const std::vector<std::string> inMemory = Children(big);
    EXPECT_EQ(Stored(big), inMemory);
    EXPECT_TRUE(m_cache.HasSubCatalog(big));
    EXPECT_EQ(Stored(exact).size(), 200u);
}

TEST_F(CatalogCacheCloud, ARefreshTellsTheListingReceiversWhenSomethingChanged)
{
    const std::string folder = MakeFolder(kRootCatalog, "docs");
    ASSERT_EQ(PutFiles(folder, {"a.txt", "b.txt"}).size(), 2u);
    const std::string empty = MakeFolder(kRootCatalog, "empty");
    ASSERT_EQ(List(folder), VDCACHE_OK);
    ASSERT_EQ(List(empty), VDCACHE_OK);

    // The same listing again: nothing stored, nobody told; the answer comes from memory at once.
    tagGetDiskRet answer;
    ASSERT_EQ(List(folder, false, &answer), VDCACHE_OK);
    EXPECT_EQ(answer.contentList.size(), 2u);
    EXPECT_EQ(answer.nodeCount, "2");
    EXPECT_EQ(g_received.Listings(folder), 0);
    // Asked to refresh: told although nothing changed.
    ASSERT_EQ(List(folder, true), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(folder), 1);
    // A change on the server: replaced and told.
    ASSERT_EQ(PutFiles(folder, {"c.txt"}).size(), 1u);
    ASSERT_EQ(List(folder), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(folder), 2);
    EXPECT_EQ(Children(folder).size(), 3u);
    // An empty catalog is told every time, so that a waiting view stops waiting.
    ASSERT_EQ(List(empty), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(empty), 1);
    EXPECT_EQ(g_received.Pages(folder), 1);

    EXPECT_EQ(Stored(folder).size(), 3u);
}

TEST_F(CatalogCacheCloud, AListingOutstandingIsNotSentAgain)
{
    const std::string big = MakeFolder(kRootCatalog, "big");
    ASSERT_EQ(PutFiles(big, CDiskShaper::Numbered("f", 201, ".txt")).size(), 201u);
    {
        std::lock_guard guard(g_received.lock);
        g_received.holdAt = big;
    }
    tagGetDiskParam param;
    param.catalogID = big;
    tagGetDiskRet none;
    ASSERT_EQ(m_cache.GetDisk(param, none, false, false), VDCACHE_OK);
    // Held after its first page: the catalog is listed, and a second call answers that page from memory
    // without sending (a second request would bring its first page again: 200 children more).
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_received.Held(); }));
    EXPECT_TRUE(m_cache.IsListing(big));
    tagGetDiskRet partial;
    ASSERT_EQ(m_cache.GetDisk(param, partial, false, true), VDCACHE_OK);
    EXPECT_EQ(partial.contentList.size(), 200u);
    g_received.Open();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Children(big).size(), 201u);
    EXPECT_EQ(g_received.Pages(big), 2);
    EXPECT_EQ(g_received.Listings(big), 0);
}

TEST_F(CatalogCacheCloud, AFailedRemainderPageKeepsTheChildrenKnownBefore)
{
    const std::string big = MakeFolder(kRootCatalog, "big");
    ASSERT_EQ(PutFiles(big, CDiskShaper::Numbered("f", 250, ".txt")).size(), 250u);
    ASSERT_EQ(List(big), VDCACHE_OK);
    const std::vector<std::string> before = Children(big);
    ASSERT_EQ(before.size(), 250u);
    ASSERT_EQ(PutFiles(big, {"new.txt"}).size(), 1u);

    // In the background: the first page passes, the second fails. The view is told (so it stops
    // waiting); nothing is replaced by the short listing.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICatalog",
                               .root = "getDisk",
                               .action = "result",
                               .resultCode = 9999,
                               .count = 1,
                               .skip = 1}));
    ASSERT_EQ(List(big), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(big), 1);
    EXPECT_EQ(Children(big), before);

    // Blocking: the error is the answer, and memory and cache.db keep what they had.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICatalog",
                               .root = "getDisk",
                               .action = "result",
                               .resultCode = 9999,
                               .count = 1,
                               .skip = 1}));
    tagGetDiskParam param;
    param.catalogID = big;
    tagGetDiskRet ret;
    EXPECT_EQ(m_cache.GetDisk(param, ret, true, false), VDCACHE_E_SDK);
    EXPECT_EQ(Children(big), before);
    EXPECT_EQ(Stored(big), before);

    // Once the server answers again the new file arrives.
    ASSERT_EQ(List(big), VDCACHE_OK);
    EXPECT_EQ(Children(big).size(), 251u);
}

TEST_F(CatalogCacheCloud, AFailedFirstListingLeavesTheCatalogLoadedAndEmpty)
{
    const std::string folder = MakeFolder(kRootCatalog, "docs");
    ASSERT_EQ(PutFiles(folder, {"a.txt"}).size(), 1u);
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/devapp/ICatalog", .root = "getDisk", .action = "status", .status = 500}));
    ASSERT_EQ(List(folder), VDCACHE_OK);
    EXPECT_EQ(g_received.Pages(folder), 1);
    EXPECT_TRUE(m_cache.IsLoaded(folder));
    EXPECT_TRUE(Children(folder).empty());
    // The next listing goes through the comparison and fills it.
    ASSERT_EQ(List(folder), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(folder), 1);
    EXPECT_EQ(Children(folder).size(), 1u);
}

TEST_F(CatalogCacheCloud, AnAccountChangeDropsTheListingOfTheAccountBefore)
{
    const std::string big = MakeFolder(kRootCatalog, "big");
    ASSERT_EQ(PutFiles(big, CDiskShaper::Numbered("f", 201, ".txt")).size(), 201u);
    {
        std::lock_guard guard(g_received.lock);
        g_received.holdAt = big;
    }
    tagGetDiskParam param;
    param.catalogID = big;
    tagGetDiskRet none;
    ASSERT_EQ(m_cache.GetDisk(param, none, false, false), VDCACHE_OK);
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_received.Held(); }));

    // The account changes while the listing is half done.
    const std::string otherDb = m_dir.File("other.db");
    ASSERT_EQ(m_cache.Destroy(), VDCACHE_OK);
    ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, otherDb, "13900000009"), VDCACHE_OK);
    EXPECT_FALSE(m_cache.IsListing(big));
    g_received.Open();
    ASSERT_TRUE(Settled());

    EXPECT_TRUE(Children(big).empty());
    EXPECT_FALSE(m_cache.IsLoaded(big));
    EXPECT_EQ(g_received.Pages(big), 1); // the rest was not fetched, nobody told of it
    EXPECT_TRUE(Stored(big, otherDb).empty());
    // The first account's file holds the page stored before the change, nothing after it.
    EXPECT_EQ(Stored(big, m_db).size(), 200u);
}

TEST_F(CatalogCacheCloud, APrefetchListsTheSubtreeAndNamesItsPaths)
{
    const std::string a = MakeFolder(kRootCatalog, "A");
    const std::string b = MakeFolder(a, "B");
    const std::string c = MakeFolder(b, "C");
    ASSERT_EQ(PutFiles(c, {"deep.txt"}).size(), 1u);
    ASSERT_EQ(m_cache.PrefetchAllCatalog("", kRootCatalog, false), VDCACHE_OK);
    ASSERT_TRUE(Settled());
    for (const std::string& id : {std::string(kRootCatalog), a, b, c})
        EXPECT_TRUE(m_cache.IsLoaded(id)) << id;
    EXPECT_EQ(Children(c).size(), 1u);
    EXPECT_EQ(m_cache.GetCatalogPath(c), "Brindle云盘/A/B/C");
    // Prefetching calls no receiver.
    EXPECT_EQ(g_received.Listings(c) + g_received.Pages(c), 0);
}

TEST_F(CatalogCacheCloud, ShareTypesAreStoredAndTheirChangeIsSeen)
{
    ASSERT_TRUE(m_cloud.AddAccount("13900000002", "b-password-9"));
    const std::string folder = MakeFolder(kRootCatalog, "shares");
    const std::vector<std::string> ids = MakeFolders(folder, {"both", "invited", "linked", "plain"});
    ASSERT_EQ(ids.size(), 4u);
    const std::vector<std::string> files = PutFiles(folder, {"file.txt"});
    ASSERT_EQ(files.size(), 1u);
    auto link = [&](const std::vector<std::string>& catalogs, const std::vector<std::string>& contents) {
        tagGetOutLinkParam create;
        create.account = Account();
        create.caIDLst = catalogs;
        create.coIDLst = contents;
        tagGetOutLinkRet made;
        ASSERT_EQ(GetOutLink(create, made, nullptr, nullptr), 0);
    };
    link({ids[0], ids[2]}, {});
    tagInviteShareReq invite;
    invite.sharer = Account();
    invite.shareeInfoList = {{"13900000002", "1", "", "", "1"}};
    invite.sharingRscList = {{ids[0], "2", ""}, {ids[1], "2", ""}};
    invite.ntfType = "0";
    tagInviteShareRet invited;
    ASSERT_EQ(InviteShare(invite, invited, nullptr, nullptr), 0);

    ASSERT_EQ(List(folder), VDCACHE_OK);
    auto shareTypes = [&] {
        tagGetDiskParam param;
        param.catalogID = folder;
        tagGetDiskRet ret;
        m_cache.GetDiskFromCache(param, ret);
        std::vector<std::string> types;
        for (const tagCatalogInfo& c : ret.catalogList)
            types.push_back(c.isShared + ":" + c.shareType);
        for (const tagContentInfo& f : ret.contentList)
            types.push_back(f.isShared + ":" + f.shareType);
        return types;
    };
    EXPECT_EQ(shareTypes(), (std::vector<std::string>{"1:3", "1:2", "1:1", "0:", "0:"}));
    Stored(folder);
    EXPECT_EQ(shareTypes(), (std::vector<std::string>{"1:3", "1:2", "1:1", "0:", "0:"}));

    // Sharing the file changes only its share type: the refresh sees it, stores it and tells the view.
    link({}, files);
    ASSERT_EQ(List(folder), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(folder), 1);
    EXPECT_EQ(shareTypes().back(), "1:1");
}

// The synchronous mode stores whole listings: the second of one parent replaces the first in memory and
// in cache.db.
using CatalogCacheDbCloud = CatalogCacheCloud;

TEST_F(CatalogCacheDbCloud, TwoListingsOfOneParentLeaveTheSecondsRows)
{
    m_cache.Destroy();
    ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_SYNC, true, m_db, Account()), VDCACHE_OK);
    const std::string folder = MakeFolder(kRootCatalog, "docs");
    const std::vector<std::string> first = PutFiles(folder, {"a.txt", "b.txt", "c.txt"});
    ASSERT_EQ(first.size(), 3u);
    tagGetDiskParam param;
    param.catalogID = folder;
    tagGetDiskRet ret;
    ASSERT_EQ(m_cache.GetDisk(param, ret, false, false), VDCACHE_OK);
    EXPECT_EQ(Ids(ret), first);

    m_disk.DeleteFile(Account(), first[0]);
    const std::vector<std::string> added = PutFiles(folder, {"d.txt"});
    tagGetDiskRet again;
    ASSERT_EQ(m_cache.GetDisk(param, again, false, false), VDCACHE_OK);
    const std::vector<std::string> second = {first[1], first[2], added[0]};
    EXPECT_EQ(Ids(again), second);
    EXPECT_EQ(Children(folder), second);
    EXPECT_EQ(Stored(folder), second);
    EXPECT_EQ(g_received.Listings(folder) + g_received.Pages(folder), 0); // the blocking mode tells nobody
}

} // namespace
