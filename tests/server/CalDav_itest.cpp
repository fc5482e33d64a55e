// CCalDav against the local cloud's CalDAV server over loopback, signed in by the hand-over: the event
// round trip of the calendar sync (create only if new, read back by multiget, update and delete under
// the entity tag, incremental sync from a token), uids with reserved characters, a sync answer cut
// short with 507, the time-range query, discovery, notifications, and the asynchronous form through
// the dispatcher. Summaries with commas and line breaks are checked as libical reads the stored
// object, so an escaping fault shows as a changed value, not as changed text.
#include "CalendarEvents.h"
#include "support/Delivery.h"
#include "support/SignedInCloud.h"

#include "inc/CalDav/CalDav.h"
#include "inc/server/src/ServerCallBack.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using servertest::CalendarEvent;
using servertest::CDelivery;
using servertest::SummaryOf;

// Takes a copy of the whole record, because the reference that OnSynced receives need not outlive
// the call while the test checks the fields afterwards.
CDelivery<std::pair<int, tagIncrementalSyncRequestRet>> g_synced;
void OnSynced(int result, const tagIncrementalSyncRequestRet& ret)
{
    g_synced.Put({result, ret});
}
// Only the result and the user pointer are kept of a create's answer, since the asynchronous test
// compares nothing else.
CDelivery<std::pair<int, void*>> g_created;
void OnCreated(int result, const tagCreateNewCalendarEventRet& ret)
{
    g_created.Put({result, ret.pUser});
}

// The helpers use the synchronous form, with a null function and a null user pointer, so that a
// test reads as a sequence of requests and their answers. A derived fixture changes the server's
// behaviour through SyncLimit alone.
class CalDavCloud : public servertest::SignedInCloudTest
{
protected:
    // Level 3 logs bodies too, so the search for secrets covers everything the server saw.
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        // The file is written before the options are returned, so --config names a file that
        // already exists. The call to SyncLimit is virtual: this fixture writes
        // {"caldav_sync_limit": 500}, the short one 2.
        testsupport::WriteFile(m_settings.File("cloud.json"),
                               "{\"caldav_sync_limit\": " + std::to_string(SyncLimit()) + "}");
        return {.extraArgs = {"--log-level", "3", "--config", m_settings.File("cloud.json")}};
    }
    // Far above the four events that the largest test of this fixture creates, so none of its sync
    // answers is cut short.
    virtual int SyncLimit() const { return 500; }

    // Returns the outcome of the call itself: 0 when the event was created, the HTTP status when
    // the server refused it (412 for an existing uid).
    static int Create(const tagCreateNewCalendarEventPara& para)
    {
        tagCreateNewCalendarEventRet ret;
        return CCalDav::CreateNewCalendarEvent(para, ret, nullptr, nullptr);
    }

    // The assignment through the common base copies the event's fields from the create record into
    // the update record. The tag is set after it, so that nothing copied can take the place of the
    // caller's tag.
    static int Update(tagCreateNewCalendarEventPara para, const std::string& etag)
    {
        tagUpdateCalendarEventPara update;
        static_cast<tagCalendarEventFields&>(update) = para;
        update.strEtag = etag;
        tagUpdateCalendarEventRet ret;
        return CCalDav::UpdateCalendarEvent(update, ret, nullptr, nullptr);
    }

    // An event that does not exist is no failure of the request: the call still returns 0 and its
    // one item carries 404. An empty answer fails the size check and yields a default item, so
    // callers never index an empty list. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    static tagMultigetQueryItem Get(const std::string& uid)
    {
        tagMultigetQueryPara para;
        para.vecUid = {uid};
        tagMultigetQueryRet ret;
        EXPECT_EQ(CCalDav::MultigetQuery(para, ret, nullptr, nullptr), 0);
        EXPECT_EQ(ret.vecItem.size(), 1u);
        return ret.vecItem.empty() ? tagMultigetQueryItem{} : ret.vecItem[0];
    }

    // An empty token asks for a first sync; the strSyncToken of one answer is the argument for the
    // next call. The helper demands success, so the test of an unknown token makes its request
    // directly.
    static tagIncrementalSyncRequestRet Sync(const std::string& token)
    {
        tagIncrementalSyncRequestPara para;
        para.strSyncToken = token;
        tagIncrementalSyncRequestRet ret;
        EXPECT_EQ(CCalDav::IncrementalSyncRequest(para, ret, nullptr, nullptr), 0);
        return ret;
    }

    testsupport::TempDir m_settings;
};

