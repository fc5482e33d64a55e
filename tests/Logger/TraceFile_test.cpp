// The log writer's trace files: the line prefix the LogFormat option gives, where a FileName points,
// the continuation files past FileSize and the removal of files older than BackupDays.
#include "Logger/writer/TraceFile.h"
#include "XLogTestHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <utime.h>

namespace XLOGGER {
namespace {

tagXLogRecordHead Head()
{
    tagXLogRecordHead head{};
    head.time = {2024, 3, 2, 5, 7, 8, 9, 42};
    head.processId = 321;
    head.threadId = 1234567;
    head.level = 1;
    return head;
}

TEST(TraceFileTest, LogFormatExpansion)
{
    const struct
    {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%Y/%m/%d %H:%M:%S %03N %05P %05T", "2024/03/05 07:08:09 042 00321 1234567"},
        {"%N|%P|%T", "042|321|1234567"},
        {"100%% %Q %", "100% %Q %"},
        {"Log%m%d.txt", "Log0305.txt"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTraceFile::Expand(c.format, Head()), c.expected) << c.format;
}

TEST(TraceFileTest, OptionsAndWhereTheFileGoes)
{
    xlogtest::CXLogTestHome home;
    const std::string config = home.File("staging.ini");
    testsupport::WriteFile(config,
                           "[Default]\nFileName=Log%m%d.txt\nLogFormat=%P\nBackupDays=10\nFileSize=40\n");
    const tagTraceOptions options = CTraceFile::ReadOptions(config, "");
    EXPECT_EQ(options.fileName, "Log%m%d.txt");
    EXPECT_EQ(options.logFormat, "%P");
    EXPECT_EQ(options.backupDays, 10);
    EXPECT_EQ(options.fileSizeMb, 40);
    EXPECT_EQ(CTraceFile::ResolvePath(options.fileName, Head().time), home.XLogFolder() + "/Log0305.txt");
    EXPECT_EQ(CTraceFile::ResolvePath("/elsewhere/x.txt", Head().time), "/elsewhere/x.txt");

    const tagTraceOptions defaults = CTraceFile::ReadOptions("", "");
    EXPECT_EQ(defaults.logFormat, "%Y/%m/%d %H:%M:%S %03N %05P %05T");
    EXPECT_EQ(defaults.fileSizeMb, 0);
}

TEST(TraceFileTest, FullFileContinuesInTheNextPart)
{
    xlogtest::CXLogTestHome home;
    const std::string path = home.File("out/Trace 1234.txt");
    tagTraceOptions options;
    options.logFormat = "%P";
    options.fileSizeMb = 1;
    testsupport::WriteFile(home.Make("out") + "/Trace 1234.txt", std::string(1024 * 1024 - 10, 'o'));
    CTraceFile file;
    ASSERT_TRUE(file.Open(path, options));
    file.Write(Head(), "first");  // still fits under the limit
    file.Write(Head(), "second"); // the file is full now
    file.Close();
    EXPECT_EQ(testsupport::ReadFile(path).substr(1024 * 1024 - 10), "321 first\n");
    EXPECT_EQ(testsupport::ReadFile(home.File("out/Trace 1234_1.txt")), "321 second\n");
}

TEST(TraceFileTest, OpeningRemovesFilesOlderThanBackupDays)
{
    xlogtest::CXLogTestHome home;
    const std::string folder = home.Make("xlog");
    testsupport::WriteFile(folder + "/old.txt", "old");
    testsupport::WriteFile(folder + "/recent.txt", "recent");
    testsupport::WriteFile(folder + "/old.dat", "not a trace");
    const time_t longAgo = time(nullptr) - 11 * 86400;
    utimbuf times{longAgo, longAgo};
    utime((folder + "/old.txt").c_str(), &times);
    utime((folder + "/old.dat").c_str(), &times);

    tagTraceOptions options;
    options.backupDays = 10;
    CTraceFile file;
    ASSERT_TRUE(file.Open(folder + "/new.txt", options));
    struct stat st
    {
    };
    EXPECT_NE(stat((folder + "/old.txt").c_str(), &st), 0);
    EXPECT_EQ(stat((folder + "/recent.txt").c_str(), &st), 0);
    EXPECT_EQ(stat((folder + "/old.dat").c_str(), &st), 0);
}

} // namespace
} // namespace XLOGGER
