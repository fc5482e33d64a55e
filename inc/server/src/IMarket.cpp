// CIMarket: the session, the requests for push messages and missions, and the steps every request and
// reader shares. Adverts (request, reader, images, completion) are in IMarketAdvert.cpp, the other
// readers in IMarketParse.cpp.
#include "inc/server/src/IMarket.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Blocking and asynchronous requests to the marketing server share one path here. A request method
// builds an operation on m_block, gives up with -2 if CheckInit fails, adds its parameters as
// child elements and passes the document to Request. Request posts it through Send and, for a
// blocking call that succeeded, runs the matching reader, which begins with ReadHead. InitIMarket
// fills m_block, so it has to run before a request can go out.
tagServerBlock CIMarket::m_block;

// Takes strMarketUrl from the shared arguments where CIMsg takes strAddress, so the two sessions
// can point at different servers.
REGISTER_SERVER_INIT(SERVER_INIT_IMARKET, "CIMarket", [](const tagServerInitArgs& a) {
    CIMarket::InitIMarket(a.strUser, a.strMarketUrl, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPathMarketing = "/vond/api/IMarketing";
constexpr const char* kPathMission = "/vond/api/IFreeMission";
constexpr int kNotInit = -2;

// The pieces are joined with nothing between them, so each non-empty one from lines must bring its
// own CRLF, or it would run into the next header.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + "Accept:application/xml\r\n" + lines.strChannel +
           lines.strUserAgent;
}

} // namespace

tagServerBlock CIMarket::Session()
{
    return CServerBlock::Load(m_block);
}

int CIMarket::Send(const tagServerBlock& session, const char* path, const CMarkup& xml, void* key, void* user,
                   std::string& reply)
{
    tagServerPost post;
    post.strPath = path;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kProlog, xml);
    // The key alone selects the mode: a user value passed with a null key still gives a blocking
    // post.
    return CServerFrame::Post(session, post, key != nullptr, key, user, reply);
}

bool CIMarket::ReadHead(const std::string& reply, CMarkup& xml, std::string& resultCode, const char* function)
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "%s", reply.c_str());
    // Converted once, before loading, so the texts read from xml later need no conversion; a
    // reader that converted again would garble non-ASCII text.
    xml.SetDoc(Utf8ToAnsi(reply));
    if (!xml.FindElem("result")) {
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "Parse Error!");
        return false;
    }
    // A missing resultCode is not a failure here; each reader decides what an empty code means.
    resultCode = xml.FindChildElem("resultCode") ? xml.GetChildData() : std::string();
    // The search moved the child position to resultCode; without the reset a reader would miss
    // children that stand before it.
    xml.ResetChildPos();
    return true;
}

void CIMarket::InitIMarket(const std::string& user, const std::string& marketUrl, const std::string& token,
                           const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIMarket::InitIMarket");
    // The braced values go by position, and all five are strings, so two swapped by mistake would
    // still compile.
    CServerFrame::Init("CIMarket::InitIMarket", m_block, {user, marketUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

namespace {

// The steps of a request whose reader takes (reply, record).
template <class Record>
int Request(const CServerOperation& op, const char* path, Record& ret, void* callback, void* user,
            int (*parse)(const std::string&, Record&),
            int (*send)(const tagServerBlock&, const char*, const CMarkup&, void*, void*, std::string&))
{
    std::string reply;
    const int status = send(op.session, path, op.xml, callback, user, reply);
    // With a callback the status only tells whether the request started; ret stays untouched and
    // the reply is read in the completion. A failed blocking call also leaves here, so the
    // transport's code is not replaced by a parse error.
    if (callback != nullptr || status != 0)
        return status;
    return parse(reply, ret);
}

} // namespace

int CIMarket::getPushMsg(const std::string& account, tagGetPushMsgRet& ret, GetPushMsgCallback callback,
                         void* user)
{
    CServerOperation op("CIMarket::getPushMsg", m_block, "getPushMsg");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", account);
    // Send is private, so the free template Request cannot name it; the member hands over its
    // address.
    return Request(op, kPathMarketing, ret, reinterpret_cast<void*>(callback), user,
                   &CIMarket::ParseGetPushMsg, &CIMarket::Send);
}

int CIMarket::rptClickMsg(const tagRptClickMsgReq& req, tagRptClickMsgRet& ret, RptClickMsgCallback callback,
                          void* user)
{
    CServerOperation op("CIMarket::rptClickMsg", m_block, "rptClickMsg");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("msgInfoId", req.msgInfoId);
    return Request(op, kPathMarketing, ret, reinterpret_cast<void*>(callback), user,
                   &CIMarket::ParseRptClickMsg, &CIMarket::Send);
}

int CIMarket::getMissonInfo(const std::string& account, tagGetMissonInfoRet& ret,
                            GetMissonInfoCallback callback, void* user)
{
    CServerOperation op("CIMarket::getMissonInfo", m_block, "getMissionInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", account);
    return Request(op, kPathMission, ret, reinterpret_cast<void*>(callback), user,
                   &CIMarket::ParseGetMissonInfo, &CIMarket::Send);
}

int CIMarket::rptMisson(const tagRptMissonReq& req, tagRptMissonRet& ret, RptMissonCallback callback,
                        void* user)
{
    CServerOperation op("CIMarket::rptMisson", m_block, "rptMission");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("finishCount", req.finishCount);
    op.xml.AddChildElem("missionId ", req.missionId); // the server's name has the trailing blank
    // A blocking 0 does not prove that the report was accepted: the caller has to look at
    // ret.resultCode as well.
    return Request(op, kPathMission, ret, reinterpret_cast<void*>(callback), user, &CIMarket::ParseRptMisson,
                   &CIMarket::Send);
}
