// The log writer's trace files: the line prefix the LogFormat option gives, where a FileName points,
// the continuation files past FileSize and the removal of its own files older than BackupDays.
#include "Logger/writer/TraceFile.h"
#include "XLogTestHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace XLOGGER {
namespace {

// Covers the path from the options to the files on disk: ReadOptions loads them, ResolvePath turns
// the FileName into a path for a given time, and Open and Write work on that path. Expand does the
// replacing of % fields. The fixed head made here gives the tests a known time and known ids, so
// whole lines can be compared.
tagXLogRecordHead Head()
{
    tagXLogRecordHead head{};
    // The third field is the day of the week, so this is 5 March and not 2 March.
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
        // A width is a minimum: 321 becomes 00321 under %05P, while the seven digits of the thread
        // id stay whole under %05T. An unknown field such as %Q and a lone % at the end are copied
        // as they stand.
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
    // A relative name lands in the log folder, while an absolute path, as in the next check, is
    // kept.
    EXPECT_EQ(CTraceFile::ResolvePath(options.fileName, Head().time), home.XLogFolder() + "/Log0305.txt");
    EXPECT_EQ(CTraceFile::ResolvePath("/elsewhere/x.txt", Head().time), "/elsewhere/x.txt");

    // Without a configuration file the built-in values apply.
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
    // Leaves exactly 10 bytes below 1 MiB, the length of "321 first" with its line break. A line
    // that just reaches the limit still goes into the file; the next one opens the part ending in
    // _1.
    testsupport::WriteFile(home.Make("out") + "/Trace 1234.txt", std::string(1024 * 1024 - 10, 'o'));
    CTraceFile file;
    ASSERT_TRUE(file.Open(path, options));
    file.Write(Head(), "first");  // still fits under the limit
    file.Write(Head(), "second"); // the file is full now
    file.Close();
    EXPECT_EQ(testsupport::ReadFile(path).substr(1024 * 1024 - 10), "321 first\n");
    EXPECT_EQ(testsupport::ReadFile(home.File("out/Trace 1234_1.txt")), "321 second\n");
}

// Only the files the FileName makes are the writer's to remove: its name at any date and that name's
// continuations, with or without an extension. Another file of the folder stays, however old and
// whatever it shares with the name (prefix, extension, digits).
TEST(TraceFileTest, OpeningRemovesOnlyItsOwnFilesOlderThanBackupDays)
{
    // A date field matches only as many digits as it can produce. %Y%m%d needs eight, so names
    // with seven or nine stay. With %1m%1d%1H%1M each field gives one or two digits, so four to
    // eight match: 1111 and 12312359 go, 111 and 123123590 stay. A continuation needs digits after
    // the underscore.
    const struct
    {
        const char* fileName;
        std::vector<std::string> removed;
        std::vector<std::string> kept;
    } cases[] = {
        {"Trace%Y%m%d",
         {"Trace20200101", "Trace20191231_1", "Trace20191231_12"},
         {"Trace", "Trace-notes", "Trace2020010", "Trace202001011", "Trace20200101.db", "Trace20200101_",
          "Trace20200101_x", "Other20200101", "notes"}},
        {"Log%m%d.txt",
         {"Log0101.txt", "Log1231_2.txt"},
         {"Log0101.txt.bak", "Log01.txt", "notes.txt", "old.dat", "Log0101.dat", "Log0101_a.txt"}},
        {"Prefix %1m%1d%1H%1M.txt",
         {"Prefix 1216204.txt", "Prefix 1111.txt", "Prefix 12312359.txt", "Prefix 1216204_3.txt"},
         {"Prefix 111.txt", "Prefix 123123590.txt", "Other 1216204.txt", "Prefix x.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        xlogtest::CXLogTestHome home;
        const std::string folder = home.Make("xlog");
        // One day past the ten of backupDays.
        const time_t longAgo = time(nullptr) - 11 * 86400;
        const utimbuf times{longAgo, longAgo};
        for (const auto* names : {&c.removed, &c.kept})
            for (const std::string& name : *names) {
                testsupport::WriteFile(folder + "/" + name, "old");
                // Must follow the write, which sets the file's time to now.
                utime((folder + "/" + name).c_str(), &times);
            }
        tagTraceOptions options;
        // Open needs the name with its % fields unexpanded to recognise files of other dates; the
        // resolved path alone would match one date.
        options.fileName = folder + "/" + c.fileName;
        options.backupDays = 10;
        // Gives Trace20240204, Log0204.txt and Prefix 2456.txt, none of which is in the lists, so
        // opening the new file cannot hide a removal.
        const tagXLogTime now{2024, 2, 3, 4, 5, 6, 7, 8};
        CTraceFile file;
        ASSERT_TRUE(file.Open(CTraceFile::ResolvePath(options.fileName, now), options));
        struct stat st
        {
        };
        for (const std::string& name : c.removed)
            EXPECT_NE(stat((folder + "/" + name).c_str(), &st), 0) << name << " is an expired log of its own";
        for (const std::string& name : c.kept)
            EXPECT_EQ(stat((folder + "/" + name).c_str(), &st), 0) << name << " is not its own";
    }
    // A recent file of its own stays.
    xlogtest::CXLogTestHome home;
    const std::string folder = home.Make("xlog");
    // The name carries an older date than the file being opened, but the file was written just
    // now: its age comes from the file time, not from the name.
    testsupport::WriteFile(folder + "/Log0101.txt", "recent");
    tagTraceOptions options;
    options.fileName = folder + "/Log%m%d.txt";
    options.backupDays = 10;
    CTraceFile file;
    ASSERT_TRUE(file.Open(folder + "/Log0203.txt", options));
    struct stat st
    {
    };
    EXPECT_EQ(stat((folder + "/Log0101.txt").c_str(), &st), 0);
}

} // namespace
} // namespace XLOGGER
