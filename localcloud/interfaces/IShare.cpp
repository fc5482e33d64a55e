// The operations of "/devapp/brume_share.IShare" that change shares (signed in; the sharer or account a
// request names, when given, must be the caller):
//
//   inviteShare  <inviteShareReq><inviteInfo><sharer/><shareeInfoList>shareeInfo*</shareeInfoList>
//                <sharingRscList>dirFileID(objID, objType)*</sharingRscList></inviteInfo><ntfType/>
//       -> <inviteShareRes><shareRspInfoList>shareRspInfo(sharer, shareeInfo, result)*</shareRspInfoList>
//          <shareResult/></inviteShareRes>
//          the caller's live items (objType "1" file, "2" folder; not the root or a system folder) are
//          shared with each sharee whose oprType is not "2" (invited again when they refused or left:
//          waiting, unread) and no longer with those whose oprType is "2". A sharee that is no account,
//          or the caller, gets its code as its result; shareResult is "0" or the first such code.
//          When an item's name holds a sensitive word (the settings' content filter), nobody is added:
//          every sharee to add gets "9470" (removals still go through).
//          At most 200 items and 200 sharees per request.
//   cancelShare  <cancelShareReq><sharer/><sharingRscID>objID, objType</sharingRscID>
//          the share ends for every sharee.
//   leaveShare   <leaveShareReq><account/><catalogIDList ><String/>*</..><contentIDList ><String/>*</..>
//          the caller leaves each received share named.
//   replyShare   <replyShareReq><account/><catalogIDList/><contentIDList/><readStatus/><status/>
//                <replyAllFlag/></replyShareReq>
//          for the shares named (every received share with replyAllFlag "1"): status "1" accepts, "3"
//          refuses, anything else keeps the answer; readStatus "1" marks read, "2" (or "0") unread,
//          anything else keeps the mark. Replies number the mark the same way: "1" read, "2" unread.
//
// Every operation changes all or nothing: an unknown or foreign item, or a share the caller does not
// have, fails the whole request.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/ShareXml.h"
#include "localcloud/store/ShareStore.h"

#include <iterator>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/brume_share.IShare";

struct CSharedItem
{
    int objType = 0;
    std::string objId;
};

// 0 when the caller may share the item, else the code to answer.
int CheckOwnItem(CCloud& cloud, int64_t accountId, const CSharedItem& item)
{
    if (item.objType == kShareObjectFile) {
        const auto file = cloud.Disk().FindContent(accountId, item.objId);
        return file && !file->tombstoned ? 0 : kResultContentMissing;
    }
    if (item.objType != kShareObjectFolder)
        return kResultBadRequest;
    const auto folder = cloud.Disk().FindCatalog(accountId, item.objId);
    if (!folder || folder->tombstoned)
        return kResultCatalogMissing;
    return folder->fixed ? kResultFixedItem : 0;
}

// Whether the name of a shared item (checked by CheckOwnItem) holds a sensitive word.
bool IsSensitiveItem(CCloud& cloud, int64_t accountId, const CSharedItem& item)
{
    if (item.objType == kShareObjectFile) {
        const auto file = cloud.Disk().FindContent(accountId, item.objId);
        return file && cloud.Settings().HoldsSensitiveWord(file->name);
    }
    const auto folder = cloud.Disk().FindCatalog(accountId, item.objId);
    return folder && cloud.Settings().HoldsSensitiveWord(folder->name);
}

// The result of one sharee of an invitation; membership changes go to every share.
std::string InviteSharee(CCloud& cloud, CShareStore& store, const CRequest& request,
                         const std::vector<CShareRow>& shares, const pugi::xml_node& sharee, bool sensitive)
{
    const std::string account = sharee.child("sharee").text().get();
    const auto row = cloud.Accounts().Find(account);
    if (!row)
        return std::to_string(kResultAccountMissing);
    if (row->id == request.m_caller.accountId)
        return std::to_string(kResultBadAccount);
    const bool remove = std::string(sharee.child("oprType").text().get()) == "2";
    if (sensitive && !remove)
        return std::to_string(kResultSensitiveName);
    for (const CShareRow& share : shares) {
        const int rc = remove ? store.RemoveMember(share.no, row->id)
                              : store.AddMember(share.no, row->id, sharee.child("role").text().get());
        if (rc != 0 && rc != 1)
            return std::to_string(rc);
    }
    return "0";
}

