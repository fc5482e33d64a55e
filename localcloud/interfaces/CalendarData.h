// The iCalendar side of the local cloud's CalDAV server, over libical: what a PUT may store (one
// calendar object without parse errors, RFC 5545) and whether an object falls in a time range.
//
// libical keeps global state (its error number, the built-in time zones), so every call here holds
// one process-wide lock.
#pragma once

#include <ctime>
#include <string>

namespace localcloud {

class CCalendarData
{
public:
    // A VCALENDAR with at least one VEVENT, every line a property or a component (libical found no
    // error; a text property may have an empty value, as RFC 5545 allows; no control character but HTAB
    // and line ends), and one UID for its events. 0 with uid and the text as stored (libical's serialisation,
    // so what a client reads back is what the parser understood), else -1 with why.
    static int Check(const std::string& text, std::string& uid, std::string& stored, std::string& why);

    // Whether one of the object's events overlaps [start, end) (RFC 4791's time-range rules); times
    // without a zone count as UTC, recurrences are not expanded.
    static bool Overlaps(const std::string& text, std::time_t start, std::time_t end);

    // A UTC date-time of a time range ("20240101T000000Z"); false when text is not one.
    static bool ParseUtc(const std::string& text, std::time_t& out);

private:
    // Check's reading of one text, with the lock held.
    static int CheckLocked(const std::string& text, std::string& uid, std::string& stored, std::string& why);
};

} // namespace localcloud
