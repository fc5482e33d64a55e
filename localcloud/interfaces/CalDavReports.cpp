// The reports of the local cloud's CalDAV collection (REPORT on /cal/dav/user/86<account>/calendar/):
//
//   D:sync-collection   (Depth 0) the events changed after the sync token, removed ones as bare 404
//                       responses; an empty token lists the live events. More than the setting
//                       "caldav_sync_limit" changes: the first ones, then a 507 response for the
//                       collection, and the token of the last change listed. The new token stands
//                       after the responses. An unknown token: 403 valid-sync-token.
//   C:calendar-multiget the events named by href; a missing one as a bare 404 response.
//   C:calendar-query    the live events in the filter's VEVENT time range (all without a range).
//
// Any other report answers 403 supported-report, a body that is not XML 400.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/interfaces/CalDav.h"
#include "localcloud/interfaces/CalDavXml.h"
#include "localcloud/interfaces/CalendarData.h"
#include "localcloud/interfaces/FormFields.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace localcloud {

namespace {

const CCalDavTarget kEventTarget{ECalDavTarget::Event, {}, {}};

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<CQName> AskedOrEtag(const pugi::xml_node& report)
{
    const pugi::xml_node prop = ChildNamed(report, kDavNs, "prop");
    return prop ? RequestedProperties(prop) : std::vector<CQName>{{kDavNs, "getetag"}};
}

void SyncCollection(CCalDavContext& context, CRequest& request, const pugi::xml_node& report, CReply& reply)
{
    const std::string depth = request.Header("Depth");
    const std::string level = Trimmed(ChildNamed(report, kDavNs, "sync-level").text().get());
    if ((!depth.empty() && depth != "0") || (level != "1" && level != "infinite"))
        return reply.Text(400, "a sync report wants Depth 0 and sync level 1\n");
    const int64_t account = request.m_caller.accountId;
    int64_t since = 0;
    if (!CJournal::ParseToken(Trimmed(ChildNamed(report, kDavNs, "sync-token").text().get()), since) ||
        since > context.cloud.Journal().LastSeq(account))
        return SendDavError(reply, 403, kDavNs, "valid-sync-token");
    std::vector<CCalendarObject> objects;
    bool more = false;
    const int limit = static_cast<int>(
        std::min<int64_t>(context.cloud.Settings().caldavSyncLimit, std::numeric_limits<int>::max() - 1));
    if (context.store.ChangesSince(account, since, limit, objects, more) != 0)
        return reply.Text(500, "the calendar cannot be read\n");

    const CCalDavPaths paths(request.m_caller.account);
    const std::vector<CQName> asked = AskedOrEtag(report);
    CMultistatus multistatus;
    for (const CCalendarObject& object : objects) {
        if (object.deleted)
            multistatus.BareResponse(paths.Event(object.name), 404);
        else
            AddProperties(context, request, kEventTarget, object, asked,
                          multistatus.Response(paths.Event(object.name)));
    }
    int64_t token = std::max(since, context.store.LastSeq(account));
    if (more) {
        multistatus.BareResponse(paths.collection, 507, "number-of-matches-within-limits");
        token = objects.back().seq;
    }
    multistatus.SyncToken(CJournal::TokenOf(token));
    multistatus.Send(reply);
}

// The event name of an href inside the caller's collection ("" when it names none); an absolute
// address is taken by its path.
std::string NameOfHref(const CCalDavPaths& paths, std::string href)
{
    if (const size_t scheme = href.find("://"); scheme != std::string::npos) {
        const size_t path = href.find('/', scheme + 3);
        href = path == std::string::npos ? std::string() : href.substr(path);
    }
    if (href.compare(0, paths.collection.size(), paths.collection) != 0)
        return std::string();
    const std::string file = href.substr(paths.collection.size());
    if (file.size() <= 4 || file.find('/') != std::string::npos ||
        file.compare(file.size() - 4, 4, ".ics") != 0)
        return std::string();
    return CFormFields::Decode(file.substr(0, file.size() - 4), false);
}

void Multiget(CCalDavContext& context, CRequest& request, const pugi::xml_node& report, CReply& reply)
{
    const CCalDavPaths paths(request.m_caller.account);
    const std::vector<CQName> asked = AskedOrEtag(report);
    CMultistatus multistatus;
    for (const pugi::xml_node child : report.children()) {
        if (child.type() != pugi::node_element || !QNameOf(child).Is(kDavNs, "href"))
            continue;
        const std::string href = Trimmed(child.text().get());
        const std::string name = NameOfHref(paths, href);
        const auto object =
            name.empty() ? std::nullopt : context.store.Find(request.m_caller.accountId, name);
        if (!object)
            multistatus.BareResponse(href, 404);
        else
            AddProperties(context, request, kEventTarget, object, asked,
                          multistatus.Response(paths.Event(name)));
    }
    multistatus.Send(reply);
}

// The VEVENT filter's time range: false for a filter of another shape or a bad time; an open side
// stays at its extreme.
bool TimeRange(const pugi::xml_node& report, bool& ranged, std::time_t& start, std::time_t& end)
{
    const pugi::xml_node calendar =
        ChildNamed(ChildNamed(report, kCalDavNs, "filter"), kCalDavNs, "comp-filter");
    if (std::string(calendar.attribute("name").value()) != "VCALENDAR")
        return false;
    const pugi::xml_node event = ChildNamed(calendar, kCalDavNs, "comp-filter");
    if (!event)
        return true;
    if (std::string(event.attribute("name").value()) != "VEVENT")
        return false;
    const pugi::xml_node range = ChildNamed(event, kCalDavNs, "time-range");
    ranged = static_cast<bool>(range);
    start = std::numeric_limits<std::time_t>::min();
    end = std::numeric_limits<std::time_t>::max();
    const std::string from = range.attribute("start").value();
    const std::string to = range.attribute("end").value();
    return (from.empty() || CCalendarData::ParseUtc(from, start)) &&
           (to.empty() || CCalendarData::ParseUtc(to, end));
}

void Query(CCalDavContext& context, CRequest& request, const pugi::xml_node& report, CReply& reply)
{
    bool ranged = false;
    std::time_t start = 0;
    std::time_t end = 0;
    if (!TimeRange(report, ranged, start, end))
        return SendDavError(reply, 403, kCalDavNs, "valid-filter");
    std::vector<CCalendarObject> objects;
    if (context.store.Live(request.m_caller.accountId, objects) != 0)
        return reply.Text(500, "the calendar cannot be read\n");
    const CCalDavPaths paths(request.m_caller.account);
    const std::vector<CQName> asked = AskedOrEtag(report);
    CMultistatus multistatus;
    for (const CCalendarObject& object : objects) {
        if (!ranged || CCalendarData::Overlaps(object.data, start, end))
            AddProperties(context, request, kEventTarget, object, asked,
                          multistatus.Response(paths.Event(object.name)));
    }
    multistatus.Send(reply);
}

} // namespace

void Report(CCalDavContext& context, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    if (request.m_body.empty() || !doc.load_buffer(request.m_body.data(), request.m_body.size()) ||
        !doc.document_element())
        return reply.Text(400, "the body is not an XML document\n");
    const pugi::xml_node report = doc.document_element();
    const CQName name = QNameOf(report);
    if (name.Is(kDavNs, "sync-collection"))
        return SyncCollection(context, request, report, reply);
    if (name.Is(kCalDavNs, "calendar-multiget"))
        return Multiget(context, request, report, reply);
    if (name.Is(kCalDavNs, "calendar-query"))
        return Query(context, request, report, reply);
    SendDavError(reply, 403, kDavNs, "supported-report");
}

} // namespace localcloud