void InviteShare(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("inviteShareReq");
    const pugi::xml_node info = in.child("inviteInfo");
    if (!ShareOwnAccount(request, info.child("sharer").text().get()))
        return reply.Result(kResultForbidden, "the shares of another account");
    std::vector<CSharedItem> items;
    for (pugi::xml_node rsc : info.child("sharingRscList").children("dirFileID"))
        items.push_back({static_cast<int>(DecimalOr(rsc.child("objType").text().get(), 0)),
                         rsc.child("objID").text().get()});
    const auto sharees = info.child("shareeInfoList").children("shareeInfo");
    const size_t shareeCount = static_cast<size_t>(std::distance(sharees.begin(), sharees.end()));
    if (items.empty())
        return reply.Result(kResultBadRequest, "nothing to share");
    if (items.size() > kMaxShareItems)
        return reply.Result(kResultShareTooMany, "at most 200 items at a time");
    if (shareeCount > kMaxSharees)
        return reply.Result(kResultShareesTooMany, "at most 200 sharees at a time");

    const int64_t caller = request.m_caller.accountId;
    CShareStore store(cloud.Db(), cloud.Clock());
    CTransaction tx(cloud.Db());
    std::vector<CShareRow> shares;
    bool sensitive = false;
    for (const CSharedItem& item : items) {
        if (const int rc = CheckOwnItem(cloud, caller, item); rc != 0)
            return reply.Result(rc, "not an item of the caller's disk that can be shared");
        sensitive = sensitive || IsSensitiveItem(cloud, caller, item);
        CShareRow share;
        if (const int rc = store.Ensure(caller, item.objId, item.objType, share); rc != 0)
            return reply.Result(kResultInternal);
        shares.push_back(share);
    }

    pugi::xml_document doc;
    pugi::xml_node res = NewResult(doc, 0).append_child("inviteShareRes");
    pugi::xml_node list = res.append_child("shareRspInfoList");
    list.append_attribute("length") = static_cast<unsigned long long>(shareeCount);
    std::string overall = "0";
    for (pugi::xml_node sharee : sharees) {
        const std::string result = InviteSharee(cloud, store, request, shares, sharee, sensitive);
        if (overall == "0")
            overall = result;
        const bool removed = std::string(sharee.child("oprType").text().get()) == "2";
        pugi::xml_node rsp = list.append_child("shareRspInfo");
        AddText(rsp, "sharer", request.m_caller.account);
        pugi::xml_node recorded = rsp.append_child("shareeInfo");
        AddText(recorded, "sharee", sharee.child("sharee").text().get());
        AddText(recorded, "role", sharee.child("role").text().get());
        AddText(recorded, "status", result == "0" && !removed ? std::to_string(kShareWaiting) : "");
        AddText(recorded, "readStus", result == "0" && !removed ? "2" : "");
        AddText(recorded, "oprType", removed ? "2" : "1");
        AddText(rsp, "result", result);
    }
    // A share left without sharees is no share.
    for (const CShareRow& share : shares) {
        if (store.Members(share.no).empty() && store.Delete(share.no) != 0)
            return reply.Result(kResultInternal);
    }
    AddText(res, "shareResult", overall);
    if (tx.Commit() != 0)
        return reply.Result(kResultInternal);
    reply.Xml(doc);
}

void CancelShare(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("cancelShareReq");
    if (!ShareOwnAccount(request, in.child("sharer").text().get()))
        return reply.Result(kResultForbidden, "the shares of another account");
    const std::string objId = in.child("sharingRscID").child("objID").text().get();
    CShareStore store(cloud.Db(), cloud.Clock());
    const auto share = store.Find(request.m_caller.accountId, objId);
    if (!share)
        return reply.Result(kResultShareMissing, "the item is not shared");
    if (store.Delete(share->no) != 0)
        return reply.Result(kResultInternal);
    reply.Result(0);
}

// The received shares a leave or reply request names; false (reply written) when one is not the
// caller's.
bool NamedShares(CShareStore& store, const CRequest& request, const pugi::xml_node& in, CReply& reply,
                 std::vector<CShareRow>& shares)
{
    std::vector<std::string> ids = ShareListTexts(in.child("catalogIDList"));
    for (std::string& id : ShareListTexts(in.child("contentIDList")))
        ids.push_back(std::move(id));
    for (const std::string& id : ids) {
        auto share = store.FindReceived(request.m_caller.accountId, id);
        if (!share) {
            reply.Result(kResultShareMissing, "not a share the caller received");
            return false;
        }
        shares.push_back(*share);
    }
    return true;
}

void LeaveShare(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("leaveShareReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the shares of another account");
    CShareStore store(cloud.Db(), cloud.Clock());
    CTransaction tx(cloud.Db());
    std::vector<CShareRow> shares;
    if (!NamedShares(store, request, in, reply, shares))
        return;
    for (const CShareRow& share : shares) {
        if (store.RemoveMember(share.no, request.m_caller.accountId) > 1)
            return reply.Result(kResultInternal);
    }
    if (tx.Commit() != 0)
        return reply.Result(kResultInternal);
    reply.Result(0);
}

void ReplyShare(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("replyShareReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the shares of another account");
    const std::string answer = in.child("status").text().get();
    const std::string mark = in.child("readStatus").text().get();
    const int status = answer == "1" ? kShareAccepted : answer == "3" ? kShareRefused : -1;
    const int read = mark == "1" ? 1 : mark == "2" || mark == "0" ? 0 : -1;
    CShareStore store(cloud.Db(), cloud.Clock());
    CTransaction tx(cloud.Db());
    std::vector<CShareRow> shares;
    if (std::string(in.child("replyAllFlag").text().get()) == "1") {
        for (auto& [share, member] : store.Received(request.m_caller.accountId))
            shares.push_back(share);
    } else if (!NamedShares(store, request, in, reply, shares)) {
        return;
    }
    for (const CShareRow& share : shares) {
        if (store.SetMember(share.no, request.m_caller.accountId, status, read) != 0)
            return reply.Result(kResultInternal);
    }
    if (tx.Commit() != 0)
        return reply.Result(kResultInternal);
    reply.Result(0);
}

} // namespace

void RegisterIShare(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CShareStore::Schema());
    const auto add = [&](const char* root, void (*handler)(CCloud&, CRequest&, CReply&)) {
        router.AddXml(kPath, root, EAuth::Session, Bound(cloud, handler));
    };
    add("inviteShare", InviteShare);
    add("cancelShare", CancelShare);
    add("leaveShare", LeaveShare);
    add("replyShare", ReplyShare);
}

} // namespace localcloud
