// CICatalog's listings against the local cloud over loopback, signed in by the hand-over
// (CAas::SetTokenInfo, which re-initialises every server class): a 450-entry folder read in pages of
// 200 into one record, the recursive listing, the whole tree without the system folders, the change
// feed by sync token, the asynchronous forms through the dispatcher (kinds 5000, 5001, 5009), and eight
// threads listing while the session is handed over again every few milliseconds. Every test ends by
// searching the library's logs and the local cloud's log for the session tokens.
#include "CatalogProbe.h"
#include "DiskCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using servertest::CDelivery;
using servertest::CDiskShaper;
using servertest::kRootCatalog;

// The callbacks are plain functions and cannot capture a test's locals, so they pass their results
// to the waiting test through these file-level objects. Each holds the result code together with a
// copy of the record.
CDelivery<std::pair<int, tagGetDiskRet>> g_page;
CDelivery<std::pair<int, tagGetWholeCatalogRet>> g_whole;
CDelivery<std::pair<int, tagSyncDirFileInfoRet>> g_sync;

// The record arrives by reference and is copied into the pair, so the test can still inspect it
// after the callback has returned. OnWhole and OnSync follow the same pattern.
void OnPage(int result, const tagGetDiskRet& ret)
{
    g_page.Put({result, ret});
}
void OnWhole(int result, const tagGetWholeCatalogRet& ret)
{
    g_whole.Put({result, ret});
}
void OnSync(int result, const tagSyncDirFileInfoRet& ret)
{
    g_sync.Put({result, ret});
}

// Fixture for tests against the local cloud. It adds a check of the session's address and a helper
// that follows the change feed to its end.
class CatalogCloud : public servertest::DiskCloudTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp just returns from that function. Without this
        // wrapper the set-up would go on with a cloud that may not be running.
        ASSERT_NO_FATAL_FAILURE(DiskCloudTest::SetUp());
        // Confirms that the hand-over reached CICatalog before a listing is tried, so a wrong
        // address fails here and not as a puzzling error later.
        ASSERT_EQ(CCatalogProbe::Session().m_strOseUrl, m_cloud.HttpUrl());
    }

    // The feed after token until it says it is complete.
    tagSyncDirFileInfoRet Feed(const std::vector<std::string>& scope, const std::string& token)
    {
        tagSyncDirFileInfoParam param;
        param.account = m_cloud.Account();
        param.catalogIDList = scope;
        param.syncToken = token;
        tagSyncDirFileInfoRet ret;
        // Sends the token of each answer with the next request until completed is set. The loop
        // relies on a new record starting with completed at 0. The limit of 100 rounds keeps a
        // feed that does not finish from hanging the test; the check after the loop then fails.
        for (int round = 0; round < 100 && ret.completed == 0; ++round) {
            EXPECT_EQ(CICatalog::syncDirFileInfo(param, ret, false, nullptr), 0);
            param.syncToken = ret.syncToken;
        }
        EXPECT_EQ(ret.completed, 1);
        return ret;
    }
};

