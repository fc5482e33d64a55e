// The iCalendar checks of the local cloud's CalDAV server (see CalendarData.h).
#include "localcloud/interfaces/CalendarData.h"

#include <libical/ical.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace localcloud {

namespace {

std::mutex& LibicalLock()
{
    static std::mutex lock;
    return lock;
}

struct CComponentFree
{
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using CComponent = std::unique_ptr<icalcomponent, CComponentFree>;

CComponent Parse(const std::string& text)
{
    icalerror_set_errors_are_fatal(0);
    return CComponent(icalparser_parse_string(text.c_str()));
}

std::time_t AsUtc(const icaltimetype& time)
{
    return icaltime_as_timet_with_zone(time, time.zone ? time.zone : icaltimezone_get_utc_timezone());
}

bool EventOverlaps(icalcomponent* event, std::time_t start, std::time_t end)
{
    const icaltimetype dtstart = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(dtstart))
        return false;
    const std::time_t from = AsUtc(dtstart);
    const icaltimetype dtend = icalcomponent_get_dtend(event);
    std::time_t to = icaltime_is_null_time(dtend) ? from : AsUtc(dtend);
    if (icaltime_is_null_time(dtend) && dtstart.is_date)
        to = from + 24 * 3600;
    if (to > from)
        return from < end && to > start;
    return start <= from && from < end;
}

} // namespace

int CCalendarData::Check(const std::string& text, std::string& uid, std::string& stored, std::string& why)
{
    std::lock_guard<std::mutex> guard(LibicalLock());
    const CComponent calendar = Parse(text);
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
        why = "not an iCalendar object";
        return -1;
    }
    if (icalcomponent_count_errors(calendar.get()) != 0) {
        why = "lines that are neither a property nor a component";
        return -1;
    }
    uid.clear();
    for (icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         event != nullptr; event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
        const char* eventUid = icalcomponent_get_uid(event);
        if (eventUid == nullptr || *eventUid == '\0' || (!uid.empty() && uid != eventUid)) {
            why = "events without one UID";
            return -1;
        }
        uid = eventUid;
    }
    if (uid.empty()) {
        why = "no event";
        return -1;
    }
    char* serialised = icalcomponent_as_ical_string_r(calendar.get());
    stored = serialised ? serialised : "";
    std::free(serialised);
    return 0;
}

bool CCalendarData::Overlaps(const std::string& text, std::time_t start, std::time_t end)
{
    std::lock_guard<std::mutex> guard(LibicalLock());
    const CComponent calendar = Parse(text);
    if (!calendar)
        return false;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         event != nullptr; event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
        if (EventOverlaps(event, start, end))
            return true;
    }
    return false;
}

bool CCalendarData::ParseUtc(const std::string& text, std::time_t& out)
{
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z')
        return false;
    std::lock_guard<std::mutex> guard(LibicalLock());
    const icaltimetype time = icaltime_from_string(text.c_str());
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return false;
    out = icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone());
    return true;
}

} // namespace localcloud
