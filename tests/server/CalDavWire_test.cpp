// CCalDav's requests as they leave the client (recorded by a capture server): the header block and
// its order, the method, address and conditional line of every operation, the iCalendar object of
// create and update (escaped and folded as RFC 5545 asks, the extra lines ended), the notification
// and report bodies, and the requests refused before anything is sent. In a fresh process every
// operation refuses before the first init.
#include "CalDavProbe.h"
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "support/ServerTestEnv.h"
#include "WireDoc.h"
#include "WireSuite.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerBlock.h"
#include "support/Http.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using servertest::CapturedRequest;
using servertest::ChildNames;
using servertest::HeadLines;

// The length matters: the header test expects the log to speak of 17 characters. The text must
// also be unusual enough that finding it in the log could only mean the token leaked.
const char* const kToken = "caldav-token-7e21";
// The addresses below contain 86100, not 100: the client puts 86 in front of this number for the
// path, while the credentials use it as given.
const char* const kUser = "100";

// Compares whole lines without their CRLF, so spacing counts: "Depth:0" matches only when no blank
// follows the colon, and a longer line that merely contains the text does not match.
bool HasLine(const CapturedRequest& sent, const std::string& line)
{
    const std::vector<std::string> lines = HeadLines(sent.head);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An event whose texts each need some treatment: comma, semicolon, backslash, CRLF and a lone line
// feed. Tests take a copy and change single fields, so the expected bodies below depend on these
// exact values.
tagCreateNewCalendarEventPara Lunch()
{
    tagCreateNewCalendarEventPara para;
    para.strEtag = "*";
    para.strCreated = "20240101T080000Z";
    para.strLastModified = "20240102T080000Z";
    para.strDtstamp = "20240103T080000Z";
    // Usable as a uid, but a blank, ? and # would break or cut short an address. The path must
    // encode them, while the UID line of the body keeps them as they are.
    para.strUid = "a b?c#d";
    para.strSummary = "Lunch, with Bob\r\nand Alice";
    para.strDescription = "bring\nthe \\ key";
    para.strDtstart = "20240105T120000";
    para.strDtend = "20240105T130000";
    para.strLocation = "Room; 5";
    para.strAlarmAction = "DISPLAY";
    para.strAlarmTrigger = "-PT15M";
    // The alarm has its own DESCRIPTION line; giving it the summary's text shows that this line is
    // escaped too.
    para.strAlarmDescription = para.strSummary;
    para.bAlarm = true;
    // Given without a line end. The client has to add one, or END:VCALENDAR would be glued to this
    // text.
    para.strExtraText = "X-EXTRA:1";
    return para;
}

// The client is started once for the suite, but each test has its own fixture object and so its
// own server with an empty request list. A check that nothing was sent therefore covers exactly
// the calls of one test.
class CalDavWire : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}); }

    // CCalDav keeps its session in static state, so every test has to initialise it again;
    // otherwise requests would still go to the address of the previous test's server.
    void SetUp() override { CCalDav::InitCalDav(kUser, m_server.Url(), kToken, "DEV-1"); }

    // Reads the latest request, so call it right after the operation it belongs to. The tests pass
    // no callback, which makes the operations blocking, and the request is recorded by the time
    // they return.
    CapturedRequest Sent()
    {
        EXPECT_FALSE(m_server.Requests().empty());
        return m_server.Last();
    }

    servertest::CaptureServer m_server{""};
};

