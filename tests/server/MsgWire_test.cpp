// CIMsg against a capture server: the header block its init builds (byte for byte, and again while
// other threads copy the session: never a mixed one), the init through CAas::InitServer's list, the
// guard before the first init, every operation's path and document as they arrive, the blocking form's
// handling of transport failures, and the asynchronous forms through the completion dispatcher (kinds
// 1001..1012), the user pointer of getUniMsgByID included.
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "MsgProbe.h"
#include "SessionRace.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IMsg.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerCallBackTable.h"
#include "inc/server/src/ServerInits.h"
#include "platform/markup/Markup.h"
#include "support/Http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const char* const kUser = "13800138000";
const char* const kToken = "7C1D5E9A3B2F40618E7D6C5B4A392817";
const char* const kDevice = "PC-77AB";
// Compared as the first bytes of each request body, so the single quotes, the blank before "?>"
// and the line end all count.
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n";

using testsupport::Base64;

using servertest::ChildNames;

// For "POST /extIntf/IMessage HTTP/1.1" from is 5 and the next blank is at 22, which gives the 17
// characters of the path. With an empty request line, npos + 1 wraps round to 0 and the result is
// an empty string.
std::string Path(const servertest::CapturedRequest& request)
{
    const size_t from = request.requestLine.find(' ') + 1;
    return request.requestLine.substr(from, request.requestLine.find(' ', from) - from);
}

class MsgFrame : public servertest::WireSuite
{
protected:
    // Runs once before the first test of a suite. MsgWire inherits it and is a suite of its own,
    // so it runs again there.
    static void SetUpTestSuite() { StartClient({kToken}); }
};

TEST_F(MsgFrame, HeaderBlockByteForByte)
{
    CIMsg::InitIMsg(kUser, "http://msg.example", kToken, kDevice);
    // The probe returns the block by value: this copy keeps its contents when a later init
    // replaces the session.
    const tagServerBlock block = CMsgProbe::Session();
    EXPECT_TRUE(block.m_bIsInit);
    EXPECT_EQ(block.m_strOseUrl, "http://msg.example");
    // The Basic value is the Base64 of "pc:", the user, ":" and the token. No blank follows
    // "Authorization:", unlike the other lines, and every line of the block ends in CRLF. The last
    // two pieces are taken from CAas, so a change to their text does not break this comparison.
    EXPECT_EQ(block.m_strHttpHeader, "Connection: close\r\nContent-Type: text/html;charset=utf-8\r\n"
                                     "Authorization:Basic " +
                                         Base64(std::string("pc:") + kUser + ":" + kToken) +
                                         "\r\npragma: no-cache\r\nx-deviceID: " + kDevice + "\r\n" +
                                         CAas::GetChannelSrcHeader() + CAas::GetUserAgent());
    // A short user and token make the credential easy to check by hand: "pc:u:tk" is seven bytes
    // and encodes as "cGM6", "dTp0" and "aw==".
    CIMsg::InitIMsg("u", "http://msg.example", "tk", "");
    // Both sides are cut to 120 characters, which keeps the text from CAas behind the device line
    // out of the comparison.
    EXPECT_EQ(CMsgProbe::Session().m_strHttpHeader.substr(0, 120),
              std::string("Connection: close\r\nContent-Type: text/html;charset=utf-8\r\n"
                          "Authorization:Basic cGM6dTp0aw==\r\npragma: no-cache\r\nx-deviceID: \r\n")
                  .substr(0, 120));

    // Every sign-in reaches it through the list of server classes.
    const std::vector<std::string> names = CServerInits::Names();
    ASSERT_NE(std::find(names.begin(), names.end(), "CIMsg"), names.end());
    // Being in the list of names does not yet show that the init runs. The new address and device
    // in the session do, since nothing here calls InitIMsg with them directly.
    InitEveryClass(kUser, "http://second.example", kToken, "DEV9");
    EXPECT_EQ(CMsgProbe::Session().m_strOseUrl, "http://second.example");
    EXPECT_NE(CMsgProbe::Session().m_strHttpHeader.find("x-deviceID: DEV9\r\n"), std::string::npos);
}

