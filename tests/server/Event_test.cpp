// CIEvent's requests as they leave the client (recorded by a capture server) and its readers on
// canned replies: the header block and its order, the prolog each request has or lacks, the signed-in
// user in a new event, subObjects as CDATA (a "]]>" split over two sections), every request with the
// credential, and the replies that are errors: no result, a missing or unreadable code, a missing part.
#include "CaptureServer.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IEvent.h"
#include "inc/server/src/ServerBlock.h"

#include <gtest/gtest.h>

// Hands the block out by value, so what a test holds is not changed by a later InitIEvent. It
// stands outside the unnamed namespace, since a struct in there would be a different type from one
// that a class outside could name as a friend.
struct CEventProbe
{
    static tagServerBlock Session() { return CIEvent::Session(); }
};

namespace {

const char* const kToken = "event-token-5f1c";

class EventWire : public ::testing::Test
{
protected:
    // The configuration comes first, as the identity lines are made from it, and InitIEvent last,
    // because the header block is put together there. The server is a member and so already exists
    // when its address is asked for.
    void SetUp() override
    {
        servertest::WriteConfig("Channel=3100\nVersion=4.6.0680\n");
        CAas::InitAas("", "https://aas.example", "http://third.example", "https://third.example", 0);
        servertest::RememberSecret(kToken);
        CAas::SetTokenInfo("13800138000", "", ""); // the signed-in account
        CHttpX::StartUp();
        CIEvent::InitIEvent("13800138000", m_server.Url(), kToken, "DEV-1", "");
    }

