// The iCalendar checks of the local cloud's CalDAV server (see CalendarData.h).
#include "localcloud/interfaces/CalendarData.h"

#include <libical/ical.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <strings.h>
#include <vector>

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

// RFC 5545 allows no control character in a content line but HTAB: a CR is one unless it ends the line.
// libical takes some of them into values, and would serialise text it then reads otherwise.
bool HasControlCharacters(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            return true;
    }
    return false;
}

// Where a content line's value begins: after the first ':' outside a quoted parameter value; npos
// when the line has none.
size_t ValueStart(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i + 1;
    }
    return std::string::npos;
}

// The content lines of text, unfolded (RFC 5545 3.1), without their line ends.
std::vector<std::string> Unfold(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            lines.back() += line.substr(1);
        else
            lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

// A property line whose value is empty; BEGIN and END name components, never an empty one.
bool HasEmptyValue(const std::string& line)
{
    const size_t value = ValueStart(line);
    const size_t name = line.find_first_of(";:");
    const std::string_view head = std::string_view(line).substr(0, name);
    const auto is = [&head](const char* word) {
        return head.size() == std::strlen(word) && strncasecmp(head.data(), word, head.size()) == 0;
    };
    return !line.empty() && value == line.size() && !is("BEGIN") && !is("END");
}

// RFC 5545 allows an empty value (clients write "DESCRIPTION:" for an empty description), which
// libical drops with an error. Such values get a marker the text does not hold, which the parsed
// calendar turns back into an empty value (SetEmptyValues). "" when no value is empty.
std::string MarkEmptyValues(const std::string& text, std::string& marker)
{
    const std::vector<std::string> lines = Unfold(text);
    bool any = false;
    for (const std::string& line : lines)
        any = any || HasEmptyValue(line);
    if (!any)
        return {};
    marker = "LOCALCLOUD-EMPTY-VALUE";
    for (int n = 0; text.find(marker) != std::string::npos; ++n)
        marker = "LOCALCLOUD-EMPTY-VALUE-" + std::to_string(n);
    std::string marked;
    for (const std::string& line : lines) {
        marked += line;
        if (HasEmptyValue(line))
            marked += marker;
        marked += "\r\n";
    }
    return marked;
}

// Empties the text values that carry the marker; false when a value of another type does (a
// property that needs a value, such as an address, had none).
bool SetEmptyValues(icalcomponent* component, const std::string& marker)
{
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY);
         property != nullptr; property = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        icalvalue* value = icalproperty_get_value(property);
        if (value == nullptr)
            continue;
        const icalvalue_kind kind = icalvalue_isa(value);
        const char* text = kind == ICAL_TEXT_VALUE ? icalvalue_get_text(value)
                           : kind == ICAL_X_VALUE  ? icalvalue_get_x(value)
                                                   : nullptr;
        if (text != nullptr && marker == text) {
            if (kind == ICAL_TEXT_VALUE)
                icalvalue_set_text(value, "");
            else
                icalvalue_set_x(value, "");
        } else if (text == nullptr) {
            const char* shown = icalvalue_as_ical_string(value);
            if (shown != nullptr && std::strstr(shown, marker.c_str()) != nullptr)
                return false;
        }
    }
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
         child != nullptr; child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        if (!SetEmptyValues(child, marker))
            return false;
    return true;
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
    if (CheckLocked(text, uid, stored, why) != 0)
        return -1;
    // What is stored is what clients read and write back: libical must read its own text as it wrote
    // it (it does not for every odd input it accepts).
    std::string again;
    std::string storedAgain;
    std::string whyAgain;
    if (CheckLocked(stored, again, storedAgain, whyAgain) != 0 || again != uid) {
        why = "an object that does not read back as it is stored";
        return -1;
    }
    return 0;
}

int CCalendarData::CheckLocked(const std::string& text, std::string& uid, std::string& stored,
                               std::string& why)
{
    if (HasControlCharacters(text)) {
        why = "control characters in a line";
        return -1;
    }
    std::string marker;
    const std::string marked = MarkEmptyValues(text, marker);
    const CComponent calendar = Parse(marked.empty() ? text : marked);
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
        why = "not an iCalendar object";
        return -1;
    }
    if (icalcomponent_count_errors(calendar.get()) != 0) {
        why = "lines that are neither a property nor a component";
        return -1;
    }
    if (!marker.empty() && !SetEmptyValues(calendar.get(), marker)) {
        why = "an empty value where the property needs one";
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
