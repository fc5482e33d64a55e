// Overlay states from the cache of the engine's rows, over a sync folder on disk: a folder aggregates
// what lies below it (syncing first, then waiting, stopped, exception, and its own state only when all
// is synced); an unrecorded item waits, or is an exception ten levels deep; what is missing, empty,
// temporary, hidden, filtered or outside every sync folder shows nothing. Requests arrive as UTF-16LE
// bytes, and one too long for the request buffer is answered "none".
#include "app/OverlayState.h"

#include "support/OverlayTree.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using apptest::OverlayTree;
using apptest::Utf16Bytes;

namespace {

class OverlayStateTest : public ::testing::Test
{
protected:
    // Builds the cache anew from the tree's rows on each call, so rows added between two calls
    // count without being published.
    int State(const std::string& path)
    {
        const std::vector<std::string> roots{tree.Root()};
        LocalRowCache cache(tree.Rows().begin(), tree.Rows().end());
        return CheckTaskState(path, OverlayContext{cache, roots, filter});
    }

    testsupport::TempDir dir;
    OverlayTree tree{dir.Path() + "/Sync"};
    // Filters paths that end in "desktop". The length is tested first because size() - 7 would
    // wrap for a shorter path and compare would throw.
    std::function<bool(const std::string&)> filter = [](const std::string& path) {
        return path.size() >= 7 && path.compare(path.size() - 7, 7, "desktop") == 0;
    };
};

} // namespace

