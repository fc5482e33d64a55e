// The calendar sync's event mapping: server events parsed in every time form iCalendar allows (UTC,
// TZID with and without the calendar's own VTIMEZONE, floating, daylight saving, DATE), reminders from
// every trigger form, only the master event's own properties taken, the record the SDK writes, new
// UIDs, and the all-day rule. Times are read in a zone set for the test (TZ), as a user elsewhere
// would see them.
#include "LocalZone.h"

#include "app/CalEventMapping.h"
#include "sdk/KestrelSdk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using apptest::CLocalZone;

// Feeds iCalendar texts to CCalEventMapping and checks the event that comes out, then goes the
// other way, from a store item to the SDK's record or to a patched event text. Calendar supplies
// the wrapper several tests share: event ev-1 with the summary Meeting, the caller's lines after
// it, and optional components such as a VTIMEZONE ahead of the event. Local times depend on the
// process's time zone, so tests that compare wall-clock texts construct a CLocalZone before they
// parse or compute a time.
std::string Calendar(const std::string& eventLines, const std::string& before = {})
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + before +
           "BEGIN:VEVENT\r\nUID:ev-1\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Meeting\r\n" + eventLines +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Its DTSTART of 1970 stands ahead of the event's in the text, so a reader that took the first
// DTSTART it met would get the start wrong.
const char* const kShanghaiZone = "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nBEGIN:STANDARD\r\n"
                                  "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nTZNAME:CST\r\n"
                                  "DTSTART:19700101T000000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
// The name is in no system database, so the offset of +3 hours can come from this block alone:
// 09:00 there is 06:00 UTC.
const char* const kOwnZone = "BEGIN:VTIMEZONE\r\nTZID:Office Time\r\nBEGIN:STANDARD\r\n"
                             "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nDTSTART:19700101T000000\r\n"
                             "END:STANDARD\r\nEND:VTIMEZONE\r\n";

// One text with the wall-clock times it must give on a machine in the given zone. The expected
// times are compared as texts, in the form 2024-01-05 09:00.
struct TimeCase
{
    const char* name;
    const char* zone; // the machine's
    std::string text;
    const char* start; // local
    // Exclusive for all-day events, as in iCalendar: an end of 2024-01-07 00:00 after a start on
    // the 5th covers the 5th and the 6th.
    const char* end;
    bool allDay;
};

