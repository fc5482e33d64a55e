// The local cloud's CalDAV server (signed in with the Basic "pc:account:token" credential; a request
// without one gets 401 with the Basic challenge, so a standard client signs in from it):
//
//   /.well-known/caldav                       301 to /cal/dav/ (RFC 6764), no sign-in
//   /cal/dav/, /cal/dav/user/                 root        OPTIONS, PROPFIND (current-user-principal)
//   /cal/dav/user/86<account>                 principal   OPTIONS, PROPFIND
//   /cal/dav/user/86<account>/calendar/       collection  OPTIONS, PROPFIND, REPORT (CalDavReports.cpp),
//                                                         PUT of a notification
//   /cal/dav/user/86<account>/calendar/<name>.ics  event  OPTIONS, PROPFIND, GET, HEAD, PUT, DELETE
//
// A principal that is not the caller's answers 403, whatever the request. Names travel percent-encoded
// and are decoded segment by segment from the raw request target; a name that decodes to one holding
// NUL or "/" is refused (400): no store keeps such a name apart from another. An event PUT must be one iCalendar
// object libical reads without error (else 403 valid-calendar-data), its UID unused by the collection's
// other events (403 no-uid-conflict); If-None-Match and If-Match are honoured (412), the new entity tag
// comes back in ETag. Every put and delete is journaled (EItemKind::CalendarEvent), which publishes the
// calendar's change event to the journal's listeners. A PUT on the collection is a client's
// notification ("<eventid>n</eventid>" and a data part: a calendar server resource change, or <uid>);
// /localcloud/control/caldav/notifications?account= reads them back.
#include "localcloud/interfaces/CalDav.h"

#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/CalDavXml.h"
#include "localcloud/interfaces/CalendarData.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/FormFields.h"
#include "localcloud/interfaces/Interfaces.h"

#include <json/json.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

namespace localcloud {

namespace {

// Serves calendars over CalDAV by turning each request target into a CCalDavTarget and choosing a
// handler by method and kind of resource. Handle is the single entry for the signed-in routes:
// ParseTarget classifies the path, the principal is compared with the caller, and only then does a
// handler run. From there on the handlers reach the store through the caller's account, not the
// principal in the path. Property answers are built in AddProperties, and CCalDavPaths builds the
// hrefs that ParseTarget must be able to read back. All handlers share one CCalDavContext, which
// RegisterCalDav creates.
constexpr const char* kRoot = "/cal/dav/";
constexpr const char* kPrefix = "/cal/dav/user/";
// One list serves all resources: it goes out with OPTIONS and with 405, whether or not the method
// fits the resource asked for.
constexpr const char* kAllow = "OPTIONS, PROPFIND, GET, HEAD, PUT, DELETE, REPORT";
constexpr const char* kCalendarType = "text/calendar; charset=utf-8; component=vevent";

// The raw target's segments after kPrefix, each percent-decoded ("+" stays a plus in a path).
std::vector<std::string> Segments(const std::string& target)
{
    // The query is cut before splitting, so a slash inside it makes no segment. The target must
    // begin with kPrefix, which ParseTarget has checked, or the substr below could start past the
    // end.
    std::string path = target.substr(0, target.find_first_of("?#"));
    path = path.substr(std::char_traits<char>::length(kPrefix));
    std::vector<std::string> segments;
    size_t from = 0;
    // The "<=" lets a trailing slash yield one last empty segment: "861001/calendar/" gives
    // "861001", "calendar" and "". ParseTarget removes it.
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        // Decoding comes after splitting, so "%2F" stays inside its segment, where ParseTarget can
        // see and refuse it, instead of passing for a separator.
        segments.push_back(CFormFields::Decode(path.substr(from, slash - from), false));
        from = slash + 1;
    }
    return segments;
}

// The principal, collection or event that segments (after kPrefix, decoded) name.
bool ParseSegments(const std::vector<std::string>& segments, CCalDavTarget& out)
{
    // Needs at least one segment; ParseTarget turns away an empty list before calling.
    out.principal = segments[0];
    if (segments.size() == 1) {
        out.kind = ECalDavTarget::Principal;
        return true;
    }
    if (segments[1] != "calendar" || segments.size() > 3)
        return false;
    if (segments.size() == 2) {
        out.kind = ECalDavTarget::Collection;
        return true;
    }
    const std::string& file = segments[2];
    // A bare ".ics" has exactly 4 characters and would leave an empty event name, so it is refused
    // too. "a.ics" passes and gives the name "a".
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".ics") != 0)
        return false;
    out.kind = ECalDavTarget::Event;
    out.name = file.substr(0, file.size() - 4);
    return true;
}