TEST_F(CalDavCloud, EventRoundTripWithIncrementalSync)
{
    // Taken before the event exists, so that a later sync from this token has to list the create.
    const std::string start = Sync("").strSyncToken;
    ASSERT_FALSE(start.empty());

    // Comma, semicolon, backslash and line break are the characters that iCalendar escapes in a
    // text value. The doubled backslash of the literal is a single one in the string.
    const std::string summary = "Lunch, with Bob\nand Alice; bring \\ cash";
    const tagCreateNewCalendarEventPara lunch = CalendarEvent("lunch-1", summary);
    ASSERT_EQ(Create(lunch), 0);
    EXPECT_EQ(Create(lunch), 412) << "If-None-Match * on an existing event";

    const tagMultigetQueryItem created = Get("lunch-1");
    EXPECT_EQ(created.strUid, "lunch-1");
    EXPECT_EQ(created.iStatus, 200);
    // Two quotes with something between them make at least three characters. It is an ASSERT
    // because front() on an empty string is undefined.
    ASSERT_GE(created.strGetetag.size(), 3u);
    EXPECT_EQ(created.strGetetag.front(), '"');
    EXPECT_EQ(SummaryOf(created.strCalendarData), summary);

    // The refused second create left no trace: one item for one change.
    const tagIncrementalSyncRequestRet afterCreate = Sync(start);
    ASSERT_EQ(afterCreate.vecItem.size(), 1u);
    EXPECT_EQ(afterCreate.vecItem[0].strUid, "lunch-1");
    EXPECT_EQ(afterCreate.vecItem[0].iStatus, 200);
    EXPECT_EQ(afterCreate.vecItem[0].strGetetag, created.strGetetag);
    EXPECT_NE(afterCreate.strSyncToken, start);

    // The entity tag as the multistatus wrote it, quotes included, is sent quoted once.
    tagCreateNewCalendarEventPara moved = lunch;
    moved.strSummary = "Lunch moved";
    // The first update gives the event a new tag, which is why the identical second call fails its
    // precondition.
    ASSERT_EQ(Update(moved, created.strGetetag), 0);
    EXPECT_EQ(Update(moved, created.strGetetag), 412) << "a stale entity tag";
    const tagMultigetQueryItem updated = Get("lunch-1");
    EXPECT_EQ(SummaryOf(updated.strCalendarData), "Lunch moved");
    EXPECT_NE(updated.strGetetag, created.strGetetag);

    tagDeleteCalendarEventRet deleted;
    // The order matters: the stale tag must leave the event in place, or the delete with the
    // current tag could not return 0. The third call then finds nothing and gets 404 instead of
    // 412.
    EXPECT_EQ(CCalDav::DeleteCalendarEvent({"lunch-1", created.strGetetag}, deleted, nullptr, nullptr), 412);
    ASSERT_EQ(CCalDav::DeleteCalendarEvent({"lunch-1", updated.strGetetag}, deleted, nullptr, nullptr), 0);
    EXPECT_EQ(CCalDav::DeleteCalendarEvent({"lunch-1", updated.strGetetag}, deleted, nullptr, nullptr), 404);

    // An update and a delete lie between the two tokens, yet one item comes back: a sync reports
    // the last state of each uid, not the single steps. A deleted event has status 404 and no
    // entity tag.
    const tagIncrementalSyncRequestRet afterDelete = Sync(afterCreate.strSyncToken);
    ASSERT_EQ(afterDelete.vecItem.size(), 1u);
    EXPECT_EQ(afterDelete.vecItem[0].strUid, "lunch-1");
    EXPECT_EQ(afterDelete.vecItem[0].iStatus, 404);
    EXPECT_TRUE(afterDelete.vecItem[0].strGetetag.empty());
    EXPECT_FALSE(afterDelete.strSyncToken.empty());
    EXPECT_NE(afterDelete.strSyncToken, afterCreate.strSyncToken);
    EXPECT_EQ(Get("lunch-1").iStatus, 404);
    EXPECT_TRUE(Sync(afterDelete.strSyncToken).vecItem.empty());
    EXPECT_TRUE(Sync("").vecItem.empty()) << "a first sync lists live events only";

    // Every change raised the calendar's change event (journal kind 3) for the push servers.
    const Json::Value published =
        Control("GET", "/localcloud/control/journal/published?account=" + m_cloud.Account());
    // Unlike the sync answer, the journal keeps each step. The filter drops entries of other kinds
    // and other items.
    std::vector<int> ops;
    for (const Json::Value& change : published["changes"]) {
        if (change["kind"].asInt() == 3 && change["item_id"].asString() == "lunch-1")
            ops.push_back(change["op"].asInt());
    }
    // The refused requests (412 and 404) published nothing, so exactly three entries remain, in
    // the order of the changes.
    EXPECT_EQ(ops, (std::vector<int>{1, 2, 3})); // create, update, delete
}

