// CCalDav's parse twins on canned replies, and the text helpers the requests are built with.
//
// The 207 fixtures cover what real servers write: the DAV namespace under another prefix or as the
// default namespace, a root that is not the multistatus, a removed member (404, no propstat), a
// truncated answer (507 for the collection), the sync token after or before the responses, and a
// response with two propstats. A status outside 200..299 is the result and leaves the record alone.
#include "CalDavProbe.h"
#include "support/ServerTestEnv.h"

#include "inc/CalDav/CalDavText.h"
#include "inc/toolsHelp/StringCoding.h"

#include <gtest/gtest.h>

namespace {

// The parsers take the reply's status from this head and not from the body, so a fixture pairs any
// body with any head. Both lines end in CRLF, which header lookups need to accept a value.
const std::string k207 = "HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\n";

// Takes the prefix without its colon, while Member takes it with the colon, so one case passes "D"
// here and "D:" there. An empty prefix declares DAV: as the default namespace, and the tags then
// carry no prefix at all.
std::string Sync(const std::string& prefix, const std::string& inner)
{
    const std::string p = prefix.empty() ? "" : prefix + ":";
    const std::string declaration = prefix.empty() ? "xmlns=\"DAV:\"" : "xmlns:" + prefix + "=\"DAV:\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + "multistatus " + declaration + ">" + inner +
           "</" + p + "multistatus>";
}

// One changed member, written with prefix p ("D:", "d:" or "").
std::string Member(const std::string& p, const std::string& name, const std::string& etag)
{
    // Name and etag go in as they are: percent-encoding the name and keeping both valid as XML
    // text is up to the caller. The status follows the prop here; the multiget test covers the
    // other order.
    return "<" + p + "response><" + p + "href>/cal/dav/user/86100/calendar/" + name + ".ics</" + p +
           "href><" + p + "propstat><" + p + "prop><" + p + "getcontenttype>text/calendar</" + p +
           "getcontenttype><" + p + "getetag>" + etag + "</" + p + "getetag></" + p + "prop><" + p +
           "status>HTTP/1.1 200 OK</" + p + "status></" + p + "propstat></" + p + "response>";
}

// One reply and what must be left after parsing it. The result is 0 for a reply that was read, the
// HTTP status for a refusal, and -1 when the reply cannot be understood.
struct tagSyncCase
{
    const char* name;
    std::string head;
    std::string body;
    int result;
    size_t items;
    // The token after the call. "kept" is the value the loop seeds, so it means the parser never
    // wrote the field; an empty string means a good reply without a token overwrote it.
    std::string token;
};

TEST(CalDavParsers, SyncRepliesAsServersWriteThem)
{
    // The status sits directly under the response, with no propstat between, so a parser that
    // looks only inside propstat would miss the 404.
    const std::string removed = "<D:response><D:href>/cal/dav/user/86100/calendar/gone%20one.ics</D:href>"
                                "<D:status>HTTP/1.1 404 Not Found</D:status></D:response>";
    // This response names the collection, not a member, yet it still counts as an item. That is
    // why the combined case expects 3: A1, the removed member and this one.
    const std::string truncated = "<D:response><D:href>/cal/dav/user/86100/calendar/</D:href>"
                                  "<D:status>HTTP/1.1 507 Insufficient Storage</D:status>"
                                  "<D:error><D:number-of-matches-within-limits/></D:error></D:response>";
    // The rows fall into two groups. Those with result 0 replace the token even when no response
    // is present; those with -1 or 403 must leave both the items and the token as they were,
    // though the 403 row carries a body that would otherwise parse.
    const tagSyncCase cases[] = {
        {"upper-case prefix", k207, Sync("D", Member("D:", "A1", "\"5\"") + "<D:sync-token>7</D:sync-token>"),
         0, 1, "7"},
        {"lower-case prefix", k207, Sync("d", Member("d:", "A1", "\"5\"") + "<d:sync-token>7</d:sync-token>"),
         0, 1, "7"},
        {"default namespace", k207, Sync("", Member("", "A1", "\"5\"") + "<sync-token>7</sync-token>"), 0, 1,
         "7"},
        {"removed and truncated", k207,
         Sync("D", Member("D:", "A1", "\"5\"") + removed + truncated + "<D:sync-token>9</D:sync-token>"), 0,
         3, "9"},
        {"token before the responses", k207,
         Sync("D", "<D:sync-token>8</D:sync-token>" + Member("D:", "A1", "e")), 0, 1, "8"},
        {"no token", k207, Sync("D", Member("D:", "A1", "e")), 0, 1, ""},
        {"no response", k207, Sync("D", "<D:sync-token>3</D:sync-token>"), 0, 0, "3"},
        {"not a multistatus", k207, "<D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>", -1, 0,
         "kept"},
        {"no DAV namespace", k207, "<multistatus><response/></multistatus>", -1, 0, "kept"},
        {"not XML", k207, "Service Unavailable", -1, 0, "kept"},
        {"403", "HTTP/1.1 403 Forbidden\r\n", Sync("D", Member("D:", "A1", "e")), 403, 0, "kept"},
        {"no status line", "Content-Type: text/xml\r\n", Sync("D", Member("D:", "A1", "e")), -1, 0, "kept"},
    };
    for (const tagSyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, because the parser appends to vecItem and items from one row
        // would otherwise be counted in the next.
        tagIncrementalSyncRequestRet ret;
        ret.strSyncToken = "kept";
        EXPECT_EQ(CCalDav::ParseIncrementalSyncRequest(c.body, c.head, ret), c.result);
        EXPECT_EQ(ret.vecItem.size(), c.items);
        EXPECT_EQ(ret.strSyncToken, c.token);
        // Rows without items have no first element to look at. In all the others A1 comes first,
        // whatever follows it, so the checks below can share index 0.
        if (c.items == 0)
            continue;
        EXPECT_EQ(ret.vecItem[0].strUid, "A1");
        EXPECT_EQ(ret.vecItem[0].strGetcontenttype, "text/calendar");
        EXPECT_EQ(ret.vecItem[0].iStatus, 200);
    }
}

// Checks each item by its index: a caller can pair items with responses only if unusual ones are
// neither dropped nor moved to the end.
TEST(CalDavParsers, RemovedAndTruncatedResponsesKeepTheirPlace)
{
    const std::string body =
        Sync("D", Member("D:", "A1", "\"5\"") +
                      "<D:response><D:href>/cal/dav/user/86100/calendar/gone%20one.ics</D:href>"
                      "<D:status>HTTP/1.1 404 Not Found</D:status></D:response>"
                      "<D:response><D:href>/cal/dav/user/86100/calendar/</D:href>"
                      "<D:status>HTTP/1.1 507 Insufficient Storage</D:status>"
                      "<D:error>cut</D:error></D:response>"
                      "<D:response><D:href>/cal/dav/user/86100/calendar/B2.ics</D:href></D:response>"
                      "<D:sync-token>9</D:sync-token>");
    tagIncrementalSyncRequestRet ret;
    ASSERT_EQ(CCalDav::ParseIncrementalSyncRequest(body, k207, ret), 0);
    // Fatal on purpose, as the lines below index up to 3 and would read past the end of a shorter
    // vector.
    ASSERT_EQ(ret.vecItem.size(), 4u);
    EXPECT_EQ(ret.vecItem[0].strGetetag, "\"5\"") << "the quotes stay";
    EXPECT_EQ(ret.vecItem[1].strUid, "gone one") << "hrefs are decoded";
    EXPECT_EQ(ret.vecItem[1].iStatus, 404);
    EXPECT_TRUE(ret.vecItem[1].strGetetag.empty());
    EXPECT_TRUE(ret.vecItem[1].strGetcontenttype.empty());
    // The href ends in a slash, so its last segment holds no name ending in .ics and the uid is
    // empty. Together with status 507 this marks a truncated listing rather than a changed event.
    EXPECT_EQ(ret.vecItem[2].strUid, "") << "the collection itself";
    EXPECT_EQ(ret.vecItem[2].iStatus, 507);
    EXPECT_EQ(ret.vecItem[2].strError, "cut");
    EXPECT_EQ(ret.vecItem[3].strUid, "B2");
    // The B2 response has neither a propstat nor a status of its own, so the field shows -1, which
    // no HTTP status can be.
    EXPECT_EQ(ret.vecItem[3].iStatus, -1) << "no status line";

    // A second reply into the same record: its items follow, its token replaces.
    ASSERT_EQ(CCalDav::ParseIncrementalSyncRequest(Sync("D", Member("D:", "C3", "e")), k207, ret), 0);
    // Four earlier items plus C3 make five: the parser does not clear the vector first. A caller
    // that wants only the new items has to pass a new record.
    ASSERT_EQ(ret.vecItem.size(), 5u);
    EXPECT_EQ(ret.vecItem[4].strUid, "C3");
    // The second reply had no token, and the "9" from the first is gone. Whoever reuses a record
    // across replies must save the token before the next parse.
    EXPECT_EQ(ret.strSyncToken, "");
}

TEST(CalDavParsers, MultigetReadsTheFirstPropstatAndKeepsTheCalendarText)
{
    // The string holds real CRLF line ends and a fold, next to a backslash-comma and a backslash-n
    // that are plain characters. Only &amp; belongs to the XML layer, so it alone may change: it
    // becomes & while the iCalendar escapes stay for a later reader.
    const std::string data = "BEGIN:VCALENDAR\r\nSUMMARY:a\\, b\\nc\r\n &amp; folded\r\nEND:VCALENDAR\r\n";
    // A1 has two propstats with different etags and statuses, the first with its status ahead of
    // its prop. Mixing them would show as "99" or 404 in the checks. B2 has only a status of its
    // own, and two prefixes are in use at once.
    const std::string body =
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:cal=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:response><d:href>/cal/dav/user/86100/calendar/A1.ics</d:href>"
        "<d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop><d:getetag>\"12\"</d:getetag>"
        "<cal:calendar-data>" +
        data +
        "</cal:calendar-data></d:prop></d:propstat>"
        "<d:propstat><d:prop><d:getetag>\"99\"</d:getetag></d:prop><d:status>HTTP/1.1 404 Not "
        "Found</d:status>"
        "</d:propstat></d:response>"
        "<d:response><d:href>/cal/dav/user/86100/calendar/B2.ics</d:href>"
        "<d:status>HTTP/1.1 404 Not Found</d:status></d:response></d:multistatus>";
    tagMultigetQueryRet ret;
    ASSERT_EQ(CCalDav::ParseMultigetQuery(body, k207, ret), 0);
    ASSERT_EQ(ret.vecItem.size(), 2u);
    EXPECT_EQ(ret.vecItem[0].strUid, "A1");
    EXPECT_EQ(ret.vecItem[0].strGetetag, "\"12\"");
    EXPECT_EQ(ret.vecItem[0].iStatus, 200) << "the first propstat's status, before its prop";
    EXPECT_EQ(ret.vecItem[0].strCalendarData,
              "BEGIN:VCALENDAR\r\nSUMMARY:a\\, b\\nc\r\n & folded\r\nEND:VCALENDAR\r\n")
        << "lines, escapes and folds as the server sent them";
    EXPECT_EQ(ret.vecItem[1].strUid, "B2");
    EXPECT_EQ(ret.vecItem[1].iStatus, 404);

    // The query reply has the same shape as the multiget reply, so the same body must give the
    // same two items through this parser.
    tagConditionQueryRet query;
    ASSERT_EQ(CCalDav::ParseConditionQuery(body, k207, query), 0);
    ASSERT_EQ(query.vecItem.size(), 2u);
    EXPECT_EQ(query.vecItem[0].strGetetag, "\"12\"");

    tagMultigetQueryRet untouched;
    // A refused status is returned before the body is looked at: this body is complete, yet the
    // record stays empty. The next call fails on the body instead, and the two items that query
    // already holds survive it.
    EXPECT_EQ(CCalDav::ParseMultigetQuery(body, "HTTP/1.1 404 Not Found\r\n", untouched), 404);
    EXPECT_EQ(CCalDav::ParseConditionQuery("<x/>", k207, query), -1);
    EXPECT_TRUE(untouched.vecItem.empty());
    EXPECT_EQ(query.vecItem.size(), 2u);
}

TEST(CalDavParsers, DiscoveryReadsHeadersAndTheFirstResponse)
{
    tagDetectOptionsAndDAVRet options;
    // Three traps in one head: a lower-case name, a tab inside the value, and X-Not-DAV, which
    // contains "DAV:" away from the start of its line. The last line lacks its CRLF.
    const std::string head = "HTTP/1.1 200 OK\r\nallow: OPTIONS, GET,\tHEAD\r\nX-Not-DAV: no\r\nDAV: 1, 3";
    ASSERT_EQ(CCalDav::ParseDetectOptionsAndDAV("", head, options), 0);
    EXPECT_EQ(options.strAllow, "OPTIONS,GET,HEAD") << "names in any case, blanks and tabs removed";
    EXPECT_EQ(options.strDAV, "") << "a value without its line end stays unchanged";
    EXPECT_EQ(CCalDav::ParseDetectOptionsAndDAV("", "HTTP/1.1 404 Not Found\r\nAllow: GET\r\n", options),
              404);

    // Three responses, of which only the first may count. A parser that ran on would end with
    // /third/, or with the 404 of /second/.
    const std::string multistatus =
        "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/first/</d:href><d:propstat><d:prop/>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:response><d:href>/second/</d:href>"
        "<d:propstat><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>"
        "<d:response><d:href>/third/</d:href></d:response></d:multistatus>";
    tagDetectResourcetypeSupportedRet found;
    ASSERT_EQ(CCalDav::ParseDetectResourcetypeSupported(multistatus, k207, found), 0);
    EXPECT_EQ(found.strHref, "/first/");
    EXPECT_EQ(found.iStatus, 200);
    tagDetectResourcetypeSupportedRet none;
    // Unlike the sync parser, this one does not treat a foreign root as an error: it returns 0 and
    // leaves the href empty and the status at -1. Callers have to test those fields, not just the
    // result.
    EXPECT_EQ(CCalDav::ParseDetectResourcetypeSupported("<html/>", k207, none), 0);
    EXPECT_EQ(none.strHref, "");
    EXPECT_EQ(none.iStatus, -1);

    tagDetectHomeSetInBoxOutBoxRet home;
    // The body plays no part in this result; a 2xx head gives 0 even when the body is not XML.
    EXPECT_EQ(CCalDav::ParseDetectHomeSetInBoxOutBox("anything", k207, home), 0);
    EXPECT_EQ(CCalDav::ParseDetectHomeSetInBoxOutBox("", "HTTP/1.1 401 Unauthorized\r\n", home), 401);

    // Event and notification twins read the status alone.
    tagUpdateCalendarEventRet updated;
    // Any 2xx becomes 0, while 412, the answer to a failed If-Match or If-None-Match, reaches the
    // caller unchanged so that an edit conflict can be told from other failures.
    EXPECT_EQ(CCalDav::ParseUpdateCalendarEvent("", "HTTP/1.1 204 No Content\r\n", updated), 0);
    EXPECT_EQ(CCalDav::ParseUpdateCalendarEvent("", "HTTP/1.1 412 Precondition Failed\r\n", updated), 412);
    tagPushNotificationRet pushed;
    EXPECT_EQ(CCalDav::ParsePushNotification("<error/>", "HTTP/1.1 200 OK\r\n", pushed), 0);
}

TEST(CalDavParsers, HeaderOptionsAreMatchedAtLineStarts)
{
    // Every value starts as "before", which separates a header that was not accepted from one that
    // is present but empty: "Allow:" followed by CRLF stores an empty string, while the same text
    // without the CRLF stores nothing.
    struct
    {
        const char* head;
        const char* value;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nAllow: OPTIONS, GET, HEAD\r\n", "OPTIONS,GET,HEAD"},
        {"HTTP/2 200\r\nallow: PUT\r\n", "PUT"},
        {"HTTP/1.1 200 OK\r\nX-Allow: no\r\n", "before"},
        {"HTTP/1.1 200 OK\r\nAllow:\r\n", ""},
        {"HTTP/1.1 200 OK\r\nAllow:", "before"},
        {"HTTP/1.1 200 OK\r\nAllow: PUT", "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        std::string value = "before";
        CCalDavProbe::FindHeaderOption("Allow:", c.head, value);
        EXPECT_EQ(value, c.value);
    }
}

TEST(CalDavText, UidsOfHrefs)
{
    // The name has to follow a slash and end the href in .ics, otherwise the uid is empty.
    // Decoding comes after the last segment is cut out: %2F turns into a slash inside the uid and
    // does not split it. A plus stays a plus, and a lone % stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"/cal/dav/user/86100/calendar/A1B2.ics", "A1B2"},
        {"A1B2.ics", ""},
        {"/x/A1B2.ics/y", ""},
        {"/cal/dav/user/86100/calendar/", ""},
        {"/c/a%20b%3Fc%23d%2Fe+f.ics", "a b?c#d/e+f"},
        {"/c/100%.ics", "100%"},
    };
    for (const auto& [href, uid] : cases)
        EXPECT_EQ(ParseUid(href), uid) << href;
    // What UrlEncode writes into a request address must come back unchanged from the server's
    // href, including reserved characters and a three-octet UTF-8 character. Otherwise an event
    // could not be matched to its own uid.
    EXPECT_EQ(ParseUid("/c/" + UrlEncode("x y,z;+.-\xE4\xB8\xAD") + ".ics"), "x y,z;+.-\xE4\xB8\xAD");
}

TEST(CalDavText, TextValuesAreEscapedAsRfc5545Asks)
{
    // A CRLF pair counts as one break and gives one backslash-n, as does either half alone.
    // Existing backslashes are doubled, but those the escaping adds are not, so a typed
    // backslash-n stays distinct from a real line break.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\\nb"},
        {"lone\nfeed and lone\rreturn", "lone\\nfeed and lone\\nreturn"},
        {"\r\n\r\n", "\\n\\n"},
        {"Lunch, with Bob; at 1", "Lunch\\, with Bob\\; at 1"},
        {"C:\\path\\n", "C:\\\\path\\\\n"},
        {"plain", "plain"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(TransferDescription(text), escaped) << text;
}

TEST(CalDavText, LongLinesAreFoldedBetweenCharacters)
{
    // The limit is inclusive and counts octets without the line end, so a line of exactly 75 comes
    // back unfolded.
    EXPECT_EQ(caldav::FoldContentLine(std::string(75, 'x')), std::string(75, 'x'));
    const std::string ascii = "SUMMARY:" + std::string(200, 'a');
    const std::string chinese = "SUMMARY:" + std::string() + [] {
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "\xE4\xB8\xAD"; // three octets each
        return text;
    }();
    // The ASCII line has 208 octets and may be cut anywhere. The Chinese one has 188 and may not:
    // after the 8 octets of "SUMMARY:" 22 characters reach 74, and a 23rd would end at 77, so its
    // first part can hold 74 at most.
    for (const std::string& line : {ascii, chinese}) {
        const std::string folded = caldav::FoldContentLine(line);
        std::string unfolded;
        size_t from = 0;
        for (;;) {
            const size_t end = folded.find("\r\n", from);
            const std::string part =
                folded.substr(from, end == std::string::npos ? std::string::npos : end - from);
            EXPECT_LE(part.size(), 75u);
            // Also shows that the folded text has no line end of its own, since a trailing CRLF
            // would leave an empty last part. The index into part below relies on this.
            ASSERT_FALSE(part.empty());
            // Only the first part starts at offset 0. Each later one opens with the fold's added
            // space, so its first real octet is at index 1.
            const bool continuation = from != 0;
            EXPECT_EQ(part[0] == ' ', continuation);
            // No part starts with a continuation octet of a character.
            EXPECT_NE(static_cast<unsigned char>(part[continuation ? 1 : 0]) & 0xC0, 0x80);
            // Drops just the one space that folding added; joining the parts then has to give back
            // the input octet for octet.
            unfolded += continuation ? part.substr(1) : part;
            if (end == std::string::npos)
                break;
            from = end + 2;
        }
        EXPECT_EQ(unfolded, line);
    }
}

TEST(CalDavText, PrefixesEtagsAndUsableUids)
{
    EXPECT_EQ(NameOfNamespace("<D:multistatus xmlns:D=\"DAV:\">", "\"DAV:\""), "D");
    EXPECT_EQ(NameOfNamespace("<a:multistatus xmlns:a=\"urn:x\" xmlns:dd=\"DAV:\">", "\"DAV:\""), "dd");
    // An empty prefix is a real answer, meaning DAV: is the default namespace and its elements are
    // written bare.
    EXPECT_EQ(NameOfNamespace("<multistatus xmlns=\"DAV:\">", "\"DAV:\""), "");
    EXPECT_EQ(NameOfNamespace("<x:y xmlns:x=\"urn:x\"/>", "\"DAV:\""), "x\"/>") << "no element has this name";

    EXPECT_EQ(caldav::QuotedEtag("5"), "\"5\"");
    EXPECT_EQ(caldav::QuotedEtag("\"5\""), "\"5\"") << "quoted once";
    EXPECT_EQ(caldav::QuotedEtag("W/\"5\""), "W/\"5\"");
    // A single quote character cannot be both the opening and the closing one, so it does not
    // count as quoted and gets a pair around it.
    EXPECT_EQ(caldav::QuotedEtag("\""), "\"\"\"");

    // Characters that only need encoding in an address are accepted. So is "..", because the
    // resource name adds .ics and the segment becomes "...ics", which is not a step to the parent
    // directory.
    for (const char* uid : {"A1B2", "a b?c#d", "x@host", ".."})
        EXPECT_TRUE(caldav::UsableUid(uid)) << uid;
    // A slash would add a path segment, and a line break would end the UID line, where the uid is
    // written without escaping.
    for (const char* uid : {"", "a/b", "a\r\nb", "tab\there"})
        EXPECT_FALSE(caldav::UsableUid(uid)) << uid;
}

} // namespace
