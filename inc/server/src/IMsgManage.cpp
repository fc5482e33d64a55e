// CIMsg: the changes to backed-up messages: read flags (setMsgStatus), comments (setMsgCmt), moving
// to another folder (mvMsg), delivery receipts (setRpt), deleting by folder (delMsg) or by folders and
// ids (delCatalogMsg, on the folder interface), and the bulk management of mgtMessageInfo.
//
// setMsgCmt and mvMsg report any refusal of the server as -1, and setRpt as -50, not as the server's
// code: that has always been these operations' contract.
#include "inc/server/src/IMsg.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/MsgRequest.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

// Refused turns a server's refusal into the same value, and ParseDelMsgRet uses it for an
// unreadable head. From SetMsgCmt, MvMsg and DelMsg, -1 therefore does not tell whether a request
// was sent.
constexpr int kNotInit = -1;
constexpr const char* kDevPath = "/devapp/IMessage";
// Used by setMsgCmt, mvMsg and setRpt; setMsgStatus, delMsg and mgtMessageInfo go to kDevPath.
constexpr const char* kBellwortPath = "/bellwortApp/devapp/IMessage";
constexpr const char* kCatalogPath = "/devapp/ICatalog";

// The refusal of setMsgCmt and mvMsg: an unreadable head stays -50, any code of the server is -1.
int Refused(int code)
{
    // For example 0 stays 0 and -50 stays -50, while a server code of 200 becomes -1. Only what
    // ReadHead returns passes through here: when Post fails, SetMsgCmt and MvMsg return its result
    // unchanged.
    return code == 0 || code == SERVER_PARSE_ERROR ? code : -1;
}

} // namespace

int CIMsg::SetMsgStatus(const tagSetMsgStatusParam& param, tagSetMsgStatusRet& ret, bool async)
{
    CServerOperation op("CIMsg::SetMsgStatus", m_block, "setMsgStatus");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN", param.MSISDN);
    // The names of the list and of its items belong to the request's format and differ by
    // operation: msgID with ID here, msgIDList with ID in SetMsgCmt, an item element per id in
    // MvMsg. They cannot be unified on this side alone.
    CServerFrame::AddList(op.xml, "msgID", "ID", param.msgID);
    op.xml.AddChildElem("readFlg", param.readFlg);
    op.xml.AddChildElem("logType", param.logType);
    op.xml.AddChildElem("msgIdType", param.msgIdType);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kDevPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    // reply is a local that ends with this call, so it is parsed here only after a blocking
    // exchange that succeeded. An async caller gets the result of Post, which says nothing yet
    // about the server's answer.
    if (async || result != 0)
        return result;
    return ParseSetMsgStatusRet(reply, ret);
}

// Only the head's code is taken from the reply, so ret stays unnamed and unchanged; the result is
// all that a caller learns.
int CIMsg::ParseSetMsgStatusRet(const std::string& reply, tagSetMsgStatusRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseSetMsgStatusRet");
    CMarkup xml;
    return CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseSetMsgStatusRet", SERVER_PARSE_ERROR,
                                 false);
}

// The last parameter is unnamed because this operation always blocks: Post gets false and no
// callback, whatever the caller passes, and lpFunction in ret is not used. The caller's thread
// waits for the exchange.
int CIMsg::DelMsg(const tagDelMsgParam& param, tagDelMsgRet& ret, bool)
{
    CServerOperation op("CIMsg::DelMsg", m_block, "delMsg");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    op.xml.AddChildElem("catalogID", param.catalogID);
    op.xml.AddChildElem("logType", param.logType);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kDevPath, op.xml, false, nullptr, nullptr, reply);
    if (result != 0)
        return result;
    return ParseDelMsgRet(reply, ret);
}

int CIMsg::ParseDelMsgRet(const std::string& reply, tagDelMsgRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseDelMsgRet");
    CMarkup xml;
    // An unreadable head gives -1 here, where the other parsers of this file pass
    // SERVER_PARSE_ERROR. Callers that compare results across the operations must allow for this.
    return CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseDelMsgRet", -1, false);
}

int CIMsg::DelCatalogMsg(const tagDelCatalogMsgParam& param, tagDelCatalogMsgRet& ret, bool async)
{
    CServerOperation op("CIMsg::DelCatalogMsg", m_block, "delCatalogMsg");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    // Folders and single messages go as two lists in one request. Neither is checked for being
    // empty, so a caller has to make sure that it names what it means to delete.
    CServerFrame::AddList(op.xml, "catalogIDs", "ID", param.catalogIDs);
    CServerFrame::AddList(op.xml, "msgIDs", "ID", param.msgIDs);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kCatalogPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseDelCatalogMsgRet(reply, ret);
}

int CIMsg::ParseDelCatalogMsgRet(const std::string& reply, tagDelCatalogMsgRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseDelCatalogMsgRet");
    CMarkup xml;
    return CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseDelCatalogMsgRet", SERVER_PARSE_ERROR,
                                 false);
}

