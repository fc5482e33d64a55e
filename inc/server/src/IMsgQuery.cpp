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
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

// Also the result of GetUnreadMsgSum and GetOnlineMsgFlg when the reply has no int element, so it
// does not by itself mean that nothing was sent.
constexpr int kNotInit = -1;
// The two listings, getMessageInfoEx and getMsgContacts, use this path; the two single-value
// queries use kBellwortPath.
constexpr const char* kDevPath = "/devapp/IMessage";
constexpr const char* kBellwortPath = "/bellwortApp/devapp/IMessage";

} // namespace

// Blocking only: there is no async flag, and Post gets neither callback nor user. ret is complete
// when the method returns 0.
int CIMsg::GetMessageInfoEx(const tagGetMessageInfoExParam& param, tagGetMessageInfoExRet& ret)
{
    CServerOperation op("CIMsg::GetMessageInfoEx", m_block, "getMessageInfoEx");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    op.xml.AddChildElem("catalogID", param.catalogID);
    op.xml.AddChildElem("onlyMsgNum", param.onlyMsgNum);
    op.xml.AddChildElem("messageType", param.messageType);
    op.xml.AddChildElem("messageSortType", param.messageSortType);
    op.xml.AddChildElem("logType", param.logType);
    op.xml.AddChildElem("delFlg", param.delFlg);
    op.xml.AddChildElem("sortDirection", param.sortDirection);
    op.xml.AddChildElem("messageStatus", param.messageStatus);
    op.xml.AddChildElem("ETag_Catalog", param.ETag_Catalog);
    op.xml.AddChildElem("startNumber", param.startNumber);
    op.xml.AddChildElem("endNumber", param.endNumber);
    // The one list among the plain elements of this request; the filters around it are sent even
    // when they are empty.
    CServerFrame::AddList(op.xml, "MSISDN", "ID", param.MSISDN);
    op.xml.AddChildElem("bTime", param.bTime);
    op.xml.AddChildElem("eTime", param.eTime);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kDevPath, op.xml, false, nullptr, nullptr, reply);
    if (result != 0)
        return result;
    return ParseGetMessageInfoExRet(reply, ret);
}

// The lookups below must stay in the order of the elements in the reply: nodeCount, unreadMsgSum,
// catalogIDList, messageInfo, parentcatalogID, ETag_Catalog. If nodeCount were searched for after
// unreadMsgSum, it would no longer be found. Each of them may be missing, which leaves its member
// of ret as it was.
int CIMsg::ParseGetMessageInfoExRet(const std::string& reply, tagGetMessageInfoExRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetMessageInfoExRet");
    CMarkup xml;
    const int code = CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseGetMessageInfoExRet",
                                           SERVER_PARSE_ERROR, false);
    if (code != 0)
        return code;
    // A reply without messageSet is a success with nothing in it, not an error; ret is unchanged.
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
        // Leaving the list makes catalogIDList the child again, so that the next lookup goes on
        // behind it and not among its entries.
        xml.OutOfElem();
    }
    // The list and its entries have the same name. This lookup finds the outer messageInfo; after
    // IntoElem, ReadEntries takes the inner ones. Without that step the outer element itself would
    // be read as an entry.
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

// The count is returned in ret.msgSum, not as the result: 0 from this method means success, not
// that no message is unread.
int CIMsg::GetUnreadMsgSum(const tagGetUnreadMsgSumParam& param, tagGetUnreadMsgSumRet& ret, bool async)
{
    CServerOperation op("CIMsg::GetUnreadMsgSum", m_block, "getUnreadMsgSum");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    op.xml.AddChildElem("messageType", param.messageType);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kBellwortPath, op.xml, async,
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
    // The number is all this reply is asked for, so its absence is an error, whereas the listings
    // treat a missing envelope as an empty answer.
    if (!xml.FindChildElem("int"))
        return -1;
    // Kept as text and not checked for being a number; GetOnlineMsgFlg converts its int, this
    // query leaves that to the caller.
    ret.msgSum = xml.GetChildData();
    return 0;
}

int CIMsg::GetOnlineMsgFlg(const tagGetOnlineMsgFlgParam& param, tagGetOnlineMsgFlgRet& ret, bool async)
{
    CServerOperation op("CIMsg::GetOnlineMsgFlg", m_block, "getOnlineMsgFlg");
    if (!op.CheckInit())
        return kNotInit;
    // Spelled ownerMsisdn here, but ownerMSISDN in the other requests. XML names are
    // case-sensitive, so the two spellings are different elements.
    op.xml.AddChildElem("ownerMsisdn", param.ownerMsisdn);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kBellwortPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    // Tested apart from the result because the two modes differ: if Post fails with -50, an async
    // caller gets -50, a blocking one -1.
    if (async)
        return result;
    // A failed exchange leaves no reply to read: the result is that of a reply without "result".
    if (result != 0)
        return -1;
    return ParseGetOnlinMsgFlgRet(reply, ret);
}

// An unreadable head and a missing int both give -1; any other nonzero result is the code ReadHead
// took from the reply. onlineMsgFlg is written only on success, so it must not be read after a
// failure.
int CIMsg::ParseGetOnlinMsgFlgRet(const std::string& reply, tagGetOnlineMsgFlgRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetOnlinMsgFlgRet");
    CMarkup xml;
    const int code = CMsgRequest::ReadHead(reply, xml, "CIMsg::ParseGetOnlinMsgFlgRet", -1, false);
    if (code != 0)
        return code;
    if (!xml.FindChildElem("int"))
        return -1;
    // Stored as a number, so the flag's text is gone after this; callers compare integers.
    ret.onlineMsgFlg = CServerFrame::Atoi(xml.GetChildData());
    return 0;
}

int CIMsg::GetMsgContacts(const tagGetMsgContactsParam& param, tagGetMsgContactsRet& ret, bool async)
{
    CServerOperation op("CIMsg::GetMsgContacts", m_block, "getMsgContacts");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN", param.MSISDN);
    op.xml.AddChildElem("catalogID", param.catalogID);
    op.xml.AddChildElem("logType", param.logType);
    op.xml.AddChildElem("operation", param.operation);
    op.xml.AddChildElem("startNum", param.startNum);
    op.xml.AddChildElem("endNum", param.endNum);
    op.xml.AddChildElem("reFreshFlag", param.reFreshFlag);
    op.xml.AddChildElem("msgType", param.msgType);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kDevPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    // Moved because the parser takes the reply by value: a long list of contacts is not copied
    // once more, and reply is not used after this.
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
    // No array means no contacts: the result is 0 and ret.array stays as it was, so a caller that
    // reuses ret should empty it first.
    if (!xml.FindChildElem("array"))
        return 0;
    xml.IntoElem();
    // The entries are the last thing read from this document, so the position is not moved back
    // out of array. A lookup added behind this line would need OutOfElem first.
    ReadEntries(xml, "msgContact", ret.array, &ParseMsgContact);
    return 0;
}