// Folders are listed before files, so the 30 folders and f000 to f169 fill page one, f170 to f369
// page two, and the last 50 files page three. The three pages are gathered in one record, which
// works because the reader appends to its lists.
TEST_F(CatalogCloud, FolderOf450EntriesInPagesOf200)
{
    const std::string big = MakeFolder(kRootCatalog, "big");
    ASSERT_EQ(MakeFolders(big, CDiskShaper::Numbered("d", 30)).size(), 30u);
    ASSERT_EQ(PutFiles(big, CDiskShaper::Numbered("f", 420, ".txt")).size(), 420u);

    tagGetDiskRet all;
    int pages = 0;
    // Positions start at 1 and both ends are included: 1 to 200, 201 to 400, 401 to 600. The last
    // range reaches past the 450 entries and must simply return fewer.
    for (int first = 1; first <= 450; first += 200, ++pages) {
        ASSERT_EQ(CICatalog::GetDisk(PageParam(big, first, first + 199), all, nullptr, nullptr), 0);
        // nodeCount is the size of the whole folder on each page, not the number of entries in
        // that page.
        EXPECT_EQ(all.nodeCount, "450");
        EXPECT_EQ(all.parentCatalogID, big);
    }
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(all.catalogList.size(), 30u);
    ASSERT_EQ(all.contentList.size(), 420u);
    std::set<std::string> names;
    for (const tagCatalogInfo& folder : all.catalogList) {
        names.insert(folder.catalogName);
        EXPECT_EQ(folder.parentCatalogID, big);
        EXPECT_EQ(folder.tombstoned, "0");
    }
    for (const tagContentInfo& file : all.contentList) {
        names.insert(file.contentName);
        EXPECT_EQ(file.parentCatalogId, big);
        EXPECT_EQ(file.contentSize, "1");
        EXPECT_EQ(file.contentSuffix, "txt");
    }
    EXPECT_EQ(names.size(), 450u); // every entry once, none lost or doubled at the page borders
    EXPECT_EQ(all.catalogList.front().catalogName, "d000");
    EXPECT_EQ(all.contentList.back().contentName, "f419.txt");

    // The asynchronous form: a fresh record with the caller's user pointer, the caller's untouched.
    int marker = 0;
    // The callback is registered for this kind of request before the request is sent, so a quick
    // answer cannot arrive ahead of the registration.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnPage), EN_CATALOG_LS);
    tagGetDiskRet callerRecord;
    ASSERT_EQ(CICatalog::GetDisk(PageParam(big, 201, 400), callerRecord, &OnPage, &marker), 0);
    const auto page = g_page.Take();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->first, 0);
    EXPECT_EQ(page->second.pUser, &marker);
    EXPECT_EQ(page->second.catalogList.size(), 0u);
    ASSERT_EQ(page->second.contentList.size(), 200u);
    // Entry 201 is the first on this page. After 30 folders it is the 171st file, and as the
    // numbering starts at 000 its name is f170.txt. For the same reason the page holds no folders.
    EXPECT_EQ(page->second.contentList.front().contentName, "f170.txt");
    EXPECT_TRUE(callerRecord.contentList.empty());

    // A folder that does not exist: the server's code, the record as it was.
    tagGetDiskRet missing;
    missing.nodeCount = "kept";
    EXPECT_EQ(CICatalog::GetDisk(PageParam("10099999999999999999", 1, 200), missing, nullptr, nullptr),
              204009406);
    EXPECT_EQ(missing.nodeCount, "kept");
}

// Searches the node and everything below it and stops at the first hit. The root is included, so a
// hidden id is found at whatever level it appears.
bool HoldsAnyOf(const tagGetWholeCatalogRet& node, const std::set<std::string>& ids)
{
    if (ids.count(node.catalogID))
        return true;
    for (const tagGetWholeCatalogRet& child : node.childNodeList) {
        if (HoldsAnyOf(child, ids))
            return true;
    }
    return false;
}

// Creates each system folder under its fixed id, gives it a child, and adds ordinary folders next
// to them. Then A with A1, and B, must be the whole answer below the root, for the direct call and
// for the delivered one.
TEST_F(CatalogCloud, WholeTreeWithoutTheSystemFolders)
{
    std::set<std::string> hidden;
    for (const char* system : T_SYSTEM_CATALOG_IDS) {
        const auto ids = MakeFolders(kRootCatalog, {std::string("sys") + system}, system);
        // The id is passed in explicitly and the answer compared with it. A folder created under
        // some other id would not be filtered, and the test would then be checking the wrong
        // thing.
        ASSERT_EQ(ids, std::vector<std::string>{system});
        hidden.insert(system);
        hidden.insert(MakeFolder(system, "inner")); // a system folder's subtree goes with it
    }
    const std::string a = MakeFolder(kRootCatalog, "A");
    const std::string a1 = MakeFolder(a, "A1");
    const std::string b = MakeFolder(kRootCatalog, "B");

    tagGetWholeCatalogParam param;
    param.ownerMSISDN = m_cloud.Account();
    tagGetWholeCatalogRet tree;
    ASSERT_EQ(CICatalog::GetWholeCatalog(param, tree, false, nullptr), 0);
    EXPECT_EQ(tree.catalogID, kRootCatalog);
    ASSERT_EQ(tree.childNodeList.size(), 2u);
    EXPECT_EQ(tree.childNodeList[0].catalogID, a);
    EXPECT_EQ(tree.childNodeList[0].catalogName, "A");
    ASSERT_EQ(tree.childNodeList[0].childNodeList.size(), 1u);
    EXPECT_EQ(tree.childNodeList[0].childNodeList[0].catalogID, a1);
    EXPECT_EQ(tree.childNodeList[1].catalogID, b);
    EXPECT_FALSE(HoldsAnyOf(tree, hidden));

    int marker = 0;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnWhole), EN_CATALOG_GETWHOLE);
    tagGetWholeCatalogRet callerRecord;
    // This call takes its callback from the record, whereas GetDisk gets it as an argument. The
    // record passed in serves as input here and its tree stays empty; the result comes with the
    // delivery.
    callerRecord.lpFunction = &OnWhole;
    ASSERT_EQ(CICatalog::GetWholeCatalog(param, callerRecord, true, &marker), 0);
    const auto delivered = g_whole.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);
    EXPECT_EQ(delivered->second.childNodeList.size(), 2u);
    EXPECT_FALSE(HoldsAnyOf(delivered->second, hidden));
    EXPECT_TRUE(callerRecord.childNodeList.empty());
}

