// CCalEventMapping (see CalEventMapping.h).
#include "app/CalEventMapping.h"

#include "app/IcalComponent.h"
#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <libical/ical.h>

#include <sys/random.h>

#include <cmath>
#include <cstdio>

using misc::LOG_DEBUG;
using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Converts between iCalendar text and the program's event records with libical. Reading picks the
// master event and copies its texts, times and reminder; patching edits that same event inside the
// parsed tree, so properties it does not touch stay in the text. The patch uses the readers to see
// whether times or reminder really differ. Both directions hold the library lock while they use
// the tree, and both handle times before the alarm, because a reminder is counted from the start
// or end. Event pointers belong to the parsed root and must not outlive it.
constexpr std::time_t kDay = 24 * 3600;

// The master of the events in root: the first VEVENT without RECURRENCE-ID (an override of one
// occurrence is not the event), else the first VEVENT; root itself when it is one.
icalcomponent* MasterEvent(icalcomponent* root)
{
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
        return root;
    icalcomponent* first = nullptr;
    for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        if (!first)
            first = event;
        if (!icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
            return event;
    }
    // Null when root has no VEVENT among its direct children; the callers treat that as a failure.
    return first;
}

std::string TextOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The day after a date's midnight, counted on the local calendar (a day need not last 24 hours).
std::time_t NextLocalMidnight(const icaltimetype& date, std::time_t fallback)
{
    icaltimetype next = date;
    // icaltime_adjust carries over month and year ends: 31 March becomes 1 April.
    icaltime_adjust(&next, 1, 0, 0, 0);
    // A plain 24 hours is preset in case the date cannot be converted.
    std::time_t out = fallback + kDay;
    CIcalComponent::Instant(next, out);
    return out;
}

void ReadTimes(icalcomponent* event, ServerCalEvent& out)
{
    const icaltimetype start = icalcomponent_get_dtstart(event);
    // Without a usable start the end is not read either, and the times stay as they were in out.
    if (!CIcalComponent::Instant(start, out.tStart))
        return;
    out.bAllDay = start.is_date != 0;
    // libical also works this end out from DURATION when the event has no DTEND.
    const icaltimetype end = icalcomponent_get_dtend(event);
    if (CIcalComponent::Instant(end, out.tEnd))
        return;
    // Without an end a date lasts its day and a date-time an instant (RFC 5545 3.6.1).
    out.tEnd = start.is_date ? NextLocalMidnight(start, out.tStart) : out.tStart;
}

// Minutes before the start at which the alarm fires; an alarm after the start counts as at the start.
void ReadTrigger(icalproperty* property, ServerCalEvent& out)
{
    const icaltriggertype trigger = icalproperty_get_trigger(property);
    std::time_t fires = 0;
    // A trigger holds either an absolute time or a duration; a null time means the duration
    // counts.
    if (!icaltime_is_null_time(trigger.time)) {
        if (!CIcalComponent::Instant(trigger.time, fires))
            return;
    } else {
        const icalparameter* related = icalproperty_get_first_parameter(property, ICAL_RELATED_PARAMETER);
        const bool fromEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
        // The duration is negative for an alarm before its anchor. For an event from 10:00 to
        // 11:00, -PT15M from the start fires at 9:45 and gives 15 minutes. The same duration from
        // the end fires at 10:45, after the start, and gives 0.
        fires = (fromEnd ? out.tEnd : out.tStart) + icaldurationtype_as_int(trigger.duration);
    }
    const std::time_t before = out.tStart - fires;
    out.bReminderSet = true;
    // Whole minutes, rounded down: 90 seconds before the start become 1.
    out.nReminderMinutes = before > 0 ? static_cast<int>(before / 60) : 0;
}

void ReadAlarm(icalcomponent* event, ServerCalEvent& out)
{
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        // The first alarm with a trigger decides; alarms without one are passed over and later
        // ones ignored. PatchAlarm chooses its alarm the same way, so both speak of the same
        // reminder.
        if (icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            ReadTrigger(trigger, out);
            return;
        }
    }
}

} // namespace

void CCalEventMapping::FillEventFields(const OutlookCalItem& item, const std::string& uid, const std::string& match,
                                       tagCalendarEventFields& fields)
{
    fields.strEtag = match;
    fields.strCreated = item.strCreated;
    fields.strLastModified = item.strLastModified;
    fields.strDtstamp = item.strStamp;
    fields.strUid = uid;
    fields.strSummary = item.strSubject;
    fields.strDescription = item.strBody;
    fields.strDtstart = item.strStart;
    fields.strDtend = item.strEnd;
    fields.strLocation = item.strLocation;
    fields.strAlarmAction = "DISPLAY";
    fields.strAlarmTrigger = TriggerText(item.nReminderMinutes);
    fields.strAlarmDescription = item.strSubject;
    fields.bAlarm = item.bAlarm;
    // Cleared so that a fields record used before does not bring its old extra text along.
    fields.strExtraText.clear();
}

