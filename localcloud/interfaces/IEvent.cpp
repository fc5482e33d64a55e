// The timeline "/devapp/brume_timeline.IEvent" (signed in); every request names the caller's own
// account (an undo also names the event's owner, which must be the caller too):
//   newEvent  <newEventReq><account/><eventType/><space/><subObjects/><objectNum/><extInfo/>
//             -> <result resultCode="0"><newEventRes><eventID/>
//   getEvents <getEventsReq><account/><eventIDs length="n"><item/>...</eventIDs><eventSort/><spaceSort/>
//             <spaceOwner/><bNum/><eNum/><bTime/><eTime/>
//             -> <result resultCode="0"><getEventsRes><count/><eventList><eventInfo>...</eventInfo>...
//   undoEvent <undoEventReq><account/><eventOwner/><eventID/> -> <result resultCode="0"/>
// Listing: the given ids whatever their state, else the live events newest first (eventSort "1":
// oldest first), bTime/eTime bounds in Unix seconds, bNum/eNum a 1-based page. Texts are kept byte for
// byte: the body is read again without the folding of CR LF that the frame's parse applies.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/TimelineStore.h"

#include <cstdlib>
#include <memory>

namespace localcloud {

namespace {

// Turns timeline requests into calls on one CTimelineStore, which the three handlers share, and
// turns the store's rows and codes back into XML. Each handler keeps the same order: parse the raw
// body again, refuse a missing operation element, refuse a foreign account, and only then touch
// the store. Store calls are keyed by the session's account id, never by the account text of the
// request. RegisterIEvent creates and opens the store before it adds the routes.
constexpr const char* kPath = "/devapp/brume_timeline.IEvent";

// The request's operation element (newEventReq, ...), read from the body as sent.
pugi::xml_node ExactRequest(const CRequest& request, pugi::xml_document& doc, const char* name)
{
    // The returned node is a handle into doc, so the caller owns doc and must keep it alive while
    // it reads the node. A body that does not parse gives a null node, just like an absent
    // element, so handlers need a single test for both.
    if (!doc.load_buffer(request.m_body.data(), request.m_body.size(),
                         pugi::parse_default & ~pugi::parse_eol))
        return {};
    return doc.document_element().child(name);
}

// The element's text and CDATA sections run together (a CDATA holding "]]>" arrives as two sections).
std::string Text(const pugi::xml_node& node, const char* name)
{
    std::string text;
    // A missing element is a null node without children, so it yields an empty string. Sections
    // "a]]" and ">b" come back as "a]]>b"; child_value() would stop after the first.
    for (const pugi::xml_node child : node.child(name).children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

// Never fails: empty or non-numeric text gives 0, "12x" gives 12, and a value out of range is
// clamped to the nearest 64-bit limit.
int64_t Number(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// On a mismatch the refusal is already written to reply, so the caller must return without
// answering again. An absent element is compared as empty text.
bool OwnAccount(const CRequest& request, const std::string& account, CReply& reply)
{
    if (account == request.m_caller.account)
        return true;
    reply.Result(kResultForbidden, "the events of another account");
    return false;
}

void NewEvent(CTimelineStore& store, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    const pugi::xml_node req = ExactRequest(request, doc, "newEventReq");
    if (!req)
        return reply.Result(kResultBadRequest, "newEventReq is missing");
    if (!OwnAccount(request, Text(req, "account"), reply))
        return;
    CEventRow row;
    // Identity fields come from the session; the request supplies only the type, the space, the
    // sub-objects, the object number and the extra info.
    row.accountId = request.m_caller.accountId;
    row.eventOwner = request.m_caller.account;
    row.eventType = Text(req, "eventType");
    row.spaceContext = "0";
    row.spaceOwner = request.m_caller.account;
    row.space = Text(req, "space");
    row.operatorName = request.m_caller.account;
    row.subObjects = Text(req, "subObjects");
    row.clientType = "PC";
    row.objectNum = Text(req, "objectNum");
    row.extInfo = Text(req, "extInfo");
    // The row goes in without an eventId; the answer below reads it from the same row after Create
    // succeeds.
    const int rc = store.Create(row);
    if (rc != 0)
        return reply.Result(kResultInternal, "the event cannot be stored");
    pugi::xml_document out;
    AddText(NewResult(out, 0, "success").append_child("newEventRes"), "eventID", row.eventId);
    reply.Xml(out);
}

void AddEvent(pugi::xml_node list, const CEventRow& row)
{
    pugi::xml_node info = list.append_child("eventInfo");
    AddText(info, "eventID", row.eventId);
    AddText(info, "eventOwner", row.eventOwner);
    AddText(info, "eventType", row.eventType);
    AddText(info, "spaceContext", row.spaceContext);
    AddText(info, "spaceOwner", row.spaceOwner);
    AddText(info, "space", row.space);
    AddText(info, "spaceName", row.spaceName);
    AddText(info, "operator", row.operatorName);
    AddText(info, "objectName", row.objectName);
    AddText(info, "subObjects", row.subObjects);
    AddText(info, "clientType", row.clientType);
    AddText(info, "objectNum", row.objectNum);
    AddText(info, "extInfo", row.extInfo);
    AddText(info, "oprTime", std::to_string(row.oprTime));
    AddText(info, "status", std::to_string(row.status));
    AddText(info, "relativeEventID", row.relativeEventId);
}

void GetEvents(CTimelineStore& store, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    const pugi::xml_node req = ExactRequest(request, doc, "getEventsReq");
    if (!req)
        return reply.Result(kResultBadRequest, "getEventsReq is missing");
    if (!OwnAccount(request, Text(req, "account"), reply))
        return;
    CEventQuery query;
    // Without any item the id list stays empty, which leaves the choice to the filters below. The
    // item count decides, as the length attribute is not read.
    for (const pugi::xml_node item : req.child("eventIDs").children("item"))
        query.ids.emplace_back(item.text().get());
    query.oldestFirst = Text(req, "eventSort") == "1";
    query.spaceOwner = Text(req, "spaceOwner");
    // An absent time or page bound reaches the store as 0, because Number turns empty text into 0.
    query.fromTime = Number(Text(req, "bTime"));
    query.toTime = Number(Text(req, "eTime"));
    query.first = Number(Text(req, "bNum"));
    query.last = Number(Text(req, "eNum"));
    std::vector<CEventRow> page;
    int64_t total = 0;
    if (store.List(request.m_caller.accountId, query, page, total) != 0)
        return reply.Result(kResultInternal, "the events cannot be read");
    pugi::xml_document out;
    pugi::xml_node res = NewResult(out, 0, "success").append_child("getEventsRes");
    // The count is the total reported by the store, not the size of the page listed below it.
    AddText(res, "count", std::to_string(total));
    pugi::xml_node list = res.append_child("eventList");
    for (const CEventRow& row : page)
        AddEvent(list, row);
    reply.Xml(out);
}

void UndoEvent(CTimelineStore& store, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    const pugi::xml_node req = ExactRequest(request, doc, "undoEventReq");
    if (!req)
        return reply.Result(kResultBadRequest, "undoEventReq is missing");
    // The || stops at the first failed check, so only one refusal is written.
    if (!OwnAccount(request, Text(req, "account"), reply) ||
        !OwnAccount(request, Text(req, "eventOwner"), reply))
        return;
    const int rc = store.Withdraw(request.m_caller.accountId, Text(req, "eventID"));
    // These two outcomes reach the client under their own codes; any other failure is reported as
    // kResultInternal.
    if (rc == kResultEventMissing || rc == kResultEventWithdrawn)
        return reply.Result(rc,
                            rc == kResultEventMissing ? "no such event" : "the event is withdrawn already");
    reply.Result(rc == 0 ? 0 : kResultInternal, rc == 0 ? "success" : "the event cannot be withdrawn");
}

} // namespace

void RegisterIEvent(CRouter& router, CCloud& cloud)
{
    // Each route's lambda holds its own shared_ptr copy, so the store outlives this function for
    // as long as a route remains.
    auto store = std::make_shared<CTimelineStore>(cloud.Db(), cloud.Clock());
    // Opening comes before the routes are added, so no request can reach an unopened store.
    store->Open();
    // Adapts a handler with three parameters to the two-parameter form the router calls, supplying
    // the shared store.
    const auto bind = [store](void (*handler)(CTimelineStore&, CRequest&, CReply&)) {
        return [store, handler](CRequest& request, CReply& reply) { handler(*store, request, reply); };
    };
    // The handlers read request.m_caller without checking it, so these routes must stay behind
    // EAuth::Session.
    router.AddXml(kPath, "newEvent", EAuth::Session, bind(NewEvent));
    router.AddXml(kPath, "getEvents", EAuth::Session, bind(GetEvents));
    router.AddXml(kPath, "undoEvent", EAuth::Session, bind(UndoEvent));
}

} // namespace localcloud