TEST_F(CalDavCloud, UidsWithReservedCharactersNameOneResource)
{
    // In a URL a space, ? or # would break or end the path, % and + could be decoded to something
    // else, and ".." would name the parent. The last uid starts with one non-ASCII character,
    // written as its three UTF-8 bytes.
    const std::vector<std::string> uids = {"a b?c#d", "100%+x", "..", "\xE4\xB8\xAD@host"};
    for (const std::string& uid : uids)
        ASSERT_EQ(Create(CalendarEvent(uid, "s " + uid)), 0) << uid;
    // Read back only after all are created: had two uids led to the same resource, the later
    // create or the summary, which contains the uid, would show it.
    for (const std::string& uid : uids) {
        const tagMultigetQueryItem item = Get(uid);
        EXPECT_EQ(item.strUid, uid);
        EXPECT_EQ(item.iStatus, 200) << uid;
        EXPECT_EQ(SummaryOf(item.strCalendarData), "s " + uid);
    }
    const tagIncrementalSyncRequestRet all = Sync("");
    std::vector<std::string> listed;
    for (const tagIncrementalSyncItem& item : all.vecItem)
        listed.push_back(item.strUid);
    // Both lists are sorted because the order in which a sync lists events is not under test here.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = uids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    tagCreateNewCalendarEventRet ret;
    // A slash in a uid is refused with -1, which is not an HTTP status.
    EXPECT_EQ(CCalDav::CreateNewCalendarEvent(CalendarEvent("a/b", "x"), ret, nullptr, nullptr), -1);
}

TEST_F(CalDavCloud, AsynchronousRequestsReachTheirFunctionWithTheUserPointer)
{
    // Registered before the first request, since the completion finds its kind by the function's
    // address.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnCreated), EN_CALDAV_CREATE_NEW_CALENDAR_EVENT);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnSynced), EN_CALDAV_INCREMENTAL_SYNC_REQUEST);
    int marker = 0;
    tagCreateNewCalendarEventRet untouched;
    ASSERT_EQ(CCalDav::CreateNewCalendarEvent(CalendarEvent("async-1", "a"), untouched, &OnCreated, &marker),
              0);
    const auto created = g_created.Take();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->first, 0);
    EXPECT_EQ(created->second, &marker);
    // The call returns 0 again although the event exists: for the asynchronous form 0 means only
    // that the request was started, and the 412 arrives at the function. Taking the first delivery
    // beforehand keeps the two answers apart.
    ASSERT_EQ(CCalDav::CreateNewCalendarEvent(CalendarEvent("async-1", "a"), untouched, &OnCreated, &marker),
              0);
    const auto again = g_created.Take();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first, 412);

    tagIncrementalSyncRequestRet record;
    ASSERT_EQ(CCalDav::IncrementalSyncRequest({}, record, &OnSynced, &marker), 0);
    const auto synced = g_synced.Take();
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->first, 0);
    EXPECT_EQ(synced->second.pUser, &marker);
    ASSERT_EQ(synced->second.vecItem.size(), 1u);
    EXPECT_EQ(synced->second.vecItem[0].strUid, "async-1");
    EXPECT_TRUE(record.vecItem.empty()) << "the caller's record is not touched";
}

TEST_F(CalDavCloud, DiscoveryOfPrincipalAndCollection)
{
    tagDetectOptionsAndDAVRet options;
    ASSERT_EQ(CCalDav::DetectOptionsAndDAV({}, options, nullptr, nullptr), 0);
    // REPORT is the method that CalDAV's multiget, time-range and sync requests are made with, so
    // the calendar sync depends on it being listed.
    EXPECT_NE(options.strAllow.find("REPORT"), std::string::npos) << options.strAllow;
    EXPECT_EQ(options.strDAV, "1,3,calendar-access");

    tagDetectResourcetypeSupportedPara type;
    // Depth 0 asks about the collection itself, without its members.
    type.strDepth = "0";
    tagDetectResourcetypeSupportedRet found;
    ASSERT_EQ(CCalDav::DetectResourcetypeSupported(type, found, nullptr, nullptr), 0);
    EXPECT_EQ(found.strHref, "/cal/dav/user/86" + m_cloud.Account() + "/calendar/");
    EXPECT_EQ(found.iStatus, 200);

    tagDetectHomeSetInBoxOutBoxRet home;
    EXPECT_EQ(CCalDav::DetectHomeSetInBoxOutBox({}, home, nullptr, nullptr), 0);
}

