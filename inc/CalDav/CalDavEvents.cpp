// CCalDav's events: create and update PUT one iCalendar object (RFC 5545) built line by line, delete
// removes it; the conditional header decides (If-None-Match "*" for "only if new", If-Match with the
// entity tag the caller holds), and a failed precondition comes back as the server's 412.
//
// The text values (summary, descriptions, location) are escaped as RFC 5545 asks and every content
// line is folded at 75 octets, so a value with a comma, a semicolon or a line break reaches the
// server's calendar parser whole. The uid names the resource percent-encoded; a uid or entity tag that
// could change the target or add a header line is refused before anything is sent.
#include "inc/CalDav/CalDav.h"

#include "Logger/FuncTrace.h"
#include "inc/CalDav/CalDavRequest.h"
#include "inc/CalDav/CalDavText.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/toolsHelp/StringCoding.h"
#include "service/Log.h"

namespace {

constexpr int kNotInit = -2;
constexpr int kRefused = -1;

// The fixed head of every object: the calendar and its one time zone (+0800 all year, no daylight).
constexpr const char* kCalendarHead[] = {
    "BEGIN:VCALENDAR",
    "PRODID:-//Orvenna Inc//Plover Calendar //EN",
    "VERSION:2.0",
    "BEGIN:VTIMEZONE",
    "TZID:Asia/Shanghai",
    "X-LIC-LOCATION:Asia/Shanghai",
    "BEGIN:STANDARD",
    "TZOFFSETFROM:+0800",
    "TZOFFSETTO:+0800",
    "TZNAME:CST",
    "DTSTART:19700101T000000",
    "END:STANDARD",
    "END:VTIMEZONE",
};

class CCalendarText
{
public:
    // One content line: converted to UTF-8, folded, ended by CR LF.
    void Line(const std::string& content) { m_text += caldav::FoldContentLine(AnsiToUtf8(content)) + "\r\n"; }
    // Lines the caller wrote themselves, as they stand, ended by CR LF so they never run into the next.
    void Verbatim(const std::string& lines)
    {
        if (lines.empty())
            return;
        m_text += AnsiToUtf8(lines);
        if (m_text.size() < 2 || m_text.compare(m_text.size() - 2, 2, "\r\n") != 0)
            m_text += "\r\n";
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

std::string CalendarBody(const tagCalendarEventFields& event)
{
    CCalendarText text;
    for (const char* line : kCalendarHead)
        text.Line(line);
    text.Line("BEGIN:VEVENT");
    text.Line("DTSTART:" + event.strDtstart);
    text.Line("DTEND:" + event.strDtend);
    text.Line("DTSTAMP:" + event.strDtstamp);
    text.Line("UID:" + event.strUid);
    text.Line("CREATED:" + event.strCreated);
    text.Line("DESCRIPTION:" + TransferDescription(event.strDescription));
    text.Line("LAST-MODIFIED:" + event.strLastModified);
    text.Line("LOCATION:" + TransferDescription(event.strLocation));
    text.Line("SUMMARY:" + TransferDescription(event.strSummary));
    if (event.bAlarm) {
        text.Line("BEGIN:VALARM");
        text.Line("ACTION:" + event.strAlarmAction);
        text.Line("DESCRIPTION:" + TransferDescription(event.strAlarmDescription));
        text.Line("TRIGGER:" + event.strAlarmTrigger);
        text.Line("END:VALARM");
    }
    text.Line("END:VEVENT");
    text.Verbatim(event.strExtraText);
    text.Line("END:VCALENDAR");
    return text.Text();
}

void LogRefusal(const char* function, const char* why)
{
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "%s", why);
}

// The checks of a request naming the resource uid with the entity tag etag: 0, or -1 with the reason
// logged and nothing sent.
int CheckTarget(const char* function, const std::string& uid, const std::string& etag)
{
    if (uid.empty()) {
        LogRefusal(function, "UID is empty!");
        return kRefused;
    }
    if (!caldav::UsableUid(uid)) {
        LogRefusal(function, "UID cannot name a resource!");
        return kRefused;
    }
    if (caldav::HasLineBreak(etag)) {
        LogRefusal(function, "ETag holds a line break!");
        return kRefused;
    }
    return 0;
}

// The text begins with BEGIN:VCALENDAR and ends with END:VCALENDAR (and a line end or none).
bool OneCalendarObject(const std::string& text)
{
    static const std::string begin = "BEGIN:VCALENDAR\r\n";
    std::string tail = text;
    while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n'))
        tail.pop_back();
    static const std::string end = "\r\nEND:VCALENDAR";
    return text.compare(0, begin.size(), begin) == 0 && tail.size() >= end.size() &&
           tail.compare(tail.size() - end.size(), end.size(), end) == 0;
}

std::string EventUrl(const tagServerBlock& session, const std::string& uid)
{
    return caldav::CollectionUrl(session) + UrlEncode(uid) + ".ics";
}

// Create and update: the same object, their own conditional line.
template <class Ret>
int PutEvent(const char* function, const tagServerBlock& session, const tagCalendarEventFields& event,
             std::string conditionLine, Ret& ret, void (*callback)(int, const Ret&), void* user,
             int (*parse)(const std::string&, const std::string&, Ret&))
{
    if (const int refused = CheckTarget(function, event.strUid, event.strEtag); refused != 0)
        return refused;
    const caldav::tagRequest request{EventUrl(session, event.strUid), "PUT", std::move(conditionLine),
                                     CalendarBody(event)};
    return caldav::Exchange(session, request, ret, callback, user, parse);
}

} // namespace

int CCalDav::CreateNewCalendarEvent(const tagCreateNewCalendarEventPara& para,
                                    tagCreateNewCalendarEventRet& ret,
                                    Callback<tagCreateNewCalendarEventRet> callback, void* user)
{
    const CServerOperation op("CCalDav::CreateNewCalendarEvent", m_block);
    if (!op.CheckInit())
        return kNotInit;
    return PutEvent(op.function, op.session, para, "If-None-Match:" + para.strEtag, ret, callback, user,
                    &CCalDav::ParseCreateNewCalendarEvent);
}

int CCalDav::UpdateCalendarEvent(const tagUpdateCalendarEventPara& para, tagUpdateCalendarEventRet& ret,
                                 Callback<tagUpdateCalendarEventRet> callback, void* user)
{
    const CServerOperation op("CCalDav::UpdateCalendarEvent", m_block);
    if (!op.CheckInit())
        return kNotInit;
    return PutEvent(op.function, op.session, para, "If-Match:" + caldav::QuotedEtag(para.strEtag), ret,
                    callback, user, &CCalDav::ParseUpdateCalendarEvent);
}

int CCalDav::UpdateCalendarEventText(const tagUpdateCalendarTextPara& para, tagUpdateCalendarEventRet& ret,
                                     Callback<tagUpdateCalendarEventRet> callback, void* user)
{
    const CServerOperation op("CCalDav::UpdateCalendarEventText", m_block);
    if (!op.CheckInit())
        return kNotInit;
    if (const int refused = CheckTarget(op.function, para.strUid, para.strEtag); refused != 0)
        return refused;
    if (!OneCalendarObject(para.strCalendarData)) {
        LogRefusal(op.function, "Text is not one calendar object!");
        return kRefused;
    }
    const caldav::tagRequest request{EventUrl(op.session, para.strUid), "PUT",
                                     "If-Match:" + caldav::QuotedEtag(para.strEtag), para.strCalendarData};
    return caldav::Exchange(op.session, request, ret, callback, user, &CCalDav::ParseUpdateCalendarEvent);
}

int CCalDav::DeleteCalendarEvent(const tagDeleteCalendarEventPara& para, tagDeleteCalendarEventRet& ret,
                                 Callback<tagDeleteCalendarEventRet> callback, void* user)
{
    const CServerOperation op("CCalDav::DeleteCalendarEvent", m_block);
    if (!op.CheckInit())
        return kNotInit;
    if (const int refused = CheckTarget(op.function, para.strUid, para.strEtag); refused != 0)
        return refused;
    const caldav::tagRequest request{
        EventUrl(op.session, para.strUid), "DELETE", "If-Match:" + caldav::QuotedEtag(para.strEtag), {}};
    return caldav::Exchange(op.session, request, ret, callback, user, &CCalDav::ParseDeleteCalendarEvent);
}

int CCalDav::ParseCreateNewCalendarEvent(const std::string&, const std::string& head,
                                         tagCreateNewCalendarEventRet&)
{
    XLOG_FUNC_TRACE("CCalDav::ParseCreateNewCalendarEvent");
    return caldav::ReplyStatus(head, "CCalDav::ParseCreateNewCalendarEvent");
}

int CCalDav::ParseUpdateCalendarEvent(const std::string&, const std::string& head, tagUpdateCalendarEventRet&)
{
    XLOG_FUNC_TRACE("CCalDav::ParseUpdateCalendarEvent");
    return caldav::ReplyStatus(head, "CCalDav::ParseUpdateCalendarEvent");
}

int CCalDav::ParseDeleteCalendarEvent(const std::string&, const std::string& head, tagDeleteCalendarEventRet&)
{
    XLOG_FUNC_TRACE("CCalDav::ParseDeleteCalendarEvent");
    return caldav::ReplyStatus(head, "CCalDav::ParseDeleteCalendarEvent");
}
