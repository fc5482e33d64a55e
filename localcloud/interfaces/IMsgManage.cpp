// Changes to backed-up messages (signed in; an account named must be the caller's):
//
//   /devapp/IMessage setMsgStatus    <MSISDN/><msgID length><ID/>*</msgID><readFlg/><logType/><msgIdType/>
//        sets rdFlg of the listed messages to readFlg ("0" or "1"); all or none.
//   /bellwortApp/devapp/IMessage setMsgCmt  <MSISDN/><msgIDList length><ID/>*</msgIDList><cmnt/>
//        sets the comment of the listed messages; all or none.
//   /bellwortApp/devapp/IMessage mvMsg      <account/><dstCltg/><msgID length><item/>*</msgID>
//        files the listed messages in folder dstCltg (not empty); all or none.
//   /bellwortApp/devapp/IMessage setRpt     <msgID/><rcvRpt length><msgRcvRpt><rcv/><stat/></msgRcvRpt>*
//        stores the receipts of a message, replacing earlier ones of the same recipient.
//   /devapp/IMessage delMsg          <ownerMSISDN/><catalogID/><logType/>
//        deletes the messages of folder catalogID (not empty) of that logType (every one when empty).
//   /devapp/ICatalog delCatalogMsg   <ownerMSISDN/><catalogIDs length><ID/>*</catalogIDs>
//                                    <msgIDs length><ID/>*</msgIDs>
//        deletes the messages of the listed folders and the listed messages (unknown ids are no error).
//   /devapp/IMessage mgtMessageInfo  <ownerMSISDN/><catalogID>ID*</catalogID><messageID>ID*</messageID>
//                                    <operate/><logType/><msgIdType/><msgType/><contact/>
//        -> <result resultCode desc><desc/></result>: operate 1 marks read, 2 unread, 3 deletes the
//        listed messages, those of the listed folders and those exchanged with contact; desc says how
//        many; another operate is refused (200000400), as is an empty selection.
//
// A message id the caller does not have answers 201009404 (nothing changed); the bulk deletes skip it.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/IMsgRoutes.h"
#include "localcloud/store/Messages.h"

#include <set>

namespace localcloud {

namespace {

constexpr const char* kDevPath = "/devapp/IMessage";
constexpr const char* kBellwortPath = "/bellwortApp/devapp/IMessage";
constexpr const char* kCatalogPath = "/devapp/ICatalog";

enum EOperate : int64_t
{
    kMarkRead = 1,
    kMarkUnread = 2,
    kDelete = 3,
};

std::string Text(const pugi::xml_node& node, const char* name)
{
    return node.child(name).text().get();
}

// The ids of the messages filed in each of catalogs, in order, each once.
std::vector<std::string> IdsInCatalogs(CMessages& store, int64_t accountId,
                                       const std::vector<std::string>& catalogs,
                                       const std::string& lType = {})
{
    std::vector<std::string> ids;
    for (const std::string& catalog : catalogs) {
        CMsgFilter filter;
        filter.ctlg = catalog;
        filter.lType = lType;
        for (std::string& id : store.Ids(accountId, filter))
            ids.push_back(std::move(id));
    }
    return ids;
}

void SetStatus(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "MSISDN"), reply))
        return;
    const std::string readFlg = Text(in, "readFlg");
    if (readFlg != "0" && readFlg != "1")
        return reply.Result(kResultBadRequest, "readFlg is 0 or 1");
    StoreResult(reply,
                store.SetField(request.m_caller.accountId, ListItems(in.child("msgID")), "rdFlg", readFlg));
}

void SetComment(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "MSISDN"), reply))
        return;
    StoreResult(reply, store.SetField(request.m_caller.accountId, ListItems(in.child("msgIDList")), "cmnt",
                                      Text(in, "cmnt")));
}

void Move(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "account"), reply))
        return;
    const std::string folder = Text(in, "dstCltg");
    if (folder.empty())
        return reply.Result(kResultBadRequest, "dstCltg is empty");
    StoreResult(reply,
                store.SetField(request.m_caller.accountId, ListItems(in.child("msgID")), "ctlg", folder));
}

