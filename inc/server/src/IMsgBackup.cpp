// CIMsg: backing up one message with its parts (addMsg), reading one with its receipts and saving its
// MMS parts (getUniMsgByID), and listing messages by filters and position (getUniMsg).
//
// Element order in replies: the envelopes (addMsgRt, uniMsgDtlWithAtt/uniMsgDtl, uniMsgSet) are read by
// forward lookup, each search going on behind the element found last, so a part standing before one
// already found is not seen (the local cloud answers in this order); a message's own children may come
// in any order (MsgInfo.cpp).
#include "inc/server/src/IMsg.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/MmsReply.h"
#include "inc/server/src/MsgRequest.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

namespace {

// Returned before anything is built or sent when CheckInit refuses. The value is not unique to
// that case: GetUniMsgByID also passes on the -1 that BeginParseAttachment gives for an embedded
// part it cannot save, so -1 alone does not prove that no request went out.
constexpr int kNotInit = -1;
// addMsg and getUniMsgByID are posted to this path, getUniMsg to kDevPath; the two are not
// interchangeable per operation.
constexpr const char* kExtPath = "/extIntf/IMessage";
constexpr const char* kDevPath = "/devapp/IMessage";

// The children of a backed-up message, under the uniMsg element that is the main position. cc goes
// twice (after flt and after pID), as the server has always received it.
void AddUniMsg(CMarkup& xml, const tagUniMsg& msg)
{
    // AddChildElem puts the new element behind the current child, so the order of these lines is
    // the order of the elements in the request. The caller must have made uniMsg the main position
    // first, or the fields would land beside it.
    xml.AddChildElem("msgID", msg.msgID);
    xml.AddChildElem("oID", msg.oID);
    xml.AddChildElem("usr", msg.usr);
    xml.AddChildElem("rcv", msg.rcv);
    xml.AddChildElem("snd", msg.snd);
    xml.AddChildElem("ttl", msg.ttl);
    xml.AddChildElem("mType", msg.mType);
    xml.AddChildElem("drct", msg.drct);
    xml.AddChildElem("lType", msg.lType);
    xml.AddChildElem("t", msg.t);
    xml.AddChildElem("sz", msg.sz);
    xml.AddChildElem("osz", msg.osz);
    xml.AddChildElem("flt", msg.flt);
    xml.AddChildElem("cc", msg.cc);
    xml.AddChildElem("bcc", msg.bcc);
    xml.AddChildElem("ctlg", msg.ctlg);
    xml.AddChildElem("txt", msg.txt);
    xml.AddChildElem("txtType", msg.txtType);
    xml.AddChildElem("mCls", msg.mCls);
    xml.AddChildElem("mdType", msg.mdType);
    xml.AddChildElem("pID", msg.pID);
    xml.AddChildElem("cc", msg.cc);
    xml.AddChildElem("impt", msg.impt);
    xml.AddChildElem("dFlg", msg.dFlg);
    xml.AddChildElem("rdFlg", msg.rdFlg);
    xml.AddChildElem("rpFlg", msg.rpFlg);
    xml.AddChildElem("state", msg.state);
    xml.AddChildElem("fwdFlg", msg.fwdFlg);
    xml.AddChildElem("cmnt", msg.cmnt);
    xml.AddChildElem("cNum", msg.cNum);
    xml.AddChildElem("attachInfo", msg.attachInfo);
    xml.AddChildElem("ctnLst");
    // Set while ctnLst is still the child position; after IntoElem the attribute would no longer
    // go to ctnLst. The count comes from the vector the loop runs over: two parts give length 2
    // and two msgCtn elements, no parts give length 0 and an empty ctnLst.
    xml.SetChildAttrib("length", static_cast<long long>(msg.ctnLst.size()));
    xml.IntoElem();
    for (const tagMsgCtn& part : msg.ctnLst) {
        xml.AddChildElem("msgCtn");
        xml.IntoElem();
        xml.AddChildElem("sn", part.sn);
        xml.AddChildElem("name", part.name);
        xml.AddChildElem("size", part.size);
        xml.AddChildElem("type", part.type);
        xml.AddChildElem("url", part.url);
        xml.AddChildElem("cid", part.cid);
        xml.AddChildElem("ctn", part.ctn);
        // Back to ctnLst, so that the next msgCtn becomes a sibling of this one and not its child.
        xml.OutOfElem();
    }
    xml.OutOfElem();
}

// The uniMsg children of the main element, in document order, appended to list.
void ReadUniMsgs(CMarkup& xml, std::vector<tagUniMsg>& list)
{
    ReadEntries(xml, "uniMsg", list, &ParseUniMsg);
}

} // namespace

