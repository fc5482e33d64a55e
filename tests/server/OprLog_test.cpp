// The operation log without a server, and its behaviour-log file:
//  - the record line: 30 elements in order, values escaped so a record is one line and reads back as
//    it was ("]]>", markup, CR LF), controls XML cannot carry left out, the client's own values in four
//    elements, the time stamped;
//  - the upload request as it leaves the client (capture server) and the replies that are errors;
//  - CBehaviorLog in a folder of its own: a flush claims the log while appends go on, puts back what
//    did not arrive in front of the newer lines, takes over what a dead flush left, lets only one flush
//    run at a time; threads appending while flushes come and go, and two processes appending at once,
//    lose no line and tear none.
#include "CaptureServer.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/BehaviorLog.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/ServerBlock.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Three layers are tested apart: the text of one record, the upload built from such texts, and the
// file that holds them between flushes. The BehaviorRecord tests call the builders and parsers of
// CILog directly; one of them also starts the transport, and there InitILog has to come before the
// session header is read or a request is sent. The BehaviorLogFile tests leave CILog out and work
// on a CBehaviorLog over the fixture's temporary folder. A successful Claim there has to be ended
// by Settle or Release before another can succeed.
struct CILogProbe
{
    static tagServerBlock Session() { return CILog::Session(); }
};

namespace {

const char* const kToken = "log-token-93d0";

TEST(BehaviorRecord, OneEscapedLineOfThirtyElements)
{
    CAas::AddHttpHeader("x-Source: tray\r\n"); // a header line: its CR LF must not end the record
    tagUserBehaviorLog record;
    record.key = "open";
    record.oprStartTime = "caller's";
    record.owner = "a]]>b<c>&d\r\ne";
    // XML cannot carry the controls below the blank, TAB aside.
    record.other = std::string{'a', '\x01', 'b', '\0', 'c', '\t', 'd', '\x1f', '\x7f'};
    // These four fields hold a marker text, so the last search of the line proves that none of
    // them is taken from the caller.
    record.userAgent = "not used";
    record.os = "not used";
    record.clientVer = "not used";
    record.xSource = "not used";
    const std::string line = CILog::RecordOprLogExXml(record);

    // The caller's text had 8 characters, so a length of 14 shows that building the line
    // overwrites the field in the record itself, not just in the output.
    EXPECT_EQ(record.oprStartTime.size(), 14u);
    EXPECT_EQ(record.time, record.oprStartTime);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a test for a prefix.
    EXPECT_EQ(line.rfind("<key>open</key><oprStartTime>" + record.oprStartTime + "</oprStartTime><time>", 0),
              0u);
    // XML forbids a literal "]]>" in character data, so its last character is escaped. CR and LF
    // become character references because a parser would normalise raw line ends and the value
    // would not read back as it was.
    EXPECT_NE(line.find("<owner>a]]&gt;b&lt;c&gt;&amp;d&#13;&#10;e</owner>"), std::string::npos) << line;
    // Nine bytes go in and six come out: 0x01, 0x00 and 0x1f are dropped, while TAB and 0x7f, both
    // legal in XML 1.0, stay.
    EXPECT_NE(line.find("<other>abc\td\x7f</other>"), std::string::npos) << line;
    const std::string version = CIConfig::GetConfigParam()->Version;
    EXPECT_NE(line.find("<userAgent>" + version + "</userAgent>"), std::string::npos);
    EXPECT_NE(line.find("<os>" + CAas::getSystemName() + "</os>"), std::string::npos);
    EXPECT_NE(line.find("<clientVer>" + version + "</clientVer>"), std::string::npos);
    EXPECT_NE(line.find("<xSource>x-Source: tray&#13;&#10;</xSource>"), std::string::npos) << line;
    EXPECT_EQ(line.find("not used"), std::string::npos);

    CMarkup xml;
    // The line is a run of sibling elements without a root, so it needs a wrapper before a parser
    // accepts it as a document.
    ASSERT_TRUE(xml.SetDoc("<record>" + line + "</record>"));
    ASSERT_TRUE(xml.FindElem("record"));
    std::vector<std::string> names;
    while (xml.FindChildElem())
        names.push_back(xml.GetChildTagName());
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names[11], "other");
    EXPECT_EQ(names[29], "xSource");
    // The loop above leaves the position at the last child and a search by name goes forward from
    // there, so owner would not be found without the reset.
    xml.ResetChildPos();
    ASSERT_TRUE(xml.FindChildElem("owner"));
    EXPECT_EQ(xml.GetChildData(), record.owner);
}