// Keeps a path that leads nowhere apart from a name that is refused outright; Handle answers 404
// for the first and 400 for the second.
enum class EParsed
{
    Target,
    Unknown,  // no resource of this server
    BadName,  // a name no resource may have
};

EParsed ParseTarget(const CRequest& request, CCalDavTarget& out)
{
    const std::string path = request.m_target.substr(0, request.m_target.find_first_of("?#"));
    // The root answers under four spellings, with and without the closing slash. They are matched
    // before the prefix test because "/cal/dav/" and the two forms without a slash do not begin
    // with kPrefix.
    if (path == kRoot || path == "/cal/dav" || path == kPrefix || path == "/cal/dav/user") {
        out.kind = ECalDavTarget::Root;
        return EParsed::Target;
    }
    if (request.m_target.compare(0, std::char_traits<char>::length(kPrefix), kPrefix) != 0)
        return EParsed::Unknown;
    std::vector<std::string> segments = Segments(request.m_target);
    // Only one trailing slash is forgiven. After "calendar//" an empty third segment remains,
    // which ParseSegments refuses as a file name.
    if (!segments.empty() && segments.back().empty() && segments.size() > 1)
        segments.pop_back(); // a trailing slash
    if (segments.empty() || segments[0].empty())
        return EParsed::Unknown;
    // Runs before ParseSegments, so a bad name gives 400 even where the path would otherwise be
    // unknown.
    for (const std::string& segment : segments)
        if (segment.find('\0') != std::string::npos || segment.find('/') != std::string::npos)
            return EParsed::BadName;
    return ParseSegments(segments, out) ? EParsed::Target : EParsed::Unknown;
}

void Options(CReply& reply)
{
    reply.Text(200, "");
    reply.Header("Allow", kAllow);
    // Names classes 1 and 3 but not 2, the class for locking, as Handle knows no LOCK method. A
    // client recognises a calendar server by "calendar-access".
    reply.Header("DAV", "1, 3, calendar-access");
}

// An empty body, or a propfind without a prop element, asks for the defaults of the target's kind.
// The separate bad flag is needed because an empty list alone would not tell a malformed body from
// a request that names no property.
std::vector<CQName> AskedProperties(const CRequest& request, const CCalDavTarget& target, bool& bad)
{
    bad = false;
    if (request.m_body.empty())
        return DefaultProperties(target.kind);
    pugi::xml_document doc;
    if (!doc.load_buffer(request.m_body.data(), request.m_body.size()) ||
        !QNameOf(doc.document_element()).Is(kDavNs, "propfind")) {
        bad = true;
        return {};
    }
    const pugi::xml_node prop = ChildNamed(doc.document_element(), kDavNs, "prop");
    return prop ? RequestedProperties(prop) : DefaultProperties(target.kind);
}

void Propfind(CCalDavContext& context, CRequest& request, const CCalDavTarget& target, CReply& reply)
{
    bool bad = false;
    const std::vector<CQName> asked = AskedProperties(request, target, bad);
    if (bad)
        return reply.Text(400, "the body is not a propfind document\n");
    const CCalDavPaths paths(request.m_caller.account);
    CMultistatus multistatus;
    // An event is looked up before anything is written, so a missing one gives a plain 404 and not
    // a multistatus.
    if (target.kind == ECalDavTarget::Event) {
        const auto object = context.store.Find(request.m_caller.accountId, target.name);
        if (!object)
            return reply.Text(404, "no such event\n");
        AddProperties(context, request, target, object, asked,
                      multistatus.Response(paths.Event(target.name)));
        return multistatus.Send(reply);
    }
    // The root's href follows the spelling the client used, so that it finds its own request in
    // the answer: "/cal/dav/user" comes back as "/cal/dav/user/".
    const std::string href = target.kind == ECalDavTarget::Root        ? CCalDavPaths::RootOf(request.m_target)
                             : target.kind == ECalDavTarget::Principal ? paths.principal
                                                                       : paths.collection;
    AddProperties(context, request, target, std::nullopt, asked, multistatus.Response(href));
    // Members are listed only for a Depth of exactly "1". With "0", "infinity" or no header the
    // collection answers for itself alone, and the root and a principal never list what lies below
    // them.
    if (target.kind == ECalDavTarget::Collection && request.Header("Depth") == "1") {
        std::vector<CCalendarObject> objects;
        if (context.store.Live(request.m_caller.accountId, objects) != 0)
            return reply.Text(500, "the calendar cannot be read\n");
        // One target serves all members: AddProperties reads only its kind and takes the event's
        // data from object, so the name may stay empty.
        const CCalDavTarget member{ECalDavTarget::Event, target.principal, {}};
        for (const CCalendarObject& object : objects)
            AddProperties(context, request, member, object, asked,
                          multistatus.Response(paths.Event(object.name)));
    }
    multistatus.Send(reply);
}

