// What the CalDAV tests send and read: an event of the calendar sync's kind (a summary, a description,
// a location and an alarm, created only if new), and the summary of a stored object as libical reads
// it, so that the tests compare values, not the text's escaping and folding.
#pragma once

#include "inc/CalDav/CalDavRecords.h"

#include <libical/ical.h>

#include <string>

namespace servertest {

// An event of one day from start ("yyyyMMddTHHmmss"), with If-None-Match "*".
inline tagCreateNewCalendarEventPara CalendarEvent(const std::string& uid, const std::string& summary,
                                                   const std::string& start = "20240105T120000")
{
    tagCreateNewCalendarEventPara para;
    para.strEtag = "*";
    para.strUid = uid;
    para.strSummary = summary;
    para.strDescription = "desc";
    para.strLocation = "room";
    para.strDtstamp = para.strCreated = para.strLastModified = "20240101T000000Z";
    para.strDtstart = start;
    para.strDtend = start.substr(0, 9) + "235900";
    para.strAlarmAction = "DISPLAY";
    para.strAlarmTrigger = "-PT15M";
    para.strAlarmDescription = summary;
    para.bAlarm = true;
    return para;
}

// The first event's SUMMARY of an iCalendar text; "<none>" when the text does not parse or has none.
inline std::string SummaryOf(const std::string& calendar)
{
    icalcomponent* root = icalparser_parse_string(calendar.c_str());
    if (!root)
        return "<none>";
    icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    const char* summary = event ? icalcomponent_get_summary(event) : nullptr;
    const std::string text = summary ? summary : "<none>";
    icalcomponent_free(root);
    return text;
}

} // namespace servertest
