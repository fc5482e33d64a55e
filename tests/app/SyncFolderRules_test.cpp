// The sync-folder path rules the dialogs share: the nesting check (also over the stored "SyncDirPath"),
// the syntax and the whole check of a typed local path, the default parent, and the two file helpers.
#include "support/TempDir.h"

#include "app/SyncFolderRules.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/registry/RegKey.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Null deletes the value and does not store an empty string, so the case of no list at all can be
// tried too.
void StoreSyncDirPath(const char* value)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY), plat::kErrorSuccess);
    if (value)
        ASSERT_EQ(key.SetString("SyncDirPath", value), plat::kErrorSuccess);
    else
        key.DeleteValue("SyncDirPath");
}

// Names run from f0 to f(count-1); parent folders are made as needed.
void MakeFiles(const std::string& folder, int count)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i)
        std::ofstream(folder + "/f" + std::to_string(i)) << i;
}

} // namespace

TEST(SyncFolderRules, NestingIsAWholeNameMatchInEitherDirection)
{
    struct
    {
        const char* path;
        const char* registered;
        int result;
    } const cases[] = {
        {"/data/Sync", "/data/Sync", -1},
        {"/data/Sync/Photos", "/data/Sync", -1},
        {"/data", "/data/Sync", -1},
        {"/data/Sync2", "/data/Sync", 0},
        {"/data/Syn", "/data/Sync", 0},
        {"/data/sync", "/data/Sync", 0},
        // A trailing "/" is no part of the name, and "/" holds everything.
        {"/data/Sync/", "/data/Sync", -1},
        {"/data/Sync", "/data/Sync/", -1},
        {"/data/Sync/x", "/", -1},
        {"/", "/data/Sync", -1},
        {"", "/data/Sync", 0},
    };
    // -1 means that the paths are equal or one lies inside the other, 0 that they are independent.
    // "/data/Sync2" passes beside "/data/Sync" because whole names are compared, not the beginning
    // of the string; upper and lower case differ.
    for (const auto& c : cases)
        EXPECT_EQ(syncrules::IsCanSync(c.path, c.registered), c.result) << c.path << " against " << c.registered;
}

TEST(SyncFolderRules, TheStoredListDecidesAndWithoutItEveryPathPasses)
{
    // Empty parts are dropped, and so is "tail": a part counts only if a ";" ends it.
    EXPECT_EQ(syncrules::SplitSyncDirPath(";/a;;/b;tail"), (std::vector<std::string>{"/a", "/b"}));
    // /w/B/x lies inside /w/B and would be refused, but /w/B is the excepted entry and /w/A has
    // nothing to do with it.
    EXPECT_EQ(syncrules::FindCloudFile("/w/B/x", "/w/A;/w/B;", "/w/B"), 0) << "the excepted folder is passed over";

    StoreSyncDirPath(nullptr);
    for (const char* path : {"/data/Sync", "/data", "/"})
        EXPECT_EQ(syncrules::FindCloudFile(path), 0) << path;

    StoreSyncDirPath("/other/Place;/data/Sync;");
    // The same folder, one inside it, one around it, and one two levels below the list's other
    // entry.
    for (const char* refused : {"/data/Sync", "/data/Sync/Photos", "/data", "/other/Place/deep"})
        EXPECT_EQ(syncrules::FindCloudFile(refused), -1) << refused;
    for (const char* passed : {"/data/Sync2", "/data/Syn", "/data/sync", "/other/Plac"})
        EXPECT_EQ(syncrules::FindCloudFile(passed), 0) << passed;
    // The value is removed again, as the registry outlives this test.
    StoreSyncDirPath(nullptr);
}

TEST(SyncFolderRules, TheSyntaxOfALocalSyncPath)
{
    struct
    {
        std::string path;
        bool valid;
    } const cases[] = {
        {"", false},
        {"/", false},
        {"/a/", false},
        {"/a//b", false},
        {"a/b", false},
        {"/a*b", false},
        {"/a?b", false},
        {"/a\"b", false},
        {"/a<b", false},
        {"/a>b", false},
        {"/a|b", false},
        {"/data/Sync.", false},
        {"/data/Sync./x", false},
        {"/data/./x", false},
        {"/data/../x", false},
        {"/data/Sync.old/x", true},
        {"/data/My Sync/同步", true},
        {"/" + std::string(255, 'n'), true},
        {"/" + std::string(256, 'n'), false},
    };
    // The rules hold for each name in the path: 255 characters pass and 256 do not, a dot at a
    // name's end is refused but one inside it ("Sync.old") is fine. A "/" at the end of the path
    // is refused as well.
    for (const auto& c : cases)
        EXPECT_EQ(syncrules::NameCheck(c.path), c.valid) << c.path;
    EXPECT_EQ(syncrules::TrimSpaces("   "), "");
    // Spaces go at both ends; the one inside the name stays.
    EXPECT_EQ(syncrules::TrimSpaces("  /a b  "), "/a b");
    EXPECT_EQ(syncrules::TrimSpaces("\t/a"), "\t/a") << "only the space character";
}

