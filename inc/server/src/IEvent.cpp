// CIEvent: the session, the three timeline requests and their readers.
//
// Replies: <result resultCode="0"><newEventRes><eventID/>..., <getEventsRes><count/><eventList>
// <eventInfo>...</eventInfo>...</eventList>, or the bare result of an undo. The children of an eventInfo
// may come in any order.
#include "inc/server/src/IEvent.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Shared by the whole class: InitIEvent fills it through CServerFrame::Init, and each request
// hands it to its CServerOperation. Session() copies it under the session lock; a bare read could
// see half of a new sign-in.
tagServerBlock CIEvent::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IEVENT, "CIEvent", [](const tagServerInitArgs& a) {
    CIEvent::InitIEvent(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPath = "/devapp/brume_timeline.IEvent";
constexpr int kNotInit = -2;

// No Accept line; the content type names the charset.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    // The last lines are joined with no separator, so each field of lines has to bring its own CR
    // LF; one without it would run into the next header.
    return "Content-Type: text/xml;UTF-8\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

// Sends body blocking (then parses the reply) or starts it with the callback as key.
template <class Record>
int Send(const tagServerBlock& session, std::string body, void* callback, Record& record,
         int (*parse)(const std::string&, Record&))
{
    tagServerPost post;
    post.strPath = kPath;
    post.strBody = std::move(body);
    std::string reply;
    // The callback decides the form: non-null makes the post asynchronous and is also its key,
    // null makes it block and fill reply.
    const int status = CServerFrame::Post(session, post, callback != nullptr, callback, nullptr, reply);
    // A started request returns here with record untouched, because its reply is parsed later by
    // the dispatcher. A failed blocking post also stops here, so parse never sees a reply that did
    // not arrive.
    if (callback != nullptr || status != 0)
        return status;
    return parse(reply, record);
}

// Logs and converts the reply, then reads its head; xml stays on the root "result".
int ReadHead(const std::string& reply, CMarkup& xml, const char* function)
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "%s", reply.c_str());
    // The one conversion from UTF-8 to ANSI. Callers must pass the reply as received, since
    // converting twice would garble non-ASCII names.
    return CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, function);
}

void ReadEventInfo(CMarkup& xml, tagEventInfo& info)
{
    info.eventID = ChildText(xml, "eventID");
    info.eventOwner = ChildText(xml, "eventOwner");
    info.eventType = CServerFrame::Atoi(ChildText(xml, "eventType"));
    info.spaceContext = CServerFrame::Atoi(ChildText(xml, "spaceContext"));
    info.spaceOwner = ChildText(xml, "spaceOwner");
    info.space = ChildText(xml, "space");
    info.spaceName = ChildText(xml, "spaceName");
    info.operator_ = ChildText(xml, "operator");
    info.objectName = ChildText(xml, "objectName");
    info.subObjects = ChildText(xml, "subObjects");
    info.clientType = ChildText(xml, "clientType");
    info.objectNum = CServerFrame::Atoi(ChildText(xml, "objectNum"));
    info.extInfo = ChildText(xml, "extInfo");
    info.oprTime = CServerFrame::Atoi(ChildText(xml, "oprTime"));
    info.status = CServerFrame::Atoi(ChildText(xml, "status"));
    info.relativeEventID = ChildText(xml, "relativeEventID");
}

} // namespace

tagServerBlock CIEvent::Session()
{
    return CServerBlock::Load(m_block);
}

