// The local cloud's CalDAV server as any client sees it over loopback (raw HTTP): only the caller's
// own principal is served (403 otherwise, 401 without a credential), an event must be an iCalendar
// object libical reads without error and with a UID no other event holds, PUT answers the new entity
// tag, PROPFIND lists members and puts unknown properties in a 404 propstat, and reports other than
// the three supported ones are refused.
#include "support/Http.h"
#include "support/LocalCloud.h"

#include <gtest/gtest.h>

using testsupport::BasicAuthHeader;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::LocalCloudTest;

namespace {

// A complete event that the server accepts. The doubled backslash leaves "\," in the text, which
// is how iCalendar escapes a comma inside a text value. The UID is fixed at u1, so a calendar can
// hold this event under one name only: storing it under a second name is the UID conflict a test
// below provokes.
const std::string kEvent =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:u1\r\n"
    "DTSTART:20240105T120000Z\r\nSUMMARY:one\\, two\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class CalDavServer : public LocalCloudTest
{
protected:
    void SetUp() override
    {
        // An ASSERT that fails in the base's SetUp returns from that function alone. The macro
        // makes this one return as well, so no token is requested from a cloud that did not come
        // up.
        ASSERT_NO_FATAL_FAILURE(LocalCloudTest::SetUp());
        m_token = m_cloud.IssueToken();
        ASSERT_FALSE(m_token.empty());
    }

    // The path is "86" plus the account, so 13900000002 gives
    // /cal/dav/user/8613900000002/calendar/. An empty argument means the signed-in account. The
    // closing slash lets callers append an event name directly, and that name must already be
    // percent-encoded.
    std::string Collection(const std::string& account = {}) const
    {
        return "/cal/dav/user/86" + (account.empty() ? m_cloud.Account() : account) + "/calendar/";
    }

    // Signs every request as the cloud's own account, whoever's path it names, which is how the
    // tests reach a foreign calendar with a valid credential. A request without a credential has
    // to be built by hand and given to m_cloud.Send. The headers come by value because the
    // credential line is appended to them.
    HttpReply Send(const std::string& method, const std::string& path, const std::string& body = {},
                   std::vector<std::string> headers = {}) const
    {
        HttpRequest request;
        request.method = method;
        request.url = path;
        request.body = body;
        headers.push_back(BasicAuthHeader(m_cloud.Account(), m_token));
        request.headers = std::move(headers);
        return m_cloud.Send(request);
    }

    std::string m_token;
};

TEST_F(CalDavServer, OnlyTheCallersOwnCalendarIsServed)
{
    // The second account has to exist, so that the 403s below come from asking for someone else's
    // calendar and not from an unknown account.
    ASSERT_TRUE(m_cloud.AddAccount("13900000002", "other-pw"));
    const std::string other = Collection("13900000002");
    for (const auto& [method, path] :
         std::vector<std::pair<std::string, std::string>>{{"OPTIONS", "/cal/dav/user/8613900000002"},
                                                          {"PROPFIND", other},
                                                          {"PUT", other + "u1.ics"},
                                                          {"DELETE", other + "u1.ics"},
                                                          {"REPORT", other}}) {
        SCOPED_TRACE(method + " " + path);
        // PROPFIND and REPORT go out with an empty body and still have to get 403: whose calendar
        // it is decides the answer, not what was sent.
        EXPECT_EQ(Send(method, path, method == "PUT" ? kEvent : "").status, 403);
    }
    HttpRequest anonymous;
    anonymous.method = "OPTIONS";
    anonymous.url = Collection();
    const HttpReply challenged = m_cloud.Send(anonymous);
    EXPECT_EQ(challenged.status, 401);
    EXPECT_EQ(challenged.Header("WWW-Authenticate"), "Basic realm=\"localcloud\"")
        << "a client signs in from the challenge";

    const HttpReply options = Send("OPTIONS", Collection());
    EXPECT_EQ(options.status, 200);
    EXPECT_EQ(options.Header("DAV"), "1, 3, calendar-access");
}

TEST_F(CalDavServer, EventsAreCheckedBeforeTheyAreStored)
{
    // The lone "\n" after "two" breaks the SUMMARY line. iCalendar continues a line only when the
    // next one starts with a space or tab, so "three" is left as a line of its own with no name
    // and colon.
    const std::string split = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:u1\r\n"
                              "SUMMARY:one, two\nthree\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // The last of these is a proper calendar object, but it holds no event.
    for (const std::string& bad : {split, std::string("not a calendar"),
                                   std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n")}) {
        const HttpReply refused = Send("PUT", Collection() + "u1.ics", bad);
        EXPECT_EQ(refused.status, 403) << bad;
        EXPECT_NE(refused.body.find("valid-calendar-data"), std::string::npos);
    }

    // "If-None-Match: *" lets the PUT through only where nothing exists yet, so the 201 also shows
    // that the three refused bodies left nothing at u1.ics.
    const HttpReply created = Send("PUT", Collection() + "u1.ics", kEvent, {"If-None-Match: *"});
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string etag = created.Header("ETag");
    ASSERT_EQ(etag.front(), '"');
    // Same UID under a new name. The refusal has to name the event that already holds the UID, so
    // the client can find it.
    const HttpReply conflict = Send("PUT", Collection() + "other.ics", kEvent);
    EXPECT_EQ(conflict.status, 403);
    EXPECT_NE(conflict.body.find("no-uid-conflict"), std::string::npos);
    EXPECT_NE(conflict.body.find(Collection() + "u1.ics"), std::string::npos);

    // The stale tag goes first: a refused PUT must leave the event's tag as it was, or the update
    // with the real tag would fail too. The tag keeps its quotes and is sent back exactly as
    // received. The update stores identical text and still has to produce a new tag.
    EXPECT_EQ(Send("PUT", Collection() + "u1.ics", kEvent, {"If-Match: \"0\""}).status, 412);
    const HttpReply updated = Send("PUT", Collection() + "u1.ics", kEvent, {"If-Match: " + etag});
    EXPECT_EQ(updated.status, 204);
    EXPECT_NE(updated.Header("ETag"), etag);
    // This body would also clash with the UID at u1.ics, which answers 403. Expecting 412 fixes
    // the order: the precondition is judged before the UID.
    EXPECT_EQ(Send("PUT", Collection() + "u2.ics", kEvent, {"If-Match: *"}).status, 412) << "no such event";
}

// RFC 5545 allows empty text values, and clients write them ("DESCRIPTION:"); they are stored and come
// back as written, where a property that needs a value (a date) still has to have one.
TEST_F(CalDavServer, EmptyTextValuesAreKeptAndEventsReadBack)
{
    const std::string event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e1\r\n"
                              "DTSTART:20240105T120000Z\r\nSUMMARY:s\r\nDESCRIPTION:\r\nLOCATION;LANGUAGE=en:\r\n"
                              "X-NOTE:\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const HttpReply created = Send("PUT", Collection() + "e1.ics", event);
    ASSERT_EQ(created.status, 201) << created.body;
    for (const std::string method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method);
        const HttpReply read = Send(method, Collection() + "e1.ics");
        EXPECT_EQ(read.status, 200);
        EXPECT_EQ(read.Header("ETag"), created.Header("ETag"));
        EXPECT_EQ(read.Header("Content-Type").rfind("text/calendar", 0), 0u) << read.Header("Content-Type");
        if (method == "HEAD")
            continue;
        // Each pattern spans a whole line, from the preceding line feed to its own line end, so
        // "DESCRIPTION:" matches only if its value is still empty and the LANGUAGE parameter only
        // if it was kept.
        for (const char* line : {"\nDESCRIPTION:\r\n", "\nLOCATION;LANGUAGE=en:\r\n", "\nX-NOTE:\r\n", "\nSUMMARY:s\r\n"})
            EXPECT_NE(read.body.find(line), std::string::npos) << line << " in\n" << read.body;
    }
    EXPECT_EQ(Send("GET", Collection() + "missing.ics").status, 404);

    const std::string noDate = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e2\r\n"
                               "DTSTART:\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::string noUid = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:\r\n"
                              "DTSTART:20240105T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // Carriage returns without a line feed do not end a line, so a second UID sits inside the
    // first one's value.
    const std::string bareReturn = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e2\r\rUID:x\r\n"
                                   "DTSTART:20240105T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    for (const std::string& bad : {noDate, noUid, bareReturn}) {
        EXPECT_EQ(Send("PUT", Collection() + "e2.ics", bad).status, 403) << bad;
        EXPECT_EQ(Send("GET", Collection() + "e2.ics").status, 404) << "nothing stored";
    }
}

