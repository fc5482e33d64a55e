// A store item's round trip through the local cloud's CalDAV calendar, as the sync makes it: read from
// the store, sent as the SDK's event record, fetched back by multiget, parsed, and written into the
// store again. Texts with the characters iCalendar escapes, line breaks and UTF-8 outside GBK, the times,
// the all-day state and the reminder come back unchanged; nothing is escaped twice.
#include "CalendarCloud.h"
#include "LocalZone.h"

#include "app/CalendarFileStore.h"

#include <gtest/gtest.h>

namespace {

using apptest::CLocalZone;

class CalEventRoundTrip : public apptest::CalendarCloudTest
{
};

TEST_F(CalEventRoundTrip, StoreItemsComeBackFromTheCloudUnchanged)
{
    const CLocalZone zone("Europe/Berlin");
    const std::string store = m_dir.File("calendar.ics");
    ASSERT_EQ(CCalendarFileStore::Create(store), 0);
    CCalendarFileStore local(store);

    ServerCalEvent timed;
    timed.strSummary = "Plan; budget, Q3 \\ review 😀";
    timed.strDescription = "first line\nsecond line, with; marks\n\n𠀀 and ☃ and Ā";
    timed.strLocation = "Zürich; 会议室 \\ 2";
    timed.tStart = CLocalZone::At(2024, 7, 5, 9, 30);
    timed.tEnd = CLocalZone::At(2024, 7, 5, 11);
    timed.bReminderSet = true;
    timed.nReminderMinutes = 45;
    ServerCalEvent allDay;
    allDay.strSummary = "Holiday";
    allDay.strDescription = "away";
    allDay.strLocation = "home";
    allDay.tStart = CLocalZone::At(2024, 12, 24);
    allDay.tEnd = CLocalZone::At(2024, 12, 27);
    ASSERT_TRUE(local.Add(timed));
    ASSERT_TRUE(local.Add(allDay));

    std::map<std::string, OutlookCalItem> items;
    ASSERT_EQ(local.ReadAll(items), 0);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& [entryId, item] : items) {
        SCOPED_TRACE(item.strSubject);
        const ServerCalEvent& sent = entryId == timed.UID ? timed : allDay;
        const std::string uid = PutEvent(item);
        tagMultigetQueryPara para;
        para.vecUid = {uid};
        tagMultigetQueryRet ret;
        ASSERT_EQ(MultigetQuery(para, ret, nullptr, nullptr), 0);
        ASSERT_EQ(ret.vecItem.size(), 1u);
        const std::string& data = ret.vecItem[0].strCalendarData;
        EXPECT_EQ(data.find("\\\\;"), std::string::npos) << data;
        EXPECT_EQ(data.find("\\\\,"), std::string::npos) << data;

        ServerCalEvent back;
        CCalEventMapping::ParserNimbraCalendar(back, data);
        EXPECT_EQ(back.UID, uid);
        EXPECT_EQ(back.strSummary, sent.strSummary);
        EXPECT_EQ(back.strDescription, sent.strDescription);
        EXPECT_EQ(back.strLocation, sent.strLocation);
        EXPECT_EQ(back.tStart, sent.tStart);
        EXPECT_EQ(back.tEnd, sent.tEnd);
        EXPECT_EQ(back.bReminderSet, sent.bReminderSet);
        EXPECT_EQ(back.nReminderMinutes, sent.nReminderMinutes);

        // Into the store again, as a server-side change of the item.
        back.UID = entryId;
        ASSERT_TRUE(local.Modify(back));
        OutlookCalItem again;
        ASSERT_TRUE(local.Find(entryId, again));
        EXPECT_EQ(again.strSubject, item.strSubject);
        EXPECT_EQ(again.strBody, item.strBody);
        EXPECT_EQ(again.strLocation, item.strLocation);
        EXPECT_EQ(again.strStart, item.strStart);
        EXPECT_EQ(again.strEnd, item.strEnd);
        EXPECT_EQ(again.bAllDay, item.bAllDay);
        EXPECT_EQ(again.bReminderSet, item.bReminderSet);
        EXPECT_EQ(again.nReminderMinutes, item.nReminderMinutes);
    }
    EXPECT_TRUE(items.at(allDay.UID).bAllDay);
    EXPECT_FALSE(items.at(timed.UID).bAllDay);
}

} // namespace
