// Two writer processes with four threads each trace 10,000 calls into one trace while the log writer
// drains the ring: every entry record has its exit record, and no record is lost or torn.
#include "XLogTestHome.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int kProcesses = 2;
constexpr int kThreads = 4;
constexpr int kCalls = 10000;

pid_t StartChild(const char* prefix)
{
    std::string program = XLOG_TRACE_CHILD;
    std::string mode = "trace";
    std::string p = prefix;
    std::string threads = std::to_string(kThreads);
    std::string calls = std::to_string(kCalls);
    char* argv[] = {program.data(), mode.data(), p.data(), threads.data(), calls.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

struct Parsed
{
    long pid;
    int kind; // 1 entry, 0 exit
    long sequence;
};

// "yyyy/mm/dd hh:mm:ss mmm PPPPP TTTTT 1|CTraceChild::TracedCall|xlog_trace_child.cpp|<line>|<seq>"
// with "|<ms>|<cpu>" after an exit. False for anything else: a torn or mixed-up line.
bool Parse(const std::string& line, Parsed& out)
{
    // The prefix: 19 characters of date and time, a blank, 3 of milliseconds, a blank, then the ids.
    if (line.size() < 30 || line[4] != '/' || line[19] != ' ' || line[23] != ' ')
        return false;
    const size_t pidEnd = line.find(' ', 24);
    const size_t tidEnd = pidEnd == std::string::npos ? pidEnd : line.find(' ', pidEnd + 1);
    if (tidEnd == std::string::npos)
        return false;
    out.pid = std::stol(line.substr(24, pidEnd - 24));

    std::vector<std::string> f;
    size_t start = tidEnd + 1;
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        f.push_back(line.substr(start, bar - start));
    f.push_back(line.substr(start));
    if ((f[0] != "1" && f[0] != "0") || f.size() != (f[0] == "1" ? 5u : 7u))
        return false;
    if (f[1] != "CTraceChild::TracedCall" || f[2] != "xlog_trace_child.cpp" || f[3].empty() || f[4].empty())
        return false;
    if (f[0] == "0" && (f[5].empty() || f[6].find('.') == std::string::npos))
        return false;
    out.kind = f[0] == "1" ? 1 : 0;
    out.sequence = std::stol(f[4]);
    return true;
}

TEST(MultiProcessTest, TwoTracingProcessesLoseAndTearNothing)
{
    xlogtest::CXLogTestHome home;
    pid_t children[kProcesses];
    for (pid_t& child : children) {
        child = StartChild("Multi");
        ASSERT_GT(child, 0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    // Both processes may have started in one minute (one file, one ring) or not (two); either way
    // every record must be there.
    std::map<long, std::map<long, int>> seen; // pid -> sequence -> entry count + 10 * exit count
    size_t lines = 0;
    for (const std::string& line : xlogtest::ReadLines(home.XLogFolder())) {
        Parsed p{};
        ASSERT_TRUE(Parse(line, p)) << "torn line: " << line;
        seen[p.pid][p.sequence] += p.kind == 1 ? 1 : 10;
        ++lines;
    }
    EXPECT_EQ(lines, size_t{kProcesses} * kThreads * kCalls * 2);
    ASSERT_EQ(seen.size(), size_t{kProcesses});
    for (const auto& [pid, sequences] : seen) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(sequences.size(), size_t{kThreads} * kCalls);
        EXPECT_EQ(sequences.begin()->first, 1);
        EXPECT_EQ(sequences.rbegin()->first, kThreads * kCalls);
        for (const auto& [sequence, count] : sequences) {
            if (count != 11) {
                ADD_FAILURE() << "sequence " << sequence << ": entries+10*exits = " << count;
                break;
            }
        }
    }
}

} // namespace