// Every sign-in and token refresh runs the init again while other threads send requests: a request
// copies one whole session, never the user of one and the header block of another.
TEST_F(MsgFrame, InitAgainWhileRequestsCopyTheSession)
{
    // The index given to init picks the token, so user, address and token change together from one
    // session to the other.
    const char* const tokens[] = {kToken, "3B2F40618E7D6C5B4A3928177C1D5E9A"};
    servertest::RememberSecret(tokens[1]);
    // The user is passed as the device as well, so the header block names it twice: inside the
    // credential and in the x-deviceID line. There are two tokens, so i has to be 0 or 1.
    const auto init = [&](const std::string& user, const std::string& address, int i) {
        CIMsg::InitIMsg(user, address, tokens[i], user);
    };
    // The helper gets both sides: the init that writes the session and the probe that copies it. A
    // single mixed copy is a failure.
    EXPECT_EQ(servertest::MixedSessionCopies(init, &CMsgProbe::Session), 0);
}

// Runs in a fresh process (death-test style "threadsafe"), where no init has happened.
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // Has to come first: it describes the state at process start, before any operation has been
    // called.
    expect(!CMsgProbe::Session().m_bIsInit, "not initialised at start");
    tagAddMsgRet added;
    // A value set by the caller shows that a refusal does not touch the record.
    added.msgID = "kept";
    expect(CIMsg::AddMsg({}, added, false) == -1 && added.msgID == "kept", "AddMsg -1, record kept");
    // The asynchronous form refuses through its return value as well, so a caller must check that
    // value before waiting for a completion.
    expect(CIMsg::AddMsg({}, added, true) == -1, "AddMsg async -1");
    tagGetUniMsgByIDRet byId;
    expect(CIMsg::GetUniMsgByID({}, byId, true, nullptr) == -1, "GetUniMsgByID -1");
    tagGetUniMsgRet list;
    expect(CIMsg::GetUniMsg({}, list, false) == -1, "GetUniMsg -1");
    tagSetMsgStatusRet status;
    expect(CIMsg::SetMsgStatus({}, status, false) == -1, "SetMsgStatus -1");
    tagGetMessageInfoExRet info;
    expect(CIMsg::GetMessageInfoEx({}, info) == -1, "GetMessageInfoEx -1");
    tagDelMsgRet del;
    expect(CIMsg::DelMsg({}, del, false) == -1, "DelMsg -1");
    tagDelCatalogMsgRet delCatalog;
    expect(CIMsg::DelCatalogMsg({}, delCatalog, false) == -1, "DelCatalogMsg -1");
    tagGetUnreadMsgSumRet unread;
    expect(CIMsg::GetUnreadMsgSum({}, unread, true) == -1, "GetUnreadMsgSum -1");
    tagSetMsgCmtRet comment;
    expect(CIMsg::SetMsgCmt({}, comment, false) == -1, "SetMsgCmt -1");
    tagGetOnlineMsgFlgRet online;
    expect(CIMsg::GetOnlineMsgFlg({}, online, false) == -1, "GetOnlineMsgFlg -1");
    tagMvMsgRet moved;
    expect(CIMsg::MvMsg({}, moved, false) == -1, "MvMsg -1");
    tagGetMsgContactsRet contacts;
    expect(CIMsg::GetMsgContacts({}, contacts, false) == -1, "GetMsgContacts -1");
    tagSetRptRet receipts;
    expect(CIMsg::SetRpt({}, receipts, false) == -1, "SetRpt -1");
    tagMgtMessageInfoRet managed;
    // This operation has no flag for the blocking form; passing a result function selects the
    // asynchronous one.
    expect(CIMsg::MgtMessageInfo({}, managed, &servertest::NeverCalled<tagMgtMessageInfoRet>, nullptr) == -1,
           "MgtMessageInfo -1");
    // Looked up after all the calls, since the text is written by the refusals themselves.
    expect(servertest::SdkLogText().find("Not Init!") != std::string::npos, "\"Not Init!\" logged");
}

