// XLogger end to end: records written through a ring that the log writer program hosts and drains
// into the trace file the options name; opening, levels, dumps, UTF-16 text, shared rings, a log
// writer that cannot be reached and one that died.
#include "Logger/MemWriter.h"
#include "Logger/XLogger.h"
#include "XLogTestHome.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace XLOGGER {
namespace {

// Drives the client side of the log against a real log writer process and checks the text of the
// resulting files. The tests go through XLogger, or through CMemWriter directly where ring names,
// staging files or a restart matter. No log file is read back until Close or Disconnect has
// returned, since the tests then compare it without waiting. The short line format made here keeps
// the expected text predictable: its one varying part is the process id, which is that of the
// writing test and not of the log writer.
std::string Options(const std::string& file)
{
    return "FileName=" + file + ",LogFormat=%05P";
}

std::string Pid()
{
    return std::to_string(getpid());
}

TEST(XLoggerTest, WritesReachTheFileThroughTheLogWriter)
{
    xlogtest::CXLogTestHome home;
    const std::string file = home.File("out/log.txt");
    XLogger log;
    EXPECT_EQ(log.Write("closed", XLOG_INFO, "x.cpp", 1), 0);
    ASSERT_EQ(log.Open(nullptr, nullptr, 0, Options(file).c_str()), 1);
    EXPECT_EQ(log.Open(nullptr, nullptr, 0, Options(file).c_str()), 0); // already open
    EXPECT_EQ(log.Write(static_cast<const char*>(nullptr), XLOG_INFO, "x.cpp", 1), 0);
    EXPECT_EQ(log.Write2(nullptr, 4, XLOG_INFO, "x.cpp", 1), 0);

    EXPECT_EQ(log.Write("hello", XLOG_INFO, "x.cpp", 3), 1);
    log.SetLevel(XLOG_ERROR);
    // A record below the set level is dropped but still answered with 1; the calls above got 0 for
    // a closed log and for null data.
    EXPECT_EQ(log.Write("below the level", XLOG_WARNING, "x.cpp", 4), 1);
    EXPECT_EQ(log.Write("kept", XLOG_FATAL, nullptr, 5), 1);
    EXPECT_EQ(log.Write2("ABCD", 4, XLOG_ERROR, "x.cpp", 6), 1);
    log.Close();
    EXPECT_EQ(log.Write("closed again", XLOG_INFO, "x.cpp", 1), 0);

    // Pads the id to five digits as %05P does: 123 becomes 00123. The min keeps the subtraction
    // from wrapping for a longer id such as 1234567.
    const std::string pid = std::string(5 - std::min<size_t>(5, Pid().size()), '0') + Pid();
    // A dump row has room for 16 bytes in two groups of eight, three characters a byte. Four bytes
    // fill 12 of the first 24 places, the second group is 24 spaces, and the text column is padded
    // from 4 to 16.
    const std::string dump = "\r\n0x0000  41 42 43 44 " + std::string(12, ' ') + " " + std::string(24, ' ') +
                             " " + "ABCD" + std::string(12, ' ') + " [x.cpp 6]";
    EXPECT_EQ(testsupport::ReadFile(file),
              pid + " hello [x.cpp 3]\n" + pid + " kept\n" + pid + " " + dump + "\n");
}

TEST(XLoggerTest, Utf16TextAndRawDump)
{
    xlogtest::CXLogTestHome home;
    const std::string file = home.File("wide.txt");
    const std::u16string options = u"FileName=" + plat::TextCodec::Utf8ToUtf16(file) + u",LogFormat=>";
    XLogger log;
    ASSERT_EQ(log.Open(nullptr, nullptr, 1, options.c_str()), 1);
    EXPECT_EQ(log.Write(u"同步 done", XLOG_INFO, nullptr, 0), 1);
    // The log was opened with 1 as the third argument, where the first test passes 0. The four
    // bytes therefore arrive as they are, with neither the hex row nor the "[x.cpp 2]" ending.
    EXPECT_EQ(log.Write2("raw\x01", 4, XLOG_INFO, "x.cpp", 2), 1);
    log.Close();
    EXPECT_EQ(testsupport::ReadFile(file), "> 同步 done\n> raw\x01\n");
}

TEST(XLoggerTest, OptionsGoIntoTheCallersConfigurationSection)
{
    xlogtest::CXLogTestHome home;
    const std::string config = home.File("log.ini");
    testsupport::WriteFile(config, "[First]\nLogFormat=[%P]\n[Mine]\nFileName=" + home.File("ignored.txt") +
                                       "\nLogFormat=<%P>\n");
    XLogger log;
    // The FileName option wins over the one in [Mine], while LogFormat still comes from that
    // section: angle brackets in the result rule out [First], which uses square ones.
    ASSERT_EQ(log.Open(config.c_str(), "Mine", 0, ("FileName=" + home.File("mine.txt")).c_str()), 1);
    log.Write("line", XLOG_INFO, nullptr, 0);
    log.Close();
    EXPECT_EQ(testsupport::ReadFile(home.File("mine.txt")), "<" + Pid() + "> line\n");

    // No options: the file is used as it stands, its section handed over as named.
    XLogger plain;
    ASSERT_EQ(plain.Open(config.c_str(), "Mine", 0, nullptr), 1);
    plain.Write("as configured", XLOG_INFO, nullptr, 0);
    plain.Close();
    // The text lands in ignored.txt, so the first open did not write its FileName option into the
    // caller's file.
    EXPECT_EQ(testsupport::ReadFile(home.File("ignored.txt")), "<" + Pid() + "> as configured\n");
}

TEST(XLoggerTest, WritersOfOneFileShareARingAndStagingFilesGo)
{
    xlogtest::CXLogTestHome home;
    const std::string shared = Options(home.File("shared.txt"));
    CMemWriter a;
    CMemWriter b;
    CMemWriter c;
    ASSERT_EQ(a.Connect(nullptr, nullptr, 0, shared.c_str()), 1);
    ASSERT_EQ(b.Connect(nullptr, nullptr, 0, shared.c_str()), 1);
    ASSERT_EQ(c.Connect(nullptr, nullptr, 0, Options(home.File("other.txt")).c_str()), 1);
    EXPECT_EQ(a.RingName(), b.RingName());
    EXPECT_NE(a.RingName(), c.RingName());
    EXPECT_EQ(a.Connect(nullptr, nullptr, 0, shared.c_str()), 0); // a second Connect changes nothing
    EXPECT_TRUE(a.IsOpen());
    const std::string staging = a.StagingFile();
    EXPECT_EQ(access(staging.c_str(), F_OK), 0);
    a.Disconnect();
    b.Disconnect();
    c.Disconnect();
    // The home still exists here, so the file went with the disconnects and not with the temporary
    // folder.
    EXPECT_NE(access(staging.c_str(), F_OK), 0);
}

TEST(XLoggerTest, UnreachableLogWriterFailsTheOpenAndALaterOpenWorks)
{
    xlogtest::CXLogTestHome home;
    const std::string runtime = home.Path() + "/run";
    // A socket path longer than a Unix socket name can be: nobody can be reached there.
    home.Set("XDG_RUNTIME_DIR", home.Make(std::string(110, 'r')));
    XLogger log;
    EXPECT_EQ(log.Open(nullptr, nullptr, 0, Options(home.File("never.txt")).c_str()), 0);
    EXPECT_NE(home.ErrorLog().find("创建日志组件失败:"), std::string::npos);
    EXPECT_TRUE(home.ReadDir("cache/Tansy/tmp").empty()); // the failed open left no staging file

    home.Set("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(log.Open(nullptr, nullptr, 0, Options(home.File("now.txt")).c_str()), 1);
    log.Close();
}

// The log writer serving this test's home, found by its program name and runtime folder.
pid_t FindLogWriter(const std::string& runtime)
{
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (const dirent* e = proc ? readdir(proc) : nullptr) {
        const std::string dir = std::string("/proc/") + e->d_name;
        if (testsupport::ReadFile(dir + "/comm") != "xlogwriter\n")
            continue;
        const std::string env = testsupport::ReadFile(dir + "/environ");
        // The variables in environ are separated by zero bytes. Searching with the closing one
        // keeps /tmp/a/run from matching /tmp/a/run2 of another process.
        if (env.find("XDG_RUNTIME_DIR=" + runtime + '\0') != std::string::npos)
            found = static_cast<pid_t>(std::atoi(e->d_name));
    }
    if (proc)
        closedir(proc);
    return found;
}

TEST(XLoggerTest, ReconnectAfterTheLogWriterDiedLosesNothing)
{
    xlogtest::CXLogTestHome home;
    const std::string file = home.File("survivor.txt");
    CMemWriter writer;
    ASSERT_EQ(writer.Connect(nullptr, nullptr, 0, Options(file).c_str()), 1);
    EXPECT_EQ(writer.Reconnect(), 0); // it still runs
    EXPECT_NE(home.ErrorLog().find("日志存储失败, 但是日志组件正在运行. ?????????"), std::string::npos);

    const pid_t logWriter = FindLogWriter(home.Path() + "/run");
    // FindLogWriter returns 0 when it finds none, and kill with 0 would signal this test's own
    // process group, so the test has to stop here.
    ASSERT_GT(logWriter, 0);
    ASSERT_EQ(kill(logWriter, SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // kill can return before the process is gone, so its end is polled for, with 20 seconds as the
    // limit.
    while (CWriterClient::WriterRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(CWriterClient::WriterRunning());

    const std::string whileDead = std::string(28, '\0') + "written while nobody reads";
    // Here 0 means success, unlike Write's 1. Nobody drains the ring yet, so the record has to
    // wait until Reconnect has started a new log writer.
    ASSERT_EQ(writer.WriteRecord(whileDead.data(), static_cast<unsigned>(whileDead.size()), nullptr), 0);
    ASSERT_EQ(writer.Reconnect(), 1);
    EXPECT_NE(home.ErrorLog().find("日志组件意外退出, 正在重新启动..."), std::string::npos);
    const std::string after = std::string(28, '\0') + "written after the restart";
    ASSERT_EQ(writer.WriteRecord(after.data(), static_cast<unsigned>(after.size()), nullptr), 0);
    writer.Disconnect();
    const std::string content = testsupport::ReadFile(file);
    EXPECT_NE(content.find("written while nobody reads\n"), std::string::npos) << content;
    EXPECT_NE(content.find("written after the restart\n"), std::string::npos) << content;
}

} // namespace
} // namespace XLOGGER