// Check runs first and fills in the UID and the data to store, so text it refuses never reaches
// the store. The preconditions go into Put along with the event, and its result code tells which
// rule refused it.
void PutEvent(CCalDavContext& context, CRequest& request, const CCalDavTarget& target, CReply& reply)
{
    CCalendarObject object;
    object.name = target.name;
    std::string why;
    if (CCalendarData::Check(request.m_body, object.uid, object.data, why) != 0)
        return SendDavError(reply, 403, kCalDavNs, "valid-calendar-data", why);
    bool created = false;
    CCalendarObject stored;
    std::string conflict;
    const CCalConditions conditions{request.Header("If-Match"), request.Header("If-None-Match")};
    const int rc = context.store.Put(request.Origin(), object, conditions, created, stored, conflict);
    if (rc == kResultCalPrecondition)
        return reply.Text(412, "precondition failed\n");
    // The store hands back the name of the event that already has this UID, and its href goes into
    // the error so the client can find it.
    if (rc == kResultCalUidConflict)
        return SendDavError(reply, 403, kCalDavNs, "no-uid-conflict",
                            CCalDavPaths(request.m_caller.account).Event(conflict));
    if (rc != 0)
        return reply.Text(500, "the event cannot be stored\n");
    reply.Text(created ? 201 : 204, "");
    // The tag comes from the object the store gave back, not from the one built here. A client can
    // send it as If-Match with its next PUT or DELETE.
    reply.Header("ETag", stored.Etag());
}

// The event as stored (HEAD: its head alone, which the transport sends without the body).
void GetEvent(CCalDavContext& context, CRequest& request, const CCalDavTarget& target, CReply& reply)
{
    const auto object = context.store.Find(request.m_caller.accountId, target.name);
    if (!object)
        return reply.Text(404, "no such event\n");
    reply.Text(200, object->data, kCalendarType);
    reply.Header("ETag", object->Etag());
}

void DeleteEvent(CCalDavContext& context, CRequest& request, const CCalDavTarget& target, CReply& reply)
{
    // The conditions are passed to the store with the delete, which reports a missing event and a
    // failed condition by different codes, so the client gets 404 or 412.
    const CCalConditions conditions{request.Header("If-Match"), request.Header("If-None-Match")};
    const int rc = context.store.Delete(request.Origin(), target.name, conditions);
    if (rc == kResultCalMissing)
        return reply.Text(404, "no such event\n");
    if (rc == kResultCalPrecondition)
        return reply.Text(412, "precondition failed\n");
    if (rc != 0)
        return reply.Text(500, "the event cannot be deleted\n");
    reply.Text(204, "");
}