    servertest::CaptureServer m_server{
        "<result resultCode=\"0\"><newEventRes><eventID>E1</eventID></newEventRes></result>"};
};

TEST_F(EventWire, HeaderBlockHasTheCharsetAndNoAcceptLine)
{
    std::string authorization;
    ASSERT_TRUE(CServerBlock::AuthorizationLine("13800138000", kToken, authorization));
    // Common end of both expected blocks. The session id line belongs directly before it; with an
    // empty session id that line is left out rather than sent without a value.
    const std::string tail = "x-deviceID: DEV-1\r\n" + CAas::GetChannelSrcHeader() + CAas::GetUserAgent();
    EXPECT_EQ(CEventProbe::Session().m_strHttpHeader,
              "Content-Type: text/xml;UTF-8\r\n" + authorization + "pragma: no-cache\r\n" + tail);
    CIEvent::InitIEvent("13800138000", m_server.Url(), kToken, "DEV-1", "S-9");
    EXPECT_EQ(CEventProbe::Session().m_strHttpHeader, "Content-Type: text/xml;UTF-8\r\n" + authorization +
                                                          "pragma: no-cache\r\nx-app-sessionid: S-9\r\n" +
                                                          tail);
}

TEST_F(EventWire, NewEventSendsTheSignedInUserAndSubObjectsAsCdata)
{
    tagNewEventReq req;
    req.account = "someone-else";
    req.eventType = "1";
    req.subObjects = "<obj/>]]><x/>";
    req.extInfo = "a<b";
    tagNewEventRes res;
    ASSERT_EQ(CIEvent::CreateNewEvent(req, res, nullptr, nullptr), 0);
    EXPECT_EQ(res.eventID, "E1");
    const servertest::CapturedRequest sent = m_server.Last();
    EXPECT_EQ(sent.requestLine, "POST /devapp/brume_timeline.IEvent HTTP/1.1");
    EXPECT_EQ(sent.body.rfind("<?xml version='1.0' encoding='UTF-8'?>\r\n<newEvent>", 0), 0u) << sent.body;
    EXPECT_NE(sent.body.find("<account>13800138000</account>"), std::string::npos);
    EXPECT_EQ(sent.body.find("someone-else"), std::string::npos);
    // The terminator inside the value is broken before its greater-than sign: the first section
    // ends with the two brackets and the second opens with the rest. A parser that joins both
    // sections gets the original text back.
    EXPECT_NE(sent.body.find("<subObjects><![CDATA[<obj/>]]]]><![CDATA[><x/>]]></subObjects>"),
              std::string::npos)
        << sent.body;
    EXPECT_NE(sent.body.find("<extInfo>a&lt;b</extInfo>"), std::string::npos);
}

TEST_F(EventWire, ListAndUndoCarryTheCredential)
{
    std::string authorization;
    // An ASSERT, because with an empty string the later find would match at 0 and the credential
    // checks would pass without proving anything.
    ASSERT_TRUE(CServerBlock::AuthorizationLine("13800138000", kToken, authorization));
    // The fixture's default reply holds no list part, which GetEvents would report as -50.
    // UndoEvent further down accepts this same reply, since it needs nothing beyond the result
    // code.
    m_server.SetReply("<result resultCode=\"0\"><getEventsRes><count>0</count></getEventsRes></result>");

    tagGetEventsReq req;
    req.account = "ignored";
    tagEventRes res;
    ASSERT_EQ(CIEvent::GetEvents(req, res, nullptr, nullptr), 0);
    servertest::CapturedRequest sent = m_server.Last();
    EXPECT_EQ(sent.body.rfind("<getEvents>", 0), 0u) << "no prolog: " << sent.body;
    EXPECT_NE(sent.body.find("<account>13800138000</account>"), std::string::npos);
    EXPECT_NE(sent.body.find("<eventIDs length=\"0\""), std::string::npos) << sent.body;
    EXPECT_EQ(sent.body.find("<item>"), std::string::npos);
    EXPECT_NE(sent.head.find(authorization), std::string::npos);

    req.eventIDs = {"E1", "E2"};
    ASSERT_EQ(CIEvent::GetEvents(req, res, nullptr, nullptr), 0);
    sent = m_server.Last();
    EXPECT_NE(sent.body.find("<eventIDs length=\"2\">\r\n<item>E1</item>\r\n<item>E2</item>\r\n</eventIDs>"),
              std::string::npos)
        << sent.body;

    tagundoEventRsp rsp;
    ASSERT_EQ(CIEvent::UndoEvent({"13800138000", "13800138000", "E1"}, rsp, nullptr, nullptr), 0);
    sent = m_server.Last();
    EXPECT_EQ(sent.body.rfind("<?xml version='1.0' encoding='UTF-8'?>\r\n<undoEvent>", 0), 0u);
    EXPECT_NE(sent.head.find(authorization), std::string::npos);
}

struct ReplyCase
{
    const char* reply;
    int expected;
};

TEST(EventReaders, RepliesThatSayNothingAreErrors)
{
    // The rows cover, in order, text that is not XML, a wrong root element, and a result code that
    // is absent, empty or not a number. These give -50; a readable nonzero code, as in the last
    // row, is passed on unchanged.
    const ReplyCase heads[] = {
        {"not xml", -50},
        {"<answer resultCode=\"0\"/>", -50},
        {"<result/>", -50},
        {"<result resultCode=\"\"/>", -50},
        {"<result resultCode=\"busy\"/>", -50},
        {"<result resultCode=\"204049404\"/>", 204049404},
    };
    for (const ReplyCase& c : heads) {
        SCOPED_TRACE(c.reply);
        tagNewEventRes created;
        tagEventRes listed;
        tagundoEventRsp undone;
        EXPECT_EQ(CIEvent::ParseNewEvent(c.reply, created), c.expected);
        EXPECT_EQ(CIEvent::ParseGetEvents(c.reply, listed), c.expected);
        EXPECT_EQ(CIEvent::ParseUndoEvent(c.reply, undone), c.expected);
    }
    // A code of 0 is not enough for the new-event and list readers, which also require the part
    // that carries their data; the undo reader is content with the code alone.
    tagNewEventRes created;
    EXPECT_EQ(CIEvent::ParseNewEvent("<result resultCode=\"0\"/>", created), -50);
    tagEventRes listed;
    EXPECT_EQ(CIEvent::ParseGetEvents("<result resultCode=\"0\"/>", listed), -50);
    tagundoEventRsp undone;
    EXPECT_EQ(CIEvent::ParseUndoEvent("<result resultCode=\"0\"/>", undone), 0);
}

TEST(EventReaders, EventsAreReadInAnyChildOrderAndAppended)
{
    // One record goes through all three calls: count is replaced, 7 and then 3, while eventList
    // grows from 0 to 2 to 4. Code that reuses a record has to empty the list itself if it wants
    // just the new reply.
    tagEventRes res;
    EXPECT_EQ(CIEvent::ParseGetEvents(
                  "<result resultCode=\"0\"><getEventsRes><count>7</count></getEventsRes></result>", res),
              0);
    EXPECT_EQ(res.count, 7);
    EXPECT_TRUE(res.eventList.empty());

    // Here status comes before the id and count after the list. The type "x" is no number and
    // reads as 0 without failing the reply; E3 carries no status and ends up with 0.
    const char* reply = "<result resultCode=\"0\"><getEventsRes><eventList>"
                        "<eventInfo><status>1</status><operator>op</operator><eventID>E2</eventID>"
                        "<oprTime>1700000000</oprTime><eventType>x</eventType></eventInfo>"
                        "<eventInfo><eventID>E3</eventID><extInfo>a&amp;b\r\nc</extInfo></eventInfo>"
                        "</eventList><count>3</count></getEventsRes></result>";
    EXPECT_EQ(CIEvent::ParseGetEvents(reply, res), 0);
    EXPECT_EQ(res.count, 3);
    ASSERT_EQ(res.eventList.size(), 2u);
    EXPECT_EQ(res.eventList[0].eventID, "E2");
    EXPECT_EQ(res.eventList[0].operator_, "op");
    EXPECT_EQ(res.eventList[0].status, 1);
    EXPECT_EQ(res.eventList[0].oprTime, 1700000000);
    EXPECT_EQ(res.eventList[0].eventType, 0);
    EXPECT_EQ(res.eventList[1].extInfo, "a&b\r\nc");
    EXPECT_EQ(res.eventList[1].status, 0);

    EXPECT_EQ(CIEvent::ParseGetEvents(reply, res), 0);
    EXPECT_EQ(res.eventList.size(), 4u) << "readers append";
}

} // namespace
