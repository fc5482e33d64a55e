// The calendar exports against the local cloud's CalDAV server, the way the calendar sync calls them:
// the incremental sync with a callback, events created, changed and deleted blocking under their entity
// tags (412 for an event that exists or a stale tag), read back by multiget with a summary holding a
// comma and a line break intact, and the deletion listed by the next sync; then discovery, the
// time-range query and both notifications through their exports, each asynchronous answer with the
// caller's user pointer. Summaries are compared as libical reads the stored object.
#include "SdkAnswer.h"
#include "SdkCloud.h"
#include "server/CalendarEvents.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sdktest::CAnswer;
using servertest::CalendarEvent;
using servertest::SummaryOf;

// Helpers for the three calls the round trip repeats: update and multiget run blocking and return
// their result directly, while the sync goes through a callback and waits for its answer.
class SdkCalendar : public sdktest::SdkCloudTest
{
protected:
    // Copies the fields both records share through their common base, then adds the entity tag the
    // change is conditional on. The return value is the export's own, so a refused tag shows up as
    // 412.
    static int Update(const tagCreateNewCalendarEventPara& event, const std::string& etag)
    {
        tagUpdateCalendarEventPara update;
        static_cast<tagCalendarEventFields&>(update) = event;
        update.strEtag = etag;
        return UpdateCalendarEvent(update, nullptr, nullptr);
    }

    // The sync since token, asked as the calendar sync asks it: with a callback.
    tagIncrementalSyncRequestRet Sync(const std::string& token)
    {
        // An empty token is passed on as it is and starts a sync with no earlier state.
        tagIncrementalSyncRequestPara para;
        para.strSyncToken = token;
        tagIncrementalSyncRequestRet untouched;
        EXPECT_EQ(IncrementalSyncRequest(para, untouched, CAnswer<tagIncrementalSyncRequestRet>::Callback(),
                                         &m_marker),
                  0);
        // With a callback the result travels only in the record handed to it; the caller's record
        // has to stay empty.
        EXPECT_TRUE(untouched.vecItem.empty() && untouched.strSyncToken.empty());
        const auto answer = CAnswer<tagIncrementalSyncRequestRet>::Take();
        if (!answer)
            return {};
        // The pointer comes back inside the record. Without an answer the empty record returned
        // above has no token, which the callers' own checks then catch.
        EXPECT_EQ(answer->pUser, &m_marker);
        return *answer;
    }

    // Reads one event blocking. The call's result and the item's iStatus are separate: the first
    // covers the whole query, the second this uid. An empty item stands in when nothing came back,
    // so callers can read its fields.
    tagMultigetQueryItem Get(const std::string& uid)
    {
        tagMultigetQueryPara para;
        para.vecUid = {uid};
        tagMultigetQueryRet ret;
        EXPECT_EQ(MultigetQuery(para, ret, nullptr, nullptr), 0);
        EXPECT_EQ(ret.vecItem.size(), 1u);
        return ret.vecItem.empty() ? tagMultigetQueryItem{} : ret.vecItem[0];
    }

    // Only its address matters, as the user pointer the answers must return.
    int m_marker = 0;
};

