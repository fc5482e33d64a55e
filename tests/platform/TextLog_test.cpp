// The utility library's text log and crash dumps: levels, whole lines from many threads, rotation
// that keeps the backups asked for, and a dump file left by a process that faulted.
#include "platform/misc/CrashDump.h"
#include "platform/misc/TextLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::Tree;

// One log is shared by a single-threaded part, which checks the level filter and the line layout,
// and by eight writer threads. The file is read only after they are joined and the log is closed.
TEST(TextLog, WritesWholeLinesAtOrAboveItsLevel)
{
    TempDir tmp;
    misc::CLog log;
    ASSERT_EQ(log.Init(tmp.File("Tansy.log"), misc::LOG_INFO, 5, 1, 5), 0);
    log.Write(misc::LOG_DEBUG, "f.cpp", 1, "F", "dropped %d", 1);
    log.Write(misc::LOG_INFO, "f.cpp", 2, "int CTansyApp::Run(int, char**)", "kept %s", "中文");

    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.Write(misc::LOG_WARN, "w.cpp", i, "Writer", "thread %d line %d %s", t, i,
                          std::string(100, 'x').c_str());
        });
    for (auto& w : writers)
        w.join();
    log.Close();

    const std::string text = ReadFile(tmp.File("Tansy.log"));
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("INFO  ["), std::string::npos);
    // The signature passed to Write comes out without its return type and parameters: "int
    // CTansyApp::Run(int, char**)" becomes "CTansyApp::Run".
    EXPECT_NE(text.find("CTansyApp::Run (f.cpp:2) kept 中文\n"), std::string::npos);
    std::istringstream lines(text);
    int count = 0;
    // A line torn or mixed with another thread's would not end in its full run of 100 x's. The
    // size check comes first so that the subtraction cannot wrap around on a short line.
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(line.find(" kept ") != std::string::npos ||
                    (line.size() > 100 && line.substr(line.size() - 100) == std::string(100, 'x')))
            << line;
    EXPECT_EQ(count, 1 + 8 * 200);

    struct stat st {};
    ASSERT_EQ(stat(tmp.File("Tansy.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Init reports failure as an errno value and does not create the missing parent folder.
    EXPECT_EQ(log.Init(tmp.File("missing/x.log"), 0, 5, 1, 5), ENOENT);
}

TEST(TextLog, RotatesKeepingTheBackupsAsked)
{
    TempDir tmp;
    misc::CLog log;
    ASSERT_EQ(log.Init(tmp.File("s.log"), misc::LOG_TRACE, 1, 1, 2), 0);
    // 35 lines of 100 KiB make about 3.4 MiB, more than three files of at most 1 MiB can hold, so
    // the oldest lines must go while the last, number 34, stays in s.log.
    const std::string chunk(100 * 1024, 'r');
    for (int i = 0; i < 35; ++i)
        log.Write(misc::LOG_INFO, "r.cpp", i, "R", "%d %s", i, chunk.c_str());
    log.Close();
    EXPECT_EQ(Tree(tmp.Path()), (std::set<std::string>{"s.log", "s.log.1", "s.log.2"}));
    struct stat st {};
    stat(tmp.File("s.log").c_str(), &st);
    EXPECT_LE(st.st_size, 1 << 20);
    EXPECT_NE(ReadFile(tmp.File("s.log")).find("34 rrr"), std::string::npos);
}

TEST(CrashDump, AFaultLeavesADumpAndEndsTheProcessAsTheSignalWould)
{
    TempDir tmp;
    EXPECT_FALSE(misc::SetCrashDumpDirectory(tmp.File("missing"), "Tansy"));
    // The fault happens in a forked child so that the test process survives it. Exit codes 2
    // (setup refused) and 3 (signal survived) show up in the WIFSIGNALED message below.
    const pid_t child = fork();
    if (child == 0) {
        if (!misc::SetCrashDumpDirectory(tmp.Path(), "Tansy"))
            _exit(2);
        raise(SIGSEGV);
        _exit(3);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::set<std::string> files = Tree(tmp.Path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = *files.begin();
    EXPECT_EQ(name.rfind("Tansy-" + std::to_string(child) + "-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".dmp");
    EXPECT_EQ(ReadFile(tmp.File(name)).rfind("signal 11 ", 0), 0u);
}