// A plain TEST without the MsgFrame fixture, so the suite's StartClient does not run for it.
TEST(MsgBeforeInit, EveryOperationRefusesWithoutSending)
{
    // The session is static and lasts as long as the process. Any test that ran earlier here may
    // have set it, hence a process of its own.
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

// Adds a capture server to the frame and points the session at it, so that a test can look at what
// an operation really sent.
class MsgWire : public MsgFrame
{
protected:
    // The test framework builds a new fixture, and with it a new server, for every test. The
    // session outlives them, so without this init it would still hold the address of an earlier
    // test's server.
    void SetUp() override { CIMsg::InitIMsg(kUser, m_server.Url(), kToken, kDevice); }

    // The one request the call sent.
    servertest::CapturedRequest Sent(const std::function<int()>& call, int expected = 0)
    {
        // Counting before and after makes both a missing and a surplus request fail. The call has
        // to be a blocking one: after an asynchronous start the request might not have arrived
        // when the count is taken.
        const size_t before = m_server.Requests().size();
        EXPECT_EQ(call(), expected);
        const auto requests = m_server.Requests();
        EXPECT_EQ(requests.size(), before + 1);
        // back() on an empty vector is undefined, so a call that sent nothing yields an empty
        // request and the caller's comparisons fail normally. If older requests exist, the last of
        // them is returned, and the count above has already failed.
        return requests.empty() ? servertest::CapturedRequest{} : requests.back();
    }

    servertest::CaptureServer m_server;
};

TEST_F(MsgWire, BackupDocumentCarriesTheMessageAndItsParts)
{
    tagAddMsgParam param;
    param.uniMsg.msgID = "local-1";
    param.uniMsg.snd = "13800000001";
    param.uniMsg.cc = "CC-TEXT";
    // The characters "<", ">" and "&" have a meaning in XML, so the title arrives intact only if
    // the writer escapes it.
    param.uniMsg.ttl = "a <b> & c";
    // The same marker goes into each field the document must leave out; one search of the body
    // then covers them all.
    param.uniMsg.duration = "NOT-SENT";
    param.uniMsg.channel = "NOT-SENT";
    // In a reply this type means a Base64 title. On the way out it changes nothing: the title is
    // sent as text, and ttlType is not among the children listed below.
    param.uniMsg.ttlType = "4";
    param.usrType = "1";
    tagMsgCtn part;
    part.sn = "1";
    part.name = "p.jpg";
    part.ctn = "QUJD";
    part.phyFileID = "NOT-SENT";
    part.localPath = "/NOT-SENT";
    // Two copies of one part, so the list must announce a length of 2.
    param.uniMsg.ctnLst = {part, part};
    m_server.SetReply("<result resultCode=\"0\"><addMsgRt><msgID>S1</msgID></addMsgRt></result>");
    tagAddMsgRet ret;
    const auto request = Sent([&] { return CIMsg::AddMsg(param, ret, false); });
    // The ID comes from the reply; the caller's "local-1" stays in the parameter.
    EXPECT_EQ(ret.msgID, "S1");
    EXPECT_EQ(request.requestLine, "POST /extIntf/IMessage HTTP/1.1");
    ASSERT_EQ(request.body.substr(0, std::string(kProlog).size()), kProlog);
    EXPECT_NE(request.head.find("Content-Type: text/html;charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(request.head.find("x-deviceID: PC-77AB\r\n"), std::string::npos);
    // Covers duration, channel, phyFileID and localPath.
    EXPECT_EQ(request.body.find("NOT-SENT"), std::string::npos);
    EXPECT_EQ(ChildNames(request.body), (std::vector<std::string>{"uniMsg", "usrType"}));
    // The order is part of the format. All 32 elements are written even where the field was never
    // set, and cc occurs twice, in places 14 and 22.
    EXPECT_EQ(ChildNames(request.body, {"uniMsg"}),
              (std::vector<std::string>{
                  "msgID", "oID",     "usr",   "rcv",    "snd",  "ttl",  "mType",      "drct",
                  "lType", "t",       "sz",    "osz",    "flt",  "cc",   "bcc",        "ctlg",
                  "txt",   "txtType", "mCls",  "mdType", "pID",  "cc",   "impt",       "dFlg",
                  "rdFlg", "rpFlg",   "state", "fwdFlg", "cmnt", "cNum", "attachInfo", "ctnLst"}));
    // Only sn, name and ctn were set; the other four are sent nevertheless. The path leads into
    // one msgCtn, so the names appear once although two parts were sent.
    EXPECT_EQ(ChildNames(request.body, {"uniMsg", "ctnLst", "msgCtn"}),
              (std::vector<std::string>{"sn", "name", "size", "type", "url", "cid", "ctn"}));
    CMarkup xml;
    xml.SetDoc(request.body);
    xml.FindElem();
    // FindChildElem selects the message and IntoElem steps down, so that the lookups that follow
    // search among the message's children.
    xml.FindChildElem("uniMsg");
    xml.IntoElem();
    EXPECT_TRUE(xml.FindChildElem("ttl"));
    EXPECT_EQ(xml.GetChildData(), "a <b> & c"); // escaped by the writer, sent without Base64
    EXPECT_TRUE(xml.FindChildElem("cc"));
    EXPECT_EQ(xml.GetChildData(), "CC-TEXT");
    // Lookup runs forward only, so the same call again finds the second cc. For the same reason
    // ttl, cc, cc and ctnLst must be asked for in document order.
    EXPECT_TRUE(xml.FindChildElem("cc"));
    EXPECT_EQ(xml.GetChildData(), "CC-TEXT");
    EXPECT_TRUE(xml.FindChildElem("ctnLst"));
    EXPECT_EQ(xml.GetChildAttrib("length"), "2");
}

TEST_F(MsgWire, EveryOperationsPathAndDocument)
{
    // One row for each operation below: where it goes, the name of the root element, the root's
    // children in order, and the call itself.
    struct tagCase
    {
        const char* path;
        const char* root;
        std::vector<std::string> children;
        std::function<int()> call;
    };
    // The parameters live outside the table because the lambdas hold references to them. Many stay
    // at their defaults, and the document still has to list every child: getMessageInfoEx sends
    // all 15 with nothing set.
    tagSetMsgStatusParam status;
    status.msgID = {"m1", "m2"};
    tagGetMessageInfoExParam infoEx;
    tagDelMsgParam del;
    tagDelCatalogMsgParam delCatalog;
    delCatalog.msgIDs = {"m1"};
    tagGetUniMsgByIDParam byId;
    byId.msgID = "m1";
    tagGetUniMsgParam list;
    list.bNum = "1";
    list.eNum = "200";
    tagGetUnreadMsgSumParam unread;
    tagSetMsgCmtParam comment;
    comment.msgIDList = {"m1"};
    tagGetOnlineMsgFlgParam online;
    tagMvMsgParam move;
    move.msgID = {"m1", "m2"};
    tagGetMsgContactsParam contacts;
    tagSetRptParam receipts;
    receipts.rcvRpt = {{"r1", "s1"}};
    tagMgtMessageInfoParam managed;
    managed.operate = 3;
    // A negative number, to see that the sign reaches the document.
    managed.msgType = -2;

    // The path prefix varies between operations and delCatalogMsg goes to ICatalog instead of
    // IMessage, so a path cannot be derived from the operation's name. No reply is set in this
    // test; the rows work with what the server answers by itself.
    const tagCase cases[] = {
        {"/devapp/IMessage",
         "setMsgStatus",
         {"MSISDN", "msgID", "readFlg", "logType", "msgIdType"},
         [&] {
             tagSetMsgStatusRet r;
             return CIMsg::SetMsgStatus(status, r, false);
         }},
        {"/devapp/IMessage",
         "getMessageInfoEx",
         {"ownerMSISDN", "catalogID", "onlyMsgNum", "messageType", "messageSortType", "logType", "delFlg",
          "sortDirection", "messageStatus", "ETag_Catalog", "startNumber", "endNumber", "MSISDN", "bTime",
          "eTime"},
         [&] {
             tagGetMessageInfoExRet r;
             return CIMsg::GetMessageInfoEx(infoEx, r);
         }},
        {"/devapp/IMessage",
         "delMsg",
         {"ownerMSISDN", "catalogID", "logType"},
         [&] {
             tagDelMsgRet r;
             return CIMsg::DelMsg(del, r, true); // always blocking
         }},
        {"/devapp/ICatalog",
         "delCatalogMsg",
         {"ownerMSISDN", "catalogIDs", "msgIDs"},
         [&] {
             tagDelCatalogMsgRet r;
             return CIMsg::DelCatalogMsg(delCatalog, r, false);
         }},
        {"/extIntf/IMessage",
         "getUniMsgByID",
         {"account", "msgID"},
         [&] {
             tagGetUniMsgByIDRet r;
             return CIMsg::GetUniMsgByID(byId, r, false, nullptr);
         }},
        {"/devapp/IMessage",
         "getUniMsg",
         {"account", "ctlg", "numFlg", "mType", "srt", "lType", "dFlg", "srtDr", "rdFlg", "bNum", "eNum",
          "snd", "rcv", "bTime", "eTime", "impt", "t", "channelList", "threadFlag"},
         [&] {
             tagGetUniMsgRet r;
             return CIMsg::GetUniMsg(list, r, false);
         }},
        {"/bellwortApp/devapp/IMessage",
         "getUnreadMsgSum",
         {"ownerMSISDN", "messageType"},
         [&] {
             tagGetUnreadMsgSumRet r;
             // The -1 is the wanted result here and is mapped to 0, since Sent expects 0 unless
             // told otherwise. Any other result becomes 1 and fails.
             return CIMsg::GetUnreadMsgSum(unread, r, false) == -1 ? 0 : 1; // no int in the reply
         }},
        {"/bellwortApp/devapp/IMessage",
         "setMsgCmt",
         {"MSISDN", "msgIDList", "cmnt"},
         [&] {
             tagSetMsgCmtRet r;
             return CIMsg::SetMsgCmt(comment, r, false);
         }},
        {"/bellwortApp/devapp/IMessage",
         "getOnlineMsgFlg",
         {"ownerMsisdn"},
         [&] {
             tagGetOnlineMsgFlgRet r;
             // Mapped like getUnreadMsgSum above: without a value in the reply, -1 is the correct
             // result.
             return CIMsg::GetOnlineMsgFlg(online, r, false) == -1 ? 0 : 1;
         }},
        {"/bellwortApp/devapp/IMessage",
         "mvMsg",
         {"account", "dstCltg", "msgID"},
         [&] {
             tagMvMsgRet r;
             return CIMsg::MvMsg(move, r, false);
         }},
        {"/devapp/IMessage",
         "getMsgContacts",
         {"MSISDN", "catalogID", "logType", "operation", "startNum", "endNum", "reFreshFlag", "msgType"},
         [&] {
             tagGetMsgContactsRet r;
             return CIMsg::GetMsgContacts(contacts, r, false);
         }},
        {"/bellwortApp/devapp/IMessage",
         "setRpt",
         {"msgID", "rcvRpt"},
         [&] {
             tagSetRptRet r;
             return CIMsg::SetRpt(receipts, r, false);
         }},
        {"/devapp/IMessage",
         "mgtMessageInfo",
         {"ownerMSISDN", "catalogID", "messageID", "operate", "logType", "msgIdType", "msgType", "contact"},
         [&] {
             tagMgtMessageInfoRet r;
             // Without a result function the call blocks and returns the reply's code, which Sent
             // needs.
             return CIMsg::MgtMessageInfo(managed, r, nullptr, nullptr);
         }},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.root);
        const auto request = Sent(c.call);
        EXPECT_EQ(Path(request), c.path);
        EXPECT_EQ(request.requestLine.substr(0, 5), "POST ");
        // ASSERT stops the whole test at the first body without the prolog, because the steps
        // below parse that body.
        ASSERT_EQ(request.body.substr(0, std::string(kProlog).size()), kProlog);
        CMarkup xml;
        ASSERT_TRUE(xml.SetDoc(request.body));
        ASSERT_TRUE(xml.FindElem());
        EXPECT_EQ(xml.GetTagName(), c.root);
        // Compares names and order together, so a moved element fails as well as a missing one.
        EXPECT_EQ(ChildNames(request.body), c.children);
    }

    // Lists: "length" and one child per item; an empty list and an empty field are empty elements.
    const auto statusRequest = Sent([&] {
        tagSetMsgStatusRet r;
        return CIMsg::SetMsgStatus(status, r, false);
    });
    EXPECT_NE(statusRequest.body.find("<msgID length=\"2\">"), std::string::npos);
    // The tag of a list item differs by operation: "ID" here, "item" in mvMsg, although both lists
    // are called msgID.
    EXPECT_EQ(ChildNames(statusRequest.body, {"msgID"}), (std::vector<std::string>{"ID", "ID"}));
    // readFlg was never set: it is sent as an empty element rather than left out.
    EXPECT_NE(statusRequest.body.find("<readFlg/>"), std::string::npos);
    const auto deleteRequest = Sent([&] {
        tagDelCatalogMsgRet r;
        return CIMsg::DelCatalogMsg(delCatalog, r, false);
    });
    // An empty list keeps its length attribute, unlike an empty field, which is a bare element.
    EXPECT_NE(deleteRequest.body.find("<catalogIDs length=\"0\"/>"), std::string::npos);
    // mvMsg's list carries a blank behind its name in the start tag; readers see "msgID".
    const auto moveRequest = Sent([&] {
        tagMvMsgRet r;
        return CIMsg::MvMsg(move, r, false);
    });
    EXPECT_NE(moveRequest.body.find("<msgID  length=\"2\">"), std::string::npos) << moveRequest.body;
    EXPECT_EQ(ChildNames(moveRequest.body, {"msgID"}), (std::vector<std::string>{"item", "item"}));
    const auto receiptRequest = Sent([&] {
        tagSetRptRet r;
        return CIMsg::SetRpt(receipts, r, false);
    });
    // A receipt is nested two levels deep: the list rcvRpt, then one msgRcvRpt for each entry,
    // here the pair "r1" and "s1".
    EXPECT_EQ(ChildNames(receiptRequest.body, {"rcvRpt", "msgRcvRpt"}),
              (std::vector<std::string>{"rcv", "stat"}));
    const auto managedRequest = Sent([&] {
        tagMgtMessageInfoRet r;
        return CIMsg::MgtMessageInfo(managed, r, nullptr, nullptr);
    });
    // The numeric fields set at the top are written as decimal text.
    EXPECT_NE(managedRequest.body.find("<operate>3</operate>"), std::string::npos);
    EXPECT_NE(managedRequest.body.find("<msgType>-2</msgType>"), std::string::npos);
}

TEST_F(MsgWire, BlockingFormOnTransportFailureAndRefusals)
{
    // A port nobody listens on: the transport's code comes back, the record stays as it was.
    std::string deadUrl;
    {
        // The server lives only in this block. Once it is destroyed its address remains in
        // deadUrl, but nothing answers there any more.
        servertest::CaptureServer gone;
        deadUrl = gone.Url();
    }
    CIMsg::InitIMsg(kUser, deadUrl, kToken, kDevice);
    tagGetUniMsgRet list;
    list.count = "kept";
    const int failed = CIMsg::GetUniMsg({}, list, false);
    // Below -1, so a transport failure can be told from the -1 of a call made before the first
    // init.
    EXPECT_LT(failed, -1);
    EXPECT_EQ(list.count, "kept");
    tagAddMsgRet added;
    // Another operation on the same dead address must return the same code: it is the transport's,
    // not one made up by the operation.
    EXPECT_EQ(CIMsg::AddMsg({}, added, false), failed);
    tagGetOnlineMsgFlgRet online;
    // A value that no reply here could supply, so it shows that the record is left alone.
    online.onlineMsgFlg = 5;
    EXPECT_EQ(CIMsg::GetOnlineMsgFlg({}, online, false), -1); // the failure text has no result
    EXPECT_EQ(online.onlineMsgFlg, 5);

    CIMsg::InitIMsg(kUser, m_server.Url(), kToken, kDevice);
    // This one reply answers the five calls below. It has two different descriptions, an attribute
    // and a child element, to show which one is read.
    m_server.SetReply("<result resultCode=\"4061\" desc=\"refused\"><desc>why</desc></result>");
    tagSetMsgCmtRet comment;
    // The server's 4061 is not passed on by SetMsgCmt and MvMsg. Their callers get the same -1 as
    // before an init and cannot tell the two apart.
    EXPECT_EQ(CIMsg::SetMsgCmt({}, comment, false), -1);
    tagMvMsgRet moved;
    EXPECT_EQ(CIMsg::MvMsg({}, moved, false), -1);
    tagSetRptRet receipts;
    // SetRpt reports a refusal with the code that otherwise stands for an unreadable reply.
    EXPECT_EQ(CIMsg::SetRpt({}, receipts, false), -50);
    tagDelMsgRet del;
    // The flag asks for the asynchronous form, but DelMsg returns the server's code itself, so it
    // has waited for the reply.
    EXPECT_EQ(CIMsg::DelMsg({}, del, true), 4061);
    tagMgtMessageInfoRet managed;
    EXPECT_EQ(CIMsg::MgtMessageInfo({}, managed, nullptr, nullptr), 4061);
    // The child element is used, not the attribute's "refused".
    EXPECT_EQ(managed.desc, "why");
}

// Results of the asynchronous forms, each on a transport thread.
servertest::CDelivery<std::pair<int, tagAddMsgRet>> g_added;
// These are globals because the result functions are plain functions without a context of their
// own. Each function puts its result here on the transport thread, and the test takes it out on
// its own thread.
servertest::CDelivery<std::pair<int, tagGetUniMsgByIDRet>> g_byId;
servertest::CDelivery<std::pair<int, tagGetUnreadMsgSumRet>> g_unread;
servertest::CDelivery<std::pair<int, tagGetOnlineMsgFlgRet>> g_online;
// For these two operations the test checks the result alone, so the record is not kept.
servertest::CDelivery<int> g_receipts;
servertest::CDelivery<int> g_moved;
servertest::CDelivery<std::pair<int, tagMgtMessageInfoRet>> g_managed;
servertest::CDelivery<std::pair<int, tagGetUniMsgRet>> g_list;

// The pair stores a copy of the record, so the test can read it after this function has returned.
// The other result functions below work in the same way.
void OnAdded(int result, const tagAddMsgRet& ret)
{
    g_added.Put({result, ret});
}
void OnById(int result, const tagGetUniMsgByIDRet& ret)
{
    g_byId.Put({result, ret});
}
void OnUnread(int result, const tagGetUnreadMsgSumRet& ret)
{
    g_unread.Put({result, ret});
}
void OnOnline(int result, const tagGetOnlineMsgFlgRet& ret)
{
    g_online.Put({result, ret});
}
void OnReceipts(int result, const tagSetRptRet&)
{
    g_receipts.Put(result);
}
void OnMoved(int result, const tagMvMsgRet&)
{
    g_moved.Put(result);
}
void OnManaged(int result, const tagMgtMessageInfoRet& ret)
{
    g_managed.Put({result, ret});
}
void OnList(int result, const tagGetUniMsgRet& ret)
{
    g_list.Put({result, ret});
}

TEST_F(MsgWire, AsynchronousFormsThroughTheDispatcher)
{
    // The cast to void* drops the function's type, so the compiler cannot check that function and
    // kind belong together. A wrong pairing would be called with a record of another type. All
    // registrations are made before the first request is sent.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnAdded), EN_CALLBACK_ADDUNIMSG);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnById), EN_CALLBACK_GETUNIMSGBYID);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnUnread), EN_CALLBACK_GETUNREADMSGSUM);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnOnline), EN_CALLBACK_GETONLINEMSGFLG);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnReceipts), EN_CALLBACK_SETRPT);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnMoved), EN_CALLBACK_MVMSG);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnManaged), EN_MSG_MGTMESSAGEINFO);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnList), EN_CALLBACK_GETUNIMSG);

    m_server.SetReply("<result resultCode=\"0\"><addMsgRt><msgID>S7</msgID></addMsgRt></result>");
    tagAddMsgRet added;
    // The request names its result function here, the same one that was registered for its kind.
    added.lpFunction = &OnAdded;
    // 0 means that the request was started, not that it succeeded; the outcome comes through
    // g_added. ASSERT, because after a refused start there would be nothing to wait for.
    ASSERT_EQ(CIMsg::AddMsg({}, added, true), 0);
    auto addedResult = g_added.Take();
    // Take can come back empty, so this check has to stand before the result is used.
    ASSERT_TRUE(addedResult);
    EXPECT_EQ(addedResult->first, 0);
    EXPECT_EQ(addedResult->second.msgID, "S7");
    EXPECT_TRUE(added.msgID.empty()); // the caller's record is not written

    // The reply is changed only after the previous result was taken. Changed earlier, it could
    // answer the request that was still under way.
    m_server.SetReply("<result resultCode=\"0\"><uniMsgDtlWithAtt><uniMsgDtl><uniMsg><msgID>S7</msgID>"
                      "<ttl>hi</ttl></uniMsg></uniMsgDtl></uniMsgDtlWithAtt></result>");
    // Only the address of marker matters, as a pointer to recognise again; its value is not used.
    int marker = 0;
    tagGetUniMsgByIDRet byId;
    byId.lpFunction = &OnById;
    ASSERT_EQ(CIMsg::GetUniMsgByID({}, byId, true, &marker), 0);
    auto byIdResult = g_byId.Take();
    ASSERT_TRUE(byIdResult);
    EXPECT_EQ(byIdResult->first, 0);
    // The caller's pointer travels with the request and comes back inside the delivered record.
    EXPECT_EQ(byIdResult->second.pUser, &marker);
    // The asynchronous path uses the same message reader: txt is filled from the title, "hi".
    EXPECT_EQ(byIdResult->second.uniMsg.txt, "hi");

    m_server.SetReply("<result resultCode=\"0\"><int>7</int></result>");
    tagGetUnreadMsgSumRet unread;
    unread.lpFunction = &OnUnread;
    ASSERT_EQ(CIMsg::GetUnreadMsgSum({}, unread, true), 0);
    auto unreadResult = g_unread.Take();
    ASSERT_TRUE(unreadResult);
    EXPECT_EQ(unreadResult->first, 0);
    EXPECT_EQ(unreadResult->second.msgSum, "7");

    m_server.SetReply("<result resultCode=\"0\"><int>1</int></result>");
    tagGetOnlineMsgFlgRet online;
    online.lpFunction = &OnOnline;
    ASSERT_EQ(CIMsg::GetOnlineMsgFlg({}, online, true), 0);
    auto onlineResult = g_online.Take();
    ASSERT_TRUE(onlineResult);
    EXPECT_EQ(onlineResult->second.onlineMsgFlg, 1);

    // One refusal, three outcomes: SetRpt delivers -50, MvMsg -1 and MgtMessageInfo the server's
    // 12, the same mapping as in the blocking forms.
    m_server.SetReply("<result resultCode=\"12\"><desc>no</desc></result>");
    tagSetRptRet receipts;
    receipts.lpFunction = &OnReceipts;
    ASSERT_EQ(CIMsg::SetRpt({}, receipts, true), 0);
    EXPECT_EQ(g_receipts.Take(), -50);
    tagMvMsgRet moved;
    moved.lpFunction = &OnMoved;
    ASSERT_EQ(CIMsg::MvMsg({}, moved, true), 0);
    EXPECT_EQ(g_moved.Take(), -1);
    int user = 0;
    tagMgtMessageInfoRet managed;
    // The result function is an argument here instead of a field of the record, and passing one
    // makes the call asynchronous.
    ASSERT_EQ(CIMsg::MgtMessageInfo({}, managed, &OnManaged, &user), 0);
    auto managedResult = g_managed.Take();
    ASSERT_TRUE(managedResult);
    EXPECT_EQ(managedResult->first, 12);
    EXPECT_EQ(managedResult->second.desc, "no");

    // A request that started and then failed: the transport's status and an empty record.
    std::string deadUrl;
    {
        servertest::CaptureServer gone;
        deadUrl = gone.Url();
    }
    CIMsg::InitIMsg(kUser, deadUrl, kToken, kDevice);
    tagGetUniMsgRet list;
    list.lpFunction = &OnList;
    // A dead address may show up at once or only after the start, so both ways are accepted. The
    // wait belongs to the first branch alone, because a refused start delivers nothing.
    const int started = CIMsg::GetUniMsg({}, list, true);
    if (started == 0) {
        auto listResult = g_list.Take();
        ASSERT_TRUE(listResult);
        EXPECT_NE(listResult->first, 0);
        // Nothing was parsed, so the delivered record is as empty as a new one. The status is the
        // only sign of the failure.
        EXPECT_TRUE(listResult->second.msgLst.empty());
        EXPECT_TRUE(listResult->second.count.empty());
    } else {
        EXPECT_LT(started, 0); // refused at the start: no completion follows
    }

    // The two kinds whose null result function is logged rather than called.
    for (const int kind : {EN_CALLBACK_GETMSGCONTACTS, EN_MSG_MGTMESSAGEINFO}) {
        const tagDispatchEntry* entry = FindDispatchEntry(kind);
        // ASSERT here and on the log text below, since both pointers are used right after.
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->szNullFunctionLog, nullptr);
        EXPECT_STREQ(entry->szNullFunctionLog, "lpCallback==NULL");
    }
    // Runs over every number between the two kinds, including those without a request above. It
    // relies on the kinds being consecutive: a gap in the numbering or a kind without a dispatch
    // entry fails and prints the number.
    for (int kind = EN_CALLBACK_ADDUNIMSG; kind <= EN_MSG_MGTMESSAGEINFO; ++kind)
        EXPECT_NE(FindDispatchEntry(kind), nullptr) << kind;
}

} // namespace