TEST(SyncFolderRules, AFileOrAMissingDriveIsRefusedAndAMissingFolderAccepted)
{
    testsupport::TempDir dir;
    std::ofstream(dir.File("file")) << "x";
    using syncrules::EPathCheck;
    // The mounts are handed in, so the results do not depend on the drives of the machine running
    // this.
    const std::vector<std::string> mounts{"/", "/media/usb"};
    EXPECT_EQ(syncrules::CheckLocalPath(dir.Path(), mounts), EPathCheck::Accepted);
    // Neither "new" nor "deeper" exists; it is enough that nothing on the way is a file, as in the
    // "file/below" case.
    EXPECT_EQ(syncrules::CheckLocalPath(dir.File("new/deeper"), mounts), EPathCheck::Accepted);
    EXPECT_EQ(syncrules::CheckLocalPath(dir.File("file"), mounts), EPathCheck::NotAFolder);
    EXPECT_EQ(syncrules::CheckLocalPath(dir.File("file/below"), mounts), EPathCheck::NotAFolder);
    EXPECT_EQ(syncrules::CheckLocalPath(dir.File("a*b"), mounts), EPathCheck::Invalid);
    EXPECT_EQ(syncrules::CheckLocalPath("/media/usb/Sync", mounts), EPathCheck::Accepted);
    // Below /media, /run/media and /mnt a path needs a listed mount. Without one it is refused,
    // since the folder would land on the system drive in the place of an absent one.
    EXPECT_EQ(syncrules::CheckLocalPath("/media/card/Sync", mounts), EPathCheck::MissingDrive);
    EXPECT_EQ(syncrules::CheckLocalPath("/run/media/u/card/Sync", mounts), EPathCheck::MissingDrive);
    EXPECT_EQ(syncrules::CheckLocalPath("/mnt/gone", mounts), EPathCheck::MissingDrive);
    EXPECT_FALSE(syncrules::OnMissingMount("/home/u/Sync", mounts));
}

TEST(SyncFolderRules, TheDefaultParentAndTheFolderAbove)
{
    // With no phone folder the default is a fixed name on the given drive.
    EXPECT_EQ(syncrules::DefaultSyncParent("", "/mnt/big"), "/mnt/big/Brindle同步文件夹");
    EXPECT_EQ(syncrules::DefaultSyncParent("", "/"), "/Brindle同步文件夹");
    // A bound phone folder decides by its parent, and the drive is not used.
    EXPECT_EQ(syncrules::DefaultSyncParent("/w/Brindle/手机图片", "/mnt/big"), "/w/Brindle");
    EXPECT_EQ(syncrules::ParentOf("/w/Work/Sync"), "/w/Work");
    EXPECT_EQ(syncrules::ParentOf("/Sync"), "/");
    // The "/" at the end is not taken for an empty last name, so the result is "/w" and not
    // "/w/Work".
    EXPECT_EQ(syncrules::ParentOf("/w/Work/"), "/w");
    EXPECT_EQ(syncrules::JoinPath("/", "Name"), "/Name");
    // An empty name adds nothing, not even a "/".
    EXPECT_EQ(syncrules::JoinPath("/w", ""), "/w");
    EXPECT_EQ(syncrules::JoinPath("/w", "Name"), "/w/Name");
}

TEST(SyncFolderRules, MakingAFolderWithItsParents)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(syncrules::CreateFileEx(dir.File("a/b/c")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
    // False means "not made now", which includes a folder that already exists; a caller that only
    // needs the folder has to check for it separately.
    EXPECT_FALSE(syncrules::CreateFileEx(dir.File("a/b/c"))) << "it was there already";
    EXPECT_FALSE(syncrules::CreateFileEx(""));
    std::ofstream(dir.File("file")) << "x";
    // A file stands where a parent folder would be needed.
    EXPECT_FALSE(syncrules::CreateFileEx(dir.File("file/below")));
}

TEST(SyncFolderRules, CountingFilesBelowAFolderNeverFollowsALink)
{
    testsupport::TempDir dir;
    const std::string root = dir.File("root");
    MakeFiles(root, 20);
    MakeFiles(root + "/sub/deeper", 10);
    // 20 files in the root and 10 two levels down. The folders "sub" and "deeper" are not counted
    // themselves.
    EXPECT_EQ(syncrules::CountDirectory(root), 30);
    // A link back up would make a walk that follows it endless: it counts as one entry.
    std::filesystem::create_directory_symlink(root, root + "/sub/loop");
    EXPECT_EQ(syncrules::CountDirectory(root), 31);
    // A folder that does not exist counts as empty and is not an error.
    EXPECT_EQ(syncrules::CountDirectory(dir.File("missing")), 0);
}