TEST(CalEventMapping, StartAndEndInEveryTimeFormLandOnTheirLocalWallClock)
{
    // The expected times are worked out through UTC. For example, 09:00 in New York in July is
    // 13:00 UTC and so 15:00 in Berlin, while 07:00 UTC is 09:00 in Berlin in July but 08:00 in
    // January. A DATE without an end runs to the next midnight, and PT90M from 09:00 ends at
    // 10:30.
    const TimeCase cases[] = {
        {"UTC in UTC+8", "Asia/Shanghai", Calendar("DTSTART:20131205T010000Z\r\nDTEND:20131205T020000Z\r\n"),
         "2013-12-05 09:00", "2013-12-05 10:00", false},
        {"UTC in daylight saving", "Europe/Berlin",
         Calendar("DTSTART:20240705T070000Z\r\nDTEND:20240705T080000Z\r\n"), "2024-07-05 09:00", "2024-07-05 10:00",
         false},
        {"UTC in winter", "Europe/Berlin", Calendar("DTSTART:20240105T070000Z\r\nDTEND:20240105T080000Z\r\n"),
         "2024-01-05 08:00", "2024-01-05 09:00", false},
        {"TZID of the system's database", "Europe/Berlin",
         Calendar("DTSTART;TZID=America/New_York:20240705T090000\r\nDTEND;TZID=America/New_York:20240705T100000\r\n"),
         "2024-07-05 15:00", "2024-07-05 16:00", false},
        {"TZID of the calendar's own VTIMEZONE", "UTC",
         Calendar("DTSTART;TZID=Office Time:20240105T090000\r\nDTEND;TZID=Office Time:20240105T100000\r\n", kOwnZone),
         "2024-01-05 06:00", "2024-01-05 07:00", false},
        {"floating is local", "Europe/Berlin", Calendar("DTSTART:20240705T090000\r\nDTEND:20240705T100000\r\n"),
         "2024-07-05 09:00", "2024-07-05 10:00", false},
        {"DATE is all-day", "Europe/Berlin",
         Calendar("DTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240107\r\n"), "2024-01-05 00:00",
         "2024-01-07 00:00", true},
        {"DATE without an end lasts its day", "Asia/Shanghai", Calendar("DTSTART;VALUE=DATE:20240105\r\n"),
         "2024-01-05 00:00", "2024-01-06 00:00", true},
        {"DURATION instead of DTEND", "UTC", Calendar("DTSTART:20240105T090000Z\r\nDURATION:PT90M\r\n"),
         "2024-01-05 09:00", "2024-01-05 10:30", false},
        {"a VTIMEZONE's STANDARD DTSTART leaves the start alone", "Asia/Shanghai",
         Calendar("DTSTART:20131205T010000Z\r\nDTEND:20131205T020000Z\r\n", kShanghaiZone), "2013-12-05 09:00",
         "2013-12-05 10:00", false},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must precede the parse: floating times and DATE values take their meaning from this
        // zone, and Text below prints in it.
        const CLocalZone zone(c.zone);
        ServerCalEvent event;
        CCalEventMapping::ParserNimbraCalendar(event, c.text);
        EXPECT_EQ(event.UID, "ev-1");
        EXPECT_EQ(CLocalZone::Text(event.tStart), c.start);
        EXPECT_EQ(CLocalZone::Text(event.tEnd), c.end);
        EXPECT_EQ(event.bAllDay, c.allDay);
    }
}