TEST_F(SdkCalendar, EventRoundTripAsTheCalendarSyncRunsIt)
{
    // Taken before the first event exists, so that the later sync from this token reports the
    // creation as a change.
    const std::string start = Sync("").strSyncToken;
    ASSERT_FALSE(start.empty());

    // iCalendar text values must escape commas and line breaks, so this summary comes back equal
    // only if writing and reading agree on the escaping.
    const std::string summary = "Lunch, with Bob\nand Alice";
    const tagCreateNewCalendarEventPara lunch = CalendarEvent("lunch-1", summary);
    ASSERT_EQ(CreateNewCalendarEvent(lunch, nullptr, nullptr), 0);
    EXPECT_EQ(CreateNewCalendarEvent(lunch, nullptr, nullptr), 412) << "only if new";

    const tagMultigetQueryItem created = Get("lunch-1");
    EXPECT_EQ(created.iStatus, 200);
    ASSERT_FALSE(created.strGetetag.empty());
    EXPECT_EQ(SummaryOf(created.strCalendarData), summary);
    // Both reads must name the same entity tag, because a client may take the tag for its next
    // update from either one.
    const tagIncrementalSyncRequestRet afterCreate = Sync(start);
    ASSERT_EQ(afterCreate.vecItem.size(), 1u);
    EXPECT_EQ(afterCreate.vecItem[0].strUid, "lunch-1");
    EXPECT_EQ(afterCreate.vecItem[0].strGetetag, created.strGetetag);

    tagCreateNewCalendarEventPara moved = lunch;
    moved.strSummary = "Lunch moved";
    ASSERT_EQ(Update(moved, created.strGetetag), 0);
    // The update before this one gave the event a new tag, so the identical call now carries an
    // old one and must not overwrite.
    EXPECT_EQ(Update(moved, created.strGetetag), 412) << "a stale entity tag";
    const tagMultigetQueryItem updated = Get("lunch-1");
    EXPECT_EQ(SummaryOf(updated.strCalendarData), "Lunch moved");

    // The tag from the creation is stale since the update. The refusal has to leave the event in
    // place, or the delete with the current tag on the next line would fail.
    EXPECT_EQ(DeleteCalendarEvent({"lunch-1", created.strGetetag}, nullptr, nullptr), 412);
    ASSERT_EQ(DeleteCalendarEvent({"lunch-1", updated.strGetetag}, nullptr, nullptr), 0);
    // The event existed at this token, so its removal counts as a change. The update and the
    // delete since then come back as one item, with status 404 and no separate entry for the
    // update.
    const tagIncrementalSyncRequestRet afterDelete = Sync(afterCreate.strSyncToken);
    ASSERT_EQ(afterDelete.vecItem.size(), 1u);
    EXPECT_EQ(afterDelete.vecItem[0].strUid, "lunch-1");
    EXPECT_EQ(afterDelete.vecItem[0].iStatus, 404) << "listed as removed";
    EXPECT_FALSE(afterDelete.strSyncToken.empty());
    EXPECT_NE(afterDelete.strSyncToken, afterCreate.strSyncToken);
}

