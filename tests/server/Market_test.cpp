// CIMarket without a marketing server: the names advert images are saved under (tables of addresses),
// the readers' filters and results on canned replies, the header block, and the requests as they
// leave the client (a capture server): paths, prolog, element order, the mission id's element name
// with its trailing blank.
#include "CaptureServer.h"
#include "LocalStamp.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/AdvertImage.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/ServerBlock.h"

#include <gtest/gtest.h>

// Gives the tests the session block that CIMarket builds its requests from. It is declared outside
// the unnamed namespace because a type in there would be a different one from any global
// CIMarketProbe that a header names. The block is returned by value, so call again after
// InitIMarket to see the new state.
struct CIMarketProbe
{
    static tagServerBlock Session() { return CIMarket::Session(); }
};

namespace {

const char* const kToken = "market-token-77ab";

using servertest::LocalStamp;

// An empty result means the address gives no usable name. The query and fragment have to be cut
// before the last separator is looked for: "..?/a.png" becomes ".." and is refused, where the
// other order would yield "a.png". Likewise "a.png?v=2&x=/y#top" would end up as "y". A backslash
// separates like a slash, and a control character such as the tab refuses the name instead of
// being replaced.
TEST(AdvertImageName, OneSafeNameFromTheAddress)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/ads/a.png", "a.png"},
        {"http://h/ads/a.png?v=2&x=/y#top", "a.png"},
        {"http://h/ads/a.png#frag", "a.png"},
        {"http://h\\ads\\b.jpg", "b.jpg"},
        {"b.jpg", "b.jpg"},
        {"http://h/ads/%2e%2e", "%2e%2e"}, // never decoded, so it stays one harmless name
        {"http://h/ads/", ""},
        {"http://h/ads/..", ""},
        {"http://h/ads/.?x", ""},
        {"http://h/ads/a\tb.png", ""},
        {"http://h/ads/..?/a.png", ""},
        {"", ""},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(CAdvertImage::FileName(url), name) << url;
}

// Five messages, of which only "keep" passes: the others are past their end, for another terminal,
// without a title, or without an end time. The first entry lists its elements in an unusual order,
// with endTime first, so the reader has to go by element name and not by position.
TEST(MarketReaders, PushMessagesForThisClientThatHaveNotEnded)
{
    // An hour ahead, so a slow run cannot turn the message into an ended one.
    const std::string later = LocalStamp(3600);
    const std::string reply =
        "<result><resultCode>0</resultCode><pushMsgInfos>"
        "<pushMsgInfo><endTime>" +
        later +
        "</endTime><title>T</title><pushMsgId>keep</pushMsgId>"
        "<terminal>0</terminal><url>u</url><content>c</content></pushMsgInfo>"
        "<pushMsgInfo><pushMsgId>ended</pushMsgId><title>T</title><terminal>0</terminal><endTime>" +
        LocalStamp(-60) +
        "</endTime></pushMsgInfo>"
        "<pushMsgInfo><pushMsgId>phone</pushMsgId><title>T</title><terminal>1</terminal><endTime>" +
        later +
        "</endTime></pushMsgInfo>"
        "<pushMsgInfo><pushMsgId>untitled</pushMsgId><terminal>0</terminal><endTime>" +
        later +
        "</endTime></pushMsgInfo>"
        "<pushMsgInfo><pushMsgId>no-end</pushMsgId><title>T</title><terminal>0</terminal>"
        "</pushMsgInfo></pushMsgInfos></result>";
    tagGetPushMsgRet ret;
    EXPECT_EQ(CIMarket::ParseGetPushMsg(reply, ret), 0);
    ASSERT_EQ(ret.pushMsgInfos.size(), 1u);
    EXPECT_EQ(ret.pushMsgInfos[0].pushMsgId, "keep");
    EXPECT_EQ(ret.pushMsgInfos[0].content, "c");
    // The same reply into the same record: one message from before plus one more makes two. A
    // caller that wants only the new reply has to pass a fresh record.
    EXPECT_EQ(CIMarket::ParseGetPushMsg(reply, ret), 0);
    EXPECT_EQ(ret.pushMsgInfos.size(), 2u) << "readers append";
}