// "<eventid>n</eventid>" then "<data>" holding an XML document, then "</data>".
bool ParseNotification(const std::string& body, CCalNotification& out)
{
    // The last "</data>" is taken, so the same text inside the enclosed document does not cut it
    // short.
    const size_t idEnd = body.find("</eventid>");
    const size_t dataStart = body.find("<data>");
    const size_t dataEnd = body.rfind("</data>");
    // The order tests keep the lengths below from going negative: the id must close before the
    // data opens, and the data must open before it closes.
    if (body.compare(0, 9, "<eventid>") != 0 || idEnd == std::string::npos ||
        dataStart == std::string::npos || dataEnd == std::string::npos || dataStart < idEnd ||
        dataEnd < dataStart)
        return false;
    // The 9 is the length of "<eventid>". For "<eventid>42</eventid>" the closing tag is at 11, so
    // two characters are taken and the id is "42".
    const std::string id = body.substr(9, idEnd - 9);
    char* end = nullptr;
    out.eventId = std::strtoll(id.c_str(), &end, 10);
    // An empty id needs its own test, because strtoll then stops at the closing NUL as it does
    // after a good number. "4x" fails on the character left over. By this point out.eventId is
    // already written, so the caller must not use out after false.
    if (id.empty() || *end != '\0')
        return false;
    const std::string data = body.substr(dataStart + 6, dataEnd - dataStart - 6);
    // Data of nothing but blanks is refused, and leading blanks are skipped so that the parser
    // starts at the document itself.
    const size_t first = data.find_first_not_of(" \t\r\n");
    pugi::xml_document doc;
    if (first == std::string::npos || !doc.load_buffer(data.data() + first, data.size() - first))
        return false;
    const pugi::xml_node root = doc.document_element();
    const CQName name = QNameOf(root);
    // The root element decides the kind: a calendar server notification is a "push", a uid without
    // a namespace a "remind". Any other root is refused.
    if (name.Is(kCalendarServerNs, "notification")) {
        out.kind = "push";
        // Missing children are no error: pugixml gives empty text for an absent node, so dtstamp
        // or href may end up empty in an accepted notification.
        out.dtstamp = ChildNamed(root, kCalendarServerNs, "dtstamp").text().get();
        const pugi::xml_node changes = ChildNamed(ChildNamed(root, kCalendarServerNs, "resource-change"),
                                                  kCalendarServerNs, "collection-changes");
        out.href = ChildNamed(changes, kDavNs, "href").text().get();
        return true;
    }
    if (name.local == "uid" && name.ns.empty()) {
        out.kind = "remind";
        out.uid = root.text().get();
        return true;
    }
    return false;
}

// The body here is not an iCalendar object, so it does not pass through CCalendarData::Check;
// ParseNotification alone decides whether it is accepted.
void PutNotification(CCalDavContext& context, CRequest& request, CReply& reply)
{
    CCalNotification notification;
    if (!ParseNotification(request.m_body, notification))
        return reply.Text(400, "not a notification\n");
    if (context.store.AddNotification(request.m_caller.accountId, notification) != 0)
        return reply.Text(500, "the notification cannot be stored\n");
    reply.Text(204, "");
}

// Expects the route to have signed the caller in, because the principal check and the handlers
// rely on request.m_caller.
void Handle(CCalDavContext& context, CRequest& request, CReply& reply)
{
    CCalDavTarget target;
    switch (ParseTarget(request, target)) {
    case EParsed::Target:
        break;
    case EParsed::Unknown:
        return reply.Text(404, "no such calendar resource\n");
    case EParsed::BadName:
        return reply.Text(400, "a resource name holds NUL or \"/\"\n");
    }
    // For account "1001" the only accepted principal is "861001". The root names no principal and
    // is open to any signed-in caller. The handlers below do not repeat this check, so it must
    // stay ahead of the dispatch.
    if (target.kind != ECalDavTarget::Root && target.principal != "86" + request.m_caller.account)
        return reply.Text(403, "the calendar of another account\n");
    const std::string& method = request.m_method;
    if (method == "OPTIONS")
        return Options(reply);
    if (method == "PROPFIND")
        return Propfind(context, request, target, reply);
    if ((method == "GET" || method == "HEAD") && target.kind == ECalDavTarget::Event)
        return GetEvent(context, request, target, reply);
    if (method == "PUT" && target.kind == ECalDavTarget::Event)
        return PutEvent(context, request, target, reply);
    if (method == "PUT" && target.kind == ECalDavTarget::Collection)
        return PutNotification(context, request, reply);
    if (method == "DELETE" && target.kind == ECalDavTarget::Event)
        return DeleteEvent(context, request, target, reply);
    if (method == "REPORT" && target.kind == ECalDavTarget::Collection)
        return Report(context, request, reply);
    // Reached by an unknown method and by a known one on the wrong kind of resource, such as GET
    // on the collection or DELETE on a principal.
    reply.Text(405, "not allowed here\n");
    reply.Header("Allow", kAllow);
}

