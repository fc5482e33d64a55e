// Backing up and reading messages (signed in):
//
//   /extIntf/IMessage addMsg   <uniMsg>msgID..attachInfo, <ctnLst><msgCtn><sn/><name/><size/><type/>
//                              <url/><cid/><ctn/></msgCtn>*</ctnLst></uniMsg><usrType/>
//       -> <addMsgRt><msgID/><diskInfo><cSize/><oSize/><sz/></diskInfo></addMsgRt>
//          a new message of the caller with a new id (the sent msgID and urls are ignored); each ctn is
//          the part's content in Base64 (refused with 200000400 otherwise); sz, when not sent, is the
//          title's bytes plus the parts'. cSize: messages the account keeps; oSize: this message's
//          part bytes; sz: the message's sz.
//   /extIntf/IMessage getUniMsgByID  <account/><msgID/>
//       -> <uniMsgDtlWithAtt><uniMsgDtl><uniMsg/><rcvRpt><msgRcvRpt><rcv/><stat/></msgRcvRpt>*</rcvRpt>
//          </uniMsgDtl></uniMsgDtlWithAtt>, then behind "</result>" one Base64 block per inline part
//          (IMsgXml.h); the other parts carry their address in url.
//   /devapp/IMessage getUniMsg  <account/><ctlg/><numFlg/><mType/><srt/><lType/><dFlg/><srtDr/><rdFlg/>
//                               <bNum/><eNum/><snd/><rcv/><bTime/><eTime/><impt/><t/>...
//       -> <uniMsgSet><count/><unrdMsgSum/><msgLst>uniMsg*</msgLst></uniMsgSet>
//          positions bNum..eNum (from 1; eNum empty or 0: to the end) of the messages matching every
//          filter given (equal texts, "-1" for any value of mType, lType, dFlg, rdFlg and impt;
//          bTime/eTime bound t), by time, srtDr "1" newest first; count and
//          unrdMsgSum (rdFlg not "1") count every match. MMS parts are listed by address.
//   GET /mms/part/<phyFileID>   -> the part's content as Base64 text (text/plain); 404 with
//                                  201009404 for a part of no message of the caller.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/IMsgRoutes.h"
#include "localcloud/interfaces/IMsgXml.h"
#include "localcloud/store/Messages.h"

namespace localcloud {

namespace {

constexpr const char* kExtPath = "/extIntf/IMessage";
constexpr const char* kDevPath = "/devapp/IMessage";
constexpr const char* kPartRoute = "/mms/part/";

std::string PartBase(CCloud& cloud, const CRequest& request)
{
    return (request.m_tls ? cloud.HttpsUrl() : cloud.HttpUrl()) + kPartRoute;
}

// The message of an addMsg request; false (reply written) when a part's content is not Base64.
bool ReadBackup(const pugi::xml_node& uniMsg, CMsgRow& row, int64_t& partBytes, CReply& reply)
{
    for (const std::string& name : CMessages::FieldNames())
        row.fields[name] = uniMsg.child(name.c_str()).text().get();
    row.fields["msgID"].clear();
    partBytes = 0;
    for (const pugi::xml_node entry : uniMsg.child("ctnLst").children("msgCtn")) {
        CMsgPartRow part;
        part.sn = entry.child("sn").text().get();
        part.name = entry.child("name").text().get();
        part.type = entry.child("type").text().get();
        part.cid = entry.child("cid").text().get();
        part.content = entry.child("ctn").text().get();
        bool ok = part.content.empty();
        const std::string bytes = ok ? std::string() : CAuth::Base64Decode(part.content, ok);
        if (!ok) {
            reply.Result(kResultBadRequest, "a part's ctn is no Base64 text");
            return false;
        }
        part.size = std::to_string(bytes.size());
        partBytes += static_cast<int64_t>(bytes.size());
        row.parts.push_back(std::move(part));
    }
    if (row.fields["sz"].empty())
        row.fields["sz"] = std::to_string(static_cast<int64_t>(row.Get("ttl").size()) + partBytes);
    return true;
}

void AddMsg(CMessages& store, CRequest& request, CReply& reply)
{
    CMsgRow row;
    int64_t partBytes = 0;
    if (!ReadBackup(request.Root().child("uniMsg"), row, partBytes, reply))
        return;
    const int64_t accountId = request.m_caller.accountId;
    if (const int rc = store.Add(accountId, row); rc != 0)
        return StoreResult(reply, rc);
    pugi::xml_document doc;
    pugi::xml_node added = NewResult(doc, 0).append_child("addMsgRt");
    AddText(added, "msgID", row.Get("msgID"));
    pugi::xml_node disk = added.append_child("diskInfo");
    AddText(disk, "cSize", std::to_string(store.Count(accountId)));
    AddText(disk, "oSize", std::to_string(partBytes));
    AddText(disk, "sz", row.Get("sz"));
    reply.Xml(doc);
}

void GetUniMsgByID(CCloud& cloud, CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, in.child("account").text().get(), reply))
        return;
    const auto row = store.Find(request.m_caller.accountId, in.child("msgID").text().get(), true);
    if (!row)
        return StoreResult(reply, kResultMessageMissing);
    pugi::xml_document doc;
    pugi::xml_node detail = NewResult(doc, 0).append_child("uniMsgDtlWithAtt").append_child("uniMsgDtl");
    AddUniMsg(detail, *row, PartBase(cloud, request), true);
    pugi::xml_node receipts = detail.append_child("rcvRpt");
    for (const CMsgReceipt& receipt : row->receipts) {
        pugi::xml_node entry = receipts.append_child("msgRcvRpt");
        AddText(entry, "rcv", receipt.rcv);
        AddText(entry, "stat", receipt.stat);
    }
    reply.Text(200, XmlText(doc) + PartBlocks(*row), "text/xml;charset=UTF-8");
}

