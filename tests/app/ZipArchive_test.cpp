// Zip archives: a folder tree packed and unpacked comes back byte for byte; an empty folder is a valid
// empty archive; entries that would land outside the destination (by "..", an absolute path, a drive
// letter or a symbolic link already there) are refused while the others are written.
#include "app/ZipArchive.h"

#include "support/TempDir.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::Tree;
using testsupport::WriteFile;

namespace {

// An archive whose entries carry exactly the names given, as a hostile or foreign packer writes them.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        // The name is stored as given, with no cleaning of "..", slashes or drive letters. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the directory of entries, without which the file cannot be read back as an
    // archive.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Returns the names in the order they are stored, so comparing the result checks the packing order
// as well.
std::vector<std::string> EntryNames(const std::string& path)
{
    std::vector<std::string> names;
    unzFile zip = unzOpen64(path.c_str());
    // A marker in place of an empty list, so an unreadable file cannot pass for an archive without
    // entries.
    if (!zip)
        return {"<not an archive>"};
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        // Names must stay shorter than this buffer, since minizip adds the closing zero only when
        // there is room.
        char name[1024];
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof(name), nullptr, 0, nullptr, 0);
        names.push_back(name);
    }
    unzClose(zip);
    return names;
}

} // namespace

TEST(ZipArchive, FolderTreeComesBackByteForByte)
{
    TempDir tmp;
    const std::string src = tmp.File("logs");
    mkdir(src.c_str(), 0700);
    mkdir((src + "/sub").c_str(), 0700);
    mkdir((src + "/sub/empty").c_str(), 0700);
    std::string big(300000, '\0');
    // Each byte is the low eight bits of the sum: i = 10 gives 310 + 1 = 311, stored as 55. The
    // zero bytes, the first at i = 0, would expose content handled as a C string.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + i / 7);
    WriteFile(src + "/Tansy.log", "line one\n");
    WriteFile(src + "/sub/big.bin", big);
    WriteFile(src + "/sub/同步.txt", "名字");

    const std::string archive = tmp.File("out/deeper/20240101pc.zip");
    ASSERT_TRUE(ZipFolder(archive, src)) << "the archive's missing folders are made";
    // Names are relative to the packed folder, so "logs" does not appear. A folder has its own
    // entry ending in "/", ahead of its contents, which is how the empty one survives.
    EXPECT_EQ(EntryNames(archive),
              (std::vector<std::string>{"Tansy.log", "sub/", "sub/big.bin", "sub/empty/", "sub/同步.txt"}));

    const std::string dest = tmp.File("unpacked");
    // The destination does not exist yet; unpacking has to make it.
    ASSERT_TRUE(UnzipFile(archive, dest));
    EXPECT_EQ(Tree(dest), Tree(src));
    EXPECT_EQ(ReadFile(dest + "/sub/big.bin"), big);
    EXPECT_EQ(ReadFile(dest + "/sub/同步.txt"), "名字");
}

TEST(ZipArchive, AnArchiveInsideThePackedFolderLeavesItselfOut)
{
    TempDir tmp;
    WriteFile(tmp.File("a.log"), "a");
    const std::string archive = tmp.File("pc.zip");
    // The archive is written into the very folder being walked, where it could be met as one more
    // file to pack.
    ASSERT_TRUE(ZipFolder(archive, tmp.Path()));
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"a.log"});
}

