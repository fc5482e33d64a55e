// The shell host's views hear of changed items and refresh: a changed file notifies itself and each
// parent folder below its sync folder, deepest first, never the sync folder; an item outside every sync
// folder notifies nothing; with nothing pending every sync-folder view refreshes; a view refreshes only
// when it shows a sync folder (and the changed folder); the sync folders' own icons after the last
// unbind are refreshed once from the saved bindings; changed sync folders rebuild the pipe server's cache
// and refresh every sync-folder view.
#include "app/ShellViews.h"
#include "app/Tansy.h"

#include "support/OverlayTree.h"
#include "support/Recorders.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using apptest::FakeUIDatabase;
using apptest::RecordingEndpoint;
using apptest::Utf16Bytes;

namespace {

// Drives the refresh calls of the global theApp and reads back the messages that arrive at an
// endpoint opened under the shell view's class name. The fixture puts these two roots into theApp
// and empties its pending set, a test fills in pending paths or saved bindings, and the call under
// test turns them into item-change and refresh-view messages. Since theApp outlives each test, its
// state is set and cleared under m_syncPathLock around every fixture test. The address matching
// and the message encoding are also checked directly, without theApp.
const std::vector<std::string> kRoots{"/home/u/Sync", "/home/u/Work"};

class ShellRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(view.OpenResult(), 0);
        std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
        theApp.m_vecSyncPath = kRoots;
        theApp.m_setPendingRefresh.clear();
    }
    // The database source is dropped because its lambda refers to a database local to the test
    // body, which is already destroyed here. The pending set is left to the next SetUp.
    void TearDown() override
    {
        theApp.SetUIDatabaseSource(nullptr);
        std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
        theApp.m_vecSyncPath.clear();
        theApp.m_vecSavedBindings.clear();
    }
    // Replaces the pending set instead of adding to it. A trailing slash marks a folder, a path
    // without one a file.
    void Pending(std::set<std::string> paths)
    {
        std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
        theApp.m_setPendingRefresh = std::move(paths);
    }
    // Gives the raw message bytes in order of arrival, so expected paths have to go through
    // Utf16Bytes.
    std::vector<std::string> Changed() const
    {
        std::vector<std::string> out;
        for (const plat::CopyData& msg : view.ReceivedWith(CShellViews::kItemChanged))
            out.push_back(msg.bytes);
        return out;
    }
    // Also checks that each refresh message carries the full list of sync folders. It uses EXPECT
    // because ASSERT only compiles in functions returning void.
    std::vector<std::string> RefreshedFolders() const
    {
        std::vector<std::string> out;
        for (const plat::CopyData& msg : view.ReceivedWith(CShellViews::kRefreshView)) {
            std::string folder;
            std::vector<std::string> roots;
            EXPECT_TRUE(CShellViews::DecodeRefresh(msg.bytes, folder, roots));
            EXPECT_EQ(roots, kRoots);
            out.push_back(folder);
        }
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so the recorded messages start empty
    // every time.
    RecordingEndpoint view{SHELL_VIEW_CLASS};
};

} // namespace

TEST_F(ShellRefreshTest, AChangedFileNotifiesItselfAndItsParentsBelowTheSyncFolderDeepestFirst)
{
    Pending({"/home/u/Work/a/b/c.txt"});
    theApp.UpdataWorkItem2();
    EXPECT_EQ(Changed(),
              (std::vector<std::string>{Utf16Bytes("/home/u/Work/a/b/c.txt"), Utf16Bytes("/home/u/Work/a/b"),
                                        Utf16Bytes("/home/u/Work/a")}));
    EXPECT_TRUE(RefreshedFolders().empty());
    // The pending set must be empty after the call, or the next one would notify the same items
    // again.
    std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
    EXPECT_TRUE(theApp.m_setPendingRefresh.empty());
}

TEST_F(ShellRefreshTest, AChangedFolderIsNotifiedAndItsViewsRefreshedAndAnOutsideItemIsNot)
{
    // "/home/u/Syncing" begins with the text "/home/u/Sync" but is not below it, so a plain prefix
    // comparison would wrongly notify x.txt.
    Pending({"/home/u/Sync/a/", "/home/u/Syncing/x.txt", "/elsewhere/"});
    theApp.UpdataWorkItem2();
    EXPECT_EQ(Changed(), std::vector<std::string>{Utf16Bytes("/home/u/Sync/a")});
    // The outside folder still gets a refresh message, though no item change; it is ShouldRefresh
    // that turns it down for a view. The paths keep their trailing slash here and arrive in the
    // sorted order of the set.
    EXPECT_EQ(RefreshedFolders(), (std::vector<std::string>{"/elsewhere/", "/home/u/Sync/a/"}));
}

