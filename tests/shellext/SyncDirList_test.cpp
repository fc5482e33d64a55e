// Which paths belong to the bound sync folders: the split of "SyncDirPath" (the client drops pieces of
// one character, the menu only empty ones; a tail without ";" is a last folder), the client's
// membership questions over the registry store, and the menu's relation of a path to the folders.
#include "support/ShellExStore.h"

#include "shellext/ShellStateClient.h"
#include "shellext/SyncDirList.h"
#include "shellext/TansyShellMenu.h"

#include <gtest/gtest.h>

using shellex::SplitSyncDirPath;

namespace {

using Folders = std::vector<std::string>;

class SyncDirListTest : public shellextest::ShellExStore
{
};

} // namespace

TEST(SyncDirListSplit, PiecesInStoredOrderShortOnesDroppedAndATailTaken)
{
    const struct
    {
        const char* value;
        size_t minChars;
        Folders folders;
    } cases[] = {
        {"", 2, {}},
        {"/s/Sync;", 2, {"/s/Sync"}},
        {"/s/Sync;;/e/W;", 2, {"/s/Sync", "/e/W"}},
        {"/s/Sync;x;/e/W;", 2, {"/s/Sync", "/e/W"}},
        {"/s/Sync;x;/e/W;", 1, {"/s/Sync", "x", "/e/W"}},
        {"/s/Sync;;", 1, {"/s/Sync"}},
        {"/s/Sync;/e/W", 2, {"/s/Sync", "/e/W"}},
        {"/e/W", 2, {"/e/W"}},
        {";;;", 1, {}},
        {"文;/s/云盘;", 2, {"/s/云盘"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitSyncDirPath(c.value, c.minChars), c.folders) << c.value << " min " << c.minChars;
}

TEST(SyncDirListRelation, FolderInsideContainerOrNoneByTheFirstFolderThatDecides)
{
    const Folders folders{"/s/Sync", "/e/W/deep"};
    const struct
    {
        const char* path;
        int relation;
    } cases[] = {
        {"/s/Sync", 1},        {"/s/Sync/a.txt", -1}, {"/s/Sync/b/c", -1}, {"/s", -2},
        {"/e/W", -2},          {"/e", -2},            {"/s/Sync2/a", 0},   {"/S/Sync/a", 0},
        {"/s/Syn", 0},         {"/e/W/deep/x", -1},   {"/e/Wx", 0},        {"", 0},
        {"relative/s/Sync", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shellex::SyncDirRelation(folders, c.path), c.relation) << c.path;
    EXPECT_EQ(shellex::SyncDirRelation({}, "/s/Sync"), 0);
}

TEST_F(SyncDirListTest, MembershipIsReadAgainAtEveryQuestionAndComparedCaseSensitively)
{
    SetSetup(m_store.Path());
    SetSyncDirPath("/s/Sync;");
    CShellStateClient client;
    ASSERT_TRUE(client.IsInitialised());
    const struct
    {
        const char* path;
        bool inside;
        bool root;
    } cases[] = {
        {"/s/Sync/a.txt", true, false}, {"/s/Sync/B/c", true, false}, {"/s/Sync", false, true},
        {"/s/Sync2/a", false, false},   {"/S/Sync/a", false, false},  {"/s/sync", false, false},
        {"/s/Sync/", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client.IsInSyncDir(c.path), c.inside) << c.path;
        EXPECT_EQ(client.IsSyncDirRoot(c.path), c.root) << c.path;
    }
    // Bound and unbound by the GUI program: counted from the next question on.
    SetSyncDirPath("/s/Sync;;/e/W;");
    EXPECT_TRUE(client.IsInSyncDir("/e/W/x"));
    EXPECT_EQ(client.SyncDirs(), (Folders{"/s/Sync", "/e/W"}));
    SetSyncDirPath("/e/W;x;");
    EXPECT_FALSE(client.IsInSyncDir("/s/Sync/a.txt"));
    EXPECT_EQ(client.SyncDirs(), (Folders{"/e/W"})) << "a one-character piece is dropped";
    // A tail without its ";" is a last folder, and the question returns.
    SetSyncDirPath("/s/Sync;/e/W");
    EXPECT_TRUE(client.IsSyncDirRoot("/e/W"));
    SetSyncDirPath("");
    EXPECT_FALSE(client.IsInSyncDir("/e/W/x"));
}

TEST_F(SyncDirListTest, WithoutTheInstallationValueNothingIsAMember)
{
    SetSyncDirPath("/s/Sync;");
    CShellStateClient client;
    EXPECT_FALSE(client.IsInitialised());
    EXPECT_FALSE(client.IsInSyncDir("/s/Sync/a.txt"));
    EXPECT_FALSE(client.IsSyncDirRoot("/s/Sync"));
    EXPECT_EQ(client.QueryItemState("/s/Sync/a.txt", 0), -1);
    char16_t icon[64] = u"untouched";
    client.GetStateIconPath(icon, 64, 2);
    EXPECT_EQ(std::u16string(icon), u"untouched");
    // The menu does not depend on the client.
    EXPECT_EQ(CTansyShellMenu::GetSyncDirRelation("/s/Sync/a.txt"), -1);
}

TEST_F(SyncDirListTest, TheInstallationValueGivesTheProgramAndIconPaths)
{
    SetSetup("/opt/Tansy/");
    CShellStateClient client;
    EXPECT_EQ(client.InstallDir(), "/opt/Tansy/");
    EXPECT_EQ(client.MainProgramPath(), "/opt/Tansy/Nimbra");
    char16_t icon[128];
    client.GetStateIconPath(icon, 128, 2);
    EXPECT_EQ(plat::TextCodec::Utf16ToUtf8(icon), "/opt/Tansy//images/state/SynOK16.ico");
    client.GetStateIconPath(icon, 128, -1);
    EXPECT_EQ(plat::TextCodec::Utf16ToUtf8(icon), "/opt/Tansy//images/state/SynDirFlag.ico");
    // A buffer too small for the whole path gets an empty text, never a part or an overrun.
    const size_t whole = std::u16string_view(u"/opt/Tansy//images/state/SynOK16.ico").size();
    char16_t small[64];
    std::fill(std::begin(small), std::end(small), u'#');
    client.GetStateIconPath(small, whole, 2);
    EXPECT_EQ(small[0], u'\0');
    EXPECT_EQ(small[1], u'#') << "nothing past the terminator";
    client.GetStateIconPath(small, whole + 1, 2);
    EXPECT_EQ(std::u16string(small), u"/opt/Tansy//images/state/SynOK16.ico");
}
