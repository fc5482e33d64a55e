// The share-file cache against the local cloud, as account B, who received shares from A: first
// listings of the received-shares folder page by page, synchronous listings and the pages they ask for,
// one request for calls that overlap, listings of two parents at once, the folders inside a share, the
// sign-in fetch with its display paths, read states, a failed remainder page and an account change.
//
// Nothing waits for a time: a test waits until no request of the cache is alive (each completion frees
// its request last), and holds a completion by blocking in a page receiver.
#include "vdrive/VDShareFileCache.h"

#include "inc/server/src/IShare.h"
#include "sdk/KestrelSdk.h"
#include "support/ShareCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CReceived
{
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, int> listings;
    std::map<std::string, int> pages;
    std::string holdAt;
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
    void HoldAt(const std::string& id)
    {
        std::lock_guard guard(lock);
        holdAt = id;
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

class ShareFileCacheCloud : public servertest::ShareCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShareCloud::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        SignInB();
        g_received.Reset();
        ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, kAccountB), VDCACHE_OK);
        m_cache.AddEventReceiver(&OnListing);
        m_cache.AddUpdatePageEventReceiver(&OnPage);
    }

    void TearDown() override
    {
        g_received.Open();
        EXPECT_TRUE(Settled());
        m_cache.Destroy();
        CAas::SetAppSessionID("");
        ShareCloud::TearDown();
    }

    static bool Settled()
    {
        return testsupport::WaitUntil([] { return CVDShareFileCache::RequestsOutstanding() == 0; });
    }

    // A shares `count` new files of its root with B (invitations of at most 200 items); their ids.
    std::vector<std::string> ShareFiles(int count, const std::string& prefix = "f")
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(prefix + std::to_string(i) + ".txt");
        const std::vector<std::string> ids = MakeFiles(AccountA(), kRoot, names, "data");
        EXPECT_EQ(ids.size(), names.size());
        SignInA();
        for (size_t first = 0; first < ids.size(); first += 200) {
            tagInviteShareReq req;
            req.sharer = AccountA();
            req.shareeInfoList = {{kAccountB, "1", "", "", "1"}};
            for (size_t i = first; i < ids.size() && i < first + 200; ++i)
                req.sharingRscList.push_back({ids[i], "1", ""});
            req.ntfType = "0";
            tagInviteShareRet ret;
            EXPECT_EQ(CIShare::inviteShare(req, ret, nullptr, nullptr), 0);
        }
        SignInB();
        return ids;
    }

    // A shares its folder with B, who accepts (readStatus: B's read mark).
    void ShareFolder(const std::string& folderId, const std::string& read = "1")
    {
        SignInA();
        tagInviteShareReq req;
        req.sharer = AccountA();
        req.shareeInfoList = {{kAccountB, "1", "", "", "1"}};
        req.sharingRscList = {{folderId, "2", ""}};
        req.ntfType = "0";
        tagInviteShareRet invited;
        EXPECT_EQ(CIShare::inviteShare(req, invited, nullptr, nullptr), 0);
        SignInB();
        Reply(folderId, "1", read);
    }

    void Reply(const std::string& folderId, const std::string& status, const std::string& read)
    {
        tagReplyShareReq reply;
        reply.account = kAccountB;
        reply.catalogIDList = {folderId};
        reply.status = status;
        reply.readStatus = read;
        reply.replyAllFlag = "0";
        tagReplyShareRsp replied;
        EXPECT_EQ(CIShare::replyShare(reply, replied, nullptr, nullptr), 0);
    }

    // The request the folder code sends for the received-shares folder.
    static tagGetShareListReq Request()
    {
        tagGetShareListReq req;
        req.account = kAccountB;
        req.sndRcv = "1";
        req.status = "2";
        req.readStatus = "0";
        req.retrievalItem = "0";
        return req;
    }

    int List(const std::string& id = kReceivedSharesCatalogId, bool force = false,
             tagGetShareListRsp* ret = nullptr)
    {
        tagGetShareListRsp answer;
        const int result = m_cache.GetDisk(id, Request(), ret ? *ret : answer, force);
        EXPECT_TRUE(Settled());
        return result;
    }

    size_t InMemory(const std::string& id = kReceivedSharesCatalogId)
    {
        tagGetShareListRsp ret;
        EXPECT_EQ(m_cache.GetDiskFromCache(id, ret), VDCACHE_OK);
        return ret.detailShareRspInfoList.size();
    }

    // What cache.db holds under the parent, by a fresh start of the cache on the file.
    size_t Stored(const std::string& id = kReceivedSharesCatalogId)
    {
        EXPECT_TRUE(Settled());
        m_cache.Destroy();
        EXPECT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, m_db, kAccountB), VDCACHE_OK);
        return InMemory(id);
    }

    // The share listings the cloud answered so far that asked for the page beginning at start, once the
    // cloud's log holds at least `atLeast` of them (it writes a request's line after its answer).
    int PagesAsked(const std::string& start, int atLeast)
    {
        testsupport::WaitUntil([&] { return PagesAsked(start) >= atLeast; });
        return PagesAsked(start);
    }

    int PagesAsked(const std::string& start)
    {
        const std::string text = testsupport::ReadFile(m_cloud.LogFile());
        const std::string mark = "<startRange>" + start + "</startRange>";
        int count = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
            ++count;
        return count;
    }

    testsupport::TempDir m_cacheDir;
    std::string m_db = m_cacheDir.File("cache.db");
    CVDShareFileCache& m_cache = *CVDShareFileCache::GetInstance();
};