// Pairs of different length tell numbers from text: compared as text, "10" sorts before "9" and
// "100" before "99", so missions to be kept would be lost, and "9" with 10 finished would wrongly
// stay. An empty or non-numeric maximum drops the mission even at 0 finished, and terminal "1"
// drops it with all 5 times left.
TEST(MarketReaders, MissionCountsCompareAsNumbers)
{
    struct Case
    {
        const char* terminal;
        const char* maxTimes;
        const char* finishTimes;
        bool kept;
    };
    const Case cases[] = {
        {"0", "10", "9", true},  {"3", "5", "4", true}, {"0", "5", "5", false}, {"1", "5", "0", false},
        {"0", "9", "10", false}, {"0", "", "0", false}, {"0", "x", "0", false}, {"3", "100", "99", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.terminal << " " << c.maxTimes << " " << c.finishTimes);
        // The first piece is made a std::string because two character pointers cannot be added
        // with +.
        const std::string reply =
            std::string("<result><resultCode>0</resultCode><inviteCode>IV</inviteCode>"
                        "<freeMissionInfos><freeMissionInfo><missionId>m</missionId><terminal>") +
            c.terminal + "</terminal><maxTimes>" + c.maxTimes + "</maxTimes><finishTimes>" + c.finishTimes +
            "</finishTimes></freeMissionInfo></freeMissionInfos></result>";
        // Fresh for each case, since the readers append and a shared record would carry missions
        // over.
        tagGetMissonInfoRet ret;
        EXPECT_EQ(CIMarket::ParseGetMissonInfo(reply, ret), 0);
        // The invite code is read even when no mission in the reply is kept.
        EXPECT_EQ(ret.inviteCode, "IV");
        EXPECT_EQ(ret.freeMissionInfos.size(), c.kept ? 1u : 0u);
    }
}

// Shows which failures reach the return value. A mission report returns 0 once it is read,
// whatever its code; a click returns the server's code, with a missing code counting as 0. A reply
// with another root, or one that is no XML, gives -50.
TEST(MarketReaders, ResultCodes)
{
    tagRptMissonRet mission;
    EXPECT_EQ(CIMarket::ParseRptMisson(
                  "<result><resultCode>1</resultCode><finishedTimes>3</finishedTimes></result>", mission),
              0)
        << "the report was read; its code is in the record";
    EXPECT_EQ(mission.resultCode, "1");
    EXPECT_EQ(mission.finishedTimes, "3");

    tagRptClickMsgRet click;
    EXPECT_EQ(CIMarket::ParseRptClickMsg("<result><resultCode>1</resultCode></result>", click), 1);
    EXPECT_EQ(CIMarket::ParseRptClickMsg("<result/>", click), 0);
    EXPECT_EQ(CIMarket::ParseRptClickMsg("<other/>", click), -50);
    EXPECT_EQ(CIMarket::ParseRptClickMsg("not xml", click), -50);

    std::string folder; // empty: the adverts are read, no image is fetched
    tagAdvertRet adverts;
    // resultCode 0 is not enough: without an advertInfos element the reply counts as unreadable.
    EXPECT_EQ(CIMarket::ParseGetAdvert(
                  "<result><resultCode>0</resultCode><totalCount>0</totalCount></result>", adverts, folder),
              -50);
    // The reverse case: the server's code is 1, but the list is there, so the call returns 0 and
    // the code stays in the record. The empty advertInfo still makes an entry, with empty fields.
    EXPECT_EQ(
        CIMarket::ParseGetAdvert("<result><desc>d</desc><resultCode>1</resultCode><totalCount>2</totalCount>"
                                 "<advertInfos><advertInfo><sort>2</sort><title>t</title>"
                                 "<imgUrl>http://h/a.png</imgUrl></advertInfo><advertInfo/></advertInfos>"
                                 "</result>",
                                 adverts, folder),
        0);
    EXPECT_EQ(adverts.resultCode, "1");
    EXPECT_EQ(adverts.desc, "d");
    EXPECT_EQ(adverts.totalCount, "2");
    ASSERT_EQ(adverts.advertInfos.size(), 2u);
    EXPECT_EQ(adverts.advertInfos[0].title, "t");
    EXPECT_EQ(adverts.advertInfos[0].sort, "2");
    EXPECT_TRUE(adverts.advertInfos[1].title.empty());
    EXPECT_TRUE(folder.empty());
}