TEST_F(CalDavWire, HeaderBlockAndTheAddressesOfTheAccount)
{
    std::string authorization;
    ASSERT_TRUE(CServerBlock::AuthorizationLine(kUser, kToken, authorization));
    // Pins the credentials to the form pc:user:token, here pc:100:caldav-token-7e21 in Base64. The
    // line itself is then reused below as the expected text.
    EXPECT_NE(authorization.find(testsupport::Base64("pc:100:" + std::string(kToken))), std::string::npos);
    // Compares the whole block, so order counts as well as content. Each piece has to bring its
    // own CRLF, the parts from CAas included.
    EXPECT_EQ(CCalDavProbe::Session().m_strHttpHeader,
              "Content-Type: text/xml\r\n" + authorization +
                  "pragma: no-cache\r\nx-deviceID: DEV-1\r\nConnection: keep-alive\r\n" +
                  CAas::GetChannelSrcHeader() + CAas::GetUserAgent());
    const std::string log = servertest::SdkLogText();
    EXPECT_NE(log.find("token of 17 characters"), std::string::npos) << "the init names the token's length";
    EXPECT_EQ(log.find(kToken), std::string::npos);

    tagDetectOptionsAndDAVRet options;
    ASSERT_EQ(CCalDav::DetectOptionsAndDAV({}, options, nullptr, nullptr), 0);
    CapturedRequest sent = Sent();
    EXPECT_EQ(sent.requestLine, "OPTIONS /cal/dav/user/86100 HTTP/1.1");
    EXPECT_TRUE(sent.body.empty());
    EXPECT_TRUE(HasLine(sent, "x-deviceID: DEV-1"));
    // The authorization line ends in CRLF, and HasLine compares lines without it, hence the two
    // characters cut off.
    EXPECT_TRUE(HasLine(sent, authorization.substr(0, authorization.size() - 2)));

    tagDetectHomeSetInBoxOutBoxPara home;
    home.strDepth = "0";
    tagDetectHomeSetInBoxOutBoxRet homeRet;
    ASSERT_EQ(CCalDav::DetectHomeSetInBoxOutBox(home, homeRet, nullptr, nullptr), 0);
    sent = Sent();
    // Discovery of the home set asks the account address, with no slash at the end; the resource
    // type request below goes to its calendar/ collection.
    EXPECT_EQ(sent.requestLine, "PROPFIND /cal/dav/user/86100 HTTP/1.1");
    EXPECT_TRUE(HasLine(sent, "Depth:0"));
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(sent.body.rfind("<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">", 0),
              0u)
        << sent.body;
    // The path names the element to step into below the root, and the names found there are
    // compared in order: a property that is added, lost or moved fails the test.
    EXPECT_EQ(ChildNames(sent.body, {"D:prop"}),
              (std::vector<std::string>{"C:calendar-home-set", "C:calendar-user-address-set",
                                        "C:schedule-inbox-URL", "C:schedule-outbox-URL"}));

    tagDetectResourcetypeSupportedPara type;
    type.strDepth = "1";
    // The owner is caller text placed inside XML, so its < has to arrive as &lt; or the body would
    // no longer be well formed.
    type.strOwner = "a<b";
    tagDetectResourcetypeSupportedRet typeRet;
    ASSERT_EQ(CCalDav::DetectResourcetypeSupported(type, typeRet, nullptr, nullptr), 0);
    sent = Sent();
    EXPECT_EQ(sent.requestLine, "PROPFIND /cal/dav/user/86100/calendar/ HTTP/1.1");
    EXPECT_TRUE(HasLine(sent, "Depth:1"));
    EXPECT_EQ(sent.body.rfind("<D:propfind xmlns:D=\"DAV:\" xmlns:CS=\"http://calendarserver.org/ns/\" "
                              "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">",
                              0),
              0u)
        << sent.body;
    EXPECT_EQ(ChildNames(sent.body, {"D:prop"}),
              (std::vector<std::string>{"D:resourcetype", "D:owner", "D:supported-report-set",
                                        "C:supported-calendar-component-set", "CS:getctag"}));
    EXPECT_NE(sent.body.find("<D:owner>a&lt;b</D:owner>"), std::string::npos);
}

TEST_F(CalDavWire, CreateSendsOneEscapedCalendarObjectToTheEncodedUid)
{
    tagCreateNewCalendarEventRet ret;
    ASSERT_EQ(CCalDav::CreateNewCalendarEvent(Lunch(), ret, nullptr, nullptr), 0);
    const CapturedRequest sent = Sent();
    EXPECT_EQ(sent.requestLine, "PUT /cal/dav/user/86100/calendar/a%20b%3Fc%23d.ics HTTP/1.1");
    // The etag "*" of Lunch becomes If-None-Match on a create, which makes the server refuse the
    // PUT if the resource exists already. An update sends If-Match instead.
    EXPECT_TRUE(HasLine(sent, "If-None-Match:*"));
    // Compared as one string because order and line ends matter. Start and end are local times
    // without a Z, next to a fixed +0800 zone block, while the stamps are UTC. The extra text goes
    // after END:VEVENT, at calendar level and not inside the event.
    EXPECT_EQ(sent.body, "BEGIN:VCALENDAR\r\n"
                         "PRODID:-//Orvenna Inc//Plover Calendar //EN\r\n"
                         "VERSION:2.0\r\n"
                         "BEGIN:VTIMEZONE\r\n"
                         "TZID:Asia/Shanghai\r\n"
                         "X-LIC-LOCATION:Asia/Shanghai\r\n"
                         "BEGIN:STANDARD\r\n"
                         "TZOFFSETFROM:+0800\r\n"
                         "TZOFFSETTO:+0800\r\n"
                         "TZNAME:CST\r\n"
                         "DTSTART:19700101T000000\r\n"
                         "END:STANDARD\r\n"
                         "END:VTIMEZONE\r\n"
                         "BEGIN:VEVENT\r\n"
                         "DTSTART:20240105T120000\r\n"
                         "DTEND:20240105T130000\r\n"
                         "DTSTAMP:20240103T080000Z\r\n"
                         "UID:a b?c#d\r\n"
                         "CREATED:20240101T080000Z\r\n"
                         "DESCRIPTION:bring\\nthe \\\\ key\r\n"
                         "LAST-MODIFIED:20240102T080000Z\r\n"
                         "LOCATION:Room\\; 5\r\n"
                         "SUMMARY:Lunch\\, with Bob\\nand Alice\r\n"
                         "BEGIN:VALARM\r\n"
                         "ACTION:DISPLAY\r\n"
                         "DESCRIPTION:Lunch\\, with Bob\\nand Alice\r\n"
                         "TRIGGER:-PT15M\r\n"
                         "END:VALARM\r\n"
                         "END:VEVENT\r\n"
                         "X-EXTRA:1\r\n"
                         "END:VCALENDAR\r\n");

    // The same event without its optional parts, to show that leaving them out leaves no empty
    // line or half-open block behind.
    tagCreateNewCalendarEventPara plain = Lunch();
    plain.bAlarm = false;
    plain.strExtraText.clear();
    plain.strUid = "A1";
    // The character would straddle the 75th octet: the line is cut before it.
    plain.strDescription = std::string(62, 'd') + "\xE4\xB8\xAD" + std::string(100, 'e');
    ASSERT_EQ(CCalDav::CreateNewCalendarEvent(plain, ret, nullptr, nullptr), 0);
    const std::string body = Sent().body;
    EXPECT_EQ(body.find("VALARM"), std::string::npos);
    EXPECT_NE(body.find("SUMMARY:Lunch\\, with Bob\\nand Alice\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
              std::string::npos);
    // HeadLines splits at line ends and so works on this body too. The limit holds for every line,
    // not just the long description.
    for (const std::string& line : HeadLines(body))
        EXPECT_LE(line.size(), 75u) << line;
    // "DESCRIPTION:" has 12 octets, and 62 more make 74. The three-octet character would fill 75
    // to 77, so it moves down whole. The next line holds the added space, the character and 71 of
    // the 100 letters, 75 in all, and the other 29 letters follow on a third line.
    EXPECT_NE(body.find("DESCRIPTION:" + std::string(62, 'd') + "\r\n \xE4\xB8\xAD" + std::string(71, 'e') +
                        "\r\n "),
              std::string::npos)
        << body;
}

TEST_F(CalDavWire, UpdateAndDeleteQuoteTheEntityTagOnce)
{
    tagUpdateCalendarEventPara update;
    // Create and update share their event fields through a base class, so one assignment fills
    // them. The uid and etag are then set to what this request is about.
    static_cast<tagCalendarEventFields&>(update) = Lunch();
    update.strUid = "A1";
    update.strEtag = "7";
    tagUpdateCalendarEventRet updated;
    ASSERT_EQ(CCalDav::UpdateCalendarEvent(update, updated, nullptr, nullptr), 0);
    CapturedRequest sent = Sent();
    EXPECT_EQ(sent.requestLine, "PUT /cal/dav/user/86100/calendar/A1.ics HTTP/1.1");
    EXPECT_TRUE(HasLine(sent, "If-Match:\"7\""));
    EXPECT_EQ(sent.body.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);

    // A multistatus keeps the quotes around an etag, while callers may also hold the bare value.
    // Both have to give one pair of quotes, since a tag quoted twice would match no stored
    // version.
    update.strEtag = "\"8\""; // as a multistatus hands it out
    ASSERT_EQ(CCalDav::UpdateCalendarEvent(update, updated, nullptr, nullptr), 0);
    EXPECT_TRUE(HasLine(Sent(), "If-Match:\"8\""));

    tagDeleteCalendarEventRet deleted;
    // The order is uid, then etag, both plain strings, so swapping them would still compile. The
    // blank in the uid must be encoded here just as on a PUT.
    ASSERT_EQ(CCalDav::DeleteCalendarEvent({"x y", "9"}, deleted, nullptr, nullptr), 0);
    sent = Sent();
    EXPECT_EQ(sent.requestLine, "DELETE /cal/dav/user/86100/calendar/x%20y.ics HTTP/1.1");
    EXPECT_TRUE(HasLine(sent, "If-Match:\"9\""));
    EXPECT_TRUE(sent.body.empty());
}

TEST_F(CalDavWire, TargetsThatCouldMisleadAreRefusedBeforeSending)
{
    // Uid and etag end up in the request line and in a header line. A CRLF in the etag would end
    // If-Match early and turn the rest into a header of its own, as X-Injected shows; a lone line
    // feed is refused as well.
    struct
    {
        const char* uid;
        const char* etag;
        const char* logged;
    } cases[] = {
        {"", "*", "UID is empty!"},
        {"a/b", "*", "UID cannot name a resource!"},
        {"a\r\nb", "*", "UID cannot name a resource!"},
        {"A1", "7\r\nX-Injected: 1", "ETag holds a line break!"},
        {"A1", "7\n", "ETag holds a line break!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid + std::string(" / ") + c.etag);
        // Everything but the uid and the etag is good, so a refusal can only come from these two.
        // The same pair then goes through update and delete, which must apply the same rule.
        tagCreateNewCalendarEventPara create = Lunch();
        create.strUid = c.uid;
        create.strEtag = c.etag;
        tagCreateNewCalendarEventRet created;
        EXPECT_EQ(CCalDav::CreateNewCalendarEvent(create, created, nullptr, nullptr), -1);
        tagUpdateCalendarEventPara update;
        static_cast<tagCalendarEventFields&>(update) = create;
        tagUpdateCalendarEventRet updated;
        EXPECT_EQ(CCalDav::UpdateCalendarEvent(update, updated, nullptr, nullptr), -1);
        tagDeleteCalendarEventRet deleted;
        EXPECT_EQ(CCalDav::DeleteCalendarEvent({c.uid, c.etag}, deleted, nullptr, nullptr), -1);
        EXPECT_NE(servertest::SdkLogText().find(c.logged), std::string::npos);
    }
    tagMultigetQueryPara multiget;
    // A1 alone would be accepted. One unusable uid refuses the whole request, so the caller never
    // gets a partial answer that looks complete.
    multiget.vecUid = {"A1", "x/y"};
    tagMultigetQueryRet got;
    EXPECT_EQ(CCalDav::MultigetQuery(multiget, got, nullptr, nullptr), -1);
    // Checked once at the end, as the server has collected whatever any of the calls above might
    // have sent.
    EXPECT_TRUE(m_server.Requests().empty()) << "nothing was sent";
}

TEST_F(CalDavWire, NotificationsGoToTheCollectionWithEscapedValues)
{
    tagPushNotificationRet pushed;
    // The fields are event id, time stamp and href. A negative id is written as it stands, and the
    // href holds the three characters XML text needs escaped.
    ASSERT_EQ(CCalDav::PushNotification({-5, "20240101T000000Z", "/cal/a&b<c>/"}, pushed, nullptr, nullptr),
              0);
    CapturedRequest sent = Sent();
    EXPECT_EQ(sent.requestLine, "PUT /cal/dav/user/86100/calendar/ HTTP/1.1");
    // The XML declaration stands inside the data element, after the event id, so the body as a
    // whole is not an XML document. Every line ends in CRLF except the last.
    EXPECT_EQ(sent.body, "<eventid>-5</eventid>\r\n"
                         "<data>\r\n"
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                         "<CS:notification xmlns:D=\"DAV:\" xmlns:CS=\"http://calendarserver.org/ns/\">\r\n"
                         "<CS:dtstamp>20240101T000000Z</CS:dtstamp>\r\n"
                         "<CS:resource-change>\r\n"
                         "<CS:collection-changes>\r\n"
                         "<D:href>/cal/a&amp;b&lt;c&gt;/</D:href>\r\n"
                         "</CS:collection-changes>\r\n"
                         "</CS:resource-change>\r\n"
                         "</CS:notification>\r\n"
                         "</data>");
    // The target is the collection and not one event, so no condition on a version applies. The
    // search covers the entire head, which also rules out these names in the header block every
    // request shares.
    for (const char* line : {"Depth", "If-Match", "If-None-Match"})
        EXPECT_EQ(sent.head.find(line), std::string::npos) << line;

    tagRemindNotificationRet reminded;
    // The id 0 is a value like any other and still has to be written out.
    ASSERT_EQ(CCalDav::RemindNotification({0, "A1B2"}, reminded, nullptr, nullptr), 0);
    sent = Sent();
    EXPECT_EQ(sent.requestLine, "PUT /cal/dav/user/86100/calendar/ HTTP/1.1");
    EXPECT_EQ(sent.body, "<eventid>0</eventid>\r\n<data>\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                         "<uid>A1B2</uid>\r\n</data>");
}

TEST_F(CalDavWire, ReportBodies)
{
    // ChildNames is given the document behind this declaration, so each body is first checked to
    // start with it and then cut by its length.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    tagIncrementalSyncRequestPara sync;
    sync.strSyncToken = "41";
    tagIncrementalSyncRequestRet synced;
    // The result is not looked at: this test is about the request the server recorded, and the
    // replies are covered by the parser tests.
    CCalDav::IncrementalSyncRequest(sync, synced, nullptr, nullptr);
    CapturedRequest sent = Sent();
    EXPECT_EQ(sent.requestLine, "REPORT /cal/dav/user/86100/calendar/ HTTP/1.1");
    EXPECT_TRUE(HasLine(sent, "Depth:0"));
    // Fatal, since the cut in the next line would take the wrong text if the body began
    // differently.
    ASSERT_EQ(sent.body.rfind(declaration + "<D:sync-collection xmlns:D=\"DAV:\">", 0), 0u) << sent.body;
    const std::string syncDoc = sent.body.substr(declaration.size());
    EXPECT_EQ(ChildNames(syncDoc), (std::vector<std::string>{"D:sync-level", "D:sync-token", "D:prop"}));
    EXPECT_EQ(ChildNames(syncDoc, {"D:prop"}), (std::vector<std::string>{"D:getcontenttype", "D:getetag"}));
    EXPECT_NE(syncDoc.find("<D:sync-level>1</D:sync-level>"), std::string::npos);
    EXPECT_NE(syncDoc.find("<D:sync-token>41</D:sync-token>"), std::string::npos);

    // An empty sync-token element is how a client asks for a first, full synchronisation. Leaving
    // the element out would be another request, so it must stay.
    sync.strSyncToken.clear();
    CCalDav::IncrementalSyncRequest(sync, synced, nullptr, nullptr);
    EXPECT_EQ(ChildNames(Sent().body.substr(declaration.size())),
              (std::vector<std::string>{"D:sync-level", "D:sync-token", "D:prop"}))
        << "an empty token still sends its element";

    tagMultigetQueryPara multiget;
    tagMultigetQueryRet got;
    // With no uid the report is still sent and just has no href; an empty list is not refused.
    CCalDav::MultigetQuery(multiget, got, nullptr, nullptr);
    sent = Sent();
    // CalDAV is the default namespace in this report, so calendar-data has no prefix below. The
    // query report binds the same namespace to C: and writes C:calendar-data.
    ASSERT_EQ(sent.body.rfind(declaration + "<calendar-multiget xmlns:D=\"DAV:\" "
                                            "xmlns=\"urn:ietf:params:xml:ns:caldav\">",
                              0),
              0u)
        << sent.body;
    EXPECT_EQ(ChildNames(sent.body.substr(declaration.size())), (std::vector<std::string>{"D:prop"}));
    // One href per uid, after the prop and in the order given. The second uid needs encoding and
    // has to appear as B%20c.ics.
    multiget.vecUid = {"A", "B c"};
    CCalDav::MultigetQuery(multiget, got, nullptr, nullptr);
    const std::string multigetDoc = Sent().body.substr(declaration.size());
    EXPECT_EQ(ChildNames(multigetDoc), (std::vector<std::string>{"D:prop", "D:href", "D:href"}));
    EXPECT_EQ(ChildNames(multigetDoc, {"D:prop"}), (std::vector<std::string>{"D:getetag", "calendar-data"}));
    EXPECT_NE(multigetDoc.find("<D:href>/cal/dav/user/86100/calendar/A.ics</D:href>"), std::string::npos);
    EXPECT_NE(multigetDoc.find("<D:href>/cal/dav/user/86100/calendar/B%20c.ics</D:href>"), std::string::npos);
    EXPECT_LT(multigetDoc.find("A.ics"), multigetDoc.find("B%20c.ics"));

    tagConditionQueryPara query;
    query.strDepth = "1";
    query.strStart = "20240101T000000Z";
    query.strEnd = "20240201T000000Z";
    tagConditionQueryRet found;
    CCalDav::ConditionQuery(query, found, nullptr, nullptr);
    sent = Sent();
    EXPECT_TRUE(HasLine(sent, "Depth:1"));
    ASSERT_EQ(sent.body.rfind(declaration + "<C:calendar-query xmlns:D=\"DAV:\" "
                                            "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">",
                              0),
              0u)
        << sent.body;
    const std::string queryDoc = sent.body.substr(declaration.size());
    EXPECT_EQ(ChildNames(queryDoc), (std::vector<std::string>{"D:prop", "C:filter"}));
    EXPECT_EQ(ChildNames(queryDoc, {"D:prop"}), (std::vector<std::string>{"D:getetag", "C:calendar-data"}));
    // These look-ups check that the filter parts are present with the right values. The time range
    // needs both bounds, written in UTC as the caller gave them.
    EXPECT_NE(queryDoc.find("<C:comp-filter name=\"VCALENDAR\">"), std::string::npos) << queryDoc;
    EXPECT_NE(queryDoc.find("<C:comp-filter name=\"VEVENT\">"), std::string::npos);
    EXPECT_NE(queryDoc.find("<C:time-range start=\"20240101T000000Z\" end=\"20240201T000000Z\"/>"),
              std::string::npos);
}

// Runs in a fresh process: before the first init every operation refuses, leaves its record alone and
// calls nothing back.
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    using servertest::NeverCalled;
    // Comes first because all later checks depend on it: in a session that is already initialised,
    // the operations would not refuse with -2.
    expect(!CCalDavProbe::Session().m_bIsInit, "not initialised at start");
    tagDetectOptionsAndDAVRet options;
    options.strAllow = "kept";
    expect(CCalDav::DetectOptionsAndDAV({}, options, nullptr, nullptr) == -2, "options blocking");
    // The callback fails the check if it is ever run. A refusal must reach the caller through the
    // return value alone, even when a callback was supplied.
    expect(CCalDav::DetectOptionsAndDAV({}, options, &NeverCalled<tagDetectOptionsAndDAVRet>, nullptr) == -2,
           "options async");
    expect(options.strAllow == "kept", "options record untouched");
    tagDetectResourcetypeSupportedRet type;
    expect(CCalDav::DetectResourcetypeSupported({}, type, nullptr, nullptr) == -2, "resource type");
    tagDetectHomeSetInBoxOutBoxRet home;
    expect(CCalDav::DetectHomeSetInBoxOutBox({}, home, nullptr, nullptr) == -2, "home set");
    tagCreateNewCalendarEventRet created;
    expect(CCalDav::CreateNewCalendarEvent(Lunch(), created, &NeverCalled<tagCreateNewCalendarEventRet>,
                                           nullptr) == -2,
           "create");
    tagUpdateCalendarEventRet updated;
    // These parameters have an empty uid, which gives -1 once the client is initialised. Getting
    // -2 shows that the init check runs before the parameters are looked at.
    expect(CCalDav::UpdateCalendarEvent({}, updated, nullptr, nullptr) == -2,
           "update (before the uid check)");
    tagDeleteCalendarEventRet deleted;
    expect(CCalDav::DeleteCalendarEvent({"A1", "1"}, deleted, nullptr, nullptr) == -2, "delete");
    tagPushNotificationRet pushed;
    expect(CCalDav::PushNotification({}, pushed, nullptr, nullptr) == -2, "push");
    tagRemindNotificationRet reminded;
    expect(CCalDav::RemindNotification({}, reminded, nullptr, nullptr) == -2, "remind");
    tagIncrementalSyncRequestRet synced;
    // Seeds a token so that an emptied field would be noticed; an untouched default record could
    // not show the difference.
    synced.strSyncToken = "kept";
    expect(CCalDav::IncrementalSyncRequest({}, synced, &NeverCalled<tagIncrementalSyncRequestRet>, nullptr) ==
               -2,
           "sync");
    expect(synced.strSyncToken == "kept" && synced.vecItem.empty(), "sync record untouched");
    tagMultigetQueryRet got;
    expect(CCalDav::MultigetQuery({}, got, nullptr, nullptr) == -2, "multiget");
    tagConditionQueryRet found;
    expect(CCalDav::ConditionQuery({}, found, nullptr, nullptr) == -2, "query");
    expect(servertest::SdkLogText().find("Not Init!") != std::string::npos, "\"Not Init!\" logged");
}

TEST(CalDavBeforeInit, EveryOperationRefusesWithoutSending)
{
    // The session is static, and the CalDavWire tests initialise it in this process. Only a new
    // process is sure to start without an init, whatever order the tests run in.
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

} // namespace