bool CCalEventMapping::CreateItemUID(std::string& uid)
{
    unsigned char bytes[16];
    // A short read counts as a failure too, and uid is then left as it was.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        TANSY_SYNC_LOG(LOG_ERROR, "getrandom failed for a new UID");
        return false;
    }
    // These two bytes carry the version (4) and variant bits of a random UUID. For example 0xff
    // becomes 0x4f in the first and 0xbf in the second.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 hyphens and the terminating zero make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    uid = text;
    return true;
}

std::string CCalEventMapping::TransferDescription(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a CR LF pair is dropped; a CR alone stays. "a\r\nb\rc" becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

void CCalEventMapping::ParserNimbraCalendar(ServerCalEvent& event, const std::string& text)
{
    XLOG_FUNC_TRACE("CCalendarSynTask::ParserNimbraCalendar");
    TANSY_SYNC_LOG(LOG_DEBUG, "Begin ParserNimbraCalendar!!!");
    if (text.empty()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func ParserNimbraCalendar, param is error!");
        return;
    }
    // Declared before root, so it is released only after root has been destroyed.
    const auto lock = CIcalComponent::Lock();
    const CIcalComponent root = CIcalComponent::Parse(text);
    icalcomponent* master = root ? MasterEvent(root.Get()) : nullptr;
    if (!master) {
        TANSY_SYNC_LOG(LOG_ERROR, "ParserNimbraCalendar: no event in the text");
        return;
    }
    // Filled apart from event, so a text without an event leaves the caller's record untouched and
    // a good one leaves no old field behind.
    ServerCalEvent parsed;
    parsed.UID = TextOf(icalcomponent_get_uid(master));
    parsed.strSummary = TextOf(icalcomponent_get_summary(master));
    parsed.strDescription = TextOf(icalcomponent_get_description(master));
    parsed.strLocation = TextOf(icalcomponent_get_location(master));
    parsed.bRecurring = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY) != nullptr ||
                        icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY) != nullptr;
    ReadTimes(master, parsed);
    ReadAlarm(master, parsed);
    TANSY_SYNC_LOG(LOG_DEBUG, "ICAL_UID_PROPERTY:%s", parsed.UID.c_str());
    TANSY_SYNC_LOG(LOG_DEBUG, "ICAL_SUMMARY_PROPERTY:%s", parsed.strSummary.c_str());
    TANSY_SYNC_LOG(LOG_DEBUG, "ICAL_LOCATION_PROPERTY:%s", parsed.strLocation.c_str());
    // bMatched does not come from the text, so it is carried over before the whole record is
    // replaced.
    parsed.bMatched = event.bMatched;
    event = parsed;
    TANSY_SYNC_LOG(LOG_DEBUG, "End ParserNimbraCalendar!!!");
}

bool CCalEventMapping::CheckAllDayEvent(std::time_t start, std::time_t end)
{
    std::tm from{};
    std::tm to{};
    if (!localtime_r(&start, &from) || !localtime_r(&end, &to))
        return false;
    const auto midnight = [](const std::tm& t) { return t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0; };
    if (!midnight(from) || !midnight(to))
        return false;
    // Rounded because a local day may last 23 or 25 hours when the clocks change: 82800 / 86400 is
    // 0.96 and still counts as 1. Equal times give 0 and an end before the start a negative
    // number, so neither is an all-day event.
    return std::llround(static_cast<double>(end - start) / kDay) >= 1;
}

std::string CCalEventMapping::FormatUtc(std::time_t time)
{
    std::tm utc{};
    char text[32];
    // Instant 0 gives "19700101T000000Z". A time that cannot be broken down gives the words below
    // instead of a date.
    if (!gmtime_r(&time, &utc) || std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc) == 0)
        return "Invalid DateTime";
    return text;
}

std::string CCalEventMapping::TriggerText(int minutes)
{
    return "-PT" + std::to_string(minutes) + "M";
}