TEST_F(OverlayStateTest, AFolderShowsTheMostPressingStateBelowItAndItsOwnOnlyWhenAllIsSynced)
{
    struct Case
    {
        const char* name;
        int own;
        std::vector<int> children;
        int expected;
    };
    // The numbers in own and children are row states, where 5 means failed; it comes out as 3,
    // since 5 as an answer means that nothing is shown.
    const Case cases[] = {
        {"syncing wins over waiting and failed", 2, {4, 1, 5}, 1},
        {"waiting before stopped", 2, {0, 4, 3}, 4},
        {"stopped before exception", 2, {3, 0, 2}, 0},
        {"an exception is not hidden by a later synced child", 2, {3, 2}, 3},
        {"a failed child counts as an exception", 2, {5, 2}, 3},
        {"all synced: the folder's own state", 0, {2, 2}, 0},
        {"all synced, own state failed: exception", 5, {2, 2}, 3},
        {"no children: the folder's own state", 2, {}, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = tree.Folder("case" + std::to_string(n++));
        tree.Row(folder, c.own);
        // File wants a path below the root, so the root and its slash are cut off: folder case0
        // gives case0/f0.
        for (size_t i = 0; i < c.children.size(); ++i)
            tree.Row(tree.File(folder.substr(tree.Root().size() + 1) + "/f" + std::to_string(i)),
                     c.children[i]);
        EXPECT_EQ(State(folder), c.expected) << c.name;
    }
}

TEST_F(OverlayStateTest, AFolderWalkSkipsRowsOfItemsThatAreGoneOrHiddenAndStopsAtItsOwnEnd)
{
    // One synced child counts. The other three rows are at 1, so counting any of them would give 1
    // instead of 2.
    const std::string a = tree.Folder("a");
    tree.Row(a, 2);
    tree.Row(tree.File("a/kept"), 2);
    tree.Row(a + "/gone", 1);            // row without a file
    tree.Row(tree.File("a/.hidden"), 1); // hidden item
    tree.Row(tree.File("ab"), 1);        // a sibling whose name starts like the folder's
    EXPECT_EQ(State(a), 2);
    EXPECT_EQ(State(a + "/"), 2) << "a trailing separator names the same folder";
}

TEST_F(OverlayStateTest, RecordedFilesShowTheirRowUnrecordedOnesWaitUnlessTheyShowNothing)
{
    // Counted from the one right after the root, this path has ten separators and the next has
    // nine; ten is the first count that is too deep.
    const std::string deep = "1/2/3/4/5/6/7/8/9/ten.txt";
    const std::string nine = "1/2/3/4/5/6/7/8/nine.txt";
    tree.Row(tree.File("synced.txt"), 2);
    tree.Row(tree.File("failed.txt"), 5);
    // A row wins over the hidden name: 2 here, 5 for .hidden below.
    tree.Row(tree.File(".recorded-hidden"), 2);
    // From here on the files get no row, so only their place, name or size decides.
    tree.File("new.txt");
    tree.File(deep);
    tree.File(nine);
    tree.File("empty.txt", 0);
    tree.File("draft.tmp.txt");
    tree.File(".hidden");
    tree.File("desktop");
    // Beside the sync folder, not in it; it exists and has content, so its place alone gives 5.
    const std::string outside = dir.Path() + "/elsewhere.txt";
    testsupport::WriteFile(outside, "x");
    struct Case
    {
        std::string path;
        int expected;
    };
    const Case cases[] = {
        {tree.Root() + "/synced.txt", 2},
        {tree.Root() + "/failed.txt", 3},
        {tree.Root() + "/.recorded-hidden", 2},
        {tree.Root() + "/new.txt", 4},
        {tree.Root() + "/" + nine, 4},
        {tree.Root() + "/" + deep, 3},
        {tree.Root() + "/empty.txt", 5},
        {tree.Root() + "/draft.tmp.txt", 5},
        {tree.Root() + "/.hidden", 5},
        {tree.Root() + "/desktop", 5},
        {tree.Root() + "/missing.txt", 5},
        {outside, 5},
        {"", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(State(c.path), c.expected) << c.path;
}

TEST_F(OverlayStateTest, UnrecordedFoldersWaitOrAreTooDeepOrShowNothing)
{
    // A folder reaches the limit a level sooner than a file: the folder 9 in 8 gives 3, while
    // nine.txt in 8 above waits with 4.
    const std::string nine = tree.Folder("1/2/3/4/5/6/7/8/9");
    const std::string eight = tree.Folder("1/2/3/4/5/6/7/8");
    EXPECT_EQ(State(eight), 4);
    EXPECT_EQ(State(nine), 3);
    EXPECT_EQ(State(tree.Folder(".git")), 5);
    EXPECT_EQ(State(tree.Folder("x/desktop")), 5);
}

TEST(IsLevelOverFlow, CountsTheSeparatorsBelowTheSyncFolder)
{
    // None of these paths is made on disk. The sync folder that matters is second, so the search
    // must go past the first.
    const std::vector<std::string> roots{"/home/u/Other", "/home/u/Sync"};
    EXPECT_FALSE(IsLevelOverFlow("/home/u/Sync/a", roots));
    // Nine separators after the root's name still pass; ten do not, and a closing one counts as
    // well.
    EXPECT_FALSE(IsLevelOverFlow("/home/u/Sync/1/2/3/4/5/6/7/8/f", roots));
    EXPECT_TRUE(IsLevelOverFlow("/home/u/Sync/1/2/3/4/5/6/7/8/9/f", roots));
    EXPECT_TRUE(IsLevelOverFlow("/home/u/Sync/1/2/3/4/5/6/7/8/9/", roots));
    EXPECT_FALSE(IsLevelOverFlow("/home/u/Syncing/1/2/3/4/5/6/7/8/9/f", roots)) << "not inside a sync folder";
    EXPECT_FALSE(IsLevelOverFlow("/home/u/sync/1/2/3/4/5/6/7/8/9/f", roots)) << "names are case-sensitive";
}

TEST_F(OverlayStateTest, RequestsAreUtf16PathsAndOnesTooLongOrMalformedShowNothing)
{
    const std::string file = tree.File("見本.txt");
    tree.Row(file, 1);
    const std::vector<std::string> roots{tree.Root()};
    const LocalRowCache cache(tree.Rows().begin(), tree.Rows().end());
    const OverlayContext context{cache, roots, filter};
    const std::string request = Utf16Bytes(file);
    EXPECT_EQ(CheckTaskStateRequest(request, 520, context), 1);
    // The two zero bytes are one UTF-16 terminator, and the x after it is ignored.
    EXPECT_EQ(CheckTaskStateRequest(request + std::string(2, '\0') + std::string("x\0", 2), 520, context), 1)
        << "the path ends at a zero";
    EXPECT_EQ(CheckTaskStateRequest(request.substr(0, request.size() - 1), 520, context), 5) << "odd length";
    EXPECT_EQ(CheckTaskStateRequest({}, 520, context), 5);
    // The limit is in bytes and must leave two for the terminator: a request of n bytes fails at n
    // and passes at n + 2.
    EXPECT_EQ(CheckTaskStateRequest(request, request.size(), context), 5) << "no room for a terminator";
    EXPECT_EQ(CheckTaskStateRequest(request, request.size() + 2, context), 1);
}
