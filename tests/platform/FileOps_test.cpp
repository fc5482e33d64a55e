// Renames, copies and the Trash: nothing that exists at a target is ever replaced or lost.
#include "platform/core/FileOps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Uses lstat so that a symbolic link counts as an entry even when what it points to is gone. An
// lstat failure of whatever kind reads as "not there".
bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Points the user's data folder (and so the Trash) at a folder of the test.
class DataHome
{
public:
    // The old value is kept for the destructor. In the tests the object is declared after the
    // TempDir, so it is destroyed first, and the variable no longer names the test's folder when
    // the TempDir goes.
    explicit DataHome(const std::string& path)
    {
        // Copied into a string before setenv runs, because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = getenv("XDG_DATA_HOME"))
            m_old = old, m_had = true;
        setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome()
    {
        if (m_had)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

private:
    std::string m_old;
    // Tells a variable that was set but empty from one that was not set; m_old is empty in both
    // cases.
    bool m_had = false;
};

TEST(RenameNoReplace, MovesFilesAndFoldersButNeverOntoAnExistingName)
{
    TempDir dir;
    WriteFile(dir.File("a"), "A");
    WriteFile(dir.File("b"), "B");
    ASSERT_EQ(0, ::mkdir(dir.File("d").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(dir.File("empty").c_str(), 0755));
    WriteFile(dir.File("d/x"), "X");

    struct Case
    {
        const char* from;
        const char* to;
        int result;
    };
    // The order matters: the refused moves come first and need "a" and "d" still in place, which
    // also shows that a refusal leaves the source alone. Only the last two rows move them away.
    const Case cases[] = {
        {"a", "b", EEXIST},     // a file onto a file
        {"d", "empty", EEXIST}, // a folder onto an empty folder, which rename(2) would replace
        {"a", "d", EEXIST},     // a file onto a folder
        {"missing", "c", ENOENT},
        {"a", "c", 0},
        {"d", "e", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, plat::RenameNoReplace(dir.File(c.from), dir.File(c.to))) << c.from << " -> " << c.to;

    EXPECT_EQ("A", ReadFile(dir.File("c")));
    EXPECT_EQ("B", ReadFile(dir.File("b")));
    EXPECT_EQ("X", ReadFile(dir.File("e/x")));
    EXPECT_TRUE(Exists(dir.File("empty")));
    EXPECT_FALSE(Exists(dir.File("a")));
    EXPECT_FALSE(Exists(dir.File("d")));
}

TEST(CopyFileNoReplace, CopiesBytesModeAndTimeAndLeavesAnExistingTargetAlone)
{
    TempDir dir;
    const std::string body = testsupport::RandomBytes(300 * 1024, 7);
    WriteFile(dir.File("src"), body);
    ASSERT_EQ(0, ::chmod(dir.File("src").c_str(), 0640));
    // The first entry is the access time, the second the modification time. They differ, so a copy
    // that mixed them up would fail the st_mtime check below. They are set after the write, which
    // would otherwise bring the modification time back to now.
    const timeval times[2] = {{1500000000, 0}, {1600000000, 0}};
    ASSERT_EQ(0, ::utimes(dir.File("src").c_str(), times));

    ASSERT_EQ(0, plat::CopyFileNoReplace(dir.File("src"), dir.File("copy")));
    EXPECT_EQ(body, ReadFile(dir.File("copy")));
    struct stat st = {};
    ASSERT_EQ(0, ::stat(dir.File("copy").c_str(), &st));
    // The mask drops the file type bits, leaving the permissions.
    EXPECT_EQ(0640u, st.st_mode & 0777);
    EXPECT_EQ(1600000000, st.st_mtime);

    WriteFile(dir.File("taken"), "mine");
    EXPECT_EQ(EEXIST, plat::CopyFileNoReplace(dir.File("src"), dir.File("taken")));
    EXPECT_EQ("mine", ReadFile(dir.File("taken")));
}

TEST(CopyFileNoReplace, AFailedCopyLeavesNoTarget)
{
    TempDir dir;
    ASSERT_EQ(0, ::mkdir(dir.File("folder").c_str(), 0755));
    EXPECT_EQ(ENOENT, plat::CopyFileNoReplace(dir.File("missing"), dir.File("t1")));
    EXPECT_EQ(EISDIR, plat::CopyFileNoReplace(dir.File("folder"), dir.File("t2")));
    EXPECT_FALSE(Exists(dir.File("t1")));
    EXPECT_FALSE(Exists(dir.File("t2")));
}

TEST(ReplaceFile, PutsATemporaryFileInPlace)
{
    TempDir dir;
    WriteFile(dir.File("target"), "old");
    WriteFile(dir.File("target.tmp"), "new");
    // Unlike the two calls tested above, this one is meant to overwrite an existing target.
    ASSERT_EQ(0, plat::ReplaceFile(dir.File("target.tmp"), dir.File("target")));
    EXPECT_EQ("new", ReadFile(dir.File("target")));
    EXPECT_FALSE(Exists(dir.File("target.tmp")));
}

TEST(MoveToTrash, KeepsEachItemWithAnInfoFileThatRestoresIt)
{
    TempDir dir;
    DataHome home(dir.File("data"));
    ASSERT_EQ(0, ::mkdir(dir.File("work").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(dir.File("work/sub").c_str(), 0755));
    WriteFile(dir.File("work/sub/inner"), "I");
    WriteFile(dir.File("work/my file%.txt"), "first");

    std::string trashed;
    ASSERT_EQ(0, plat::MoveToTrash(dir.File("work/my file%.txt"), &trashed));
    const std::string trash = dir.File("data/Trash");
    EXPECT_EQ(trash + "/files/my file%.txt", trashed);
    EXPECT_EQ("first", ReadFile(trashed));
    const std::string info = ReadFile(trash + "/info/my file%.txt.trashinfo");
    // Position 0 means the text must begin this way; the date after it varies and is not compared.
    // In Path a space becomes %20 and the percent sign %25, while the slashes stay.
    EXPECT_EQ(0u, info.find("[Trash Info]\nPath=" + dir.Path() + "/work/my%20file%25.txt\nDeletionDate=")) << info;

    // The same name again gets a name of its own; a folder goes whole.
    WriteFile(dir.File("work/my file%.txt"), "second");
    ASSERT_EQ(0, plat::MoveToTrash(dir.File("work/my file%.txt"), &trashed));
    // The number goes before the extension, so the entry still ends in ".txt".
    EXPECT_EQ(trash + "/files/my file%.2.txt", trashed);
    EXPECT_EQ("second", ReadFile(trashed));
    EXPECT_TRUE(Exists(trash + "/info/my file%.2.txt.trashinfo"));

    // The second argument is optional: here the Trash path is not asked for.
    ASSERT_EQ(0, plat::MoveToTrash(dir.File("work/sub")));
    EXPECT_EQ("I", ReadFile(trash + "/files/sub/inner"));
    EXPECT_FALSE(Exists(dir.File("work/sub")));

    struct stat st = {};
    ASSERT_EQ(0, ::stat(trash.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
}

TEST(MoveToTrash, AStrayEntryWithoutInfoKeepsItsNameAndAMissingItemIsAnError)
{
    TempDir dir;
    DataHome home(dir.File("data"));
    // The folders are made by hand with "files" but no "info", so the name "f" is taken by an item
    // that has no info file.
    ASSERT_EQ(0, ::mkdir(dir.File("data").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(dir.File("data/Trash").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(dir.File("data/Trash/files").c_str(), 0700));
    WriteFile(dir.File("data/Trash/files/f"), "stray");
    WriteFile(dir.File("f"), "mine");

    std::string trashed;
    ASSERT_EQ(0, plat::MoveToTrash(dir.File("f"), &trashed));
    EXPECT_EQ(dir.File("data/Trash/files/f.2"), trashed);
    EXPECT_EQ("stray", ReadFile(dir.File("data/Trash/files/f")));
    // An info file under this name would describe the stray item as if it were the one just
    // trashed.
    EXPECT_FALSE(Exists(dir.File("data/Trash/info/f.trashinfo")));

    EXPECT_EQ(ENOENT, plat::MoveToTrash(dir.File("gone")));
}

// A name as long as the file system takes would need an info file longer than that: the Trash entry's
// name is cut in its stem, keeping the extension, and a second such entry still gets a name of its own.
TEST(MoveToTrash, AnItemOfTheLongestNameGoesWithAShortenedNameAndItsExtension)
{
    TempDir dir;
    DataHome home(dir.File("data"));
    // 251 + 4 = 255 bytes, the usual limit for one name on Linux. ".trashinfo" adds 10, which
    // would make 265, so the entry's name can have at most 245.
    const std::string name = std::string(251, 'n') + ".txt";
    std::vector<std::string> entries;
    for (const char* content : {"first", "second"}) {
        WriteFile(dir.File(name), content);
        std::string trashed;
        ASSERT_EQ(0, plat::MoveToTrash(dir.File(name), &trashed)) << content;
        EXPECT_EQ(content, ReadFile(trashed));
        const std::string entry = trashed.substr(trashed.rfind('/') + 1);
        EXPECT_TRUE(entry.ends_with(".txt")) << entry;
        EXPECT_TRUE(Exists(dir.File("data/Trash/info/" + entry + ".trashinfo"))) << entry;
        entries.push_back(entry);
    }
    EXPECT_NE(entries[0], entries[1]);
}

TEST(MoveToTrash, AnItemOnAnotherVolumeGoesToThatVolumesTrash)
{
    TempDir dir;
    DataHome home(dir.File("data"));
    struct stat home_st = {}, shm_st = {};
    ASSERT_EQ(0, ::stat(dir.Path().c_str(), &home_st));
    // Differing device numbers mean two file systems, between which a plain rename fails. The stat
    // result is tested first, since shm_st holds nothing useful after a failure.
    if (::stat("/dev/shm", &shm_st) != 0 || shm_st.st_dev == home_st.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";

    // A writable array, because mkstemp replaces the X characters in place; name then holds the
    // real path.
    char name[] = "/dev/shm/fileops-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::string trashed;
    const int result = plat::MoveToTrash(name, &trashed);
    // Cleans up before the assertion, which would leave the test at once and the file behind in
    // the shared folder.
    if (result != 0)
        ::unlink(name);
    ASSERT_EQ(0, result);
    EXPECT_EQ(0u, trashed.find("/dev/shm/.Trash")) << trashed;
    EXPECT_FALSE(Exists(name));
    // "/dev/shm" has 8 characters, so substr(8) keeps the slash before the file name; substr(9)
    // below drops it.
    EXPECT_FALSE(Exists(dir.File("data/Trash/files") + std::string(name).substr(8)));
    const std::string base = std::string(name).substr(9);
    ::unlink(trashed.c_str());
    const std::string trash = trashed.substr(0, trashed.find("/files/"));
    ::unlink((trash + "/info/" + base + ".trashinfo").c_str());
    // The Trash folder comes last, as rmdir takes only empty folders and the two inside it must go
    // first.
    for (const std::string& folder : {trash + "/files", trash + "/info", trash})
        ::rmdir(folder.c_str()); // only when nothing else is in them
}

} // namespace
