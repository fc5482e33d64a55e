// CIShare: the session and the four operations that change shares (invite, cancel, leave, reply) with
// their readers.
//
// Element order in replies: an inviteShareRes is read in the order shareRspInfoList, shareResult, and a
// shareRspInfo's result only behind its shareeInfo; each search goes on behind the element found last,
// so a part standing before one already found is not seen (the local cloud answers in this order). The
// fields inside a shareeInfo may come in any order.
#include "inc/server/src/IShare.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

tagServerBlock CIShare::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_ISHARE, "CIShare", [](const tagServerInitArgs& a) {
    CIShare::InitIShare(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kSharePath = "/devapp/brume_share.IShare";
constexpr int kNotInit = -2;

// The block of this class: the reference block without its Accept line.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

// Under the main element: <name length="n"><String>id</String>...</name>. The names of these two
// lists end in a blank, which the kit keeps in the start tag.
void AddIdLists(CMarkup& xml, const std::vector<std::string>& catalogIds,
                const std::vector<std::string>& contentIds)
{
    CServerFrame::AddList(xml, "catalogIDList ", "String", catalogIds);
    CServerFrame::AddList(xml, "contentIDList ", "String", contentIds);
}

} // namespace

tagServerBlock CIShare::Session()
{
    return CServerBlock::Load(m_block);
}

void CIShare::InitIShare(const std::string& user, const std::string& oseUrl, const std::string& token,
                         const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIShare::InitIShare");
    CServerFrame::Init("CIShare::InitIShare", m_block, {user, oseUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

int CIShare::Post(const char* function, const char* path, const CMarkup& xml, const std::string& deviceId,
                  bool async, void* key, void* user, std::string& reply)
{
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, function))
        return kNotInit;
    tagServerPost post;
    post.strPath = path;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kProlog, xml);
    post.strDeviceID = deviceId;
    return CServerFrame::Post(session, post, async, key, user, reply);
}

int CIShare::ReadHead(const std::string& reply, CMarkup& xml, const char* function)
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "%s", reply.c_str());
    return CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, function);
}

std::string CIShare::ChildText(CMarkup& xml, const char* name)
{
    xml.ResetChildPos();
    return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
}

void CIShare::ReadSharee(CMarkup& xml, tagShareeInfo& sharee)
{
    sharee.sharee = ChildText(xml, "sharee");
    sharee.role = ChildText(xml, "role");
    sharee.status = ChildText(xml, "status");
    sharee.readStus = ChildText(xml, "readStus");
    sharee.oprType = ChildText(xml, "oprType");
}

int CIShare::inviteShare(const tagInviteShareReq& req, tagInviteShareRet& ret, InviteShareCallback callback,
                         void* user)
{
    XLOG_FUNC_TRACE("CIShare::inviteShare");
    CMarkup xml;
    xml.AddElem("inviteShare");
    xml.AddChildElem("inviteShareReq");
    xml.IntoElem();
    xml.AddChildElem("inviteInfo");
    xml.IntoElem();
    xml.AddChildElem("sharer", req.sharer);
    xml.AddChildElem("shareeInfoList");
    xml.SetChildAttrib("length", static_cast<long long>(req.shareeInfoList.size()));
    xml.IntoElem();
    for (const tagShareeInfo& sharee : req.shareeInfoList) {
        xml.AddChildElem("shareeInfo");
        xml.IntoElem();
        xml.AddChildElem("sharee", sharee.sharee);
        xml.AddChildElem("role", sharee.role);
        xml.AddChildElem("status", sharee.status);
        xml.AddChildElem("readStus", sharee.readStus);
        xml.AddChildElem("oprType", sharee.oprType);
        xml.OutOfElem();
    }
    xml.OutOfElem();
    xml.AddChildElem("sharingRscList");
    xml.SetChildAttrib("length", static_cast<long long>(req.sharingRscList.size()));
    xml.IntoElem();
    for (const tagShareRscID& rsc : req.sharingRscList) {
        xml.AddChildElem("dirFileID");
        xml.IntoElem();
        xml.AddChildElem("objID", rsc.objID);
        xml.AddChildElem("objType", rsc.objType);
        xml.OutOfElem();
    }
    xml.OutOfElem();
    xml.OutOfElem();
    xml.AddChildElem("ntfType", req.ntfType);
    return Request("CIShare::inviteShare", kSharePath, xml, req.deviceID, ret, callback, user,
                   &ParseInviteShare);
}

