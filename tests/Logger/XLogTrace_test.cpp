// The process trace: XLogStartup/XLogShutdown counting, the entry and exit records of CFuncTrace in
// the dated trace file, and the handle trace with its leak report at shut-down.
#include "Logger/FuncTrace.h"
#include "Logger/HandleTrace.h"
#include "Logger/XLogTrace.h"
#include "XLogTestHome.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace XLOGGER {
namespace {

// Checks the trace by its output: a test starts it inside a private home, makes traced calls,
// shuts it down and looks at what was left in the files. The home has to be built before
// XLogStartup, because it redirects the folders the trace uses. TraceTexts strips the line prefix
// and Split cuts a record into its fields. TracedCall notes in g_tracedLine the source line its
// records must name, so the expected text follows when code moves.
int g_tracedLine = 0;

int TracedCall(int x)
{
    // The macro records the line it stands on, so it must stay directly below this statement; a
    // line put between the two would make the expected number too small.
    g_tracedLine = __LINE__ + 1;
    XLOG_FUNC_TRACE("CTraceTest::TracedCall");
    return x + 1;
}

// The text of every trace line (the part after the line prefix).
std::vector<std::string> TraceTexts(const xlogtest::CXLogTestHome& home)
{
    std::vector<std::string> texts;
    for (const std::string& line : xlogtest::ReadLines(home.XLogFolder())) {
        const std::string text = xlogtest::TraceText(line);
        // A line without a valid prefix is kept and marked, so it still counts in the size checks
        // and shows up in a failed comparison.
        texts.push_back(text.empty() ? "<bad line> " + line : text);
    }
    return texts;
}

int PerFileCall(int x)
{
    XLOG_FUNC_TRACE_DETAIL("CTraceTest::PerFileCall");
    return x + 1;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(text.substr(start, bar - start));
    fields.push_back(text.substr(start));
    return fields;
}

bool StartsWith(const std::string& s, const std::string& head)
{
    return s.rfind(head, 0) == 0;
}
bool EndsWith(const std::string& s, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap for a tail longer than
    // s.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(XLogTraceTest, EntryAndExitRecordsInTheDatedTraceFile)
{
    xlogtest::CXLogTestHome home;
    TracedCall(0); // trace off: nothing written, nothing started
    EXPECT_FALSE(XLogTraceOn());
    ASSERT_EQ(XLogStartup("TraceTest"), 1);
    EXPECT_TRUE(XLogTraceOn());
    TracedCall(1);
    TracedCall(2);
    XLogShutdown();
    EXPECT_FALSE(XLogTraceOn());
    TracedCall(3);

    // "TraceTest " followed by month, day, hour and minute run together.
    const std::vector<std::string> files = home.ReadDir("Documents/Tansy/log/xlog");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(StartsWith(files[0], "TraceTest ") && EndsWith(files[0], ".txt")) << files[0];
    // The prefix is 10 characters and ".txt" is 4, so size() - 14 is the length of the stamp:
    // "TraceTest 3141507.txt" has 21 characters and leaves the 7 of "3141507". Four numbers of one
    // or two digits make 4 to 8.
    const std::string stamp = files[0].substr(10, files[0].size() - 14);
    EXPECT_TRUE(xlogtest::AllDigits(stamp) && stamp.size() >= 4 && stamp.size() <= 8) << files[0];

    const std::vector<std::string> texts = TraceTexts(home);
    // The calls with 1 and 2 leave an entry and an exit record each; those with 0 and 3 ran with
    // the trace off.
    ASSERT_EQ(texts.size(), 4u);
    const std::string line = std::to_string(g_tracedLine);
    const std::vector<std::string> entry = Split(texts[0]);
    ASSERT_EQ(entry.size(), 5u) << texts[0];
    EXPECT_EQ(entry[0] + "|" + entry[1] + "|" + entry[2] + "|" + entry[3],
              "1|CTraceTest::TracedCall|XLogTrace_test.cpp|" + line);
    ASSERT_TRUE(xlogtest::AllDigits(entry[4]));
    // The starting number is not assumed: the exit must repeat this one and the next call must
    // have the one after it.
    const long sequence = std::stol(entry[4]);

    const std::vector<std::string> exit = Split(texts[1]);
    ASSERT_EQ(exit.size(), 7u) << texts[1];
    EXPECT_EQ(exit[0] + "|" + exit[1] + "|" + exit[2] + "|" + exit[3] + "|" + exit[4],
              "0|CTraceTest::TracedCall|XLogTrace_test.cpp|" + line + "|" + std::to_string(sequence));
    EXPECT_TRUE(xlogtest::AllDigits(exit[5]));
    EXPECT_EQ(exit[6], "0.0"); // a call under 101 ms reports no processor use

    EXPECT_EQ(texts[2],
              "1|CTraceTest::TracedCall|XLogTrace_test.cpp|" + line + "|" + std::to_string(sequence + 1));
    EXPECT_TRUE(StartsWith(texts[3], "0|CTraceTest::TracedCall|XLogTrace_test.cpp|" + line + "|" +
                                         std::to_string(sequence + 1) + "|"));
}

// A per-file function's records are written only while the detail trace is on (off by default); the
// ordinary traces around it are written either way.
TEST(XLogTraceTest, DetailTraceOnlyWhileSwitchedOn)
{
    xlogtest::CXLogTestHome home;
    ASSERT_EQ(XLogStartup("TraceTest"), 1);
    EXPECT_FALSE(XLogDetailTraceOn());
    PerFileCall(0);
    TracedCall(0);
    XLogSetDetailTrace(true);
    PerFileCall(1);
    XLogSetDetailTrace(false);
    PerFileCall(2);
    XLogShutdown();

    std::vector<std::string> names;
    for (const std::string& text : TraceTexts(home)) {
        const std::vector<std::string> fields = Split(text);
        ASSERT_GE(fields.size(), 2u) << text;
        names.push_back(fields[0] + "|" + fields[1]);
    }
    // Only PerFileCall(1) fell inside the switched-on span. TracedCall(0) ran before it and still
    // left its pair, which comes first.
    const std::vector<std::string> expected = {"1|CTraceTest::TracedCall", "0|CTraceTest::TracedCall",
                                               "1|CTraceTest::PerFileCall", "0|CTraceTest::PerFileCall"};
    EXPECT_EQ(names, expected);
}

TEST(XLogTraceTest, StartupsAreCountedAndTheLastShutdownEndsTheTrace)
{
    xlogtest::CXLogTestHome home;
    ASSERT_EQ(XLogStartup("Counted"), 1);
    EXPECT_EQ(XLogStartup(u"Other"), 1); // counted only: no second file
    XLogShutdown();
    EXPECT_TRUE(XLogTraceOn());
    TracedCall(1);
    XLogShutdown();
    EXPECT_FALSE(XLogTraceOn());
    const std::vector<std::string> files = home.ReadDir("Documents/Tansy/log/xlog");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(StartsWith(files[0], "Counted "));
    EXPECT_EQ(TraceTexts(home).size(), 2u);
}

TEST(XLogTraceTest, FailedStartupIsTriedAgainByTheNextCall)
{
    xlogtest::CXLogTestHome home;
    const std::string runtime = home.Path() + "/run";
    // Set remembers only the value from before the home's first change, so switching the folder
    // twice here still lets the destructor restore the user's own.
    home.Set("XDG_RUNTIME_DIR", home.Make(std::string(110, 'r'))); // no log writer reachable
    EXPECT_EQ(XLogStartup("Retry"), 0);
    EXPECT_FALSE(XLogTraceOn());
    home.Set("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(XLogStartup("Retry"), 1);
    EXPECT_TRUE(XLogTraceOn());
    // One shut-down is enough to turn the trace off, so the failed startup was not counted.
    XLogShutdown();
    EXPECT_FALSE(XLogTraceOn());
}

TEST(XLogTraceTest, HandleTraceListsLeftoverHandlesAtShutdown)
{
    xlogtest::CXLogTestHome home;
    ASSERT_EQ(XLogStartup("Handles"), 1);
    plat::Event* leaked = TraceCreateEvent(true, false, "Leaky.cpp", 10);
    plat::Event* closed = TraceCreateEvent(false, true, "Tidy.cpp", 20);
    EXPECT_TRUE(TraceWaitForSingleObject(closed, 1000, "Tidy.cpp", 21));
    TraceCloseHandle(closed, "Tidy.cpp", 22);
    int ran = 0;
    std::thread* worker = TraceCreateThread([](void* p) { *static_cast<int*>(p) = 1; }, &ran, "Tidy.cpp", 23);
    ASSERT_NE(worker, nullptr);
    // Joined before ran is read, so the thread's write is complete and visible, and before the
    // handle is closed, because destroying a std::thread that is still joinable ends the process.
    worker->join();
    TraceCloseHandle(worker, "Tidy.cpp", 24);
    EXPECT_EQ(ran, 1);
    XLogShutdown();

    const std::vector<std::string> texts = TraceTexts(home);
    // The handle's value between head and tail differs from run to run, so only the two ends are
    // compared.
    const auto has = [&](const std::string& head, const std::string& tail) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return StartsWith(t, head) && EndsWith(t, tail); });
    };
    EXPECT_TRUE(has("*Add Handle: ", " [.Leaky.cpp 10]"));
    EXPECT_TRUE(has("*Delete Handle: ", " [.Tidy.cpp 22]"));
    EXPECT_TRUE(has("WaitForSingleObject -> Handle: ", " [.Tidy.cpp 21]"));
    EXPECT_TRUE(has("WaitForSingleObject <- Handle: ", " [.Tidy.cpp 21]"));
    EXPECT_TRUE(has("*Delete Handle: ", " [.Tidy.cpp 24]"));
    EXPECT_TRUE(has("*!!! Handle: ", " [.Leaky.cpp 10]"));
    EXPECT_FALSE(has("*!!! Handle: ", " [.Tidy.cpp 20]"));
    // Freed only after the shut-down and without TraceCloseHandle, so the leak report had to list
    // it.
    delete leaked;
}

} // namespace
} // namespace XLOGGER