TEST(CalEventMapping, TriggersGiveMinutesBeforeTheStart)
{
    const CLocalZone zone("UTC");
    // The event lasts two hours, so a trigger counted from its end gives another result than one
    // counted from its start.
    const std::string times = "DTSTART:20240105T090000Z\r\nDTEND:20240105T110000Z\r\n";
    // Puts the trigger into an otherwise fixed VALARM inside the event, so the cases differ in
    // that line alone.
    const auto alarm = [&](const std::string& trigger) {
        return Calendar(times + "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n" + trigger + "\r\nEND:VALARM\r\n");
    };
    // The minutes are measured back from the start at 09:00. A week is 7 * 1440 = 10080; the
    // absolute 08:30 gives 30; three hours before the end at 11:00 is 08:00, which gives 60. A
    // trigger ten minutes after the start is held at 0 and still counts as a reminder.
    const struct
    {
        std::string text;
        bool set;
        // Also 0 when there is no alarm, so set is what tells "at the start" from "no reminder".
        int minutes;
    } cases[] = {
        {alarm("TRIGGER:-PT15M"), true, 15},
        {alarm("TRIGGER:-PT1H"), true, 60},
        {alarm("TRIGGER:-P1D"), true, 1440},
        {alarm("TRIGGER:-P1W"), true, 10080},
        {alarm("TRIGGER:-PT1H30M"), true, 90},
        {alarm("TRIGGER;VALUE=DATE-TIME:20240105T083000Z"), true, 30},
        {alarm("TRIGGER;RELATED=END:-PT3H"), true, 60},
        {alarm("TRIGGER:PT10M"), true, 0},
        {Calendar(times), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ServerCalEvent event;
        CCalEventMapping::ParserNimbraCalendar(event, c.text);
        EXPECT_EQ(event.bReminderSet, c.set);
        EXPECT_EQ(event.nReminderMinutes, c.minutes);
    }
}

TEST(CalEventMapping, OnlyTheMasterEventsOwnPropertiesAreTaken)
{
    const CLocalZone zone("UTC");
    // A changed single occurrence with the same UID as the series. It is placed first in the
    // calendar, so taking the first VEVENT, or matching by UID alone, would yield "Moved once".
    const std::string override = "BEGIN:VEVENT\r\nUID:ev-1\r\nRECURRENCE-ID:20240112T090000Z\r\n"
                                 "DTSTART:20240112T150000Z\r\nSUMMARY:Moved once\r\nDESCRIPTION:only that day\r\n"
                                 "END:VEVENT\r\n";
    // The alarm carries a SUMMARY and a DESCRIPTION of its own, after the event's. Taking either
    // would overwrite "Weekly" or "The agenda".
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + override +
        "BEGIN:VEVENT\r\nUID:ev-1\r\nDTSTART:20240105T090000Z\r\nDTEND:20240105T100000Z\r\n"
        "RRULE:FREQ=WEEKLY\r\nSUMMARY:Weekly\r\nDESCRIPTION:The agenda\r\nLOCATION:Room 4\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nSUMMARY:Alarm summary\r\nDESCRIPTION:Weekly\r\nTRIGGER:-PT5M\r\n"
        "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ServerCalEvent event;
    CCalEventMapping::ParserNimbraCalendar(event, text);
    EXPECT_EQ(event.strSummary, "Weekly");
    EXPECT_EQ(event.strDescription, "The agenda");
    EXPECT_EQ(event.strLocation, "Room 4");
    EXPECT_EQ(CLocalZone::Text(event.tStart), "2024-01-05 09:00");
    // The trigger is the one thing taken from the alarm; its texts are not.
    EXPECT_EQ(event.nReminderMinutes, 5);
    // Follows from the RRULE of the master event.
    EXPECT_TRUE(event.bRecurring);
}

TEST(CalEventMapping, TextsComeBackUnescapedAndWhole)
{
    // The C++ literal doubles the backslashes. The calendar text itself holds \n, \, and \; and
    // \\, which must come back as a line break, a comma, a semicolon and one backslash.
    const std::string text = Calendar("DTSTART:20240105T090000Z\r\nDESCRIPTION:line one\\nline two\\, 二\\; \\\\ 😀\r\n"
                                      "LOCATION:Café \\; Ü\r\n");
    ServerCalEvent event;
    CCalEventMapping::ParserNimbraCalendar(event, text);
    EXPECT_EQ(event.strDescription, "line one\nline two, 二; \\ 😀");
    EXPECT_EQ(event.strLocation, "Café ; Ü");
}

TEST(CalEventMapping, TextsWithoutAnEventLeaveTheEventWithoutUid)
{
    for (const std::string& text : {std::string(), std::string("not a calendar"),
                                   std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n")}) {
        // A new event for each text: the test shows that the UID stays empty, which is how a
        // caller can tell that no event was read, not that an earlier UID is cleared.
        ServerCalEvent event;
        CCalEventMapping::ParserNimbraCalendar(event, text);
        EXPECT_TRUE(event.UID.empty()) << text;
    }
}

TEST(CalEventMapping, TheRecordCarriesTheItemInTheSdksFieldsAndItsAlarmWhenTheReminderIsSet)
{
    OutlookCalItem item;
    item.strCreated = "20240101T080000Z";
    item.strLastModified = "20240102T080000Z";
    // The stamp is given the start's value, so the record's strDtstamp is expected to equal its
    // strDtstart.
    item.strStart = item.strStamp = "20240105T090000Z";
    item.strEnd = "20240105T100000Z";
    // Holds the three marks that iCalendar escapes. They must reach the record as they are, since
    // escaping them here as well would double the backslashes in the calendar.
    item.strSubject = "a;b,c\\d";
    item.strBody = "one\ntwo";
    item.strLocation = "Room";
    item.nReminderMinutes = 15;
    // Both flags are switched together here and below, so the test does not tell which of them
    // decides about the alarm.
    item.bReminderSet = item.bAlarm = true;

    tagCreateNewCalendarEventPara create;
    // The etag is passed through as given: "*" for the new item and, for the update below, "7"
    // with the quotation marks as part of the value.
    CCalEventMapping::FillEventFields(item, "uid-1", "*", create);
    EXPECT_EQ(create.strEtag, "*");
    EXPECT_EQ(create.strCreated, "20240101T080000Z");
    EXPECT_EQ(create.strLastModified, "20240102T080000Z");
    EXPECT_EQ(create.strDtstamp, "20240105T090000Z");
    EXPECT_EQ(create.strUid, "uid-1");
    EXPECT_EQ(create.strSummary, "a;b,c\\d") << "escaped once, by the SDK's writer";
    EXPECT_EQ(create.strDescription, "one\ntwo");
    EXPECT_EQ(create.strDtstart, "20240105T090000Z");
    EXPECT_EQ(create.strDtend, "20240105T100000Z");
    EXPECT_EQ(create.strLocation, "Room");
    EXPECT_EQ(create.strAlarmAction, "DISPLAY");
    // Built from nReminderMinutes: 15 becomes -PT15M, a duration before the start.
    EXPECT_EQ(create.strAlarmTrigger, "-PT15M");
    // The alarm shows the item's subject, not its body.
    EXPECT_EQ(create.strAlarmDescription, "a;b,c\\d");
    EXPECT_TRUE(create.bAlarm);
    EXPECT_TRUE(create.strExtraText.empty());

    item.bReminderSet = item.bAlarm = false;
    // Another record type than the one for creation, filled by the same call.
    tagUpdateCalendarEventPara update;
    CCalEventMapping::FillEventFields(item, "uid-1", "\"7\"", update);
    EXPECT_EQ(update.strEtag, "\"7\"");
    EXPECT_FALSE(update.bAlarm);
}

TEST(CalEventMapping, CreatedUidsAreLowerCaseUuidsOf36Characters)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string uid;
        ASSERT_TRUE(CCalEventMapping::CreateItemUID(uid));
        ASSERT_EQ(uid.size(), 36u);
        // The form is 8-4-4-4-12: hyphens at 8, 13, 18 and 23, and 32 hexadecimal digits around
        // them. An upper-case digit fails.
        for (size_t at = 0; at < uid.size(); ++at) {
            if (at == 8 || at == 13 || at == 18 || at == 23)
                EXPECT_EQ(uid[at], '-') << uid;
            else
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(uid[at])) || (uid[at] >= 'a' && uid[at] <= 'f'))
                    << uid;
        }
        seen.insert(uid);
    }
    // A UID that came up twice would leave the set smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(CalEventMapping, AllDayIsMidnightToALaterMidnightOfTheLocalCalendar)
{
    // Declared before the table, because At computes the cases' times in this zone. Berlin is used
    // for its clock changes.
    const CLocalZone zone("Europe/Berlin");
    // The length in seconds cannot decide. 31 March 2024 lasts 23 hours and 27 October 25, and
    // both are all-day, while 09:00 to the next 09:00 is exactly 24 hours and is not. An end equal
    // to the start is not all-day either.
    const struct
    {
        const char* name;
        std::time_t start;
        std::time_t end;
        bool allDay;
    } cases[] = {
        {"midnight to the next midnight", CLocalZone::At(2024, 1, 5), CLocalZone::At(2024, 1, 6), true},
        {"three days", CLocalZone::At(2024, 1, 5), CLocalZone::At(2024, 1, 8), true},
        {"midnight to 23:59", CLocalZone::At(2024, 1, 5), CLocalZone::At(2024, 1, 5, 23, 59), false},
        {"midnight to midnight", CLocalZone::At(2024, 1, 5), CLocalZone::At(2024, 1, 5), false},
        {"a day of 23 hours", CLocalZone::At(2024, 3, 31), CLocalZone::At(2024, 4, 1), true},
        {"a day of 25 hours", CLocalZone::At(2024, 10, 27), CLocalZone::At(2024, 10, 28), true},
        {"09:00 to the next 09:00", CLocalZone::At(2024, 1, 5, 9), CLocalZone::At(2024, 1, 6, 9), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCalEventMapping::CheckAllDayEvent(c.start, c.end), c.allDay) << c.name;
}

TEST(CalEventMapping, PairingTextsFoldCrLfOnly)
{
    // The two CR LF pairs become LF; the single CR after b and the single LF after c stay as they
    // are.
    EXPECT_EQ(CCalEventMapping::TransferDescription("a\r\nb\rc\nd\r\n"), "a\nb\rc\nd\n");
    EXPECT_EQ(CCalEventMapping::FormatUtc(0), "19700101T000000Z");
}

// A CR that is not part of a CR LF pair ends its line: libical would keep it inside the value and drop
// it when writing the value back, so the patched event came back under another UID.
TEST(CalEventMapping, AStrayCrEndsItsLineSoAPatchedEventKeepsItsUid)
{
    struct Case
    {
        const char* name;
        std::string text;
        // Expected from the first parse and again after the patched text is parsed.
        const char* uid;
    };
    const std::string head = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n";
    const std::string tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // In the first case the CR cuts the line into UID:u2 and ID:u2. Kept inside the value and
    // dropped on writing, it would turn the UID into u2ID:u2. The CR after the DATE is no line end
    // pair either, because other bytes stand between it and the LF.
    const Case cases[] = {
        {"a CR inside the UID line", head + "UID:u2\rID:u2\r\nDTSTART;VALUE=DATE:20240701\r\xff\xff\xff\n" + tail, "u2"},
        {"CR alone as every line end", "BEGIN:VCALENDAR\rBEGIN:VEVENT\rUID:ev-9\rDTSTART:20240105T090000Z\r"
                                       "END:VEVENT\rEND:VCALENDAR\r",
         "ev-9"},
        {"LF alone as every line end", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:ev-8\nEND:VEVENT\nEND:VCALENDAR\n", "ev-8"},
        {"a CR ending the text", head + "UID:ev-7\r\n" + tail + "\r", "ev-7"},
    };
    // The checks below cover the UID, the texts and the reminder. The times are filled in but not
    // compared, so no zone is set.
    OutlookCalItem item;
    item.strSubject = "subject, with; marks";
    item.strBody = "line one\nline two";
    item.strLocation = "room";
    item.tStart = CLocalZone::At(2024, 1, 5, 9);
    item.tEnd = CLocalZone::At(2024, 1, 5, 10);
    item.bReminderSet = item.bAlarm = true;
    item.nReminderMinutes = 15;
    for (const auto& c : cases) {
        ServerCalEvent before;
        CCalEventMapping::ParserNimbraCalendar(before, c.text);
        EXPECT_EQ(before.UID, c.uid) << c.name;
        std::string patched;
        ASSERT_TRUE(CCalEventMapping::PatchEventText(c.text, item, patched)) << c.name;
        // A second parse into a new event, so nothing from the first can hide a loss. The source
        // texts have no summary, description, location or alarm, so these values must come from
        // the patch.
        ServerCalEvent after;
        CCalEventMapping::ParserNimbraCalendar(after, patched);
        EXPECT_EQ(after.UID, c.uid) << c.name;
        EXPECT_EQ(after.strSummary, item.strSubject) << c.name;
        EXPECT_EQ(after.strDescription, item.strBody) << c.name;
        EXPECT_EQ(after.strLocation, item.strLocation) << c.name;
        EXPECT_EQ(after.nReminderMinutes, 15) << c.name;
    }
    // libical writes nothing for a form feed or a backspace in a text: such a UID cannot be written back.
    for (const char* uid : {"a\\fb", "a\\bb", "a\fb"}) {
        // A planted value: finding it gone shows that a refused patch empties the output instead
        // of leaving an old text to be sent.
        std::string patched = "left";
        // The first two UIDs hold a backslash escape that stands for the control character; the
        // third holds the form feed byte itself.
        EXPECT_FALSE(CCalEventMapping::PatchEventText(head + "UID:" + uid + "\r\n" + tail, item, patched)) << uid;
        EXPECT_TRUE(patched.empty()) << uid;
    }
}

} // namespace