void CIEvent::InitIEvent(const std::string& user, const std::string& oseUrl, const std::string& token,
                         const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIEvent::InitIEvent");
    // The braced values are all strings and go by position: user, address, token, device, session.
    // Swapping two would still compile.
    CServerFrame::Init("CIEvent::InitIEvent", m_block, {user, oseUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

int CIEvent::CreateNewEvent(const tagNewEventReq& req, tagNewEventRes& res, NewEventCallback callback, void*)
{
    CServerOperation op("CIEvent::CreateNewEvent", m_block, "newEvent");
    if (!op.CheckInit())
        return kNotInit;
    // After IntoElem the method's element is the parent, so AddElem puts newEventReq inside it and
    // the AddChildElem calls below fill newEventReq. Without this step the fields would land
    // directly under newEvent.
    op.xml.IntoElem();
    op.xml.AddElem("newEventReq");
    op.xml.AddChildElem("account", CAas::GetUser());
    op.xml.AddChildElem("eventType", req.eventType);
    op.xml.AddChildElem("space", req.space);
    // subObjects is markup itself; as CDATA it travels as plain text and its tags do not become
    // elements of the request.
    op.xml.AddChildElem("subObjects", req.subObjects, CMarkup::MNF_WITHCDATA);
    op.xml.AddChildElem("objectNum", req.objectNum);
    op.xml.AddChildElem("extInfo", req.extInfo);
    return Send(op.session, CServerFrame::XmlBody(CServerFrame::kProlog, op.xml),
                reinterpret_cast<void*>(callback), res, &CIEvent::ParseNewEvent);
}

int CIEvent::GetEvents(const tagGetEventsReq& req, tagEventRes& res, GetEventsCallback callback, void*)
{
    CServerOperation op("CIEvent::GetEvents", m_block, "getEvents");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.IntoElem();
    op.xml.AddElem("getEventsReq");
    // Taken from the same op.session that Send posts with, so the account named in the body and
    // the header block belong to one sign-in.
    op.xml.AddChildElem("account", op.session.m_strUser);
    CServerFrame::AddList(op.xml, "eventIDs", "item", req.eventIDs);
    op.xml.AddChildElem("eventSort", req.eventSort);
    op.xml.AddChildElem("spaceSort", req.spaceSort);
    op.xml.AddChildElem("spaceOwner", req.spaceOwner);
    // Both ends are inclusive: bNum "21" with eNum "40" asks for the second page of twenty. The
    // texts are sent as given, without a range check.
    op.xml.AddChildElem("bNum", req.bNum);
    op.xml.AddChildElem("eNum", req.eNum);
    op.xml.AddChildElem("bTime", req.bTime);
    op.xml.AddChildElem("eTime", req.eTime);
    // This request goes without a prolog.
    return Send(op.session, AnsiToUtf8(op.xml.GetDoc()), reinterpret_cast<void*>(callback), res,
                &CIEvent::ParseGetEvents);
}

int CIEvent::UndoEvent(const tagundoEventReq& req, tagundoEventRsp& rsp, UndoEventCallback callback, void*)
{
    CServerOperation op("CIEvent::UndoEvent", m_block, "undoEvent");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.IntoElem();
    op.xml.AddElem("undoEventReq");
    // Unlike the other two requests, nothing is substituted here: the caller must fill in account.
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("eventOwner", req.eventOwner);
    op.xml.AddChildElem("eventID", req.eventID);
    return Send(op.session, CServerFrame::XmlBody(CServerFrame::kProlog, op.xml),
                reinterpret_cast<void*>(callback), rsp, &CIEvent::ParseUndoEvent);
}

int CIEvent::ParseNewEvent(const std::string& reply, tagNewEventRes& res)
{
    XLOG_FUNC_TRACE("CIEvent::ParseNewEvent");
    CMarkup xml;
    const int code = ReadHead(reply, xml, "CIEvent::ParseNewEvent");
    if (code != 0)
        return code;
    // Code 0 alone is not enough: without newEventRes there is no ID to hand back, so the result
    // is -50 and res stays as it was.
    if (!xml.FindChildElem("newEventRes")) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CIEvent::ParseNewEvent", "Parse Error!");
        return SERVER_PARSE_ERROR;
    }
    // FindChildElem only marks newEventRes as the current child; IntoElem makes it the element
    // whose children ChildText reads. A missing eventID inside it still counts as success.
    xml.IntoElem();
    res.eventID = ChildText(xml, "eventID");
    return 0;
}

int CIEvent::ParseGetEvents(const std::string& reply, tagEventRes& res)
{
    XLOG_FUNC_TRACE("CIEvent::ParseGetEvents");
    CMarkup xml;
    const int code = ReadHead(reply, xml, "CIEvent::ParseGetEvents");
    if (code != 0)
        return code;
    if (!xml.FindChildElem("getEventsRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    // The server's own number, not compared with the entries read below; use eventList.size() for
    // looping.
    res.count = CServerFrame::Atoi(ChildText(xml, "count"));
    // FindChildElem searches onward from the current child, which the read of count has moved.
    // Without the reset, an eventList standing before count would be missed.
    xml.ResetChildPos();
    // A reply without a list is a success, not a parse error: count is set, eventList is left
    // alone and 0 is returned.
    if (!xml.FindChildElem("eventList"))
        return 0;
    xml.IntoElem();
    ReadEntries(xml, "eventInfo", res.eventList, &ReadEventInfo);
    return 0;
}

int CIEvent::ParseUndoEvent(const std::string& reply, tagundoEventRsp&)
{
    XLOG_FUNC_TRACE("CIEvent::ParseUndoEvent");
    CMarkup xml;
    // An undo is answered by the bare result, so its code is the whole outcome and the record is
    // not filled.
    return ReadHead(reply, xml, "CIEvent::ParseUndoEvent");
}