// The update of a whole object the caller read and changed: what it does not map (recurrence, an
// attendee, an alarm, another client's property) stays as the caller sends it; a stale tag is refused
// with 412, and a text that is not one calendar object is refused before anything is sent.
TEST_F(SdkCalendar, AWholeObjectUpdateKeepsWhatTheCallerKeptUnderItsEntityTag)
{
    ASSERT_EQ(CreateNewCalendarEvent(CalendarEvent("series-1", "Standup"), nullptr, nullptr), 0);
    const tagMultigetQueryItem created = Get("series-1");
    std::string text = created.strCalendarData;
    // The new lines go in just before the event's end, which keeps them, the nested alarm
    // included, inside the event and not in the calendar around it.
    const size_t end = text.find("END:VEVENT");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "RRULE:FREQ=DAILY;COUNT=5\r\nATTENDEE;CN=Lin:mailto:lin@example.com\r\n"
                     "X-OTHER-CLIENT:kept\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Standup\r\n"
                     "TRIGGER:-PT10M\r\nEND:VALARM\r\n");
    ASSERT_EQ(UpdateCalendarEventText({"series-1", created.strGetetag, text}, nullptr, nullptr), 0);
    EXPECT_EQ(UpdateCalendarEventText({"series-1", created.strGetetag, text}, nullptr, nullptr), 412)
        << "a stale entity tag";
    const tagMultigetQueryItem updated = Get("series-1");
    EXPECT_NE(updated.strGetetag, created.strGetetag);
    // Searched in the raw text: each piece is well below the 75 octets at which iCalendar lines
    // are folded, so no fold should split it.
    for (const char* kept : {"RRULE:FREQ=DAILY;COUNT=5", "ATTENDEE;CN=Lin:mailto:lin@example.com", "X-OTHER-CLIENT:kept",
                             "TRIGGER:-PT10M"})
        EXPECT_NE(updated.strCalendarData.find(kept), std::string::npos) << kept;

    // Nothing at all, an event without its calendar, and a calendar that never ends. The tag is
    // the current one, so -1 cannot be mistaken for a tag conflict, which would be 412.
    for (const char* refused : {"", "BEGIN:VEVENT\r\nEND:VEVENT\r\n", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"})
        EXPECT_EQ(UpdateCalendarEventText({"series-1", updated.strGetetag, refused}, nullptr, nullptr), -1) << refused;
    // A uid with a path step and, below, a tag whose line break would begin another header line
    // are refused the same way, although the text itself is the one accepted before.
    EXPECT_EQ(UpdateCalendarEventText({"../series-1", updated.strGetetag, text}, nullptr, nullptr), -1);
    EXPECT_EQ(UpdateCalendarEventText({"series-1", "\"1\"\r\nX-Injected: 1", text}, nullptr, nullptr), -1);
    // A stored update changes the tag, as checked above, so the same tag means the object was not
    // rewritten.
    EXPECT_EQ(Get("series-1").strGetetag, updated.strGetetag) << "nothing was sent";
}

// Each record type has its own result function and queue, so every Take here can only return the
// answer of the request of its kind.
TEST_F(SdkCalendar, DiscoveryQueriesAndNotificationsAnswerWithTheUserPointer)
{
    tagDetectOptionsAndDAVRet options;
    ASSERT_EQ(DetectOptionsAndDAV({}, options, CAnswer<tagDetectOptionsAndDAVRet>::Callback(), &m_marker), 0);
    const auto allowed = CAnswer<tagDetectOptionsAndDAVRet>::Take();
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->pUser, &m_marker);
    EXPECT_EQ(allowed->strDAV, "1,3,calendar-access");
    EXPECT_TRUE(options.strDAV.empty());

    tagDetectResourcetypeSupportedPara type;
    // Depth 0 asks about the collection itself and not about its members.
    type.strDepth = "0";
    tagDetectResourcetypeSupportedRet collection;
    ASSERT_EQ(DetectResourcetypeSupported(type, collection,
                                          CAnswer<tagDetectResourcetypeSupportedRet>::Callback(), &m_marker),
              0);
    const auto found = CAnswer<tagDetectResourcetypeSupportedRet>::Take();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pUser, &m_marker);
    EXPECT_EQ(found->strHref, "/cal/dav/user/86" + Account() + "/calendar/");
    tagDetectHomeSetInBoxOutBoxRet home;
    ASSERT_EQ(
        DetectHomeSetInBoxOutBox({}, home, CAnswer<tagDetectHomeSetInBoxOutBoxRet>::Callback(), &m_marker),
        0);
    EXPECT_EQ(CAnswer<tagDetectHomeSetInBoxOutBoxRet>::Take()->pUser, &m_marker);

    ASSERT_EQ(CreateNewCalendarEvent(CalendarEvent("jan", "January"),
                                     CAnswer<tagCreateNewCalendarEventRet>::Callback(), &m_marker),
              0);
    EXPECT_EQ(CAnswer<tagCreateNewCalendarEventRet>::Take()->pUser, &m_marker);
    // Lies outside the range queried next: 5 March is after the end on 1 February. A single item,
    // jan, therefore shows that the server applied the range and did not list everything.
    ASSERT_EQ(CreateNewCalendarEvent(CalendarEvent("mar", "March", "20240305T120000"), nullptr, nullptr), 0);
    tagConditionQueryPara january;
    january.strStart = "20240101T000000Z";
    january.strEnd = "20240201T000000Z";
    tagConditionQueryRet inJanuary;
    ASSERT_EQ(ConditionQuery(january, inJanuary, CAnswer<tagConditionQueryRet>::Callback(), &m_marker), 0);
    const auto queried = CAnswer<tagConditionQueryRet>::Take();
    ASSERT_TRUE(queried);
    EXPECT_EQ(queried->pUser, &m_marker);
    ASSERT_EQ(queried->vecItem.size(), 1u);
    EXPECT_EQ(queried->vecItem[0].strUid, "jan");

    // The ampersand has a special meaning in XML and in URL queries; reading the path back
    // unchanged below shows that it was carried as plain data.
    ASSERT_EQ(PushNotification({-5, "20240101T000000Z", "/cal/a&b/"},
                               CAnswer<tagPushNotificationRet>::Callback(), &m_marker),
              0);
    EXPECT_EQ(CAnswer<tagPushNotificationRet>::Take()->pUser, &m_marker);
    ASSERT_EQ(RemindNotification({7, "jan"}, nullptr, nullptr), 0);
    // The answers do not show what arrived, so the cloud's own list is read through its control
    // route. It holds the notifications in the order sent: the push with its path first, then the
    // reminder with its uid.
    bool parsed = false;
    const Json::Value answer = testsupport::ParseJson(
        m_cloud.Control("GET", "/localcloud/control/caldav/notifications?account=" + Account()).body,
        &parsed);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(answer["notifications"].size(), 2u);
    EXPECT_EQ(answer["notifications"][0]["href"].asString(), "/cal/a&b/");
    EXPECT_EQ(answer["notifications"][1]["uid"].asString(), "jan");
}

} // namespace