// CIMarket and CAas keep their settings in static state that outlives a test, so SetUp sets them
// anew each time; a session id left by one test is gone in the next. The capture server is a
// member and therefore already exists when SetUp passes its address to InitIMarket.
class MarketWire : public ::testing::Test
{
protected:
    void SetUp() override
    {
        servertest::WriteConfig("Channel=3100\nVersion=4.6.0680\n");
        CAas::InitAas("", "https://aas.example", "http://third.example", "https://third.example", 0);
        servertest::RememberSecret(kToken);
        CHttpX::StartUp();
        CIMarket::InitIMarket("13800138000", m_server.Url(), kToken, "DEV-1", "");
    }

    // This default reply has no lists. Push messages accept that, but adverts do not, so a test
    // that asks for adverts must set another reply first.
    servertest::CaptureServer m_server{"<result><resultCode>0</resultCode></result>"};
};

TEST_F(MarketWire, HeaderBlockAcceptsXml)
{
    std::string authorization;
    ASSERT_TRUE(CServerBlock::AuthorizationLine("13800138000", kToken, authorization));
    const std::string tail = "x-deviceID: DEV-1\r\nAccept:application/xml\r\n" + CAas::GetChannelSrcHeader() +
                             CAas::GetUserAgent();
    EXPECT_EQ(CIMarketProbe::Session().m_strHttpHeader,
              "Content-Type: text/xml\r\n" + authorization + "pragma: no-cache\r\n" + tail);
    EXPECT_EQ(CIMarketProbe::Session().m_strOseUrl, m_server.Url());
    CIMarket::InitIMarket("13800138000", m_server.Url(), kToken, "DEV-1", "S-1");
    EXPECT_EQ(CIMarketProbe::Session().m_strHttpHeader, "Content-Type: text/xml\r\n" + authorization +
                                                            "pragma: no-cache\r\nx-app-sessionid: S-1\r\n" +
                                                            tail);
}

TEST_F(MarketWire, RequestsGoToTheirPathsInOrder)
{
    tagGetPushMsgRet push;
    // The account holds characters that XML reserves, so the body must carry them escaped, as
    // 138&lt;&amp;&gt;.
    EXPECT_EQ(CIMarket::getPushMsg("138<&>", push, nullptr, nullptr), 0);
    tagRptMissonRet mission;
    EXPECT_EQ(CIMarket::rptMisson({"13800138000", "M7", "2"}, mission, nullptr, nullptr), 0);
    tagAdvertRet adverts;
    m_server.SetReply("<result><resultCode>0</resultCode><advertInfos/></result>");
    // With no adverts in the reply no image is fetched, so the folder need not exist and the
    // server sees exactly three requests.
    EXPECT_EQ(CIMarket::getAdvert({"side", "1", "5", "/nowhere/"}, adverts, nullptr, nullptr), 0);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].requestLine, "POST /vond/api/IMarketing HTTP/1.1");
    EXPECT_EQ(requests[0].body, "<?xml version='1.0' encoding='UTF-8'?>\r\n<getPushMsg>\r\n"
                                "<account>138&lt;&amp;&gt;</account>\r\n</getPushMsg>\r\n");
    EXPECT_EQ(requests[1].requestLine, "POST /vond/api/IFreeMission HTTP/1.1");
    const std::string& body = requests[1].body;
    const size_t account = body.find("<account>13800138000</account>");
    const size_t count = body.find("<finishCount>2</finishCount>");
    // XML allows a blank before the closing bracket of both tags, so a parser still reads the name
    // as missionId; a search in the raw text must include it.
    const size_t id = body.find("<missionId >M7</missionId >");
    // find gives npos, the largest size_t, for a missing element. A missing account or count
    // already fails the comparisons, but a missing id would pass them, hence the extra check.
    EXPECT_TRUE(account < count && count < id && id != std::string::npos) << body;
    EXPECT_EQ(requests[2].requestLine, "POST /vond/api/IAdvert HTTP/1.1");
    EXPECT_NE(requests[2].body.find("<advertPos>side</advertPos>\r\n<startNumber>1</startNumber>\r\n"
                                    "<endNumber>5</endNumber>\r\n</getAdvert>"),
              std::string::npos)
        << requests[2].body;
}

} // namespace
