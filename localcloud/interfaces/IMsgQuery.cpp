// Queries over backed-up messages (signed in; an account named must be the caller's):
//
//   /devapp/IMessage getMessageInfoEx  <ownerMSISDN/><catalogID/><onlyMsgNum/><messageType/>
//                                      <messageSortType/><logType/><delFlg/><sortDirection/><messageStatus/>
//                                      <ETag_Catalog/><startNumber/><endNumber/><MSISDN>ID*</MSISDN>
//                                      <bTime/><eTime/>
//       -> <messageSet><nodeCount/><unreadMsgSum/><catalogIDList>catalogInfo*</catalogIDList>
//          <messageInfo>messageInfo*</messageInfo><parentcatalogID/><ETag_Catalog/></messageSet>
//          the messages of folder catalogID (every folder when empty) matching messageType, logType,
//          delFlg, messageStatus (rdFlg), bTime..eTime and, when listed, exchanged with one of the
//          MSISDN; positions startNumber..endNumber by time (sortDirection "1": newest first);
//          onlyMsgNum "1" gives the counts alone. catalogIDList names the folders the account's
//          messages are filed in; ETag_Catalog is the account's message entity tag.
//   /bellwortApp/devapp/IMessage getUnreadMsgSum <ownerMSISDN/><messageType/> -> <int>unread</int>
//   /bellwortApp/devapp/IMessage getOnlineMsgFlg <ownerMsisdn/> -> <int>1</int> (backup is always on)
//   /devapp/IMessage getMsgContacts  <MSISDN/><catalogID/><logType/><operation/><startNum/><endNum/>
//                                    <reFreshFlag/><msgType/>
//       -> <array>msgContact*</array>: the correspondents of the matching messages, latest first,
//          positions startNum..endNum, each with its counts and its latest message's type and text.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/IMsgRoutes.h"
#include "localcloud/interfaces/IMsgXml.h"
#include "localcloud/store/Messages.h"

#include <algorithm>
#include <set>

namespace localcloud {

namespace {

constexpr const char* kDevPath = "/devapp/IMessage";
constexpr const char* kBellwortPath = "/bellwortApp/devapp/IMessage";

std::string Text(const pugi::xml_node& node, const char* name)
{
    return node.child(name).text().get();
}

std::string PeerOf(const CMsgRow& row, const std::string& self)
{
    return row.Get("snd") == self ? row.Get("rcv") : row.Get("snd");
}

void GetMessageInfoEx(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "ownerMSISDN"), reply))
        return;
    CMsgFilter filter;
    filter.ctlg = Text(in, "catalogID");
    filter.mType = Text(in, "messageType");
    filter.lType = Text(in, "logType");
    filter.dFlg = Text(in, "delFlg");
    filter.rdFlg = Text(in, "messageStatus");
    filter.bTime = Text(in, "bTime");
    filter.eTime = Text(in, "eTime");
    filter.descending = Text(in, "sortDirection") == "1";
    const int64_t accountId = request.m_caller.accountId;
    std::vector<CMsgRow> rows;
    int64_t count = 0;
    int64_t unread = 0;
    if (const int rc = store.List(accountId, filter, 1, 0, rows, count, unread); rc != 0)
        return StoreResult(reply, rc);
    // Correspondents are a set, so they are matched here rather than in the store's filter.
    const std::vector<std::string> peers = ListItems(in.child("MSISDN"));
    if (!peers.empty()) {
        const std::set<std::string> wanted(peers.begin(), peers.end());
        const std::string& self = request.m_caller.account;
        std::erase_if(rows, [&](const CMsgRow& row) { return wanted.count(PeerOf(row, self)) == 0; });
        count = static_cast<int64_t>(rows.size());
        unread = std::count_if(rows.begin(), rows.end(),
                               [](const CMsgRow& row) { return row.Get("rdFlg") != "1"; });
    }
    const int64_t first = std::max<int64_t>(1, DecimalOr(Text(in, "startNumber"), 1));
    const int64_t last = DecimalOr(Text(in, "endNumber"), 0);

    pugi::xml_document doc;
    pugi::xml_node set = NewResult(doc, 0).append_child("messageSet");
    AddText(set, "nodeCount", std::to_string(count));
    AddText(set, "unreadMsgSum", std::to_string(unread));
    pugi::xml_node catalogs = set.append_child("catalogIDList");
    for (const std::string& catalog : store.Catalogs(accountId)) {
        pugi::xml_node info = catalogs.append_child("catalogInfo");
        AddText(info, "catalogID", catalog);
        AddText(info, "catalogName", catalog);
    }
    pugi::xml_node list = set.append_child("messageInfo");
    if (Text(in, "onlyMsgNum") != "1") {
        for (int64_t at = first; at <= static_cast<int64_t>(rows.size()) && (last <= 0 || at <= last); ++at)
            AddMessageInfo(list, rows[static_cast<size_t>(at - 1)]);
    }
    AddText(set, "parentcatalogID", filter.ctlg);
    AddText(set, "ETag_Catalog", std::to_string(store.ChangeTag(accountId)));
    reply.Xml(doc);
}

void GetUnreadMsgSum(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "ownerMSISDN"), reply))
        return;
    CMsgFilter filter;
    filter.mType = Text(in, "messageType");
    int64_t count = 0;
    int64_t unread = 0;
    if (const int rc = store.Counts(request.m_caller.accountId, filter, count, unread); rc != 0)
        return StoreResult(reply, rc);
    pugi::xml_document doc;
    AddText(NewResult(doc, 0), "int", std::to_string(unread));
    reply.Xml(doc);
}

void GetOnlineMsgFlg(CMessages&, CRequest& request, CReply& reply)
{
    if (!OwnMessageAccount(request, Text(request.Root(), "ownerMsisdn"), reply))
        return;
    pugi::xml_document doc;
    AddText(NewResult(doc, 0), "int", "1");
    reply.Xml(doc);
}

void GetMsgContacts(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "MSISDN"), reply))
        return;
    CMsgFilter filter;
    filter.ctlg = Text(in, "catalogID");
    filter.lType = Text(in, "logType");
    filter.mType = Text(in, "msgType");
    filter.self = request.m_caller.account;
    std::vector<CMsgContactRow> contacts;
    const int rc = store.Contacts(request.m_caller.accountId, filter, DecimalOr(Text(in, "startNum"), 1),
                                  DecimalOr(Text(in, "endNum"), 0), contacts);
    if (rc != 0)
        return StoreResult(reply, rc);
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, 0).append_child("array");
    for (const CMsgContactRow& contact : contacts)
        AddMsgContact(array, contact);
    reply.Xml(doc);
}

} // namespace

void AddIMsgQueryRoutes(CRouter& router, CCloud&, const MessageStore& store)
{
    const auto route = [&router, store](const char* path, const char* root,
                                        void (*handler)(CMessages&, CRequest&, CReply&)) {
        router.AddXml(path, root, EAuth::Session, [store, handler](CRequest& request, CReply& reply) {
            handler(*store, request, reply);
        });
    };
    route(kDevPath, "getMessageInfoEx", &GetMessageInfoEx);
    route(kBellwortPath, "getUnreadMsgSum", &GetUnreadMsgSum);
    route(kBellwortPath, "getOnlineMsgFlg", &GetOnlineMsgFlg);
    route(kDevPath, "getMsgContacts", &GetMsgContacts);
}

} // namespace localcloud
