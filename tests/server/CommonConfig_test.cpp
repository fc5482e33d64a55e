// CIPublic's request as it leaves the client (recorded by a capture server) and its reader on canned
// replies: the header block with and without a session id, the document behind its prolog, and the
// replies that are errors (no result, a missing or unreadable code, no configInfo). Before the first
// init the request refuses without sending (fresh process).
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "support/ServerTestEnv.h"
#include "WireDoc.h"
#include "WireSuite.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IPublic.h"
#include "inc/server/src/ServerBlock.h"

#include <gtest/gtest.h>

#include <map>

// Tests CIPublic at three depths: the stored header block and the posted document against a
// capture server, the reader ParseGetCommConfig on plain strings, and the refusal in a fresh
// process. InitIPublic fills a session shared by the whole class, which getCommConfig then uses
// and this probe returns for comparison, so an init has to come before the first two checks. The
// reader needs no session and is called directly with a record that the test owns.
struct CPublicProbe
{
    static tagServerBlock Session() { return CIPublic::GetHttpHeader(); }
};

namespace {

const char* const kToken = "public-token-93ad";

class CommonConfigWire : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}); }

    // Runs before each test: the server and its URL are new each time, and the "S-9" session that
    // one test sets must not carry over to the next.
    void SetUp() override { CIPublic::InitIPublic("13800138000", m_server.Url(), kToken, "DEV-1", ""); }

    servertest::CaptureServer m_server{
        "<result resultCode=\"0\"><configInfo><parisItemList><pairsItem><key>common.sharePageNums</key>"
        "<value>30</value></pairsItem></parisItemList><version>4</version></configInfo></result>"};
};

TEST_F(CommonConfigWire, HeaderBlockWithAndWithoutSessionId)
{
    std::string authorization;
    // The line is joined to its neighbours without a separator, so it has to bring its own CRLF.
    // As it comes from CServerBlock, the test checks its place in the block and not its encoding.
    ASSERT_TRUE(CServerBlock::AuthorizationLine("13800138000", kToken, authorization));
    const std::string tail = "x-deviceID: DEV-1\r\n" + CAas::GetChannelSrcHeader() + CAas::GetUserAgent();
    EXPECT_EQ(CPublicProbe::Session().m_strHttpHeader,
              "Content-Type: text/xml\r\n" + authorization + "pragma: no-cache\r\n" + tail);
    CIPublic::InitIPublic("13800138000", m_server.Url(), kToken, "DEV-1", "S-9");
    EXPECT_EQ(CPublicProbe::Session().m_strHttpHeader, "Content-Type: text/xml\r\n" + authorization +
                                                           "pragma: no-cache\r\nx-app-sessionid: S-9\r\n" +
                                                           tail);
}

TEST_F(CommonConfigWire, GetCommConfigPostsTheVersionAndReadsThePairs)
{
    tagConfigInfoRet ret;
    ASSERT_EQ(CIPublic::getCommConfig("", ret, nullptr, nullptr), 0);
    // at() throws when the key is missing, so an unread pair fails the test instead of comparing
    // an empty string.
    EXPECT_EQ(ret.mapPairs.at("common.sharePageNums"), "30");
    EXPECT_EQ(ret.strVersion, "4");
    const servertest::CapturedRequest sent = m_server.Last();
    EXPECT_EQ(sent.requestLine, "POST /devapp/ICommon HTTP/1.1");
    // Unlike the prolog of the catalog requests, this one has no standalone part.
    const std::string prolog = "<?xml version='1.0' encoding='UTF-8'?>\r\n";
    servertest::CWireDoc doc(sent.body, prolog);
    EXPECT_TRUE(doc.PrologOk()) << sent.body;
    EXPECT_EQ(doc.Root(), "getCommConfig");
    EXPECT_EQ(doc.ChildNames(), (std::vector<std::string>{"version"}));
    // An empty version is still sent, as an empty element.
    EXPECT_EQ(doc.Text({"version"}), "");

    ASSERT_EQ(CIPublic::getCommConfig("3&4", ret, nullptr, nullptr), 0);
    // Looks at the raw body, because a parser would turn &amp; back into & and hide whether it was
    // escaped.
    EXPECT_NE(m_server.Last().body.find("<version>3&amp;4</version>"), std::string::npos);
}

struct tagReplyCase
{
    const char* name;
    std::string reply;
    int result;
    std::map<std::string, std::string> pairs;
    std::string version;
};