// A set drops order and repeats, so comparisons against it say which folders appear but not how
// often or in what order.
std::set<std::string> FolderNames(const tagSyncDirFileInfoRet& ret)
{
    std::set<std::string> names;
    for (const tagCatalogInfo& info : ret.catalogInfoList)
        names.insert(info.catalogName);
    return names;
}

// If a name occurs more than once the later entry replaces the earlier one, so the size of the map
// counts distinct names and not feed entries.
std::map<std::string, tagContentInfo> FilesByName(const tagSyncDirFileInfoRet& ret)
{
    std::map<std::string, tagContentInfo> files;
    for (const tagContentInfo& info : ret.contentInfoList)
        files[info.contentName] = info;
    return files;
}

// Takes a token, makes changes inside and outside the scope, and asks for what came after. Files
// in subfolders of the scope belong to it. The first feed lists S itself; the second does not,
// although its contents changed.
TEST_F(CatalogCloud, ChangeFeedAfterATokenHoldsExactlyTheChangesSince)
{
    const std::string scope = MakeFolder(kRootCatalog, "S");
    const std::string other = MakeFolder(kRootCatalog, "Other");
    ASSERT_EQ(PutFiles(scope, {"keep.txt"}).size(), 1u);
    PutFiles(other, {"before.txt"});

    const tagSyncDirFileInfoRet start = Feed({scope}, "");
    EXPECT_EQ(FolderNames(start), std::set<std::string>{"S"});
    EXPECT_EQ(FilesByName(start).count("keep.txt"), 1u);
    EXPECT_EQ(FilesByName(start).count("before.txt"), 0u); // outside the listed folder
    const std::string token = start.syncToken;
    ASSERT_FALSE(token.empty());

    const std::string sub = MakeFolder(scope, "new");
    PutFiles(sub, {"deep.txt"});
    PutFiles(scope, {"f1.txt"});
    // Created and deleted after the token was taken, f0.txt must still be reported, marked as
    // tombstoned, and not vanish from the feed.
    const auto gone = PutFiles(scope, {"f0.txt"});
    ASSERT_EQ(gone.size(), 1u);
    DeleteFile(gone[0]);
    PutFiles(scope, {"keep.txt"}, "second version");
    MakeFolder(other, "o2");
    PutFiles(other, {"out.txt"});

    const tagSyncDirFileInfoRet since = Feed({scope}, token);
    EXPECT_EQ(FolderNames(since), std::set<std::string>{"new"});
    const auto files = FilesByName(since);
    // The four are deep.txt, f1.txt, the deleted f0.txt and the rewritten keep.txt; out.txt lies
    // in the other folder. The new keep.txt is version 2 with 14 bytes, the length of "second
    // version".
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files.count("deep.txt"), 1u);
    EXPECT_EQ(files.at("f1.txt").tombstoned, "0");
    EXPECT_EQ(files.at("f0.txt").tombstoned, "1");
    EXPECT_EQ(files.at("keep.txt").fileVersion, "2");
    EXPECT_EQ(files.at("keep.txt").contentSize, "14");
    EXPECT_GT(std::stoll(since.syncToken), std::stoll(token));

    // With no change in between, the feed must be empty and hand back the same token, so that
    // repeated polling stays where it is.
    const tagSyncDirFileInfoRet nothing = Feed({scope}, since.syncToken);
    EXPECT_TRUE(nothing.catalogInfoList.empty());
    EXPECT_TRUE(nothing.contentInfoList.empty());
    EXPECT_EQ(nothing.syncToken, since.syncToken);

    // The asynchronous form brings the same changes, with the caller's user pointer.
    int marker = 0;
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnSync), EN_CATALOG_SYNC_INFO);
    tagSyncDirFileInfoParam param;
    param.account = m_cloud.Account();
    param.catalogIDList = {scope};
    // Goes back to the older token, so the one asynchronous request has to bring the same four
    // files and end at the same token as the direct feed did.
    param.syncToken = token;
    tagSyncDirFileInfoRet callerRecord;
    callerRecord.lpFunction = &OnSync;
    ASSERT_EQ(CICatalog::syncDirFileInfo(param, callerRecord, true, &marker), 0);
    const auto delivered = g_sync.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);
    EXPECT_EQ(delivered->second.syncToken, since.syncToken);
    EXPECT_EQ(FilesByName(delivered->second).size(), 4u);

    // A token the server cannot read is refused, not taken as "from the start".
    param.syncToken = "not-a-token";
    tagSyncDirFileInfoRet refused;
    EXPECT_EQ(CICatalog::syncDirFileInfo(param, refused, false, nullptr), 200000400);
    EXPECT_TRUE(refused.contentInfoList.empty());
}