void GetUniMsg(CCloud& cloud, CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, in.child("account").text().get(), reply))
        return;
    const auto text = [&in](const char* name) { return std::string(in.child(name).text().get()); };
    // A number-valued filter of "-1" asks for any value, as scripts send it (they cannot leave one out).
    const auto flag = [&text](const char* name) {
        std::string value = text(name);
        return value == "-1" ? std::string() : value;
    };
    CMsgFilter filter;
    filter.ctlg = text("ctlg");
    filter.mType = flag("mType");
    filter.lType = flag("lType");
    filter.dFlg = flag("dFlg");
    filter.rdFlg = flag("rdFlg");
    filter.impt = flag("impt");
    filter.snd = text("snd");
    filter.rcv = text("rcv");
    filter.bTime = text("bTime");
    filter.eTime = text("eTime");
    filter.descending = text("srtDr") == "1";
    std::vector<CMsgRow> rows;
    int64_t count = 0;
    int64_t unread = 0;
    const int rc = store.List(request.m_caller.accountId, filter, DecimalOr(text("bNum"), 1),
                              DecimalOr(text("eNum"), 0), rows, count, unread);
    if (rc != 0)
        return StoreResult(reply, rc);
    pugi::xml_document doc;
    pugi::xml_node set = NewResult(doc, 0).append_child("uniMsgSet");
    AddText(set, "count", std::to_string(count));
    AddText(set, "unrdMsgSum", std::to_string(unread));
    pugi::xml_node list = set.append_child("msgLst");
    const std::string base = PartBase(cloud, request);
    for (const CMsgRow& row : rows)
        AddUniMsg(list, row, base, false);
    reply.Xml(doc);
}

void GetPart(CMessages& store, CRequest& request, CReply& reply)
{
    const std::string id = request.m_path.substr(std::string(kPartRoute).size());
    const auto part = store.FindPart(request.m_caller.accountId, id);
    if (!part)
        return reply.Result(kResultMessageMissing, "no such part", 404);
    reply.Text(200, part->content, "text/plain");
}

} // namespace

void AddIMsgBackupRoutes(CRouter& router, CCloud& cloud, const MessageStore& store)
{
    router.AddXml(kExtPath, "addMsg", EAuth::Session,
                  [store](CRequest& request, CReply& reply) { AddMsg(*store, request, reply); });
    router.AddXml(
        kExtPath, "getUniMsgByID", EAuth::Session,
        [&cloud, store](CRequest& request, CReply& reply) { GetUniMsgByID(cloud, *store, request, reply); });
    router.AddXml(kDevPath, "getUniMsg", EAuth::Session, [&cloud, store](CRequest& request, CReply& reply) {
        GetUniMsg(cloud, *store, request, reply);
    });
    router.Add("GET", std::string(kPartRoute) + "*", EAuth::Session,
               [store](CRequest& request, CReply& reply) { GetPart(*store, request, reply); });
}

} // namespace localcloud