// Wraps the given elements in an accepted reply, so that the cases using it differ in the content
// of configInfo alone.
std::string Config(const std::string& inner)
{
    return "<?xml version='1.0' encoding='UTF-8'?><result resultCode=\"0\"><configInfo>" + inner +
           "</configInfo></result>";
}

TEST(CommonConfigReader, RepliesAsTheServerMayWriteThem)
{
    const std::map<std::string, std::string> none;
    // For pairs, the order of key and value does not matter, the last value of a repeated key wins
    // (a ends as 3), a pair without a key is dropped and one without a value is stored empty. The
    // version is looked for behind the list: written before it, it is missed and the field ends
    // empty, while without a list it is found. An error leaves the field at "kept".
    const tagReplyCase cases[] = {
        {"two pairs",
         Config("<parisItemList><pairsItem><key>a</key><value>1</value></pairsItem><pairsItem>"
                "<value>2</value><key>b</key></pairsItem></parisItemList><version>v2</version>"),
         0,
         {{"a", "1"}, {"b", "2"}},
         "v2"},
        {"same key twice, no key, no value",
         Config(
             "<parisItemList><pairsItem><key>a</key><value>1</value></pairsItem><pairsItem><value>x</value>"
             "</pairsItem><pairsItem><key>a</key><value>3</value></pairsItem><pairsItem><key>c</key>"
             "</pairsItem></parisItemList>"),
         0,
         {{"a", "3"}, {"c", ""}},
         ""},
        {"version before the list", Config("<version>v1</version><parisItemList/>"), 0, none, ""},
        {"version without a list", Config("<version>v1</version>"), 0, none, "v1"},
        {"refused", "<result resultCode=\"204009999\"/>", 204009999, none, "kept"},
        {"no resultCode", "<result><configInfo><version>v</version></configInfo></result>", -50, none,
         "kept"},
        {"unreadable resultCode", "<result resultCode=\"ok\"><configInfo/></result>", -50, none, "kept"},
        {"no configInfo", "<result resultCode=\"0\"/>", -50, none, "kept"},
        {"not XML", "<html>Bad Gateway", -50, none, "kept"},
        {"empty", "", -50, none, "kept"},
    };
    for (const tagReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, since pairs from one reply would otherwise still be in the
        // map for the next.
        tagConfigInfoRet ret;
        ret.strVersion = "kept";
        EXPECT_EQ(CIPublic::ParseGetCommConfig(c.reply, ret), c.result);
        EXPECT_EQ(ret.mapPairs, c.pairs);
        EXPECT_EQ(ret.strVersion, c.version);
    }
    // Checked once after the loop, so it shows that some reply was logged as unreadable, not which
    // one.
    EXPECT_NE(servertest::SdkLogText().find("Parse Error!"), std::string::npos);

    // The map is not emptied: keys of an earlier reply stay.
    tagConfigInfoRet ret;
    ASSERT_EQ(CIPublic::ParseGetCommConfig(Config("<parisItemList><pairsItem><key>a</key><value>1</value>"
                                                  "</pairsItem></parisItemList>"),
                                           ret),
              0);
    ASSERT_EQ(CIPublic::ParseGetCommConfig(Config("<parisItemList><pairsItem><key>b</key><value>2</value>"
                                                  "</pairsItem></parisItemList>"),
                                           ret),
              0);
    // Key a comes from the first reply and b from the second; a reader that cleared the map would
    // leave 1.
    EXPECT_EQ(ret.mapPairs.size(), 2u);
}

void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // The checks are reported through the expect object, as they run in the child process; this
    // one makes sure that the refusals below are those of an untouched class.
    expect(!CPublicProbe::Session().m_bIsInit, "not initialised at start");
    tagConfigInfoRet ret;
    ret.strVersion = "kept";
    expect(CIPublic::getCommConfig("", ret, nullptr, nullptr) == -2, "blocking -2");
    expect(CIPublic::getCommConfig("", ret, &servertest::NeverCalled<tagConfigInfoRet>, nullptr) == -2,
           "async -2");
    // Covers both calls above: neither may change the version or add a pair.
    expect(ret.strVersion == "kept" && ret.mapPairs.empty(), "record untouched");
    expect(servertest::SdkLogText().find("Not Init!") != std::string::npos, "\"Not Init!\" logged");
}

TEST(CommonConfigBeforeInit, RefusesWithoutSending)
{
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

} // namespace
