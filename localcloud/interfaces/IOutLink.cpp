// The owner's side of "/devapp/IOutLink" (signed in; the account a request names, when given, must be
// the caller):
//
//   getOutLink     <getOutLinkReq><account/><linkType/><encrypt/><coIDLst length>item*</coIDLst>
//                  <caIDLst length>item*</caIDLst><pubType/><desc/><viewerLst/><dedicatedName/>
//       -> <getOutLinkRes><getOutLinkResSet>getOutLinkResOne(objID, linkID, linkUrl, linkUrlMin,
//          passwd)*</getOutLinkResSet></getOutLinkRes>
//          one link per live item of the caller's (files first, each list in its order; not the root or
//          a system folder), named dedicatedName or the item's name; encrypt "1" guards each with a new
//          extraction code, handed out here once. More than 200 items (or none): 200000400.
//   delOutLink     <delOutLinkReq><account/><linkIDs length>item*</linkIDs>
//          the caller's links, at most 10 per request (more, or none: 200000400); all or nothing.
//   modOutLink     <modOutLinkReq><account/><linkID/><passwdOpr/><desc/><linkName/>
//       -> <String/>: passwdOpr "2" gives the link a new code (returned here), "1" removes its code;
//          either ends every visitor's grant. A non-empty desc or linkName replaces the old one.
//   getOutLinkLst  <getOutLinkLstReq><account/><linkType/><srt/><srtDr/><bNum/><eNum/><bTime/><eTime/>
//       -> <getOutLinkLstRes><count/><outLinks>outLink*</outLinks></getOutLinkLstRes>
//          the caller's links of that linkType (negative: every type) created between bTime and eTime
//          (yyyyMMddHHmmss, either may be empty), oldest first (srt "1": by name; srtDr "1" reverses);
//          count counts them all, the page is bNum..eNum (from 1; eNum 0: to the end). fNum and
//          tolSize count the live files of the link's item (0 once it is gone).
//
// viewerLst is accepted and not kept: every signed-in visitor with the code may open a link.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/ShareXml.h"
#include "localcloud/store/OutLinkStore.h"
#include "localcloud/store/ShareStore.h"
#include "localcloud/store/ShareTree.h"

#include <algorithm>
#include <optional>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/IOutLink";

// The link's address as the client shows it.
std::string LinkUrl(const CCloud& cloud, const std::string& linkId, bool shortForm)
{
    return cloud.HttpsUrl() + (shortForm ? "/s/" : "/link/") + linkId;
}

// 0 when the caller may make a link of the item, else the code to answer; name is the item's name.
int CheckLinkItem(CCloud& cloud, int64_t accountId, const COutLinkItem& item, std::string& name)
{
    if (item.objType == kShareObjectFile) {
        const auto file = cloud.Disk().FindContent(accountId, item.objId);
        if (!file || file->tombstoned)
            return kResultContentMissing;
        name = file->name;
        return 0;
    }
    const auto folder = cloud.Disk().FindCatalog(accountId, item.objId);
    if (!folder || folder->tombstoned)
        return kResultCatalogMissing;
    name = folder->name;
    return folder->fixed ? kResultFixedItem : 0;
}

void GetOutLink(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("getOutLinkReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the links of another account");
    std::vector<COutLinkItem> items;
    for (std::string& id : ShareListTexts(in.child("coIDLst")))
        items.push_back({kShareObjectFile, std::move(id)});
    for (std::string& id : ShareListTexts(in.child("caIDLst")))
        items.push_back({kShareObjectFolder, std::move(id)});
    if (items.empty() || items.size() > kMaxLinkItems)
        return reply.Result(kResultLinkTooMany, "between 1 and 200 items per request");
    const bool encrypt = DecimalOr(in.child("encrypt").text().get(), 0) == 1;
    const std::string dedicatedName = in.child("dedicatedName").text().get();

    COutLinkStore store(cloud.Db(), cloud.Clock());
    CTransaction tx(cloud.Db());
    pugi::xml_document doc;
    pugi::xml_node set = NewResult(doc, 0).append_child("getOutLinkRes").append_child("getOutLinkResSet");
    for (const COutLinkItem& item : items) {
        COutLinkRow row;
        if (const int rc = CheckLinkItem(cloud, request.m_caller.accountId, item, row.name); rc != 0)
            return reply.Result(rc, "not an item of the caller's disk that can be shared");
        if (!dedicatedName.empty())
            row.name = dedicatedName;
        row.ownerId = request.m_caller.accountId;
        row.objId = item.objId;
        row.objType = item.objType;
        row.linkType = static_cast<int>(DecimalOr(in.child("linkType").text().get(), 0));
        row.pubType = static_cast<int>(DecimalOr(in.child("pubType").text().get(), 1));
        row.description = in.child("desc").text().get();
        const std::string code = encrypt ? COutLinkStore::NewCode() : std::string();
        if (store.Create(row, code) != 0)
            return reply.Result(kResultInternal);
        pugi::xml_node one = set.append_child("getOutLinkResOne");
        AddText(one, "objID", row.objId);
        AddText(one, "linkID", row.linkId);
        AddText(one, "linkUrl", LinkUrl(cloud, row.linkId, false));
        AddText(one, "linkUrlMin", LinkUrl(cloud, row.linkId, true));
        AddText(one, "passwd", code);
    }
    if (tx.Commit() != 0)
        return reply.Result(kResultInternal);
    reply.Xml(doc);
}