int CIShare::cancelShare(const tagCancelShareReq& req, tagCancelShareRet& ret, CancelShareCallback callback,
                         void* user)
{
    XLOG_FUNC_TRACE("CIShare::cancelShare");
    CMarkup xml;
    xml.AddElem("cancelShare");
    xml.AddChildElem("cancelShareReq");
    xml.IntoElem();
    xml.AddChildElem("sharer", req.sharer);
    xml.AddChildElem("sharingRscID");
    xml.IntoElem();
    xml.AddChildElem("objID", req.sharingRscID.objID);
    xml.AddChildElem("objType", req.sharingRscID.objType);
    return Request("CIShare::cancelShare", kSharePath, xml, req.deviceID, ret, callback, user,
                   &ParseCancelShare);
}

int CIShare::leaveShare(const tagLeaveShareReq& req, tagLeaveShareRsp& ret, LeaveShareCallback callback,
                        void* user)
{
    XLOG_FUNC_TRACE("CIShare::leaveShare");
    CMarkup xml;
    xml.AddElem("leaveShare");
    xml.AddChildElem("leaveShareReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    AddIdLists(xml, req.catalogIDList, req.contentIDList);
    return Request("CIShare::leaveShare", kSharePath, xml, std::string(), ret, callback, user,
                   &ParseleaveShare);
}

int CIShare::replyShare(const tagReplyShareReq& req, tagReplyShareRsp& ret, ReplyShareCallback callback,
                        void* user)
{
    XLOG_FUNC_TRACE("CIShare::replyShare");
    CMarkup xml;
    xml.AddElem("replyShare");
    xml.AddChildElem("replyShareReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    AddIdLists(xml, req.catalogIDList, req.contentIDList);
    // The server reads the read mark before the answer.
    xml.AddChildElem("readStatus", req.readStatus);
    xml.AddChildElem("status", req.status);
    xml.AddChildElem("replyAllFlag", req.replyAllFlag);
    return Request("CIShare::replyShare", kSharePath, xml, std::string(), ret, callback, user,
                   &ParseReplyShare);
}

int CIShare::ParseInviteShare(const std::string& reply, tagInviteShareRet& ret)
{
    XLOG_FUNC_TRACE("CIShare::ParseInviteShare");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIShare::ParseInviteShare");
    if (result != 0)
        return result;
    xml.IntoElem();
    if (!xml.FindElem("inviteShareRes"))
        return SERVER_PARSE_ERROR;
    if (xml.FindChildElem("shareRspInfoList")) {
        ReadListEntries(xml, "shareRspInfo", ret.shareRspInfoList, &ParseSHARERSPINFO);
    }
    ret.shareResult = xml.FindChildElem("shareResult") ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
    return 0;
}

void CIShare::ParseSHARERSPINFO(CMarkup xml, tagShareRspInfo& info)
{
    XLOG_FUNC_TRACE("CIShare::ParseSHARERSPINFO");
    info.sharer = ChildText(xml, "sharer");
    xml.ResetChildPos();
    info.shareeInfo = tagShareeInfo();
    if (xml.FindChildElem("shareeInfo")) {
        xml.IntoElem();
        ReadSharee(xml, info.shareeInfo);
        xml.OutOfElem();
    }
    info.result = xml.FindChildElem("result") ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
}

int CIShare::ParseCancelShare(const std::string& reply, tagCancelShareRet&)
{
    XLOG_FUNC_TRACE("CIShare::ParseCancelShare");
    CMarkup xml;
    return ReadHead(reply, xml, "CIShare::ParseCancelShare");
}

int CIShare::ParseleaveShare(const std::string& reply, tagLeaveShareRsp&)
{
    XLOG_FUNC_TRACE("CIShare::ParseleaveShare");
    CMarkup xml;
    return ReadHead(reply, xml, "CIShare::ParseleaveShare");
}

int CIShare::ParseReplyShare(const std::string& reply, tagReplyShareRsp&)
{
    XLOG_FUNC_TRACE("CIShare::ParseReplyShare");
    CMarkup xml;
    return ReadHead(reply, xml, "CIShare::ParseReplyShare");
}