TEST_F(ShareFileCacheCloud, AFirstListingArrivesPageByPageAndIsStored)
{
    ShareFiles(201);
    tagGetShareListRsp answer;
    ASSERT_EQ(List(kReceivedSharesCatalogId, false, &answer), VDCACHE_OK);
    EXPECT_TRUE(answer.detailShareRspInfoList.empty()); // nothing known yet
    EXPECT_TRUE(m_cache.IsLoaded(kReceivedSharesCatalogId));
    EXPECT_FALSE(m_cache.IsListing(kReceivedSharesCatalogId));
    EXPECT_EQ(g_received.Pages(kReceivedSharesCatalogId), 2);
    EXPECT_EQ(g_received.Listings(kReceivedSharesCatalogId), 0);
    EXPECT_EQ(PagesAsked("201", 1), 1);
    EXPECT_EQ(InMemory(), 201u);
    EXPECT_EQ(Stored(), 201u);

    // Every record names its sharer and B's own read state; the same listing again changes nothing.
    tagGetShareListRsp stored;
    ASSERT_EQ(m_cache.GetDiskFromCache(kReceivedSharesCatalogId, stored), VDCACHE_OK);
    ASSERT_FALSE(stored.detailShareRspInfoList.empty());
    EXPECT_EQ(stored.detailShareRspInfoList[0].shareInfo.sharer, AccountA());
    ASSERT_EQ(List(), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(kReceivedSharesCatalogId), 0);
}

TEST_F(ShareFileCacheCloud, SynchronousListingsAskForEveryPageOnce)
{
    struct Case
    {
        int shares;
        std::vector<std::string> starts;
    };
    int shared = 0;
    for (const Case& c : {Case{150, {"1"}}, Case{300, {"1", "201", "401"}}}) {
        ShareFiles(c.shares, "s" + std::to_string(c.shares) + "-");
        shared += c.shares;
        const std::map<std::string, int> before = {{"1", PagesAsked("1")},
                                                   {"201", PagesAsked("201")},
                                                   {"401", PagesAsked("401")},
                                                   {"601", PagesAsked("601")}};
        tagGetShareListRsp ret;
        ASSERT_EQ(List(kReceivedSharesCatalogId, true, &ret), VDCACHE_OK);
        EXPECT_EQ(ret.detailShareRspInfoList.size(), static_cast<size_t>(shared));
        for (const auto& [start, count] : before) {
            const bool asked = std::find(c.starts.begin(), c.starts.end(), start) != c.starts.end();
            EXPECT_EQ(PagesAsked(start, count + (asked ? 1 : 0)) - count, asked ? 1 : 0)
                << shared << " shares, page at " << start;
        }
        EXPECT_EQ(InMemory(), static_cast<size_t>(shared));
        EXPECT_EQ(g_received.Listings(kReceivedSharesCatalogId), 0); // a synchronous listing tells nobody
    }
    EXPECT_EQ(Stored(), 450u);
}

TEST_F(ShareFileCacheCloud, CallsBeforeTheFirstAnswerSendOneRequest)
{
    // Held between the two pages of its first listing: the folder is still being listed.
    ShareFiles(201);
    const int before = PagesAsked("1");
    g_received.HoldAt(kReceivedSharesCatalogId);
    tagGetShareListRsp first;
    ASSERT_EQ(m_cache.GetDisk(kReceivedSharesCatalogId, Request(), first, false), VDCACHE_OK);
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_received.Held(); }));
    EXPECT_TRUE(m_cache.IsListing(kReceivedSharesCatalogId));
    tagGetShareListRsp second;
    ASSERT_EQ(m_cache.GetDisk(kReceivedSharesCatalogId, Request(), second, false), VDCACHE_OK);
    EXPECT_EQ(second.detailShareRspInfoList.size(), 200u); // the page stored before the hold
    g_received.Open();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(PagesAsked("1", before + 1) - before, 1);
    EXPECT_EQ(g_received.Pages(kReceivedSharesCatalogId), 2);
    EXPECT_EQ(InMemory(), 201u);
}