void NotificationsControl(CCalDavContext& context, CRequest& request, CReply& reply)
{
    Json::Value answer;
    // Set up front so that the answer holds an array even when there is nothing to list.
    answer["notifications"] = Json::Value(Json::arrayValue);
    const auto account = context.cloud.Accounts().Find(request.Param("account"));
    std::vector<CCalNotification> notifications;
    // With an unknown account the store is not asked: the result is the error code and the list
    // stays empty, so the loop adds nothing.
    answer["result"] = !account ? static_cast<int>(kResultAccountMissing)
                                : context.store.Notifications(account->id, notifications);
    for (const CCalNotification& notification : notifications) {
        Json::Value entry;
        entry["kind"] = notification.kind;
        // The cast selects the 64-bit integer form of Json::Value, so large ids keep their value.
        entry["event_id"] = static_cast<Json::Int64>(notification.eventId);
        entry["dtstamp"] = notification.dtstamp;
        entry["href"] = notification.href;
        entry["uid"] = notification.uid;
        answer["notifications"].append(entry);
    }
    JsonAnswer(reply, answer);
}

} // namespace

CCalDavContext::CCalDavContext(CCloud& owner) : cloud(owner), store(owner.Db(), owner.Journal()) {}

// Account "1001" gives "/cal/dav/user/861001" and "/cal/dav/user/861001/calendar/". The collection
// is built from the principal, so principal must be declared before it in the class, as members
// are initialised in that order. The parentheses make "86" + account a string first; two plain
// literals could not be added.
CCalDavPaths::CCalDavPaths(const std::string& account)
    : principal(kPrefix + ("86" + account)), collection(principal + "/calendar/")
{
}

// "/cal/dav?x=1" gives "/cal/dav/". The path must not be empty, as back() needs a character;
// Propfind calls this only for targets that matched one of the root's spellings.
std::string CCalDavPaths::RootOf(const std::string& target)
{
    const std::string path = target.substr(0, target.find_first_of("?#"));
    return path.back() == '/' ? path : path + "/";
}

// The reverse of what Segments and ParseSegments do: a name encoded here decodes to the same
// bytes. "a b" becomes "a%20b.ics".
std::string CCalDavPaths::Event(const std::string& name) const
{
    std::string encoded;
    for (const char c : name) {
        // Unsigned is needed because isalnum is undefined for most negative values and the shift
        // below must index kHex from 0 to 15. The byte 0xC3 gives 12 and 3, so "%C3". The test for
        // 128 keeps a locale from letting other letters through unencoded.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 128 && std::isalnum(b)) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
            continue;
        }
        static const char kHex[] = "0123456789ABCDEF";
        encoded += '%';
        encoded += kHex[b >> 4];
        encoded += kHex[b & 0x0F];
    }
    return collection + encoded + ".ics";
}

// Sorts the asked properties into a 200 and a 404 group under response. Passing object makes the
// answer that of an event; without it, target.kind decides. Each branch must test whether its
// property fits the resource, because one that matches no branch is reported as 404: getetag on a
// collection, for example.
void AddProperties(CCalDavContext& context, const CRequest& request, const CCalDavTarget& target,
                   const std::optional<CCalendarObject>& object, const std::vector<CQName>& asked,
                   pugi::xml_node response)
{
    const CCalDavPaths paths(request.m_caller.account);
    // Both groups start as null nodes and are created with their first property, so a response
    // carries no empty group.
    pugi::xml_node found;
    pugi::xml_node missing;
    int prefixes = 0;
    for (const CQName& name : asked) {
        pugi::xml_node value;
        // Creates the element in the 200 group and also leaves it in value, so a branch can go on
        // adding children after the call. Calling it commits the property to 200, so it may run
        // only once a branch has matched.
        auto prop = [&](const char* element) {
            if (!found)
                found = CMultistatus::Propstat(response, 200);
            return value = found.append_child(element);
        };
        const bool principal = target.kind == ECalDavTarget::Principal;
        const bool collection = target.kind == ECalDavTarget::Collection;
        if (name.Is(kDavNs, "resourcetype") && !object) {
            // The root is a plain collection; only the calendar itself also gets C:calendar, which
            // sets it apart for a client.
            prop("D:resourcetype").append_child(principal ? "D:principal" : "D:collection");
            if (collection)
                value.append_child("C:calendar");
        } else if (name.Is(kDavNs, "resourcetype")) {
            // An event gets the element without children, which marks it as an ordinary resource
            // and not a collection.
            prop("D:resourcetype");
        } else if (name.Is(kDavNs, "owner") || name.Is(kDavNs, "current-user-principal")) {
            AddText(prop(name.Is(kDavNs, "owner") ? "D:owner" : "D:current-user-principal"), "D:href",
                    paths.principal);
        } else if (principal && name.Is(kCalDavNs, "calendar-home-set")) {
            AddText(prop("C:calendar-home-set"), "D:href", paths.collection);
        } else if (principal && name.Is(kCalDavNs, "calendar-user-address-set")) {
            AddText(prop("C:calendar-user-address-set"), "D:href", paths.principal);
        } else if (collection && name.Is(kDavNs, "supported-report-set")) {
            prop("D:supported-report-set");
            for (const char* report : {"D:sync-collection", "C:calendar-multiget", "C:calendar-query"})
                value.append_child("D:supported-report").append_child("D:report").append_child(report);
        } else if (collection && name.Is(kCalDavNs, "supported-calendar-component-set")) {
            prop("C:supported-calendar-component-set").append_child("C:comp").append_attribute("name") =
                "VEVENT";
        } else if (collection && (name.Is(kCalendarServerNs, "getctag") || name.Is(kDavNs, "sync-token"))) {
            // Both properties carry the same number, so they move together: a last sequence of 57
            // gives "57" for each. A client compares it with the value it kept to see whether the
            // calendar has changed.
            prop(name.Is(kDavNs, "sync-token") ? "D:sync-token" : "CS:getctag")
                .text()
                .set(std::to_string(context.store.LastSeq(request.m_caller.accountId)).c_str());
        } else if (object && name.Is(kDavNs, "getetag")) {
            prop("D:getetag").text().set(object->Etag().c_str());
        } else if (object && name.Is(kDavNs, "getcontenttype")) {
            prop("D:getcontenttype").text().set(kCalendarType);
        } else if (object && name.Is(kCalDavNs, "calendar-data")) {
            prop("C:calendar-data").text().set(object->data.c_str());
        } else {
            if (!missing)
                missing = CMultistatus::Propstat(response, 404);
            CMultistatus::AddUnknown(missing, name, prefixes);
        }
    }
}