TEST_F(CalDavCloud, TimeRangeQueryAndUnknownSyncToken)
{
    // Noon on 5 January lies days away from both ends of the range, so the outcome does not hinge
    // on the time zone in which the start, written without a Z, is read.
    ASSERT_EQ(Create(CalendarEvent("jan", "January", "20240105T120000")), 0);
    ASSERT_EQ(Create(CalendarEvent("mar", "March", "20240305T120000")), 0);
    tagConditionQueryPara query;
    query.strStart = "20240101T000000Z";
    query.strEnd = "20240201T000000Z";
    tagConditionQueryRet found;
    ASSERT_EQ(CCalDav::ConditionQuery(query, found, nullptr, nullptr), 0);
    ASSERT_EQ(found.vecItem.size(), 1u);
    EXPECT_EQ(found.vecItem[0].strUid, "jan");
    EXPECT_EQ(SummaryOf(found.vecItem[0].strCalendarData), "January");

    tagIncrementalSyncRequestPara unknown;
    // A token the server does not know fails the request with 403. It is not treated like an empty
    // token, whose answer would list both events.
    unknown.strSyncToken = "99999999";
    tagIncrementalSyncRequestRet ret;
    EXPECT_EQ(CCalDav::IncrementalSyncRequest(unknown, ret, nullptr, nullptr), 403);
    EXPECT_TRUE(ret.vecItem.empty());
}

TEST_F(CalDavCloud, NotificationsArriveWithTheirValues)
{
    tagPushNotificationRet pushed;
    // The negative number and the characters &, < and > have to arrive unchanged, so a lost sign
    // or a missing or doubled escape would show in the comparison below.
    ASSERT_EQ(CCalDav::PushNotification({-5, "20240101T000000Z", "/cal/a&b<c>/"}, pushed, nullptr, nullptr),
              0);
    tagRemindNotificationRet reminded;
    ASSERT_EQ(CCalDav::RemindNotification({7, "x&y"}, reminded, nullptr, nullptr), 0);
    const Json::Value answer =
        Control("GET", "/localcloud/control/caldav/notifications?account=" + m_cloud.Account());
    // The size is asserted before indexing; the entries stand in the order in which they were
    // sent.
    ASSERT_EQ(answer["notifications"].size(), 2u);
    const Json::Value& push = answer["notifications"][0];
    EXPECT_EQ(push["kind"].asString(), "push");
    EXPECT_EQ(push["event_id"].asInt(), -5);
    EXPECT_EQ(push["dtstamp"].asString(), "20240101T000000Z");
    EXPECT_EQ(push["href"].asString(), "/cal/a&b<c>/");
    const Json::Value& remind = answer["notifications"][1];
    EXPECT_EQ(remind["kind"].asString(), "remind");
    EXPECT_EQ(remind["event_id"].asInt(), 7);
    EXPECT_EQ(remind["uid"].asString(), "x&y");
}

// A server that lists at most two changes per sync answer.
class CalDavShortCloud : public CalDavCloud
{
protected:
    int SyncLimit() const override { return 2; }
};

TEST_F(CalDavShortCloud, ATruncatedAnswerEndsInA507AndTheNextTokenGoesOn)
{
    // One event more than the limit of two, so the first answer has to be cut.
    for (const char* uid : {"e1", "e2", "e3"})
        ASSERT_EQ(Create(CalendarEvent(uid, uid)), 0);
    // Three items do not mean three changes: e1 and e2 are events, and the third entry, with an
    // empty uid and status 507, says that more is to come. The token of this answer covers only
    // what was listed, so the next sync starts with e3.
    const tagIncrementalSyncRequestRet first = Sync("");
    ASSERT_EQ(first.vecItem.size(), 3u);
    EXPECT_EQ(first.vecItem[0].strUid, "e1");
    EXPECT_EQ(first.vecItem[1].strUid, "e2");
    EXPECT_EQ(first.vecItem[2].strUid, "") << "the collection itself";
    EXPECT_EQ(first.vecItem[2].iStatus, 507);

    const tagIncrementalSyncRequestRet rest = Sync(first.strSyncToken);
    ASSERT_EQ(rest.vecItem.size(), 1u);
    EXPECT_EQ(rest.vecItem[0].strUid, "e3");
    EXPECT_EQ(rest.vecItem[0].iStatus, 200);
    EXPECT_TRUE(Sync(rest.strSyncToken).vecItem.empty());
}

} // namespace