// A standard client finds the calendar from the well-known address (RFC 6764) and the root names the
// caller's principal.
TEST_F(CalDavServer, DiscoveryLeadsToTheCallersPrincipal)
{
    // Built by hand to carry no credential: the redirect has to be answered before sign-in.
    HttpRequest wellKnown;
    wellKnown.method = "PROPFIND";
    wellKnown.url = "/.well-known/caldav";
    const HttpReply moved = m_cloud.Send(wellKnown);
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.Header("Location"), "/cal/dav/");
    const std::string body = "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><current-user-principal/>"
                             "</prop></propfind>";
    for (const char* root : {"/cal/dav/", "/cal/dav/user/"}) {
        const HttpReply found = Send("PROPFIND", root, body, {"Depth: 0"});
        EXPECT_EQ(found.status, 207) << root;
        EXPECT_NE(found.body.find("<D:current-user-principal><D:href>/cal/dav/user/86" + m_cloud.Account() +
                                  "</D:href>"),
                  std::string::npos)
            << found.body;
    }
}

// A name that decodes to one holding NUL or "/" is no name a store can keep apart from others: refused,
// whatever the method, with nothing stored.
TEST_F(CalDavServer, NamesWithNulOrSlashAreRefused)
{
    // Both spellings of the escaped slash are covered. The last name decodes to "x/../y.ics",
    // which would climb out of a folder if used as a path.
    for (const char* name : {"a%00b.ics", "a%2Fb.ics", "%2F.ics", "x%2f..%2fy.ics"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Send("PUT", Collection() + name, kEvent).status, 400);
        EXPECT_EQ(Send("GET", Collection() + name).status, 400);
    }
    const std::string sync =
        "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token/><D:sync-level>1</D:sync-level>"
        "<D:prop><D:getetag/></D:prop></D:sync-collection>";
    // An empty sync token asks for all members, so this would reveal an event stored under any
    // name, not just those asked for above. It has to run before the accepted PUT below, which
    // adds one.
    const HttpReply listed = Send("REPORT", Collection(), sync, {"Depth: 0"});
    EXPECT_EQ(listed.body.find("<D:response>"), std::string::npos) << "nothing stored: " << listed.body;
    EXPECT_EQ(Send("PUT", Collection() + "a%20b.ics", kEvent).status, 201) << "other escapes still pass";
}

