// The library's error log: its line, the cut of long texts, and the rotation through five backups.
#include "Logger/ErrorLog.h"
#include "XLogTestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace XLOGGER {
namespace {

TEST(ErrorLogTest, LineFormatAndLongTextCut)
{
    testsupport::TempDir dir;
    {
        // The inner block ends the log object before the file is read back.
        CErrorLog log(dir.File("NimbraLog.txt"));
        log.Report("Buffer is full!!!", "MemWriter.cpp", 42, true);
        log.Report(std::string(600, 'x').c_str(), "a.cpp", 1, false);
    }
    const std::string content = testsupport::ReadFile(dir.File("NimbraLog.txt"));
    const std::string first = " Buffer is full!!! [MemWriter.cpp 42]\r\n";
    // The 600 characters are cut to 508 and "..." is added: with the leading space that makes 1 +
    // 508 + 3 = 512 characters before the source position.
    const std::string second = " " + std::string(508, 'x') + "... [a.cpp 1]\r\n";
    // Each line starts with a time stamp of 23 characters, checked for its form and not its value,
    // so the expected texts begin after it.
    ASSERT_EQ(content.size(), 23 + first.size() + 23 + second.size()) << content.substr(0, 200);
    EXPECT_TRUE(xlogtest::StartsWithTimeStamp(content));
    EXPECT_EQ(content.substr(23, first.size()), first);
    EXPECT_TRUE(xlogtest::StartsWithTimeStamp(content.substr(23 + first.size())));
    EXPECT_EQ(content.substr(23 + first.size() + 23), second);
}

TEST(ErrorLogTest, FullLogWithFiveBackupsShiftsThemDown)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("NimbraLog.txt");
    for (int k = 0; k < 5; ++k)
        testsupport::WriteFile(dir.File(std::to_string(k) + "_NimbraLog.txt"), "backup " + std::to_string(k));
    // One byte over the limit, so the next report has to rotate.
    testsupport::WriteFile(path, std::string(CErrorLog::kRotateSize + 1, 'p'));

    CErrorLog log(path);
    log.Report("after rotation", "a.cpp", 1, true);

    // With all five places taken, "backup 0" is dropped and each of the others moves down one:
    // place 0 now holds "backup 1", place 3 holds "backup 4".
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(testsupport::ReadFile(dir.File(std::to_string(k) + "_NimbraLog.txt")),
                  "backup " + std::to_string(k + 1));
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat st
    {
    };
    ASSERT_EQ(stat(dir.File("4_NimbraLog.txt").c_str(), &st), 0);
    // The unchanged size shows that place 4 holds the full log itself.
    EXPECT_EQ(st.st_size, CErrorLog::kRotateSize + 1);
    const std::string fresh = testsupport::ReadFile(path);
    EXPECT_NE(fresh.find("after rotation"), std::string::npos);
    // The new log holds little more than the one line, so none of the old content was carried
    // over.
    EXPECT_LT(fresh.size(), 100u);
}

TEST(ErrorLogTest, FirstRotationsFillTheBackupsInOrder)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("UpLog.txt");
    testsupport::WriteFile(dir.File("1_UpLog.txt"), "older");
    testsupport::WriteFile(path, std::string(CErrorLog::kRotateSize + 1, 'p'));
    CErrorLog log(path);
    log.Report("next", "a.cpp", 1, true);
    // Backup 1 existed, so the count was 2 and the full log became backup 2.
    EXPECT_EQ(testsupport::ReadFile(dir.File("1_UpLog.txt")), "older");
    struct stat st
    {
    };
    // Place 0 is free here, yet the full log goes after the existing backup and does not fill the
    // gap.
    EXPECT_EQ(stat(dir.File("2_UpLog.txt").c_str(), &st), 0);
}

TEST(ErrorLogTest, DefaultPathIsBesideTheProgram)
{
    const std::string path = CErrorLog::DefaultPath();
    // The expected name is that of the test program followed by "Log.txt", so giving the program
    // another name breaks this check.
    EXPECT_NE(path.find("Logger_unit_testsLog.txt"), std::string::npos) << path;
}

} // namespace
} // namespace XLOGGER