TEST(BehaviorRecord, UploadRepliesThatSayNothingAreErrors)
{
    // A reply without a result root gives -1, a result whose code is missing or not a number gives
    // -50, and a numeric code is returned unchanged.
    const std::pair<const char*, int> cases[] = {
        {"", -1},
        {"-10", -1}, // the transport's error text
        {"<answer resultCode=\"0\"/>", -1},
        {"<result resultCode=\"0\"/>", 0},
        {"<result resultCode=\"7\"/>", 7},
        {"<result/>", -50},
        {"<result resultCode=\"ok\"/>", -50},
    };
    for (const auto& [reply, expected] : cases) {
        tagRecordOprLogExRet ex;
        tagRecordOprLogRet old;
        EXPECT_EQ(CILog::ParseRecordOprLogExRet(reply, ex), expected) << reply;
        EXPECT_EQ(CILog::ParseRecordOprLogRet(reply, old), expected) << reply;
    }
}

TEST(BehaviorRecord, UploadRequestCarriesEachRecordAsCdata)
{
    servertest::WriteConfig("Channel=3100\nVersion=4.6.0680\n");
    CAas::InitAas("", "https://aas.example", "http://third.example", "https://third.example", 0);
    servertest::RememberSecret(kToken);
    CHttpX::StartUp();
    servertest::CaptureServer server;
    // The account and token return in the authorization line expected below, and the device id in
    // x-deviceID.
    CILog::InitILog("13800138000", server.Url(), kToken, "DEV-1");
    std::string authorization;
    ASSERT_TRUE(CServerBlock::AuthorizationLine("13800138000", kToken, authorization));
    // The block is compared as a whole, so a changed order, a lost CR LF or an additional line
    // fails here.
    EXPECT_EQ(CILogProbe::Session().m_strHttpHeader, "Content-Type: text/xml\r\n" + authorization +
                                                         "pragma: no-cache\r\nx-deviceID: DEV-1\r\n" +
                                                         CAas::GetChannelSrcHeader() + CAas::GetUserAgent());

    tagRecordOprLogExParam param;
    param.userBehaviorLog = {"<key>a</key>", "<key>]]></key>"};
    tagRecordOprLogExRet ret;
    // The last argument selects the synchronous form, so the capture server already holds the
    // request when the call returns.
    EXPECT_EQ(CILog::RecordOprLogEx(param, ret, false), 0);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /devapp/ILog HTTP/1.1");
    // A CDATA section ends at the first "]]>", so the second record is cut between "]]" and ">"
    // and continued in a new section. A parser joins the two sections into the original text. The
    // length attribute counts records, not sections.
    EXPECT_EQ(requests[0].body,
              "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n<recordOprLogEx>\r\n"
              "<userBehaviorLog length=\"2\">\r\n<item><![CDATA[<key>a</key>]]></item>\r\n"
              "<item><![CDATA[<key>]]]]><![CDATA[></key>]]></item>\r\n</userBehaviorLog>\r\n"
              "</recordOprLogEx>\r\n");
}

class BehaviorLogFile : public ::testing::Test
{
protected:
    std::string LogText() const { return testsupport::ReadFile(m_dir.File("Behavior.log")); }
    std::vector<std::string> Lines() const { return CBehaviorLog::SplitLines(LogText()); }

    // Members are constructed in the order of their declaration, so the folder has to stand before
    // the log that is given its path.
    testsupport::TempDir m_dir;
    CBehaviorLog m_log{m_dir.Path()};
};

TEST_F(BehaviorLogFile, SplitKeepsEmptyLinesAndDropsAnUnfinishedOne)
{
    EXPECT_EQ(CBehaviorLog::SplitLines("a\r\n\r\nb\r\nhalf"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(CBehaviorLog::SplitLines("no end").empty());
    // Append returns the size of the log after the write: three letters and CR LF make 5, the
    // second line makes 10.
    EXPECT_EQ(m_log.Append("one"), 5);
    EXPECT_EQ(m_log.Append("two"), 10);
    EXPECT_EQ(LogText(), "one\r\ntwo\r\n");
}

TEST_F(BehaviorLogFile, FlushClaimsTheLogAndPutsBackWhatDidNotArrive)
{
    for (const char* line : {"1", "2", "3"})
        m_log.Append(line);
    tagBehaviorPending pending;
    std::vector<std::string> lines;
    ASSERT_TRUE(m_log.Claim(pending, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"}));
    tagBehaviorPending second;
    std::vector<std::string> none;
    // The refusal comes from the claim still held through the first pending record, although this
    // call brings a record of its own.
    EXPECT_FALSE(m_log.Claim(second, none)) << "one flush at a time";

    m_log.Append("4"); // appends go on into a new log meanwhile
    m_log.Settle(pending, {"1", "3"});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("Behavior.log.pending")));

    ASSERT_TRUE(m_log.Claim(pending, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "3", "4"}));
    // An empty list means that everything arrived, and with no append in between no log file is
    // left behind.
    m_log.Settle(pending, {});
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("Behavior.log")));
    EXPECT_FALSE(m_log.Claim(pending, lines)) << "nothing to flush";
}

