// CIMarket: the session, the requests for push messages and missions, and the steps every request and
// reader shares. Adverts (request, reader, images, completion) are in IMarketAdvert.cpp, the other
// readers in IMarketParse.cpp.
#include "inc/server/src/IMarket.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

tagServerBlock CIMarket::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IMARKET, "CIMarket", [](const tagServerInitArgs& a) {
    CIMarket::InitIMarket(a.strUser, a.strMarketUrl, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPathMarketing = "/vond/api/IMarketing";
constexpr const char* kPathMission = "/vond/api/IFreeMission";
constexpr int kNotInit = -2;

std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + "Accept:application/xml\r\n" + lines.strChannel +
           lines.strUserAgent;
}

CMarkup Document(const char* root)
{
    CMarkup xml;
    xml.AddElem(root);
    return xml;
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
    return CServerFrame::Post(session, post, key != nullptr, key, user, reply);
}

bool CIMarket::ReadHead(const std::string& reply, CMarkup& xml, std::string& resultCode, const char* function)
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "%s", reply.c_str());
    xml.SetDoc(Utf8ToAnsi(reply));
    if (!xml.FindElem("result")) {
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "Parse Error!");
        return false;
    }
    resultCode = xml.FindChildElem("resultCode") ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
    return true;
}

void CIMarket::InitIMarket(const std::string& user, const std::string& marketUrl, const std::string& token,
                           const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIMarket::InitIMarket");
    CServerFrame::Init("CIMarket::InitIMarket", m_block, {user, marketUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

namespace {

// The steps of a request whose reader takes (reply, record).
template <class Record>
int Request(const tagServerBlock& session, const char* function, const char* path, const CMarkup& xml,
            Record& ret, void* callback, void* user, int (*parse)(const std::string&, Record&),
            int (*send)(const tagServerBlock&, const char*, const CMarkup&, void*, void*, std::string&))
{
    if (!CServerRequest::CheckInit(session, function))
        return kNotInit;
    std::string reply;
    const int status = send(session, path, xml, callback, user, reply);
    if (callback != nullptr || status != 0)
        return status;
    return parse(reply, ret);
}

} // namespace

int CIMarket::getPushMsg(const std::string& account, tagGetPushMsgRet& ret, GetPushMsgCallback callback,
                         void* user)
{
    XLOG_FUNC_TRACE("CIMarket::getPushMsg");
    CMarkup xml = Document("getPushMsg");
    xml.AddChildElem("account", account);
    return Request(Session(), "CIMarket::getPushMsg", kPathMarketing, xml, ret,
                   reinterpret_cast<void*>(callback), user, &CIMarket::ParseGetPushMsg, &CIMarket::Send);
}

int CIMarket::rptClickMsg(const tagRptClickMsgReq& req, tagRptClickMsgRet& ret, RptClickMsgCallback callback,
                          void* user)
{
    XLOG_FUNC_TRACE("CIMarket::rptClickMsg");
    CMarkup xml = Document("rptClickMsg");
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("msgInfoId", req.msgInfoId);
    return Request(Session(), "CIMarket::rptClickMsg", kPathMarketing, xml, ret,
                   reinterpret_cast<void*>(callback), user, &CIMarket::ParseRptClickMsg, &CIMarket::Send);
}

int CIMarket::getMissonInfo(const std::string& account, tagGetMissonInfoRet& ret,
                            GetMissonInfoCallback callback, void* user)
{
    XLOG_FUNC_TRACE("CIMarket::getMissonInfo");
    CMarkup xml = Document("getMissionInfo");
    xml.AddChildElem("account", account);
    return Request(Session(), "CIMarket::getMissonInfo", kPathMission, xml, ret,
                   reinterpret_cast<void*>(callback), user, &CIMarket::ParseGetMissonInfo, &CIMarket::Send);
}

int CIMarket::rptMisson(const tagRptMissonReq& req, tagRptMissonRet& ret, RptMissonCallback callback,
                        void* user)
{
    XLOG_FUNC_TRACE("CIMarket::rptMisson");
    CMarkup xml = Document("rptMission");
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("finishCount", req.finishCount);
    xml.AddChildElem("missionId ", req.missionId); // the server's name has the trailing blank
    return Request(Session(), "CIMarket::rptMisson", kPathMission, xml, ret,
                   reinterpret_cast<void*>(callback), user, &CIMarket::ParseRptMisson, &CIMarket::Send);
}