// ret is input as well as output: its lpFunction must be set before an async call. Blocking, the
// reply is read into ret before the return; async, the result is only that of Post, and ret holds
// no answer yet when the method returns.
int CIMsg::AddMsg(const tagAddMsgParam& param, tagAddMsgRet& ret, bool async)
{
    CServerOperation op("CIMsg::AddMsg", m_block, "addMsg");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("uniMsg");
    op.xml.IntoElem();
    AddUniMsg(op.xml, param.uniMsg);
    // usrType belongs beside uniMsg, so the message has to be left before it is added.
    op.xml.OutOfElem();
    op.xml.AddChildElem("usrType", param.usrType);
    std::string reply;
    // The callback travels as void*, so the compiler no longer checks its signature: a change to
    // the type of lpFunction has to be matched where the pointer is cast back.
    const int result = CMsgRequest::Post(op.session, kExtPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseAddMsgRet(reply, ret);
}

// Code 0 without addMsgRt counts as success, and a missing msgID or diskInfo leaves that member of
// ret as it was. A caller that needs the new id must therefore look at ret.msgID; a result of 0
// does not promise one.
int CIMsg::ParseAddMsgRet(const std::string& reply, tagAddMsgRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseAddMsgRet");
    CMarkup xml;
    const int code =
        CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseAddMsgRet", SERVER_PARSE_ERROR, false);
    if (code != 0)
        return code;
    if (!xml.FindChildElem("addMsgRt"))
        return 0;
    xml.IntoElem();
    if (xml.FindChildElem("msgID"))
        ret.msgID = xml.GetChildData();
    if (xml.FindChildElem("diskInfo")) {
        xml.IntoElem();
        ParseMsgDiskInfo(xml, ret.diskInfo);
        xml.OutOfElem();
    }
    return 0;
}

int CIMsg::GetUniMsgByID(const tagGetUniMsgByIDParam& param, tagGetUniMsgByIDRet& ret, bool async, void* user)
{
    CServerOperation op("CIMsg::GetUniMsgByID", m_block, "getUniMsgByID");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("msgID", param.msgID);
    std::string reply;
    // user goes along with the callback here; AddMsg and GetUniMsg have no such argument and pass
    // nullptr.
    const int result = CMsgRequest::Post(op.session, kExtPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), user, reply);
    if (async || result != 0)
        return result;
    return ParseGetUniMsgByIDRet(reply, ret);
}