int CIMsg::SetMsgCmt(const tagSetMsgCmtParam& param, tagSetMsgCmtRet& ret, bool async)
{
    CServerOperation op("CIMsg::SetMsgCmt", m_block, "setMsgCmt");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN", param.MSISDN);
    CServerFrame::AddList(op.xml, "msgIDList", "ID", param.msgIDList);
    op.xml.AddChildElem("cmnt", param.cmnt);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kBellwortPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseSetMsgCmtRet(reply, ret);
}

// As elsewhere in this file, the document is local and only the code leaves the method. The reply
// is passed on as received, without Utf8ToAnsi, since no text is taken from it.
int CIMsg::ParseSetMsgCmtRet(const std::string& reply, tagSetMsgCmtRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseSetMsgCmtRet");
    CMarkup xml;
    return Refused(CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseSetMsgCmtRet", SERVER_PARSE_ERROR, false));
}

int CIMsg::MvMsg(const tagMvMsgParam& param, tagMvMsgRet& ret, bool async)
{
    CServerOperation op("CIMsg::MvMsg", m_block, "mvMsg");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("dstCltg", param.dstCltg);
    // The start tag has carried a blank behind the name for as long as the server has read it.
    CServerFrame::AddList(op.xml, "msgID ", "item", param.msgID);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kBellwortPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseMvMsgRet(reply, ret);
}

// Gives 0, -50 or -1 and nothing else, so the server's own code for a failed move is not available
// to the caller.
int CIMsg::ParseMvMsgRet(const std::string& reply, tagMvMsgRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseMvMsgRet");
    CMarkup xml;
    return Refused(CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseMvMsgRet", SERVER_PARSE_ERROR, false));
}

int CIMsg::SetRpt(const tagSetRptParam& param, tagSetRptRet& ret, bool async)
{
    CServerOperation op("CIMsg::SetRpt", m_block, "setRpt");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("msgID", param.msgID);
    op.xml.AddChildElem("rcvRpt");
    // The attribute has to be set before IntoElem, while rcvRpt is the child position. Three
    // receipts give length 3 and three msgRcvRpt elements; an empty vector still sends rcvRpt,
    // with length 0.
    op.xml.SetChildAttrib("length", static_cast<long long>(param.rcvRpt.size()));
    op.xml.IntoElem();
    for (const tagMsgRcvRpt& rpt : param.rcvRpt) {
        op.xml.AddChildElem("msgRcvRpt");
        op.xml.IntoElem();
        op.xml.AddChildElem("rcv", rpt.rcv);
        op.xml.AddChildElem("stat", rpt.stat);
        // Returns to rcvRpt after each receipt; without it the second msgRcvRpt would be nested in
        // the first.
        op.xml.OutOfElem();
    }
    op.xml.OutOfElem();
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kBellwortPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    // A failed Post is returned with its own code. Only an answer that was received is folded into
    // -50 by ParseSetRptRet.
    if (async || result != 0)
        return result;
    return ParseSetRptRet(reply, ret);
}

int CIMsg::ParseSetRptRet(std::string reply, tagSetRptRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseSetRptRet");
    CMarkup xml;
    const int code = CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseSetRptRet", SERVER_PARSE_ERROR, false);
    // Stricter than Refused: a server code of 200 and an unreadable head both give -50, so the two
    // cannot be told apart by the result.
    return code == 0 ? 0 : SERVER_PARSE_ERROR;
}

// There is no async flag, and the callback comes as an argument instead of in ret: passing one
// makes the call asynchronous, passing nullptr makes it block and fill ret. user matters only
// together with a callback.
int CIMsg::MgtMessageInfo(const tagMgtMessageInfoParam& param, tagMgtMessageInfoRet& ret,
                          MgtMessageInfoCallback callback, void* user)
{
    CServerOperation op("CIMsg::MgtMessageInfo", m_block, "mgtMessageInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    CServerFrame::AddList(op.xml, "catalogID", "ID", param.catalogID);
    CServerFrame::AddList(op.xml, "messageID", "ID", param.messageID);
    // The numeric parameters are written as decimal text, so 0 goes out as "0" and not as an empty
    // element; there is no way here to leave one of them unset.
    op.xml.AddChildElem("operate", std::to_string(param.operate));
    op.xml.AddChildElem("logType", std::to_string(param.logType));
    op.xml.AddChildElem("msgIdType", std::to_string(param.msgIdType));
    op.xml.AddChildElem("msgType", std::to_string(param.msgType));
    op.xml.AddChildElem("contact", param.contact);
    std::string reply;
    const bool async = callback != nullptr;
    const int result = CMsgRequest::Post(op.session, kDevPath, op.xml, async,
                                         reinterpret_cast<void*>(callback), user, reply);
    if (async || result != 0)
        return result;
    return ParseMgtMessageInfo(std::move(reply), ret);
}

// Unlike the other parsers of this file, this one fills ret even when the result is not 0, so desc
// is worth reading after a refusal.
int CIMsg::ParseMgtMessageInfo(std::string reply, tagMgtMessageInfoRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseMgtMessageInfo");
    CMarkup xml;
    const int code =
        CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseMgtMessageInfo", SERVER_PARSE_ERROR, true);
    // The server explains a refusal in desc as well, so it is read whatever the code.
    if (xml.GetTagName() == "result")
        ret.desc = xml.FindChildElem("desc") ? xml.GetChildData() : std::string();
    return code;
}
