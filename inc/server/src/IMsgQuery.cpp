// CIMsg: the queries over backed-up messages: the message-info listing of a folder
// (getMessageInfoEx), the unread count (getUnreadMsgSum), whether online backup is on
// (getOnlineMsgFlg) and the correspondents with their counts (getMsgContacts).
//
// Envelopes are read by forward lookup (the local cloud answers in the order they are read); the
// listing's entries by forward lookup too, the contacts in any order of their children.
#include "inc/server/src/IMsg.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/MsgRequest.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

constexpr int kNotInit = -1;
constexpr const char* kDevPath = "/devapp/IMessage";
constexpr const char* kBellwortPath = "/bellwortApp/devapp/IMessage";

} // namespace

int CIMsg::GetMessageInfoEx(const tagGetMessageInfoExParam& param, tagGetMessageInfoExRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::GetMessageInfoEx");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::GetMessageInfoEx"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("getMessageInfoEx");
    xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    xml.AddChildElem("catalogID", param.catalogID);
    xml.AddChildElem("onlyMsgNum", param.onlyMsgNum);
    xml.AddChildElem("messageType", param.messageType);
    xml.AddChildElem("messageSortType", param.messageSortType);
    xml.AddChildElem("logType", param.logType);
    xml.AddChildElem("delFlg", param.delFlg);
    xml.AddChildElem("sortDirection", param.sortDirection);
    xml.AddChildElem("messageStatus", param.messageStatus);
    xml.AddChildElem("ETag_Catalog", param.ETag_Catalog);
    xml.AddChildElem("startNumber", param.startNumber);
    xml.AddChildElem("endNumber", param.endNumber);
    CServerFrame::AddList(xml, "MSISDN", "ID", param.MSISDN);
    xml.AddChildElem("bTime", param.bTime);
    xml.AddChildElem("eTime", param.eTime);
    std::string reply;
    const int result = CMsgRequest::Post(session, kDevPath, xml, false, nullptr, nullptr, reply);
    if (result != 0)
        return result;
    return ParseGetMessageInfoExRet(reply, ret);
}

int CIMsg::ParseGetMessageInfoExRet(const std::string& reply, tagGetMessageInfoExRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetMessageInfoExRet");
    CMarkup xml;
    const int code = CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseGetMessageInfoExRet",
                                           SERVER_PARSE_ERROR, false);
    if (code != 0)
        return code;
    if (!xml.FindChildElem("messageSet"))
        return 0;
    xml.IntoElem();
    if (xml.FindChildElem("nodeCount"))
        ret.nodeCount = xml.GetChildData();
    if (xml.FindChildElem("unreadMsgSum"))
        ret.unreadMsgSum = xml.GetChildData();
    if (xml.FindChildElem("catalogIDList")) {
        xml.IntoElem();
        ReadEntries(xml, "catalogInfo", ret.catalogInfo, &ParseMsgCatalogInfo);
        xml.OutOfElem();
    }
    if (xml.FindChildElem("messageInfo")) {
        xml.IntoElem();
        ReadEntries(xml, "messageInfo", ret.messageInfo, &ParseMessageInfo);
        xml.OutOfElem();
    }
    if (xml.FindChildElem("parentcatalogID"))
        ret.parentcatalogID = xml.GetChildData();
    if (xml.FindChildElem("ETag_Catalog"))
        ret.ETag_Catalog = xml.GetChildData();
    return 0;
}

int CIMsg::GetUnreadMsgSum(const tagGetUnreadMsgSumParam& param, tagGetUnreadMsgSumRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIMsg::GetUnreadMsgSum");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::GetUnreadMsgSum"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("getUnreadMsgSum");
    xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    xml.AddChildElem("messageType", param.messageType);
    std::string reply;
    const int result = CMsgRequest::Post(session, kBellwortPath, xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseGetUnreadMsgSumRet(reply, ret);
}

int CIMsg::ParseGetUnreadMsgSumRet(const std::string& reply, tagGetUnreadMsgSumRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetUnreadMsgSumRet");
    CMarkup xml;
    const int code =
        CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseGetUnreadMsgSumRet", SERVER_PARSE_ERROR, false);
    if (code != 0)
        return code;
    if (!xml.FindChildElem("int"))
        return -1;
    ret.msgSum = xml.GetChildData();
    return 0;
}

int CIMsg::GetOnlineMsgFlg(const tagGetOnlineMsgFlgParam& param, tagGetOnlineMsgFlgRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIMsg::GetOnlineMsgFlg");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::GetOnlineMsgFlg"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("getOnlineMsgFlg");
    xml.AddChildElem("ownerMsisdn", param.ownerMsisdn);
    std::string reply;
    const int result = CMsgRequest::Post(session, kBellwortPath, xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async)
        return result;
    // A failed exchange leaves no reply to read: the result is that of a reply without "result".
    if (result != 0)
        return -1;
    return ParseGetOnlinMsgFlgRet(reply, ret);
}

int CIMsg::ParseGetOnlinMsgFlgRet(const std::string& reply, tagGetOnlineMsgFlgRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetOnlinMsgFlgRet");
    CMarkup xml;
    const int code = CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseGetOnlinMsgFlgRet", -1, false);
    if (code != 0)
        return code;
    if (!xml.FindChildElem("int"))
        return -1;
    ret.onlineMsgFlg = CServerFrame::Atoi(xml.GetChildData());
    return 0;
}

int CIMsg::GetMsgContacts(const tagGetMsgContactsParam& param, tagGetMsgContactsRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIMsg::GetMsgContacts");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIMsg::GetMsgContacts"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("getMsgContacts");
    xml.AddChildElem("MSISDN", param.MSISDN);
    xml.AddChildElem("catalogID", param.catalogID);
    xml.AddChildElem("logType", param.logType);
    xml.AddChildElem("operation", param.operation);
    xml.AddChildElem("startNum", param.startNum);
    xml.AddChildElem("endNum", param.endNum);
    xml.AddChildElem("reFreshFlag", param.reFreshFlag);
    xml.AddChildElem("msgType", param.msgType);
    std::string reply;
    const int result = CMsgRequest::Post(session, kDevPath, xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseGetMsgContactsRet(std::move(reply), ret);
}

int CIMsg::ParseGetMsgContactsRet(std::string reply, tagGetMsgContactsRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetMsgContactsRet");
    CMarkup xml;
    const int code = CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseGetMsgContactsRet",
                                           SERVER_PARSE_ERROR, true);
    if (code != 0)
        return code;
    if (!xml.FindChildElem("array"))
        return 0;
    xml.IntoElem();
    ReadEntries(xml, "msgContact", ret.array, &ParseMsgContact);
    return 0;
}