TEST(ZipArchive, EmptyFolderGivesAValidEmptyArchiveAndAMissingOneNone)
{
    TempDir tmp;
    mkdir(tmp.File("empty").c_str(), 0700);
    ASSERT_TRUE(ZipFolder(tmp.File("empty.zip"), tmp.File("empty")));
    // Only the end record, counting no entries (minizip's reader cannot open such an archive, so the
    // bytes are checked as the format describes them).
    const std::string endRecord = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    // The whole file is these 4 + 18 = 22 bytes; a single entry would make it longer.
    EXPECT_EQ(ReadFile(tmp.File("empty.zip")), endRecord);

    EXPECT_FALSE(ZipFolder(tmp.File("missing.zip"), tmp.File("missing")));
    // A failed pack must not leave a file behind either.
    EXPECT_NE(access(tmp.File("missing.zip").c_str(), F_OK), 0);
    EXPECT_FALSE(UnzipFile(tmp.File("missing.zip"), tmp.File("dest")));
    WriteFile(tmp.File("garbage.zip"), "not a zip at all");
    EXPECT_FALSE(UnzipFile(tmp.File("garbage.zip"), tmp.File("dest")));
}

TEST(ZipArchive, EntriesThatWouldLandOutsideTheDestinationAreRefused)
{
    TempDir tmp;
    // Two levels deep, so that "../x" or "a/../../z" would land in "box", still within the
    // temporary folder, where the listing below would show it.
    const std::string dest = tmp.File("box/dest");
    const std::string archive = tmp.File("evil.zip");
    const std::string absolute = tmp.File("abs.txt");
    WriteArchive(archive, {
                              {"../x", "up"},
                              {absolute, "absolute"},
                              {"..\\y", "up with a backslash"},
                              {"a/../../z", "up from inside"},
                              {"C:/w", "drive letter"},
                              {"c:evil", "drive-relative"},
                              {"dir\\inner.txt", "backslash folder"},
                              {"ok/./file.txt", "fine"},
                          });
    EXPECT_TRUE(UnzipFile(archive, dest)) << "refused entries do not change the result";

    // The six refused entries leave nothing, not even the folder "a" or a file with a colon in its
    // name. In the other two the backslash counts as a separator and "." is dropped.
    EXPECT_EQ(Tree(tmp.Path()),
              (std::set<std::string>{"box", "box/dest", "box/dest/dir", "box/dest/dir/inner.txt",
                                     "box/dest/ok", "box/dest/ok/file.txt", "evil.zip"}));
    EXPECT_EQ(ReadFile(dest + "/dir/inner.txt"), "backslash folder");
    EXPECT_EQ(ReadFile(dest + "/ok/file.txt"), "fine");
}

TEST(ZipArchive, ASymbolicLinkInTheDestinationIsNotFollowed)
{
    TempDir tmp;
    const std::string dest = tmp.File("dest");
    mkdir(dest.c_str(), 0700);
    mkdir(tmp.File("outside").c_str(), 0700);
    ASSERT_EQ(symlink(tmp.File("outside").c_str(), (dest + "/link").c_str()), 0);
    // The target does not exist, so opening this link for writing would create it in "outside".
    ASSERT_EQ(symlink(tmp.File("outside/target.txt").c_str(), (dest + "/file").c_str()), 0);
    WriteArchive(tmp.File("links.zip"),
                 {{"link/x.txt", "through a folder link"}, {"file", "through a file link"}});
    EXPECT_TRUE(UnzipFile(tmp.File("links.zip"), dest));
    // Anything written through either link would show up here.
    EXPECT_EQ(Tree(tmp.File("outside")), std::set<std::string>{});
}

TEST(ZipArchive, PathHelpers)
{
    EXPECT_EQ(GetPathRemainder("/a/b/", "/a/b/c/d.txt"), "c/d.txt");
    EXPECT_EQ(GetPathRemainder("/a/b/", "/a/b/"), "");
    // A path shorter than the base gives an empty remainder, just like the base itself.
    EXPECT_EQ(GetPathRemainder("/a/b/", "/a"), "");
    TempDir tmp;
    CreateParentDirs(tmp.File("x/y/z.zip"));
    struct stat st {};
    EXPECT_EQ(stat(tmp.File("x/y").c_str(), &st), 0);
    // The last part of the path is taken as the file's name, so no folder is made for it.
    EXPECT_NE(stat(tmp.File("x/y/z.zip").c_str(), &st), 0);
}
