// The report file: the move of an earlier report to its UTC time-stamp name, rotation at 2 MiB to the
// byte, the default file beside the program, and writes that either land whole or leave the file as
// it was (a closed folder, another writer, a file-size limit reached halfway).
#include "localinfo/LocalInfoLog.h"

#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "support/PermissionChecks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::Tree;
using testsupport::WriteFile;

// The names in the folder other than the report's own: the rotated copies.
std::vector<std::string> RotatedBeside(const testsupport::TempDir& dir, const std::string& name)
{
    // Any entry other than the report counts, so a stray lock or temporary file left in the folder
    // would fail the size checks of the tests below too.
    std::vector<std::string> rotated;
    for (const std::string& entry : Tree(dir.Path()))
        if (entry != name)
            rotated.push_back(entry);
    return rotated;
}

TEST(LocalInfoLog, RotateMovesAnEarlierReportToItsUtcTimeStampName)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("LocalSystemInfo.log");
    WriteFile(path, "earlier report\r\n");

    ASSERT_EQ(CLocalInfoLog::Rotate(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto rotated = RotatedBeside(dir, "LocalSystemInfo.log");
    ASSERT_EQ(rotated.size(), 1u);
    // yyyymmddhhmmss, the milliseconds in six digits, then the report's own name.
    EXPECT_TRUE(std::regex_match(rotated[0], std::regex(R"(20\d{12}000\d{3}LocalSystemInfo\.log)")))
        << rotated[0];
    EXPECT_EQ(ReadFile(dir.File(rotated[0])), "earlier report\r\n");

    // Rotate only moves the old file away; the first write afterwards creates the new one, which
    // holds nothing but its own line and the CRLF added to it.
    CLocalInfoLog log(path);
    ASSERT_EQ(log.WriteLine(u"new"), 0);
    EXPECT_EQ(ReadFile(path), "new\r\n");
}

// Having nothing to move is not an error, and the empty tree shows that Rotate does not create the
// file either.
TEST(LocalInfoLog, RotateOfNoFileOrAnEmptyPathSucceedsWithoutMoving)
{
    testsupport::TempDir dir;
    EXPECT_EQ(CLocalInfoLog::Rotate(dir.File("none.log")), 0);
    EXPECT_EQ(CLocalInfoLog::Rotate(""), 0);
    EXPECT_TRUE(Tree(dir.Path()).empty());
}

// The size is checked before the write and the new line is not counted in. A file one byte below
// the limit, at 2097151 bytes, therefore takes the six bytes of "next" with its CRLF and ends at
// 2097157, above the limit. From 2097152 bytes on, the old content moves away whole and the line
// starts a new file.
TEST(LocalInfoLog, RotatesBeforeTheNextLineAtTwoMebibytesNotOneByteBelow)
{
    const struct
    {
        long long size;
        bool rotates;
    } cases[] = {{CLocalInfoLog::kRotateSize - 1, false},
                 {CLocalInfoLog::kRotateSize, true},
                 {CLocalInfoLog::kRotateSize + 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // A folder for each case keeps the rotated copy of one case from being counted in the
        // next.
        testsupport::TempDir dir;
        const std::string path = dir.File("r.log");
        WriteFile(path, std::string(static_cast<size_t>(c.size), 'x'));
        CLocalInfoLog log(path);
        ASSERT_EQ(log.WriteLine(u"next"), 0);
        const auto rotated = RotatedBeside(dir, "r.log");
        if (c.rotates) {
            ASSERT_EQ(rotated.size(), 1u);
            EXPECT_EQ(std::filesystem::file_size(dir.File(rotated[0])), static_cast<uintmax_t>(c.size));
            EXPECT_EQ(ReadFile(path), "next\r\n");
        } else {
            EXPECT_TRUE(rotated.empty());
            EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(c.size + 6));
        }
    }
}

TEST(LocalInfoLog, AFullFileThatCannotBeMovedTakesNoMoreLines)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("r.log");
    WriteFile(path, std::string(CLocalInfoLog::kRotateSize, 'x'));
    // Mode 0500 forbids renaming entries in the folder but leaves the file itself writable. The
    // error therefore comes from the failed move, and the line must not be appended to the full
    // file instead.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0500), 0);
    {
        testsupport::CPermissionChecks checks;
        CLocalInfoLog log(path);
        EXPECT_EQ(log.WriteLine(u"next"), EACCES);
    }
    // The folder has to be writable again before its content can be removed.
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(CLocalInfoLog::kRotateSize));
}