namespace {

// The local date of an instant as an iCalendar DATE.
icaltimetype LocalDate(std::time_t instant)
{
    std::tm local{};
    localtime_r(&instant, &local);
    // The null date already has its is_date flag set, which makes libical write a DATE without a
    // time of day.
    icaltimetype date = icaltime_null_date();
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    return date;
}

icaltimetype TimeOf(std::time_t instant, bool allDay)
{
    // Timed events are written in UTC, so they need no time zone definition in the text.
    return allDay ? LocalDate(instant) : icaltime_from_timet_with_zone(instant, 0, icaltimezone_get_utc_timezone());
}

void RemoveAll(icalcomponent* event, icalproperty_kind kind)
{
    // The search starts again from the first property each time, since removing one upsets a
    // running iteration. Removal only detaches the property, so it has to be freed here.
    while (icalproperty* property = icalcomponent_get_first_property(event, kind)) {
        icalcomponent_remove_property(event, property);
        icalproperty_free(property);
    }
}

void SetText(icalcomponent* event, icalproperty_kind kind, const std::string& value)
{
    RemoveAll(event, kind);
    // An empty value means no property at all, not one with empty text.
    if (value.empty())
        return;
    icalproperty* property = icalproperty_new(kind);
    icalproperty_set_value(property, icalvalue_new_text(value.c_str()));
    icalcomponent_add_property(event, property);
}

void PatchTimes(icalcomponent* event, const OutlookCalItem& item)
{
    ServerCalEvent now;
    ReadTimes(event, now);
    // Equal times keep their original form, such as a named time zone or a DURATION, instead of
    // being rewritten in UTC.
    if (now.tStart == item.tStart && now.tEnd == item.tEnd && now.bAllDay == item.bAllDay)
        return;
    RemoveAll(event, ICAL_DTSTART_PROPERTY);
    RemoveAll(event, ICAL_DTEND_PROPERTY);
    // iCalendar does not allow DURATION beside DTEND, so it goes even though only an end is added.
    RemoveAll(event, ICAL_DURATION_PROPERTY);
    icalcomponent_add_property(event, icalproperty_new_dtstart(TimeOf(item.tStart, item.bAllDay)));
    // The end is exclusive: an all-day event on 5 May has its end at midnight of 6 May and is
    // written with DTEND 6 May.
    icalcomponent_add_property(event, icalproperty_new_dtend(TimeOf(item.tEnd, item.bAllDay)));
}

void PatchAlarm(icalcomponent* event, const OutlookCalItem& item)
{
    icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
    for (; alarm; alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        if (icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY))
            break;
    }
    // Either flag asks for a reminder. Without one only the alarm found above is removed, and
    // further alarms stay.
    const bool wanted = item.bReminderSet || item.bAlarm;
    if (!wanted) {
        if (alarm) {
            icalcomponent_remove_component(event, alarm);
            icalcomponent_free(alarm);
        }
        return;
    }
    if (alarm) {
        // The same reminder keeps its own form (relative to the end, an absolute time).
        ServerCalEvent now;
        // Reads the times PatchTimes has just written. If the start moved from 10:00 to 11:00, an
        // absolute trigger at 9:45 now means 75 minutes and is replaced when 15 are wanted, while
        // a relative -PT15M still fits and stays.
        ReadTimes(event, now);
        ReadTrigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY), now);
        if (now.bReminderSet && now.nReminderMinutes == item.nReminderMinutes)
            return;
        // Only the trigger is replaced; the alarm keeps its action, description and other
        // properties.
        RemoveAll(alarm, ICAL_TRIGGER_PROPERTY);
    } else {
        alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(item.strSubject.c_str()));
        icalcomponent_add_component(event, alarm);
    }
    icaltriggertype trigger{};
    // The null time marks the trigger as a duration. 15 minutes become -900 seconds, which is
    // -PT15M.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_from_int(-60 * item.nReminderMinutes);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
}

} // namespace

bool CCalEventMapping::PatchEventText(const std::string& text, const OutlookCalItem& item, std::string& out)
{
    const auto lock = CIcalComponent::Lock();
    const CIcalComponent root = CIcalComponent::Parse(text);
    icalcomponent* master = root ? MasterEvent(root.Get()) : nullptr;
    if (!master || icalcomponent_isa(master) != ICAL_VEVENT_COMPONENT)
        return false;
    // Taken before any change, to be compared with the UID read back from the written text.
    const std::string uid = TextOf(icalcomponent_get_uid(master));
    SetText(master, ICAL_SUMMARY_PROPERTY, item.strSubject);
    SetText(master, ICAL_DESCRIPTION_PROPERTY, item.strBody);
    SetText(master, ICAL_LOCATION_PROPERTY, item.strLocation);
    PatchTimes(master, item);
    // Must follow PatchTimes, because the old trigger is measured against the new start and end.
    PatchAlarm(master, item);
    const icaltimetype now = icaltime_from_timet_with_zone(std::time(nullptr), 0, icaltimezone_get_utc_timezone());
    RemoveAll(master, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(master, icalproperty_new_lastmodified(now));
    RemoveAll(master, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(master, icalproperty_new_dtstamp(now));
    out = root.Text();
    if (out.empty())
        return false;
    // libical reads the escapes \b and \f in a text but writes nothing for them: an event whose UID holds
    // one would go back under another UID, a new event beside the one the sync knows.
    const CIcalComponent written = CIcalComponent::Parse(out);
    // The written text is parsed afresh and its master chosen by the same rule, so the check sees
    // what a later reader would.
    icalcomponent* writtenMaster = written ? MasterEvent(written.Get()) : nullptr;
    if (!writtenMaster || TextOf(icalcomponent_get_uid(writtenMaster)) != uid) {
        TANSY_SYNC_LOG(LOG_ERROR, "PatchEventText: the event does not keep its UID when written back");
        // Emptied so that the refused text is not left with the caller.
        out.clear();
        return false;
    }
    return true;
}
