// The share listings (signed in; the account a request names, when given, must be the caller):
//
//   /devapp/brume_share.IShare getShareList
//       <getShareListReq><account/><sndRcv/><pageToken>order, orderField, startRange, endRange</pageToken>
//       <status/><readStatus/><retrievalItem/></getShareListReq>
//       -> <getShareListRsp><detailShareRspInfoList>detailShareRspInfo(shareInfo, catalogInfo |
//          contentInfo)*</detailShareRspInfoList><totalNums/></getShareListRsp>
//          sndRcv "1": the shares the caller received (their own membership only), filtered by status
//          ("0" waiting, "1" accepted, "3" refused; anything else: waiting or accepted) and readStatus
//          ("1" read, "2" unread; anything else: both); otherwise the shares the caller sent, with every
//          sharee. Newest first (orderField "1": by name); order "1" reverses. totalNums counts every
//          matching entry, the page is startRange..endRange (from 1; -1 or empty: to the end). Shares
//          whose item is gone are not listed. shareType: "0" sent, "1" received, "5" received by a
//          sharee who may only read it (role "2").
//   /devapp/brume_share.IShare getShareInfo
//       <getShareInfoReq><account/><shareRscIDList>shareRscID(objID, objType)*</shareRscIDList>
//       -> <getShareInfoRes><shareInfoList>shrInfo*</shareInfoList></getShareInfoRes>
//          one record per item: the caller's own item (shared or not, with every sharee) or a share the
//          caller received (their membership); any other item fails the request with 204009409.
//   /devapp/brume_nd.ICatalog getCatalogInfos
//       <getCatalogInfosReq><account/><ctlgID/><pageToken>...</pageToken></getCatalogInfosReq>
//       -> <getCatalogInfosRes><catalogInfoList>catalogInfo*</catalogInfoList></getCatalogInfosRes>
//          the folders inside a folder of the caller's own disk or of a folder share the caller accepted,
//          by name (order "1" reversed), paged as above; any other folder: 204009409.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/ShareXml.h"
#include "localcloud/store/ShareStore.h"

#include <algorithm>
#include <optional>