TEST_F(ShellRefreshTest, WithNothingPendingEverySyncFolderViewRefreshes)
{
    theApp.UpdataWorkItem2();
    EXPECT_TRUE(Changed().empty());
    // An empty folder name stands for every view that shows a sync folder.
    EXPECT_EQ(RefreshedFolders(), std::vector<std::string>{""});
}

TEST(CShellViews, AViewRefreshesOnlyWhenItShowsASyncFolderAndTheChangedFolder)
{
    struct Case
    {
        const char* address;
        const char* folder;
        bool expected;
    };
    // Matching goes by whole path components and is case-sensitive: "/home/u/Sync/ab" is not in
    // "/home/u/Sync/a/", and a parent of the changed folder does not refresh. The last row matches
    // its folder but lies outside both roots, so both conditions are needed.
    const Case cases[] = {
        {"/home/u/Sync", "", true},
        {"/home/u/Sync/a/b", "", true},
        {"/home/u/Work/", "", true},
        {"/home/u/Syncing", "", false},
        {"/home/u/sync", "", false},
        {"/home/u", "", false},
        {"/home/u/Sync/a", "/home/u/Sync/a/", true},
        {"/home/u/Sync/a/deeper", "/home/u/Sync/a/", true},
        {"/home/u/Sync/ab", "/home/u/Sync/a/", false},
        {"/home/u/Sync", "/home/u/Sync/a/", false},
        {"/elsewhere", "/elsewhere/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CShellViews::ShouldRefresh(c.address, c.folder, kRoots), c.expected)
            << c.address << " " << c.folder;

    std::string folder;
    std::vector<std::string> roots;
    ASSERT_TRUE(
        CShellViews::DecodeRefresh(CShellViews::EncodeRefresh("/home/u/Sync/見本/", kRoots), folder, roots));
    EXPECT_EQ(folder, "/home/u/Sync/見本/");
    EXPECT_EQ(roots, kRoots);
    // The explicit length keeps the embedded null; three bytes cannot be split into two-byte
    // UTF-16 units.
    EXPECT_FALSE(CShellViews::DecodeRefresh(std::string("a\0b", 3), folder, roots)) << "odd length";
    EXPECT_FALSE(CShellViews::DecodeRefresh(Utf16Bytes("no terminator"), folder, roots));
}

TEST_F(ShellRefreshTest, AfterTheLastUnbindTheFormerSyncFoldersAreRefreshedOnceFromTheSavedBindings)
{
    FakeUIDatabase db;
    theApp.SetUIDatabaseSource([&db]() -> IDatabase* { return &db; });
    tagSyncDirRow former;
    former.REMOTE_ID = "root0001";
    former.LOCAL_PATH = "/home/u/Former";
    {
        std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
        theApp.m_vecSavedBindings = {former};
    }
    theApp.FlashSynFolder();
    // The second call must add no message, as the saved bindings serve for one refresh only.
    theApp.FlashSynFolder();
    EXPECT_EQ(Changed(), std::vector<std::string>{Utf16Bytes("/home/u/Former")});

    tagSyncDirRow bound = former;
    bound.LOCAL_PATH = "/home/u/Sync";
    // Once the database has a binding again, its path is the one notified; back() is used because
    // the earlier message is still recorded.
    db.Set({bound}, {});
    theApp.FlashSynFolder();
    EXPECT_EQ(Changed().back(), Utf16Bytes("/home/u/Sync"));
}

TEST_F(ShellRefreshTest, ChangedSyncFoldersRebuildThePipeServersCacheAndRefreshEverySyncFolderView)
{
    FakeUIDatabase db;
    theApp.SetUIDatabaseSource([&db]() -> IDatabase* { return &db; });
    theApp.UpdataAllView(); // not started: nothing to do
    theApp.ShellHelperInit();
    // The item-change event is the user's, so another program's change may add a refresh: count upward.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return RefreshedFolders().size() >= 1; }))
        << "the start's refresh";
    // Both counts are taken after the start's refresh has arrived, so that one cannot pass for the
    // result of UpdataAllView.
    const size_t before = RefreshedFolders().size();
    const int loads = db.Loads();
    theApp.UpdataAllView();
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return RefreshedFolders().size() > before && db.Loads() > loads; }));
    const size_t running = RefreshedFolders().size();
    theApp.ShellHelperUninit();
    // Read without waiting, so the refresh sent by the stop has to have arrived by the time
    // ShellHelperUninit returns.
    const auto folders = RefreshedFolders();
    EXPECT_GT(folders.size(), running) << "the stop refreshes them too";
    EXPECT_EQ(folders.back(), "");
}