// The reply is used twice: its XML tells which parts there are, then the blocks behind it are
// matched to the parts without url. The result can be nonzero although ret is filled, since a part
// that cannot be saved fails the call after uniMsg and rcvRpt are stored; parts saved before it
// keep their localPath.
int CIMsg::ParseGetUniMsgByIDRet(const std::string& reply, tagGetUniMsgByIDRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetUniMsgByIDRet");
    CMarkup xml;
    // The parts' blocks and their header lines follow the XML; only the XML goes to the XML kit.
    const std::string text = Utf8ToAnsi(reply);
    // The length is measured in the converted text because conversion can change the number of
    // bytes, so an offset found in reply could cut at the wrong place. parseMsgAttachMent converts
    // and measures in the same way.
    const int code = CMsgRequest::ReadHead(text.substr(0, CMmsReply::XmlLength(text)), xml,
                                           "CIMsg::ParseGetUniMsgByIDRet", SERVER_PARSE_ERROR, true);
    if (code != 0)
        return code;
    // Without this envelope, or without uniMsgDtl in it, the call succeeds with ret untouched and
    // ends before BeginParseAttachment, so no folder is made and no file written.
    if (!xml.FindChildElem("uniMsgDtlWithAtt"))
        return 0;
    xml.IntoElem();
    if (!xml.FindChildElem("uniMsgDtl"))
        return 0;
    xml.IntoElem();
    if (xml.FindChildElem("uniMsg")) {
        xml.IntoElem();
        // Parsed into a fresh object and moved over, so that nothing of an earlier message stays
        // in ret.uniMsg, above all no old ctnLst entries, which BeginParseAttachment would take
        // for parts of this reply.
        tagUniMsg msg;
        ParseUniMsg(xml, msg);
        xml.OutOfElem();
        ret.uniMsg = std::move(msg);
    }
    if (xml.FindChildElem("rcvRpt")) {
        // Called with rcvRpt as the child position, without IntoElem; ReadEntries, by contrast,
        // reads the children of the main element and needs that step first.
        ReadListEntries(xml, "msgRcvRpt", ret.rcvRpt, &ParseMsgRcvRpt);
    }
    // The parts' blocks follow the XML in the reply as received.
    return BeginParseAttachment(reply, ret);
}

// No filter is checked or left out here: an empty one still goes to the server as an empty
// element.
int CIMsg::GetUniMsg(const tagGetUniMsgParam& param, tagGetUniMsgRet& ret, bool async)
{
    CServerOperation op("CIMsg::GetUniMsg", m_block, "getUniMsg");
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, op.function, "bIsAsync = %s",
                          async ? "true" : "false");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("ctlg", param.ctlg);
    op.xml.AddChildElem("numFlg", param.numFlg);
    op.xml.AddChildElem("mType", param.mType);
    op.xml.AddChildElem("srt", param.srt);
    op.xml.AddChildElem("lType", param.lType);
    op.xml.AddChildElem("dFlg", param.dFlg);
    op.xml.AddChildElem("srtDr", param.srtDr);
    op.xml.AddChildElem("rdFlg", param.rdFlg);
    op.xml.AddChildElem("bNum", param.bNum);
    op.xml.AddChildElem("eNum", param.eNum);
    op.xml.AddChildElem("snd", param.snd);
    op.xml.AddChildElem("rcv", param.rcv);
    op.xml.AddChildElem("bTime", param.bTime);
    op.xml.AddChildElem("eTime", param.eTime);
    op.xml.AddChildElem("impt", param.impt);
    op.xml.AddChildElem("t", param.t);
    op.xml.AddChildElem("channelList", param.channelList);
    op.xml.AddChildElem("threadFlag", param.threadFlag);
    std::string reply;
    const int result = CMsgRequest::Post(op.session, kDevPath, op.xml, async,
                                         reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseGetUniMsgRet(reply, ret);
}

int CIMsg::ParseGetUniMsgRet(const std::string& reply, tagGetUniMsgRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::ParseGetUniMsgRet");
    CMarkup xml;
    // A failure does not return at once, so that the log line at the end records the result in
    // either case; the test of result below skips the reading instead.
    const int result =
        CMsgRequest::ReadHead(Utf8ToAnsi(reply), xml, "CIMsg::ParseGetUniMsgRet", SERVER_PARSE_ERROR, true);
    if (result == 0 && xml.FindChildElem("uniMsgSet")) {
        xml.IntoElem();
        if (xml.FindChildElem("count"))
            ret.count = xml.GetChildData();
        if (xml.FindChildElem("unrdMsgSum"))
            ret.unrdMsgSum = xml.GetChildData();
        if (xml.FindChildElem("msgLst")) {
            xml.IntoElem();
            // The entries are appended, so a caller that reuses ret for the next range keeps the
            // messages it has, while count and unrdMsgSum are overwritten if the new reply carries
            // them.
            ReadUniMsgs(xml, ret.msgLst);
            xml.OutOfElem();
        }
    }
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CIMsg::ParseGetUniMsgRet", "iRet = %d", result);
    return result;
}