namespace localcloud {

namespace {

constexpr const char* kSharePath = "/devapp/brume_share.IShare";
constexpr const char* kCatalogPath = "/devapp/brume_nd.ICatalog";
constexpr const char* kReadOnlyRole = "2";

// One listed share with what the reply shows of it.
struct CListedShare
{
    CShareRow share;
    std::vector<CShareMember> members;
    std::string name;
};

bool StatusMatches(const std::string& filter, int status)
{
    if (filter == "0" || filter == "1" || filter == "3")
        return status == std::stoi(filter);
    return status != kShareRefused;
}

bool ReadMatches(const std::string& filter, int readStatus)
{
    if (filter == "1")
        return readStatus == 1;
    if (filter == "2")
        return readStatus == 0;
    return true;
}

void GetShareList(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("getShareListReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the shares of another account");
    const bool received = std::string(in.child("sndRcv").text().get()) == "1";
    const pugi::xml_node page = in.child("pageToken");
    CShareStore store(cloud.Db(), cloud.Clock());
    auto lock = cloud.Db().Lock(); // one state for the whole listing
    std::vector<CListedShare> listed;
    if (received) {
        const std::string status = in.child("status").text().get();
        const std::string read = in.child("readStatus").text().get();
        for (auto& [share, member] : store.Received(request.m_caller.accountId)) {
            if (StatusMatches(status, member.status) && ReadMatches(read, member.readStatus))
                listed.push_back({share, {member}, {}});
        }
    } else {
        for (CShareRow& share : store.Sent(request.m_caller.accountId))
            listed.push_back({share, store.Members(share.no), {}});
    }
    std::erase_if(listed, [&cloud](CListedShare& entry) {
        return !SharedItemName(cloud, entry.share.ownerId, entry.share.objType, entry.share.objId,
                               entry.name);
    });
    if (std::string(page.child("orderField").text().get()) == "1")
        std::stable_sort(listed.begin(), listed.end(),
                         [](const CListedShare& a, const CListedShare& b) { return a.name < b.name; });
    if (std::string(page.child("order").text().get()) == "1")
        std::reverse(listed.begin(), listed.end());
    size_t begin = 0;
    size_t stop = 0;
    SharePage(page.child("startRange").text().get(), page.child("endRange").text().get(), listed.size(),
              begin, stop);

    pugi::xml_document doc;
    pugi::xml_node rsp = NewResult(doc, 0).append_child("getShareListRsp");
    pugi::xml_node list = rsp.append_child("detailShareRspInfoList");
    for (size_t i = begin; i < stop; ++i) {
        const CListedShare& entry = listed[i];
        pugi::xml_node detail = list.append_child("detailShareRspInfo");
        // A received share whose sharee may only read it (role "2") is of the read-only kind "5".
        const char* shareType = "0";
        if (received)
            shareType = !entry.members.empty() && entry.members.front().role == kReadOnlyRole ? "5" : "1";
        AddShareRecord(detail, "shareInfo", entry.share.owner, entry.members, entry.share.objType,
                       entry.share.objId, entry.name, shareType);
        const size_t sharees = received ? store.Members(entry.share.no).size() : entry.members.size();
        AddSharedItem(cloud, detail, entry.share, sharees); // live: checked above under the same lock
    }
    AddText(rsp, "totalNums", std::to_string(listed.size()));
    reply.Xml(doc);
}

void GetShareInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("getShareInfoReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the shares of another account");
    const int64_t caller = request.m_caller.accountId;
    CShareStore store(cloud.Db(), cloud.Clock());
    auto lock = cloud.Db().Lock();
    pugi::xml_document doc;
    pugi::xml_node list = NewResult(doc, 0).append_child("getShareInfoRes").append_child("shareInfoList");
    unsigned long long count = 0;
    for (pugi::xml_node rsc : in.child("shareRscIDList").children("shareRscID")) {
        const std::string objId = rsc.child("objID").text().get();
        const int objType = static_cast<int>(DecimalOr(rsc.child("objType").text().get(), 0));
        std::string name;
        if (SharedItemName(cloud, caller, objType, objId, name)) {
            const auto share = store.Find(caller, objId);
            AddShareRecord(list, "shrInfo", request.m_caller.account,
                           share ? store.Members(share->no) : std::vector<CShareMember>(), objType, objId,
                           name, "0");
            ++count;
            continue;
        }
        const auto share = store.FindReceived(caller, objId);
        if (!share || !SharedItemName(cloud, share->ownerId, share->objType, objId, name))
            return reply.Result(kResultNoPermission, "neither the caller's item nor a share they received");
        AddShareRecord(list, "shrInfo", share->owner, {*store.Member(share->no, caller)}, share->objType,
                       objId, name, "1");
        ++count;
    }
    list.append_attribute("length") = count;
    reply.Xml(doc);
}

void GetCatalogInfos(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("getCatalogInfosReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the folders of another account");
    const std::string folderId = in.child("ctlgID").text().get();
    const pugi::xml_node page = in.child("pageToken");
    auto lock = cloud.Db().Lock();
    const auto owner = SharedFolderOwner(cloud, request.m_caller.accountId, folderId);
    if (!owner)
        return reply.Result(kResultNoPermission, "not a folder of the caller's or of a share they accepted");
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    if (const int rc = cloud.Disk().ListChildren(*owner, folderId, folders, files); rc != 0)
        return reply.Result(rc);
    if (std::string(page.child("order").text().get()) == "1")
        std::reverse(folders.begin(), folders.end());
    size_t begin = 0;
    size_t stop = 0;
    SharePage(page.child("startRange").text().get(), page.child("endRange").text().get(), folders.size(),
              begin, stop);
    const auto account = cloud.Accounts().FindById(*owner);
    pugi::xml_document doc;
    pugi::xml_node list =
        NewResult(doc, 0).append_child("getCatalogInfosRes").append_child("catalogInfoList");
    for (size_t i = begin; i < stop; ++i)
        AddCatalogInfo(list, folders[i], account ? account->account : std::string());
    reply.Xml(doc);
}

} // namespace

void RegisterIShareList(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CShareStore::Schema());
    router.AddXml(kSharePath, "getShareList", EAuth::Session, Bound(cloud, GetShareList));
    router.AddXml(kSharePath, "getShareInfo", EAuth::Session, Bound(cloud, GetShareInfo));
    router.AddXml(kCatalogPath, "getCatalogInfos", EAuth::Session, Bound(cloud, GetCatalogInfos));
}

} // namespace localcloud