// Used when a client names no properties. The collection's sync-token and an event's calendar-data
// are left out, so a client gets them only by asking; a default listing thus carries entity tags
// but not the events' full text.
std::vector<CQName> DefaultProperties(ECalDavTarget kind)
{
    switch (kind) {
    case ECalDavTarget::Root:
        return {{kDavNs, "resourcetype"}, {kDavNs, "current-user-principal"}};
    case ECalDavTarget::Principal:
        return {{kDavNs, "resourcetype"},
                {kCalDavNs, "calendar-home-set"},
                {kCalDavNs, "calendar-user-address-set"}};
    case ECalDavTarget::Collection:
        return {{kDavNs, "resourcetype"},
                {kDavNs, "owner"},
                {kDavNs, "supported-report-set"},
                {kCalDavNs, "supported-calendar-component-set"},
                {kCalendarServerNs, "getctag"}};
    case ECalDavTarget::Event:
        // Leaves the switch for the event's list below, which also gives the function a return
        // value on every path.
        break;
    }
    return {{kDavNs, "getetag"}, {kDavNs, "getcontenttype"}};
}

void RegisterCalDav(CRouter& router, CCloud& cloud)
{
    // Lives as long as the routes, which is for the life of the process.
    const auto context = std::make_shared<CCalDavContext>(cloud);
    // Opened before any route is added, so no request can reach the store ahead of this call.
    context->store.Open();
    const Handler handle = [context](CRequest& request, CReply& reply) { Handle(*context, request, reply); };
    // The routes name no method because Handle tells the methods apart itself and answers 405 for
    // the rest. The spellings without a closing slash need routes of their own, as the pattern
    // with "*" begins with "/cal/dav/user/".
    router.Add("", std::string(kPrefix) + "*", EAuth::Session, handle);
    router.Add("", kRoot, EAuth::Session, handle);
    router.Add("", "/cal/dav", EAuth::Session, handle);
    router.Add("", "/cal/dav/user", EAuth::Session, handle);
    // Discovery (RFC 6764): 301 keeps the method, so a PROPFIND lands as a PROPFIND.
    router.Add("", "/.well-known/caldav", EAuth::None, [](CRequest&, CReply& reply) {
        reply.Text(301, "");
        reply.Header("Location", kRoot);
    });
    // Has its own kind of authorisation and takes the account from a parameter, so it can read any
    // account's notifications, unlike the calendar routes, which are bound to the caller.
    router.Add(
        "GET", "/localcloud/control/caldav/notifications", EAuth::Control,
        [context](CRequest& request, CReply& reply) { NotificationsControl(*context, request, reply); });
}

} // namespace localcloud
