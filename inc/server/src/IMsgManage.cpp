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
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

constexpr int kNotInit = -1;
constexpr const char* kDevPath = "/devapp/IMessage";
constexpr const char* kBellwortPath = "/bellwortApp/devapp/IMessage";
constexpr const char* kCatalogPath = "/devapp/ICatalog";

// The refusal of setMsgCmt and mvMsg: an unreadable head stays -50, any code of the server is -1.
int Refused(int code)
{
    return code == 0 || code == SERVER_PARSE_ERROR ? code : -1;
}

} // namespace

int CIMsg::SetMsgStatus(const tagSetMsgStatusParam& param, tagSetMsgStatusRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIMsg::SetMsgStatus");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::SetMsgStatus"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("setMsgStatus");
    xml.AddChildElem("MSISDN", param.MSISDN);
    CServerFrame::AddList(xml, "msgID", "ID", param.msgID);
    xml.AddChildElem("readFlg", param.readFlg);
    xml.AddChildElem("logType", param.logType);
    xml.AddChildElem("msgIdType", param.msgIdType);
    std::string reply;
    const int result = CMsgRequest::Post(session, kDevPath, xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseSetMsgStatusRet(reply, ret);
}

int CIMsg::ParseSetMsgStatusRet(const std::string& reply, tagSetMsgStatusRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseSetMsgStatusRet");
    CMarkup xml;
    return CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseSetMsgStatusRet", SERVER_PARSE_ERROR,
                                 false);
}

int CIMsg::DelMsg(const tagDelMsgParam& param, tagDelMsgRet& ret, bool)
{
    XLOG_FUNC_TRACE("CIMsg::DelMsg");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::DelMsg"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("delMsg");
    xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    xml.AddChildElem("catalogID", param.catalogID);
    xml.AddChildElem("logType", param.logType);
    std::string reply;
    const int result = CMsgRequest::Post(session, kDevPath, xml, false, nullptr, nullptr, reply);
    if (result != 0)
        return result;
    return ParseDelMsgRet(reply, ret);
}

int CIMsg::ParseDelMsgRet(const std::string& reply, tagDelMsgRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseDelMsgRet");
    CMarkup xml;
    return CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseDelMsgRet", -1, false);
}

int CIMsg::DelCatalogMsg(const tagDelCatalogMsgParam& param, tagDelCatalogMsgRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIMsg::DelCatalogMsg");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::DelCatalogMsg"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("delCatalogMsg");
    xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    CServerFrame::AddList(xml, "catalogIDs", "ID", param.catalogIDs);
    CServerFrame::AddList(xml, "msgIDs", "ID", param.msgIDs);
    std::string reply;
    const int result = CMsgRequest::Post(session, kCatalogPath, xml, async,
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
    XLOG_FUNC_TRACE("CIMsg::SetMsgCmt");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::SetMsgCmt"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("setMsgCmt");
    xml.AddChildElem("MSISDN", param.MSISDN);
    CServerFrame::AddList(xml, "msgIDList", "ID", param.msgIDList);
    xml.AddChildElem("cmnt", param.cmnt);
    std::string reply;
    const int result = CMsgRequest::Post(session, kBellwortPath, xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseSetMsgCmtRet(reply, ret);
}

int CIMsg::ParseSetMsgCmtRet(const std::string& reply, tagSetMsgCmtRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseSetMsgCmtRet");
    CMarkup xml;
    return Refused(CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseSetMsgCmtRet", SERVER_PARSE_ERROR, false));
}

int CIMsg::MvMsg(const tagMvMsgParam& param, tagMvMsgRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIMsg::MvMsg");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::MvMsg"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("mvMsg");
    xml.AddChildElem("account", param.account);
    xml.AddChildElem("dstCltg", param.dstCltg);
    // The start tag has carried a blank behind the name for as long as the server has read it.
    CServerFrame::AddList(xml, "msgID ", "item", param.msgID);
    std::string reply;
    const int result = CMsgRequest::Post(session, kBellwortPath, xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseMvMsgRet(reply, ret);
}

int CIMsg::ParseMvMsgRet(const std::string& reply, tagMvMsgRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseMvMsgRet");
    CMarkup xml;
    return Refused(CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseMvMsgRet", SERVER_PARSE_ERROR, false));
}

int CIMsg::SetRpt(const tagSetRptParam& param, tagSetRptRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIMsg::SetRpt");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::SetRpt"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("setRpt");
    xml.AddChildElem("msgID", param.msgID);
    xml.AddChildElem("rcvRpt");
    xml.SetChildAttrib("length", static_cast<long long>(param.rcvRpt.size()));
    xml.IntoElem();
    for (const tagMsgRcvRpt& rpt : param.rcvRpt) {
        xml.AddChildElem("msgRcvRpt");
        xml.IntoElem();
        xml.AddChildElem("rcv", rpt.rcv);
        xml.AddChildElem("stat", rpt.stat);
        xml.OutOfElem();
    }
    xml.OutOfElem();
    std::string reply;
    const int result = CMsgRequest::Post(session, kBellwortPath, xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseSetRptRet(reply, ret);
}

int CIMsg::ParseSetRptRet(std::string reply, tagSetRptRet&)
{
    XLOG_FUNC_TRACE("CIMsg::ParseSetRptRet");
    CMarkup xml;
    const int code = CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseSetRptRet", SERVER_PARSE_ERROR, false);
    return code == 0 ? 0 : SERVER_PARSE_ERROR;
}

int CIMsg::MgtMessageInfo(const tagMgtMessageInfoParam& param, tagMgtMessageInfoRet& ret,
                          MgtMessageInfoCallback callback, void* user)
{
    XLOG_FUNC_TRACE("CIMsg::MgtMessageInfo");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::MgtMessageInfo"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("mgtMessageInfo");
    xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    CServerFrame::AddList(xml, "catalogID", "ID", param.catalogID);
    CServerFrame::AddList(xml, "messageID", "ID", param.messageID);
    xml.AddChildElem("operate", std::to_string(param.operate));
    xml.AddChildElem("logType", std::to_string(param.logType));
    xml.AddChildElem("msgIdType", std::to_string(param.msgIdType));
    xml.AddChildElem("msgType", std::to_string(param.msgType));
    xml.AddChildElem("contact", param.contact);
    std::string reply;
    const bool async = callback != nullptr;
    const int result =
        CMsgRequest::Post(session, kDevPath, xml, async, reinterpret_cast<void*>(callback), user, reply);
    if (async || result != 0)
        return result;
    return ParseMgtMessageInfo(std::move(reply), ret);
}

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
