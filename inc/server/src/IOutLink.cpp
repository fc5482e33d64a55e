// CIOutLink: the session and the owner's side of share links (create, delete, change, list) with their
// readers and the link record's reader.
//
// Every field of a link record and of a created link is searched among all children of its element,
// and the readers find their envelope elements wherever they stand among their siblings; list entries
// are taken in document order.
#include "inc/server/src/IOutLink.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

tagServerBlock CIOutLink::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IOUTLINK, "CIOutLink", [](const tagServerInitArgs& a) {
    CIOutLink::InitIOutLink(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPath = "/devapp/IOutLink";
constexpr int kNotInit = -2;

// The block of this class: the reference block without its Accept line.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

// The outLink element the copy's main position stands on; the caller's position does not move.
void parseOUTLINK(CMarkup xml, tagOutLink& link)
{
    XLOG_FUNC_TRACE("parseOUTLINK");
    link.linkID = ChildText(xml, "linkID");
    link.encrypt = CServerFrame::Atoi(ChildText(xml, "encrypt"));
    link.url = ChildText(xml, "url");
    link.linkUrlMin = ChildText(xml, "linkUrlMin");
    link.lkName = ChildText(xml, "lkName");
    link.ctTime = ChildText(xml, "ctTime");
    link.lastUdTime = ChildText(xml, "lastUdTime");
    link.lastAudTime = ChildText(xml, "lastAudTime");
    link.fNum = CServerFrame::Atoi(ChildText(xml, "fNum"));
    link.tolSize = CServerFrame::Atoi64(ChildText(xml, "tolSize"));
    link.audRes = ChildText(xml, "audRes");
    link.audDesc = ChildText(xml, "audDesc");
    link.linkType = CServerFrame::Atoi(ChildText(xml, "linkType"));
    link.objType = CServerFrame::Atoi(ChildText(xml, "objType"));
    link.coType = CServerFrame::Atoi(ChildText(xml, "coType"));
    link.desc = ChildText(xml, "desc");
    link.pubType = CServerFrame::Atoi(ChildText(xml, "pubType"));
    link.dlTimes = CServerFrame::Atoi(ChildText(xml, "dlTimes"));
    link.smallThumbnail = ChildText(xml, "smallThumbnail");
}

} // namespace

tagServerBlock CIOutLink::Session()
{
    return CServerBlock::Load(m_block);
}

void CIOutLink::InitIOutLink(const std::string& user, const std::string& oseUrl, const std::string& token,
                             const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIOutLink::InitIOutLink");
    CServerFrame::Init("CIOutLink::InitIOutLink", m_block, {user, oseUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

int CIOutLink::Post(const char* function, const CMarkup& xml, const std::string& deviceId, bool async,
                    void* key, void* user, std::string& reply)
{
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, function))
        return kNotInit;
    tagServerPost post;
    post.strPath = kPath;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kProlog, xml);
    post.strDeviceID = deviceId;
    return CServerFrame::Post(session, post, async, key, user, reply);
}

int CIOutLink::ReadHead(const std::string& reply, CMarkup& xml, const char* function, bool log)
{
    const std::string converted = Utf8ToAnsi(reply);
    // Replies carry extraction codes: never at INFO, and the log masks them at TRACE.
    if (log)
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, function, "%s", converted.c_str());
    return CServerFrame::ReadResult(converted, xml, function);
}