TEST(LocalInfoLog, AClosedOrMissingFolderGetsNothingAndSaysWhy)
{
    testsupport::TempDir dir;
    const std::string closed = dir.File("closed");
    ASSERT_EQ(mkdir(closed.c_str(), 0500), 0);
    // The log creates no missing folder, and both kinds of write return the errno value of the
    // failed open.
    const struct
    {
        std::string path;
        int error;
    } cases[] = {{closed + "/r.log", EACCES}, {dir.File("missing/r.log"), ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testsupport::CPermissionChecks checks;
        CLocalInfoLog log(c.path);
        EXPECT_EQ(log.WriteLine(u"line"), c.error);
        EXPECT_EQ(log.WriteGroups(InfoGroupMap{{u"G", {{u"k", u"v"}}}}), c.error);
    }
    EXPECT_EQ(Tree(dir.Path()), std::set<std::string>{"closed"});
}

TEST(LocalInfoLog, AnotherWriterHoldingTheFileDropsTheOperation)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("r.log");
    WriteFile(path, "held\r\n");
    const int other = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    // flock belongs to the open file, not to the process, so this second descriptor blocks the log
    // even within one program. The log must give up at once with EBUSY; waiting for the lock would
    // hang the test, as the same thread releases it later.
    ASSERT_EQ(flock(other, LOCK_EX), 0);

    CLocalInfoLog log(path);
    EXPECT_EQ(log.WriteLine(u"dropped"), EBUSY);
    // Closing the only descriptor of that open file releases its lock. The dropped line is not
    // kept for later, so only "written" follows.
    close(other);
    EXPECT_EQ(log.WriteLine(u"written"), 0);
    EXPECT_EQ(ReadFile(path), "held\r\nwritten\r\n");
}

TEST(LocalInfoLog, AWriteCutShortLeavesTheFileAsItWas)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("r.log");
    WriteFile(path, std::string(100, 'x'));
    InfoGroupMap groups;
    for (int i = 0; i < 20; ++i)
        groups[u"group " + std::u16string(1, char16_t(u'a' + i))][u"key"] = u"value";

    // A file-size limit inside the groups' text stands for a disk that fills up halfway.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The file already holds 100 bytes, so 200 more fit before the limit cuts the twenty groups
    // short. What did land has to be taken back. Only the soft limit is lowered, since an
    // unprivileged process could not raise a lowered hard limit again.
    small.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CLocalInfoLog log(path);
    const int result = log.WriteGroups(groups);
    // The limit applies to the whole process, so it is put back before the checks, which may write
    // output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, EFBIG);
    EXPECT_EQ(ReadFile(path), std::string(100, 'x'));
}

TEST(LocalInfoLog, AnEmptyPathAppendsToLocalInfoLogBesideTheProgram)
{
    const std::string beside = plat::Folders::Join(plat::Folders::InstallDir(), "LocalInfoLog.log");
    // The file lies outside any temporary folder and could remain from an earlier run, which would
    // spoil the exact comparison below.
    std::filesystem::remove(beside);
    // Two separate logs write one line each, which shows that opening the file appends to it and
    // does not empty it.
    for (int call = 0; call < 2; ++call) {
        CLocalInfoLog log("");
        ASSERT_EQ(log.WriteLine(u"line"), 0);
        EXPECT_EQ(log.Path(), beside);
    }
    EXPECT_EQ(ReadFile(beside), "line\r\nline\r\n");
    std::filesystem::remove(beside);
}

TEST(LocalInfoLog, TextOutsideTheCodePageBecomesItsDefaultCharacter)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("r.log");
    plat::TextCodec::SetAnsiCodePage("ISO-8859-1");
    CLocalInfoLog log(path);
    // The accented letter exists in ISO-8859-1 and becomes the single byte E9; U+4E91 does not and
    // becomes a question mark.
    const int result = log.WriteLine(u"caf\u00e9 \u4e91");
    // The code page is shared by the whole program, so it is set again before ASSERT_EQ, which
    // leaves the test at once when it fails.
    plat::TextCodec::SetAnsiCodePage("");
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), "caf\xe9 ?\r\n");
}

} // namespace
