// CCalEventMapping: the calendar sync's mapping between its two sides. An item of the local calendar
// store becomes the event record the SDK writes to the CalDAV server (create and update take the same
// fields), and a server event's iCalendar text (RFC 5545) is parsed with libical into a ServerCalEvent
// for the store's writer. Called by the sync task's comparison, merge and task execution; keeps no
// state and reads no program globals.
//
// Times: a UTC value is an instant, a TZID value is converted in its zone (the calendar's VTIMEZONE,
// else the system's zone of that name), a floating value and a DATE value are local wall-clock times
// (the system's time-zone database, daylight saving included), and a DATE start makes the event
// all-day. Texts travel as UTF-8 and unescaped: the SDK's writer escapes and folds them once.
#pragma once

#include "app/CalendarItems.h"

#include <ctime>
#include <string>

struct tagCalendarEventFields;

class CCalEventMapping
{
public:
    // The record for CreateNewCalendarEvent ("*" as match) or UpdateCalendarEvent (the task's ETag),
    // fields in the SDK's order; the alarm is written when the item's reminder is set.
    static void FillEventFields(const OutlookCalItem& item, const std::string& uid, const std::string& match,
                                tagCalendarEventFields& fields);
    // A new event UID: 36 characters, lower-case hexadecimal with hyphens (a random version-4 UUID).
    // False when the system gives no random bytes.
    static bool CreateItemUID(std::string& uid);
    // CR LF folded to LF, as the first-run pairing compares texts.
    static std::string TransferDescription(const std::string& text);

    // Parses text into event: SUMMARY, DESCRIPTION, LOCATION, DTSTART and DTEND of the master VEVENT (the
    // first without RECURRENCE-ID) and the TRIGGER of its first VALARM that has one. A text libical
    // cannot read, or one without an event, leaves the event as it was (no UID), which callers treat as
    // an error.
    static void ParserNimbraCalendar(ServerCalEvent& event, const std::string& text);

    // The update of a store item's change as a read-modify-write: text (the event as the server holds
    // it) with the item's SUMMARY, DESCRIPTION, LOCATION, DTSTART and DTEND (rewritten only when their
    // instant or all-day form changed, so a zoned time keeps its zone), reminder (the first VALARM's
    // TRIGGER, added when missing, the alarm removed when the item has none), LAST-MODIFIED and DTSTAMP
    // put into its master event; every other property and component stays. False when the text holds
    // no event, or when the written text would read back under another UID.
    static bool PatchEventText(const std::string& text, const OutlookCalItem& item, std::string& out);

    // True when start and end both fall on a local midnight and lie at least one day apart (days counted
    // by rounding, so a day of 23 or 25 hours still counts as one). False when either time is unreadable.
    static bool CheckAllDayEvent(std::time_t start, std::time_t end);
    // "%Y%m%dT%H%M%SZ" of the instant ("Invalid DateTime" when it cannot be broken down).
    static std::string FormatUtc(std::time_t time);
    // The reminder's trigger text, "-PT%dM".
    static std::string TriggerText(int minutes);
};