int CIOutLink::getOutLink(const tagGetOutLinkParam& req, tagGetOutLinkRet& ret, GetOutLinkCallback callback,
                          void* user)
{
    XLOG_FUNC_TRACE("CIOutLink::getOutLink");
    CMarkup xml;
    xml.AddElem("getOutLink");
    xml.AddChildElem("getOutLinkReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("linkType", std::to_string(req.linkType));
    xml.AddChildElem("encrypt", std::to_string(req.encrypt));
    CServerFrame::AddList(xml, "coIDLst", "item", req.coIDLst);
    CServerFrame::AddList(xml, "caIDLst", "item", req.caIDLst);
    xml.AddChildElem("pubType", std::to_string(req.pubType));
    xml.AddChildElem("desc", req.desc);
    CServerFrame::AddList(xml, "viewerLst", "item", req.viewerLst);
    xml.AddChildElem("dedicatedName", req.dedicatedName);
    return Request("CIOutLink::getOutLink", xml, req.deviceID, ret, callback, user, &ParseGetOutLink);
}

int CIOutLink::delOutLink(const tagDelOutLinkParam& req, tagDelOutLinkRet& ret, DelOutLinkCallback callback)
{
    XLOG_FUNC_TRACE("CIOutLink::delOutLink");
    CMarkup xml;
    xml.AddElem("delOutLink");
    xml.AddChildElem("delOutLinkReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    CServerFrame::AddList(xml, "linkIDs", "item", req.linkIDs);
    std::string reply;
    const int posted = Post("CIOutLink::delOutLink", xml, req.deviceID, callback != nullptr,
                            reinterpret_cast<void*>(callback), nullptr, reply);
    if (callback != nullptr || posted != 0)
        return posted;
    return ParseDelOutLink(reply, ret);
}

int CIOutLink::modOutLink(const tagModOutLinkReq& req, tagModOutLinkRes& ret, ModOutLinkCallback callback)
{
    XLOG_FUNC_TRACE("CIOutLink::modOutLink");
    CMarkup xml;
    xml.AddElem("modOutLink");
    xml.AddChildElem("modOutLinkReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("linkID", req.linkID);
    xml.AddChildElem("passwdOpr", std::to_string(req.passwdOpr));
    xml.AddChildElem("desc", req.desc);
    xml.AddChildElem("linkName", req.linkName);
    return Request("CIOutLink::modOutLink", xml, req.deviceID, ret, callback, nullptr, &ParseModOutLink);
}

int CIOutLink::getOutLinkLst(const tagGetOutLinkLstReq& req, tagGetOutLinkLstRes& ret,
                             GetOutLinkLstCallback callback)
{
    XLOG_FUNC_TRACE("CIOutLink::getOutLinkLst");
    CMarkup xml;
    xml.AddElem("getOutLinkLst");
    xml.AddChildElem("getOutLinkLstReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("linkType", std::to_string(req.linkType));
    xml.AddChildElem("srt", std::to_string(req.srt));
    xml.AddChildElem("srtDr", std::to_string(req.srtDr));
    xml.AddChildElem("bNum", std::to_string(req.bNum));
    xml.AddChildElem("eNum", std::to_string(req.eNum));
    xml.AddChildElem("bTime", req.bTime);
    xml.AddChildElem("eTime", req.eTime);
    return Request("CIOutLink::getOutLinkLst", xml, std::string(), ret, callback, nullptr,
                   &ParseGetOutLinkLst);
}

int CIOutLink::ParseGetOutLink(std::string reply, tagGetOutLinkRet& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseGetOutLink");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseGetOutLink");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getOutLinkRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    if (!xml.FindChildElem("getOutLinkResSet"))
        return 0;
    xml.IntoElem();
    while (xml.FindChildElem("getOutLinkResOne")) {
        xml.IntoElem();
        tagGetOutLinkResOne one;
        one.objID = ChildText(xml, "objID");
        one.linkID = ChildText(xml, "linkID");
        one.linkUrl = ChildText(xml, "linkUrl");
        one.linkUrlMin = ChildText(xml, "linkUrlMin");
        one.passwd = ChildText(xml, "passwd");
        xml.OutOfElem();
        ret.getOutLinkResSet.push_back(std::move(one));
    }
    return 0;
}

int CIOutLink::ParseDelOutLink(const std::string& reply, tagDelOutLinkRet&)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseDelOutLink");
    CMarkup xml;
    return ReadHead(reply, xml, "CIOutLink::ParseDelOutLink", false);
}

int CIOutLink::ParseModOutLink(std::string reply, tagModOutLinkRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseModOutLink");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseModOutLink");
    if (result != 0)
        return result;
    ret.String = ChildText(xml, "String");
    return 0;
}

int CIOutLink::ParseGetOutLinkLst(std::string reply, tagGetOutLinkLstRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseGetOutLinkLst");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseGetOutLinkLst");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getOutLinkLstRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    ret.count = ChildText(xml, "count");
    xml.ResetChildPos();
    if (!xml.FindChildElem("outLinks"))
        return 0;
    xml.IntoElem();
    ReadEntries(xml, "outLink", ret.outLinks, &parseOUTLINK);
    return 0;
}
