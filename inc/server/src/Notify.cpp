// CNotify: share notices by SMS and e-mail through "/devapp/brume_message.IMessage".
#include "inc/server/src/Notify.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

#include <utility>

// Sends share notices by SMS or e-mail, both through one request builder and one session block.
// Init fills the block, and each send refuses to run until that has happened. A send then builds
// its XML, posts it through CServerRequest::Exchange and supplies the matching parser for the
// reply.
tagServerBlock CNotify::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_NOTIFY, "CNotify", [](const tagServerInitArgs& a) {
    CNotify::Init(a.strUser, a.strAddress, a.strToken, a.strDeviceID);
});

namespace {

constexpr const char* kPath = "/devapp/brume_message.IMessage";
constexpr const char* kDeclaration = "<?xml version='1.0' encoding='utf-8'?>\r\n";
constexpr int kNotInit = -2;

// <operation><operationReq><account/><type/><linkID/><list length="n"><item/>...</list></...></...>
std::string NoticeBody(const char* operation, const std::string& account, int type, const std::string& linkID,
                       const char* listName, const std::vector<std::string>& receivers)
{
    // Only the operation name, the list name and the receivers differ between the two notices. Two
    // SMS receivers give sendNotifySMS > sendNotifySMSReq > recvMSISDN length="2" with two item
    // children.
    CMarkup xml;
    xml.AddElem(operation);
    xml.IntoElem();
    xml.AddElem(std::string(operation) + "Req");
    xml.AddChildElem("account", account);
    xml.AddChildElem("type", std::to_string(type));
    xml.AddChildElem("linkID", linkID);
    xml.AddChildElem(listName);
    // The attribute goes to the child added last, so it must be set before stepping into the list.
    // An empty receiver list still goes out, with length 0.
    xml.SetChildAttrib("length", static_cast<long long>(receivers.size()));
    // Makes the list the main element; without this step the items would become siblings of the
    // list instead of its children.
    xml.IntoElem();
    for (const std::string& receiver : receivers)
        xml.AddChildElem("item", receiver);
    return kDeclaration + xml.GetDoc();
}

} // namespace

void CNotify::Init(const std::string& user, const std::string& oseUrl, const std::string& token,
                   const std::string& deviceId)
{
    XLOG_FUNC_TRACE("CNotify::Init");
    CServerFrame::Init("CNotify::Init", m_block, {user, oseUrl, token, deviceId, std::string()},
                       [](const tagServerHeaderLines& lines) {
                           // The pieces are joined without separators, so each member of lines has
                           // to bring its own line break.
                           std::string header = "Content-Type: text/xml\r\n" + lines.strAuthorization +
                                                "pragma: no-cache\r\n" + lines.strDeviceID +
                                                lines.strChannel + lines.strUserAgent;
                           CServerBlock::RemoveFirst(header, "Accept-Encoding: gzip, deflate\r\n");
                           return header;
                       });
}

int CNotify::sendNotifySMS(const tagSendNotifySMSReq& req, tagSendNotifySMSRet& ret,
                           void (*callback)(int, const tagSendNotifySMSRet&), void*)
{
    const CServerOperation op("CNotify::sendNotifySMS", m_block);
    // Before Init the call ends here: nothing is posted, ret stays as it was and the callback is
    // not called.
    if (!op.CheckInit())
        return kNotInit;
    const std::string body =
        NoticeBody("sendNotifySMS", req.account, req.type, req.linkID, "recvMSISDN", req.recvMSISDN);
    // The callback's presence selects the asynchronous form, and its address doubles as the key,
    // so whoever receives the key must cast it back to exactly this function type. The lambda
    // holds ret by reference, so ret must outlive any run of it.
    return CServerRequest::Exchange(
        op.session, kPath, body, callback != nullptr, reinterpret_cast<void*>(callback), nullptr,
        [&](std::string& reply) { return ParseNotifySMS(std::move(reply), ret); });
}

int CNotify::ParseNotifySMS(std::string reply, tagSendNotifySMSRet& ret)
{
    XLOG_FUNC_TRACE("CNotify::ParseNotifySMS");
    CMarkup xml;
    // The reply is converted to the system code page before it is loaded, so strHeadText is in
    // that code page too. The record adds no fields to tagRetHead, which leaves nothing to read
    // after the head.
    return CServerRequest::ReadResult(Utf8ToAnsi(reply), xml, &ret.strHeadText);
}

int CNotify::sendNotifyEmail(const tagSendNotifyEmailReq& req, tagSendNotifyEmailRet& ret,
                             void (*callback)(int, const tagSendNotifyEmailRet&), void*)
{
    const CServerOperation op("CNotify::sendNotifyEmail", m_block);
    if (!op.CheckInit())
        return kNotInit;
    const std::string body =
        NoticeBody("sendNotifyEmail", req.account, req.type, req.linkID, "recvEmail", req.recvEmail);
    // Follows the SMS exchange, but the key here stands for a callback taking
    // tagSendNotifyEmailRet, so the two kinds of key are not interchangeable.
    return CServerRequest::Exchange(
        op.session, kPath, body, callback != nullptr, reinterpret_cast<void*>(callback), nullptr,
        [&](std::string& reply) { return ParseNotifyEmail(std::move(reply), ret); });
}

int CNotify::ParseNotifyEmail(std::string reply, tagSendNotifyEmailRet& ret)
{
    XLOG_FUNC_TRACE("CNotify::ParseNotifyEmail");
    CMarkup xml;
    return CServerRequest::ReadResult(Utf8ToAnsi(reply), xml, &ret.strHeadText);
}