TEST_F(BehaviorLogFile, PendingFileOfAFlushThatDiedIsTakenOver)
{
    // This is the state left when a process ends between Claim and Settle: a pending file that
    // nobody holds.
    testsupport::WriteFile(m_dir.File("Behavior.log.pending"), "old1\r\nold2\r\n");
    m_log.Append("new");
    tagBehaviorPending pending;
    std::vector<std::string> lines;
    ASSERT_TRUE(m_log.Claim(pending, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"old1", "old2", "new"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("Behavior.log")));

    // A flush that cannot start keeps everything for the next one.
    CBehaviorLog::Release(pending);
    // Release ends the claim but keeps the lines, so the next Claim returns the same three in the
    // same order, none of them doubled.
    ASSERT_TRUE(m_log.Claim(pending, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"old1", "old2", "new"}));
    m_log.Settle(pending, {});
}

TEST_F(BehaviorLogFile, ThreadsAppendingDuringFlushesLoseNoLine)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::atomic<int> writersDone{0};
    std::vector<std::string> delivered;
    std::thread flusher([&] {
        int round = 0;
        // Lines appended after the last round simply stay in the log and are counted from there at
        // the end.
        while (writersDone.load() < kThreads) {
            tagBehaviorPending pending;
            std::vector<std::string> lines;
            if (!m_log.Claim(pending, lines))
                continue;
            // Every other flush "fails" and puts its lines back.
            const bool fail = ++round % 2 == 0;
            // A line is either recorded as delivered or put back by Settle, never both, so the
            // final count can tell a lost line from a doubled one. Only this thread touches the
            // vector until it is joined.
            if (!fail)
                delivered.insert(delivered.end(), lines.begin(), lines.end());
            m_log.Settle(pending, fail ? lines : std::vector<std::string>{});
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            // A fatal assertion would leave the lambda before the counter is raised, and the
            // flusher would then loop forever.
            for (int i = 0; i < kLines; ++i)
                EXPECT_GT(m_log.Append("t" + std::to_string(t) + "-" + std::to_string(i)), 0);
            ++writersDone;
        });
    for (std::thread& writer : writers)
        writer.join();
    flusher.join();

    std::vector<std::string> all = delivered;
    for (const std::string& line : Lines())
        all.push_back(line);
    // A multiset keeps duplicates, so a count of exactly one for each line rules out loss and
    // repetition alike.
    std::multiset<std::string> seen(all.begin(), all.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(seen.count("t" + std::to_string(t) + "-" + std::to_string(i)), 1u);
}

TEST_F(BehaviorLogFile, TwoProcessesAppendingAtOnceLoseNoLine)
{
    constexpr int kLines = 2000;
    const std::string padding(200, 'x');
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            char go = 0;
            ::close(start[1]);
            // Each child blocks here until it gets one byte of the two the parent writes. Having
            // closed its own copy of the write end, it sees end of file instead of hanging if the
            // parent goes away.
            const bool started = ::read(start[0], &go, 1) == 1;
            // The child opens a log object of its own after the fork instead of using the
            // fixture's inherited one.
            CBehaviorLog log(m_dir.Path());
            bool ok = started;
            // The first failed append stops the loop and becomes exit status 1. Leaving through
            // _exit runs no destructors, so the child does not tear down the fixture it shares by
            // copy with the parent.
            for (int i = 0; ok && i < kLines; ++i)
                ok = log.Append("p" + std::to_string(c) + "-" + std::to_string(i) + "-" + padding) > 0;
            ::_exit(ok ? 0 : 1);
        }
    }
    ::close(start[0]);
    EXPECT_EQ(::write(start[1], "gg", 2), 2); // both start together
    ::close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u * kLines);
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        const int c = line[1] - '0';
        ASSERT_TRUE(c == 0 || c == 1) << line;
        // The two processes may interleave in any way, so each has its own counter; a line that is
        // torn, missing or out of turn differs from the expected text.
        ASSERT_EQ(line, "p" + std::to_string(c) + "-" + std::to_string(next[c]) + "-" + padding)
            << "each process's lines whole and in order";
        ++next[c];
    }
}

} // namespace