TEST_F(ShareFileCacheCloud, ListingsOfTwoParentsAtOnceStoreEachUnderItsOwn)
{
    // Two listings of the received shares under two ids, and two shared folders, all at once: each
    // completion stores under the parent its own call named.
    ShareFiles(2);
    const std::string x = MakeFolder(AccountA(), kRoot, "X");
    const std::string y = MakeFolder(AccountA(), kRoot, "Y");
    ASSERT_EQ(MakeFiles(AccountA(), x, {"x1.txt"}, "x").size(), 1u);
    ASSERT_EQ(MakeFiles(AccountA(), y, {"y1.txt", "y2.txt"}, "y").size(), 2u);
    ShareFolder(x);
    ShareFolder(y);

    std::vector<std::thread> callers;
    for (const std::string id : {"shares-a", "shares-b"})
        callers.emplace_back([this, id] {
            tagGetShareListRsp ret;
            EXPECT_EQ(m_cache.GetDisk(id, Request(), ret, false), VDCACHE_OK);
        });
    for (const std::string& id : {x, y})
        callers.emplace_back([this, id] {
            tagGetDiskParam param;
            param.catalogID = id;
            tagGetDiskRet ret;
            EXPECT_EQ(m_cache.GetSubCatalogList(param, ret, false), VDCACHE_OK);
        });
    for (std::thread& t : callers)
        t.join();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(InMemory("shares-a"), 4u);
    EXPECT_EQ(InMemory("shares-b"), 4u);
    EXPECT_EQ(InMemory(x), 1u);
    EXPECT_EQ(InMemory(y), 2u);
    tagGetDiskParam param;
    param.catalogID = y;
    tagGetDiskRet ret;
    ASSERT_EQ(m_cache.GetSubCatalogFromCache(param, ret), VDCACHE_OK);
    ASSERT_EQ(ret.contentList.size(), 2u);
    EXPECT_EQ(ret.contentList[0].contentName, "y1.txt");
    EXPECT_EQ(Stored(y), 2u);
    EXPECT_EQ(InMemory(x), 1u);
}

TEST_F(ShareFileCacheCloud, AFolderInsideAShareArrivesThroughThePageReceivers)
{
    const std::string b = MakeFolder(AccountA(), kRoot, "B");
    const std::string c = MakeFolder(AccountA(), b, "C");
    ASSERT_EQ(MakeFiles(AccountA(), c, {"c1.txt"}, "c").size(), 1u);
    ShareFolder(b);

    tagGetDiskParam param;
    param.catalogID = c;
    param.startNumber = "0";
    param.endNumber = "10";
    tagGetDiskRet ret;
    ASSERT_EQ(m_cache.GetSubCatalogListEx(param, ret, false), VDCACHE_OK);
    EXPECT_TRUE(ret.contentList.empty()); // never listed: nothing from memory
    ASSERT_TRUE(Settled());
    EXPECT_EQ(g_received.Pages(c), 1);
    EXPECT_TRUE(m_cache.IsLoaded(c));
    tagGetDiskRet window;
    ASSERT_EQ(m_cache.GetSubCatalogListEx(param, window, false), VDCACHE_OK);
    EXPECT_EQ(window.contentList.size(), 1u);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(g_received.Listings(c), 0); // unchanged

    // A folder B has no share of answers the cloud's refusal: a failed first listing, nothing stored.
    const std::string privateFolder = MakeFolder(AccountA(), kRoot, "private");
    param.catalogID = privateFolder;
    tagGetDiskRet refused;
    EXPECT_EQ(m_cache.GetSubCatalogList(param, refused, true), VDCACHE_E_SDK);
    EXPECT_EQ(InMemory(privateFolder), 0u);
}