void SetReceipts(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    std::vector<CMsgReceipt> receipts;
    for (const pugi::xml_node entry : in.child("rcvRpt").children("msgRcvRpt")) {
        receipts.push_back({Text(entry, "rcv"), Text(entry, "stat")});
        if (receipts.back().rcv.empty())
            return reply.Result(kResultBadRequest, "a receipt without rcv");
    }
    StoreResult(reply, store.SetReceipts(request.m_caller.accountId, Text(in, "msgID"), receipts));
}

void DeleteByCatalog(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "ownerMSISDN"), reply))
        return;
    const std::string catalog = Text(in, "catalogID");
    if (catalog.empty())
        return reply.Result(kResultBadRequest, "catalogID is empty");
    const int64_t accountId = request.m_caller.accountId;
    int64_t deleted = 0;
    StoreResult(
        reply,
        store.Delete(accountId, IdsInCatalogs(store, accountId, {catalog}, Text(in, "logType")), deleted));
}

void DeleteCatalogMessages(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "ownerMSISDN"), reply))
        return;
    const int64_t accountId = request.m_caller.accountId;
    std::vector<std::string> ids = IdsInCatalogs(store, accountId, ListItems(in.child("catalogIDs")));
    for (std::string& id : ListItems(in.child("msgIDs")))
        ids.push_back(std::move(id));
    int64_t deleted = 0;
    StoreResult(reply, store.Delete(accountId, ids, deleted));
}

void AnswerManaged(CReply& reply, int code, const std::string& desc)
{
    pugi::xml_document doc;
    AddText(NewResult(doc, code, desc), "desc", desc);
    reply.Xml(doc);
}

void Manage(CMessages& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnMessageAccount(request, Text(in, "ownerMSISDN"), reply))
        return;
    const int64_t operate = DecimalOr(Text(in, "operate"), 0);
    if (operate != kMarkRead && operate != kMarkUnread && operate != kDelete)
        return AnswerManaged(reply, kResultBadRequest, "operate is 1 (read), 2 (unread) or 3 (delete)");
    const int64_t accountId = request.m_caller.accountId;
    std::vector<std::string> ids = ListItems(in.child("messageID"));
    for (std::string& id : IdsInCatalogs(store, accountId, ListItems(in.child("catalogID"))))
        ids.push_back(std::move(id));
    if (const std::string contact = Text(in, "contact"); !contact.empty()) {
        CMsgFilter filter;
        filter.peer = contact;
        filter.self = request.m_caller.account;
        for (std::string& id : store.Ids(accountId, filter))
            ids.push_back(std::move(id));
    }
    const std::set<std::string> unique(ids.begin(), ids.end());
    ids.assign(unique.begin(), unique.end());
    if (ids.empty())
        return AnswerManaged(reply, kResultBadRequest, "no message selected");
    int64_t changed = static_cast<int64_t>(ids.size());
    const int rc = operate == kDelete
                       ? store.Delete(accountId, ids, changed)
                       : store.SetField(accountId, ids, "rdFlg", operate == kMarkRead ? "1" : "0");
    if (rc == kResultMessageMissing)
        return AnswerManaged(reply, rc, "no such message");
    if (rc != 0)
        return AnswerManaged(reply, kResultInternal, "the message store failed");
    AnswerManaged(reply, 0, std::to_string(changed) + " messages");
}

} // namespace

void AddIMsgManageRoutes(CRouter& router, CCloud&, const MessageStore& store)
{
    const auto route = [&router, store](const char* path, const char* root,
                                        void (*handler)(CMessages&, CRequest&, CReply&)) {
        router.AddXml(path, root, EAuth::Session, [store, handler](CRequest& request, CReply& reply) {
            handler(*store, request, reply);
        });
    };
    route(kDevPath, "setMsgStatus", &SetStatus);
    route(kBellwortPath, "setMsgCmt", &SetComment);
    route(kBellwortPath, "mvMsg", &Move);
    route(kBellwortPath, "setRpt", &SetReceipts);
    route(kDevPath, "delMsg", &DeleteByCatalog);
    route(kCatalogPath, "delCatalogMsg", &DeleteCatalogMessages);
    route(kDevPath, "mgtMessageInfo", &Manage);
}

} // namespace localcloud