// Runs the recursive listing on a session set directly through init, with the HTTPS address and a
// session id, in place of the one the hand-over left.
TEST_F(CatalogCloud, RecursiveListingOverHttpsWithASessionId)
{
    CICatalog::init(m_cloud.Account(), m_cloud.HttpsUrl(), m_token, "PC-DEV-1", "SESSION-1");
    const std::string top = MakeFolder(kRootCatalog, "top");
    const std::string a = MakeFolder(top, "a");
    const std::string a1 = MakeFolder(a, "a1");
    MakeFolder(top, "b");
    PutFiles(a1, {"leaf.txt"});

    // Pairs a depth with the number of folders listed: depth 1 gives top alone, depth 2 adds a and
    // b, depth 3 adds a1. The nodeCount of top is 2 in all three cases, because it counts a and b
    // and not the deeper levels.
    const std::pair<const char*, size_t> levels[] = {{"1", 1}, {"2", 3}, {"3", 4}};
    for (const auto& [depth, folders] : levels) {
        SCOPED_TRACE(depth);
        tagGetRecursiveDiskParam param;
        param.account = m_cloud.Account();
        param.catalogID = top;
        param.depth = depth;
        tagGetRecursiveDiskRet ret;
        ASSERT_EQ(CICatalog::GetRecursiveDisk(param, ret, nullptr, nullptr), 0);
        EXPECT_EQ(ret.completion, "1");
        ASSERT_EQ(ret.getDiskResults.size(), folders);
        EXPECT_EQ(ret.getDiskResults[0].parentCatalogID, top);
        EXPECT_EQ(ret.getDiskResults[0].nodeCount, "2");
        if (folders == 4) {
            // Shallower folders come first, so a1 is the last of the four, behind top, a and b.
            EXPECT_EQ(ret.getDiskResults[3].parentCatalogID, a1);
            ASSERT_EQ(ret.getDiskResults[3].contentList.size(), 1u);
            EXPECT_EQ(ret.getDiskResults[3].contentList[0].contentName, "leaf.txt");
        }
    }
}

// Eight threads make 25 listings each, 200 in total, while the session changes underneath them.
// Both tokens have to stay valid throughout, since each listing must succeed and return exactly
// the five files.
TEST_F(CatalogCloud, ListingWhileTheSessionIsHandedOverAgainAndAgain)
{
    const std::string second = m_cloud.IssueToken();
    // Registers the second token as well, so the search of the logs at the end of the test covers
    // both tokens in use.
    servertest::RememberSecret(second);
    const std::string folder = MakeFolder(kRootCatalog, "busy");
    PutFiles(folder, CDiskShaper::Numbered("f", 5));

    constexpr int kThreads = 8;
    constexpr int kListings = 25;
    // Starts at the full thread count before the hand-over thread runs; counting up from 0 could
    // let that thread see 0 and stop before the first lister began.
    std::atomic<int> running{kThreads};
    std::atomic<int> failures{0};
    std::atomic<int> handovers{0};
    std::thread handover([&] {
        // Each hand-over rebuilds every class's header block with another token and device id.
        for (int i = 0; running.load() > 0; ++i) {
            // Even rounds hand over the fixture's token with PC-DEV-1, odd rounds the second token
            // with PC-DEV-2, so token and device id change together.
            CAas::SetTokenInfo(m_cloud.Account(), i % 2 ? second : m_token, i % 2 ? "PC-DEV-2" : "PC-DEV-1");
            ++handovers;
            std::this_thread::sleep_for(3ms);
        }
    });
    std::vector<std::thread> listers;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda uses the test's locals by reference. That holds because the listers are
        // joined before those locals go out of scope.
        listers.emplace_back([&] {
            for (int i = 0; i < kListings; ++i) {
                tagGetDiskRet ret;
                if (CICatalog::GetDisk(PageParam(folder, 1, 200), ret, nullptr, nullptr) != 0 ||
                    ret.contentList.size() != 5)
                    ++failures;
            }
            // The last step of each lister. The hand-over thread runs until this count reaches 0,
            // so a lister that left without it would make the final join wait for ever.
            --running;
        });
    }
    for (std::thread& lister : listers)
        lister.join();
    handover.join();
    EXPECT_EQ(failures.load(), 0);
    // Shows that hand-overs did take place during the run; without one the zero failures above
    // would prove nothing about changing sessions.
    EXPECT_GT(handovers.load(), 0);
}

} // namespace