TEST_F(ShareFileCacheCloud, TheSignInFetchServesTheFolderAndNamesTheSharedFolders)
{
    const std::string b = MakeFolder(AccountA(), kRoot, "B");
    const std::string c = MakeFolder(AccountA(), b, "C");
    ASSERT_EQ(MakeFiles(AccountA(), c, {"c1.txt"}, "c").size(), 1u);
    ShareFolder(b);
    ShareFiles(1);

    ASSERT_EQ(m_cache.FetchShareCatalog("00019700101000000001", Request()), VDCACHE_OK);
    ASSERT_TRUE(Settled());
    // Stored where the received-shares folder's listings read it, and the subtree prefetched.
    EXPECT_TRUE(m_cache.IsLoaded(kReceivedSharesCatalogId));
    EXPECT_EQ(InMemory(), 2u);
    EXPECT_EQ(InMemory(b), 1u);
    EXPECT_EQ(InMemory(c), 1u);
    EXPECT_EQ(m_cache.GetCatalogPath(c), "Brindle云盘/收到的分享/B/C");
    EXPECT_EQ(m_cache.GetCurCatalogID(), kReceivedSharesCatalogId);
    // The folder then answers from memory and its refresh finds nothing changed.
    tagGetShareListRsp answer;
    ASSERT_EQ(List(kReceivedSharesCatalogId, false, &answer), VDCACHE_OK);
    EXPECT_EQ(answer.detailShareRspInfoList.size(), 2u);
    EXPECT_EQ(g_received.Pages(kReceivedSharesCatalogId), 0);
    EXPECT_EQ(g_received.Listings(kReceivedSharesCatalogId), 0);
}

TEST_F(ShareFileCacheCloud, AChangedReadStateIsAChangeAndSurvivesARestart)
{
    const std::string b = MakeFolder(AccountA(), kRoot, "B");
    ShareFolder(b, "0");
    ASSERT_EQ(List(), VDCACHE_OK);
    ASSERT_EQ(InMemory(), 1u);

    // After a restart on the same cache.db the unchanged list is still the same: nobody is told.
    EXPECT_EQ(Stored(), 1u);
    ASSERT_EQ(List(), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(kReceivedSharesCatalogId), 0);
    // B reads the share: the listing differs and the view is told.
    Reply(b, "1", "1");
    ASSERT_EQ(List(), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(kReceivedSharesCatalogId), 1);
    tagGetShareListRsp ret;
    ASSERT_EQ(m_cache.GetDiskFromCache(kReceivedSharesCatalogId, ret), VDCACHE_OK);
    ASSERT_EQ(ret.detailShareRspInfoList.size(), 1u);
    ASSERT_FALSE(ret.detailShareRspInfoList[0].shareInfo.shareeInfoList.empty());
    EXPECT_EQ(ret.detailShareRspInfoList[0].shareInfo.shareeInfoList[0].readStus, "1");
}

TEST_F(ShareFileCacheCloud, AFailedRemainderPageKeepsTheRecordsKnownBefore)
{
    ShareFiles(250);
    ASSERT_EQ(List(), VDCACHE_OK);
    ASSERT_EQ(InMemory(), 250u);
    ShareFiles(1, "new");

    // In the background: the first page passes, the second fails. The view is told, nothing replaced.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/brume_share.IShare",
                               .root = "getShareList",
                               .action = "result",
                               .resultCode = 9999,
                               .count = 1,
                               .skip = 1}));
    ASSERT_EQ(List(), VDCACHE_OK);
    EXPECT_EQ(g_received.Listings(kReceivedSharesCatalogId), 1);
    EXPECT_EQ(InMemory(), 250u);
    // The synchronous form reports the failure and stores nothing either.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/brume_share.IShare",
                               .root = "getShareList",
                               .action = "result",
                               .resultCode = 9999,
                               .count = 1,
                               .skip = 1}));
    EXPECT_EQ(List(kReceivedSharesCatalogId, true), VDCACHE_E_SDK);
    EXPECT_EQ(Stored(), 250u);
    // Without the fault the new share arrives.
    ASSERT_EQ(List(kReceivedSharesCatalogId, true), VDCACHE_OK);
    EXPECT_EQ(InMemory(), 251u);
}

TEST_F(ShareFileCacheCloud, AListingOfTheAccountBeforeIsNotStoredForTheNext)
{
    ShareFiles(201);
    g_received.HoldAt(kReceivedSharesCatalogId);
    tagGetShareListRsp none;
    ASSERT_EQ(m_cache.GetDisk(kReceivedSharesCatalogId, Request(), none, false), VDCACHE_OK);
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_received.Held(); }));
    // The account changes while the first listing waits between its pages.
    testsupport::TempDir other;
    ASSERT_EQ(m_cache.Destroy(), VDCACHE_OK);
    ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, true, other.File("cache.db"), "13700000000"), VDCACHE_OK);
    g_received.Open();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(InMemory(), 0u);
    EXPECT_FALSE(m_cache.IsLoaded(kReceivedSharesCatalogId));
    EXPECT_EQ(g_received.Pages(kReceivedSharesCatalogId), 1); // the second page was never asked for
}

} // namespace
