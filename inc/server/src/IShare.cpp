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
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Shared by both source files of the class: InitIShare replaces it as a whole, and each operation
// hands it to its CServerOperation, then posts with op.session. Go through CServerFrame::Init and
// CServerBlock::Load instead of touching its fields directly, so a request cannot mix the address
// of one sign-in with the header of another.
tagServerBlock CIShare::m_block;

// The session id is passed empty here, so a block built through this registration has no session
// line; only a direct call of InitIShare can add one.
REGISTER_SERVER_INIT(SERVER_INIT_ISHARE, "CIShare", [](const tagServerInitArgs& a) {
    CIShare::InitIShare(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kSharePath = "/devapp/brume_share.IShare";
// Returned by an operation before anything is posted. IShareList.cpp has its own constant with the
// same value, so change both together.
constexpr int kNotInit = -2;

// The block of this class: the reference block without its Accept line.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    // The parts are joined without separators, so each line that is present must end in its own
    // CRLF and an absent one must be an empty string. Otherwise two header lines would run into
    // one.
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

// Under the main element: <name length="n"><String>id</String>...</name>. The names of these two
// lists end in a blank, which the kit keeps in the start tag.
void AddIdLists(CMarkup& xml, const std::vector<std::string>& catalogIds,
                const std::vector<std::string>& contentIds)
{
    // Folders go before files, and both leaveShare and replyShare take this order from here. The
    // blank inside each name is part of the request text, so trimming it changes what is sent.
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
    // The five values are all strings and are matched by position alone: swapping two of them
    // still compiles but puts, for example, the device id where the token belongs.
    CServerFrame::Init("CIShare::InitIShare", m_block, {user, oseUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

int CIShare::Post(const CServerOperation& op, const char* path, const std::string& deviceId, bool async,
                  void* key, void* user, std::string& reply)
{
    // The session comes from the operation, not from m_block, so the request goes out with the
    // session its CheckInit looked at. The device id travels beside the document and is not
    // written into the XML.
    tagServerPost post;
    post.strPath = path;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kProlog, op.xml);
    post.strDeviceID = deviceId;
    return CServerFrame::Post(op.session, post, async, key, user, reply);
}

int CIShare::ReadHead(const std::string& reply, CMarkup& xml, const char* function)
{
    // The log gets the text before conversion, while the parser gets the ANSI text, so the strings
    // the readers put into their records are ANSI too. The reply is passed as an argument, not as
    // the format, so percent signs in it do no harm.
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "%s", reply.c_str());
    return CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, function);
}

std::string CIShare::ChildText(CMarkup& xml, const char* name)
{
    // Starting over at the first child makes the order of the fields irrelevant. The child
    // position then stays on the element found, so a caller that goes on with FindChildElem has to
    // reset it first or it would search only behind that element. An absent element and an empty
    // one both give "".
    xml.ResetChildPos();
    return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
}

void CIShare::ReadSharee(CMarkup& xml, tagShareeInfo& sharee)
{
    // Expects the main position on the shareeInfo itself, so callers go into the element first.
    // All five fields are assigned, which leaves nothing from an earlier use of the record.
    sharee.sharee = ChildText(xml, "sharee");
    sharee.role = ChildText(xml, "role");
    sharee.status = ChildText(xml, "status");
    sharee.readStus = ChildText(xml, "readStus");
    sharee.oprType = ChildText(xml, "oprType");
}

int CIShare::inviteShare(const tagInviteShareReq& req, tagInviteShareRet& ret, InviteShareCallback callback,
                         void* user)
{
    CServerOperation op("CIShare::inviteShare", m_block, "inviteShare");
    // Without a session nothing is built or sent, and ret and the callback stay untouched; the
    // caller learns of it only through the return value.
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("inviteShareReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("inviteInfo");
    op.xml.IntoElem();
    op.xml.AddChildElem("sharer", req.sharer);
    op.xml.AddChildElem("shareeInfoList");
    // SetChildAttrib acts on the child added last, so it has to come before IntoElem. Two sharees
    // give length="2" followed by two shareeInfo elements; an empty list is still written, with
    // length="0".
    op.xml.SetChildAttrib("length", static_cast<long long>(req.shareeInfoList.size()));
    op.xml.IntoElem();
    for (const tagShareeInfo& sharee : req.shareeInfoList) {
        op.xml.AddChildElem("shareeInfo");
        op.xml.IntoElem();
        op.xml.AddChildElem("sharee", sharee.sharee);
        op.xml.AddChildElem("role", sharee.role);
        op.xml.AddChildElem("status", sharee.status);
        op.xml.AddChildElem("readStus", sharee.readStus);
        op.xml.AddChildElem("oprType", sharee.oprType);
        op.xml.OutOfElem();
    }
    op.xml.OutOfElem();
    op.xml.AddChildElem("sharingRscList");
    op.xml.SetChildAttrib("length", static_cast<long long>(req.sharingRscList.size()));
    op.xml.IntoElem();
    for (const tagShareRscID& rsc : req.sharingRscList) {
        op.xml.AddChildElem("dirFileID");
        op.xml.IntoElem();
        op.xml.AddChildElem("objID", rsc.objID);
        op.xml.AddChildElem("objType", rsc.objType);
        op.xml.OutOfElem();
    }
    // The first step leaves sharingRscList and the second leaves inviteInfo, so ntfType lands in
    // inviteShareReq beside inviteInfo. With one step fewer it would end up inside inviteInfo.
    op.xml.OutOfElem();
    op.xml.OutOfElem();
    op.xml.AddChildElem("ntfType", req.ntfType);
    return Request(op, kSharePath, req.deviceID, ret, callback, user, &ParseInviteShare);
}

int CIShare::cancelShare(const tagCancelShareReq& req, tagCancelShareRet& ret, CancelShareCallback callback,
                         void* user)
{
    CServerOperation op("CIShare::cancelShare", m_block, "cancelShare");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("cancelShareReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("sharer", req.sharer);
    op.xml.AddChildElem("sharingRscID");
    op.xml.IntoElem();
    op.xml.AddChildElem("objID", req.sharingRscID.objID);
    op.xml.AddChildElem("objType", req.sharingRscID.objType);
    // The position still stands inside sharingRscID. That is fine, because OutOfElem only moves
    // the position and the elements are already complete in the document.
    return Request(op, kSharePath, req.deviceID, ret, callback, user, &ParseCancelShare);
}

int CIShare::leaveShare(const tagLeaveShareReq& req, tagLeaveShareRsp& ret, LeaveShareCallback callback,
                        void* user)
{
    CServerOperation op("CIShare::leaveShare", m_block, "leaveShare");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("leaveShareReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    AddIdLists(op.xml, req.catalogIDList, req.contentIDList);
    // The reader passed here runs only in the blocking form, after a post that returned 0; in the
    // asynchronous form the dispatcher calls the same function with the reply.
    return Request(op, kSharePath, std::string(), ret, callback, user, &ParseleaveShare);
}

int CIShare::replyShare(const tagReplyShareReq& req, tagReplyShareRsp& ret, ReplyShareCallback callback,
                        void* user)
{
    CServerOperation op("CIShare::replyShare", m_block, "replyShare");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("replyShareReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    AddIdLists(op.xml, req.catalogIDList, req.contentIDList);
    // The server reads the read mark before the answer.
    op.xml.AddChildElem("readStatus", req.readStatus);
    op.xml.AddChildElem("status", req.status);
    op.xml.AddChildElem("replyAllFlag", req.replyAllFlag);
    return Request(op, kSharePath, std::string(), ret, callback, user, &ParseReplyShare);
}

int CIShare::ParseInviteShare(const std::string& reply, tagInviteShareRet& ret)
{
    XLOG_FUNC_TRACE("CIShare::ParseInviteShare");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIShare::ParseInviteShare");
    if (result != 0)
        return result;
    // Goes into the root so that FindElem can make inviteShareRes the main position; the searches
    // below then run over its children. A reply with code 0 but without this element still counts
    // as unreadable.
    xml.IntoElem();
    if (!xml.FindElem("inviteShareRes"))
        return SERVER_PARSE_ERROR;
    if (xml.FindChildElem("shareRspInfoList")) {
        // Entries are appended, so a record that already holds two and gets a reply with three
        // ends up with five. The search for shareResult below needs the position back on
        // inviteShareRes afterwards.
        ReadListEntries(xml, "shareRspInfo", ret.shareRspInfoList, &ParseSHARERSPINFO);
    }
    ret.shareResult = xml.FindChildElem("shareResult") ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
    return 0;
}

// Works on its own copy of the parser, so the moves made here do not disturb the caller's walk
// through the list.
void CIShare::ParseSHARERSPINFO(CMarkup xml, tagShareRspInfo& info)
{
    XLOG_FUNC_TRACE("CIShare::ParseSHARERSPINFO");
    info.sharer = ChildText(xml, "sharer");
    // ChildText left the position on sharer; without the reset a shareeInfo standing before it
    // would be missed.
    xml.ResetChildPos();
    info.shareeInfo = tagShareeInfo();
    if (xml.FindChildElem("shareeInfo")) {
        xml.IntoElem();
        ReadSharee(xml, info.shareeInfo);
        // Puts the child position back on shareeInfo, so result is looked for behind it. The order
        // shareeInfo, result gives the value; result, shareeInfo gives "". With no shareeInfo at
        // all, the search starts at the first child.
        xml.OutOfElem();
    }
    info.result = xml.FindChildElem("result") ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
}

int CIShare::ParseCancelShare(const std::string& reply, tagCancelShareRet&)
{
    XLOG_FUNC_TRACE("CIShare::ParseCancelShare");
    CMarkup xml;
    // Success carries no data beyond the code, so the record is left unnamed and unchanged. The
    // same holds for the leave and reply readers below.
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