TEST_F(CalDavServer, PropfindListsMembersAndReportsUnknownProperties)
{
    ASSERT_EQ(Send("PUT", Collection() + "a%20b.ics", kEvent).status, 201);
    const std::string body = "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\" xmlns:x=\"urn:example\"><prop>"
                             "<getetag/><x:color/></prop></propfind>";
    const HttpReply listed = Send("PROPFIND", Collection(), body, {"Depth: 1"});
    ASSERT_EQ(listed.status, 207) << listed.body;
    // The href must come back escaped, as "a%20b.ics", so that a client can request it unchanged.
    EXPECT_NE(listed.body.find("<D:href>" + Collection() + "a%20b.ics</D:href>"), std::string::npos)
        << listed.body;
    EXPECT_NE(listed.body.find("<D:getetag>\""), std::string::npos);
    EXPECT_NE(listed.body.find("HTTP/1.1 404 Not Found"), std::string::npos);
    // Matches the element whatever prefix the server picks for the foreign namespace, as long as
    // it is declared on the element itself.
    EXPECT_NE(listed.body.find(":color xmlns:"), std::string::npos)
        << "the unknown property by its namespace";

    EXPECT_EQ(Send("PROPFIND", Collection(), "<not xml").status, 400);
    EXPECT_EQ(Send("PROPFIND", Collection() + "missing.ics").status, 404);
}

TEST_F(CalDavServer, UnsupportedReportsAndBadBodies)
{
    // Well-formed XML naming an unsupported report gets 403, while a body that is not XML gets
    // 400.
    const HttpReply unknown =
        Send("REPORT", Collection(), "<D:expand-property xmlns:D=\"DAV:\"/>", {"Depth: 0"});
    EXPECT_EQ(unknown.status, 403);
    EXPECT_NE(unknown.body.find("supported-report"), std::string::npos);
    EXPECT_EQ(Send("REPORT", Collection(), "{}").status, 400);
    const std::string sync =
        "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token/><D:sync-level>1</D:sync-level>"
        "<D:prop><D:getetag/></D:prop></D:sync-collection>";
    EXPECT_EQ(Send("REPORT", Collection(), sync, {"Depth: 1"}).status, 400) << "a sync report wants Depth 0";
    const HttpReply synced = Send("REPORT", Collection(), sync, {"Depth: 0"});
    EXPECT_EQ(synced.status, 207);
    // This test has stored nothing, so the token is still 0.
    EXPECT_NE(synced.body.find("<D:sync-token>0</D:sync-token>"), std::string::npos) << synced.body;
    EXPECT_EQ(Send("DELETE", Collection()).status, 405);
    // The path ends at the collection and names no event, so the body is not judged as a calendar:
    // the answer is 400, not the 403 a bad event gets.
    EXPECT_EQ(Send("PUT", Collection(), "<eventid>x</eventid><data/>").status, 400) << "not a notification";
}

} // namespace