// The caller's own link, or nothing (reply written).
std::optional<COutLinkRow> OwnLink(COutLinkStore& store, const CRequest& request, const std::string& linkId,
                                   CReply& reply)
{
    auto link = store.Find(linkId);
    if (!link || link->ownerId != request.m_caller.accountId) {
        reply.Result(kResultLinkMissing, "not a link of the caller's");
        return std::nullopt;
    }
    return link;
}

void DelOutLink(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("delOutLinkReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the links of another account");
    const std::vector<std::string> ids = ShareListTexts(in.child("linkIDs"));
    if (ids.empty() || ids.size() > kMaxLinkDeletes)
        return reply.Result(kResultLinkTooMany, "between 1 and 10 links per request");
    COutLinkStore store(cloud.Db(), cloud.Clock());
    CTransaction tx(cloud.Db());
    for (const std::string& id : ids) {
        const auto link = OwnLink(store, request, id, reply);
        if (!link)
            return;
        if (store.Delete(link->no) != 0)
            return reply.Result(kResultInternal);
    }
    if (tx.Commit() != 0)
        return reply.Result(kResultInternal);
    reply.Result(0);
}

void ModOutLink(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("modOutLinkReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the links of another account");
    COutLinkStore store(cloud.Db(), cloud.Clock());
    CTransaction tx(cloud.Db());
    const auto link = OwnLink(store, request, in.child("linkID").text().get(), reply);
    if (!link)
        return;
    const int64_t operation = DecimalOr(in.child("passwdOpr").text().get(), 0);
    std::string code;
    if (operation == 2) {
        do // a new code is one the visitors of the old one cannot use
            code = COutLinkStore::NewCode();
        while (link->hasCode && store.CheckCode(link->no, code));
    }
    if ((operation == 1 || operation == 2) && store.SetCode(link->no, code) != 0)
        return reply.Result(kResultInternal);
    if (store.Update(link->no, in.child("linkName").text().get(), in.child("desc").text().get()) != 0 ||
        tx.Commit() != 0)
        return reply.Result(kResultInternal);
    pugi::xml_document doc;
    AddText(NewResult(doc, 0), "String", code);
    reply.Xml(doc);
}

void AddOutLink(CCloud& cloud, pugi::xml_node parent, const COutLinkRow& link)
{
    int64_t files = 0;
    int64_t bytes = 0;
    std::vector<CTreeFile> found;
    if (CShareTree(cloud.Disk()).Files(link.ownerId, link.objType, link.objId, found) == 0) {
        files = static_cast<int64_t>(found.size());
        for (const CTreeFile& file : found)
            bytes += file.row.size;
    }
    pugi::xml_node out = parent.append_child("outLink");
    AddText(out, "linkID", link.linkId);
    AddText(out, "encrypt", link.hasCode ? "1" : "0");
    AddText(out, "url", LinkUrl(cloud, link.linkId, false));
    AddText(out, "linkUrlMin", LinkUrl(cloud, link.linkId, true));
    AddText(out, "lkName", link.name);
    AddText(out, "ctTime", link.createTime);
    AddText(out, "lastUdTime", link.updateTime);
    AddText(out, "lastAudTime", link.createTime);
    AddText(out, "fNum", std::to_string(files));
    AddText(out, "tolSize", std::to_string(bytes));
    AddText(out, "audRes", "0");
    AddText(out, "audDesc", "");
    AddText(out, "linkType", std::to_string(link.linkType));
    AddText(out, "objType", std::to_string(link.objType));
    AddText(out, "coType", "0");
    AddText(out, "desc", link.description);
    AddText(out, "pubType", std::to_string(link.pubType));
    AddText(out, "dlTimes", std::to_string(link.dlTimes));
}

void GetOutLinkLst(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("getOutLinkLstReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "the links of another account");
    const int64_t linkType = DecimalOr(in.child("linkType").text().get(), -1);
    const std::string from = in.child("bTime").text().get();
    const std::string to = in.child("eTime").text().get();
    COutLinkStore store(cloud.Db(), cloud.Clock());
    auto lock = cloud.Db().Lock();
    std::vector<COutLinkRow> links = store.OfOwner(request.m_caller.accountId);
    std::erase_if(links, [&](const COutLinkRow& link) {
        return (linkType >= 0 && link.linkType != linkType) || (!from.empty() && link.createTime < from) ||
               (!to.empty() && link.createTime > to);
    });
    if (std::string(in.child("srt").text().get()) == "1")
        std::stable_sort(links.begin(), links.end(),
                         [](const COutLinkRow& a, const COutLinkRow& b) { return a.name < b.name; });
    if (std::string(in.child("srtDr").text().get()) == "1")
        std::reverse(links.begin(), links.end());
    size_t begin = 0;
    size_t stop = 0;
    SharePage(in.child("bNum").text().get(), in.child("eNum").text().get(), links.size(), begin, stop);

    pugi::xml_document doc;
    pugi::xml_node res = NewResult(doc, 0).append_child("getOutLinkLstRes");
    AddText(res, "count", std::to_string(links.size()));
    pugi::xml_node list = res.append_child("outLinks");
    for (size_t i = begin; i < stop; ++i)
        AddOutLink(cloud, list, links[i]);
    reply.Xml(doc);
}

} // namespace

void RegisterIOutLink(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(COutLinkStore::Schema());
    router.AddXml(kPath, "getOutLink", EAuth::Session, Bound(cloud, GetOutLink));
    router.AddXml(kPath, "delOutLink", EAuth::Session, Bound(cloud, DelOutLink));
    router.AddXml(kPath, "modOutLink", EAuth::Session, Bound(cloud, ModOutLink));
    router.AddXml(kPath, "getOutLinkLst", EAuth::Session, Bound(cloud, GetOutLinkLst));
}

} // namespace localcloud
