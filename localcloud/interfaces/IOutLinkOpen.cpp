// The visitor's side of "/devapp/IOutLink" (signed in as the visitor; the account a request names, when
// given, must be the caller) and the download address it hands out:
//
//   getOutLinkInfo   <getOutLinkInfoReq><account/><linkID/><passwd/><pCaID/><caSrt/><coSrt/><srtDr/>
//                    <bNum/><eNum/></getOutLinkInfoReq>
//       -> <getOutLinkInfoRes><pCaID/><nodNum/><caLst>outLinkCaInfo*</caLst><coLst>outLinkCoInfo*</coLst>
//          <nikeName/><isCreator/><lkName/><ctTime/><dlTimes/><desc/></getOutLinkInfoRes>
//          a visitor other than the owner must give the link's code (204009511 otherwise) and then holds
//          a grant to download and save until the code changes. An empty pCaID opens the link's top: the
//          shared folder's entries, or the shared file; otherwise a folder inside the shared folder.
//          Folders first, then files, by name (srtDr "1" reverses), paged bNum..eNum (from 1; eNum 0:
//          to the end); nodNum counts the level's entries.
//   dlFromOutLink    <dlFromOutLinkReq><account/><linkID/><coIDLst/><caIDLst/>
//       -> <dlFromOutLinkRes><redrUrl/>: an address, valid for an hour and without sign-in, from which
//          the chosen files and folders (each the link's item or inside it) are read.
//   dl2DFromOutLink  <dl2DFromOutLinkReq><account/><linkID/><pCaID/><coIDLst/><caIDLst/>
//       -> <dl2DFromOutLinkRes><result/><fNum/><tolSize/>: the chosen items are copied into the caller's
//          folder pCaID (empty: the root), all or nothing; fNum and tolSize count the files saved.
//   GET /storage/outLinkDownload?ticket=...   one chosen file: its bytes; several items or a folder: a
//          zip archive of their files (stored entries, at most kMaxPackedBytes).
//
// Choosing nothing, or more than 200 items, is 200000400.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/ShareXml.h"
#include "localcloud/interfaces/StoredZip.h"
#include "localcloud/store/DiskListing.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/OutLinkSave.h"
#include "localcloud/store/OutLinkStore.h"
#include "localcloud/store/ShareStore.h"
#include "localcloud/store/ShareTree.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/IOutLink";
constexpr const char* kDownloadPath = "/storage/outLinkDownload";
constexpr int64_t kTicketSeconds = 3600;
constexpr int64_t kMaxPackedBytes = int64_t(512) << 20;
constexpr size_t kMaxPackedFiles = 65535; // a zip without ZIP64 counts its entries in 16 bits

// The link a visitor's request names, when the caller may use it (the owner, a link without code, or a
// visitor who opened it with its code); otherwise nothing, reply written.
std::optional<COutLinkRow> UsableLink(COutLinkStore& store, const CRequest& request, const pugi::xml_node& in,
                                      CReply& reply)
{
    if (!ShareOwnAccount(request, in.child("account").text().get())) {
        reply.Result(kResultForbidden, "another account's visit");
        return std::nullopt;
    }
    auto link = store.Find(in.child("linkID").text().get());
    if (!link) {
        reply.Result(kResultLinkMissing, "no such link");
        return std::nullopt;
    }
    const int64_t caller = request.m_caller.accountId;
    if (link->ownerId != caller && link->hasCode && !store.HasGrant(link->no, caller)) {
        reply.Result(kResultLinkCodeWrong, "open the link with its code first");
        return std::nullopt;
    }
    return link;
}

// The items a download or save request chooses, each the link's item or inside it; false (reply
// written) otherwise.
bool ChosenItems(CCloud& cloud, const COutLinkRow& link, const pugi::xml_node& in, CReply& reply,
                 std::vector<COutLinkItem>& items)
{
    for (std::string& id : ShareListTexts(in.child("coIDLst")))
        items.push_back({kShareObjectFile, std::move(id)});
    for (std::string& id : ShareListTexts(in.child("caIDLst")))
        items.push_back({kShareObjectFolder, std::move(id)});
    if (items.empty() || items.size() > kMaxLinkItems) {
        reply.Result(kResultLinkTooMany, "between 1 and 200 items per request");
        return false;
    }
    CShareTree tree(cloud.Disk());
    for (const COutLinkItem& item : items) {
        if (!tree.ItemInside(link.ownerId, link.objType, link.objId, item.objType, item.objId)) {
            reply.Result(kResultNoPermission, "not an item of the link");
            return false;
        }
    }
    return true;
}

void AddFolderEntry(pugi::xml_node list, const CCatalogRow& row)
{
    pugi::xml_node entry = list.append_child("outLinkCaInfo");
    AddText(entry, "caID", row.catalogId);
    AddText(entry, "caName", row.name);
    AddText(entry, "ctTime", row.createTime);
    AddText(entry, "udTime", row.updateTime);
    AddText(entry, "dlTimes", "0");
}

void AddFileEntry(pugi::xml_node list, const CContentRow& row)
{
    pugi::xml_node entry = list.append_child("outLinkCoInfo");
    AddText(entry, "coID", row.contentId);
    AddText(entry, "coName", row.name);
    AddText(entry, "coType", "0");
    AddText(entry, "coSuffix", SuffixOf(row.name));
    AddText(entry, "coSize", std::to_string(row.size));
    AddText(entry, "udTime", row.updateTime);
    AddText(entry, "safestate", "0");
    AddText(entry, "auditResult", "0");
    AddText(entry, "transferstate", "0");
    AddText(entry, "dlTimes", "0");
}

// One level of the link: the folders and files numbered first..last and the level's count.
int LinkLevel(CCloud& cloud, const COutLinkRow& link, const std::string& folderId, bool descending,
              int64_t first, int64_t last, std::vector<CCatalogRow>& folders, std::vector<CContentRow>& files,
              int64_t& total)
{
    if (link.objType == kShareObjectFile) {
        const auto file = cloud.Disk().FindContent(link.ownerId, link.objId);
        if (!file || file->tombstoned)
            return kResultLinkMissing;
        total = 1;
        if (first <= 1 && last >= 1)
            files.push_back(*file);
        return 0;
    }
    CDiskListing listing(cloud.Db(), cloud.Disk(), cloud.Journal());
    return listing.Page(link.ownerId, folderId, descending, first, last, folders, files, total);
}

void GetOutLinkInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("getOutLinkInfoReq");
    if (!ShareOwnAccount(request, in.child("account").text().get()))
        return reply.Result(kResultForbidden, "another account's visit");
    COutLinkStore store(cloud.Db(), cloud.Clock());
    auto lock = cloud.Db().Lock();
    const auto link = store.Find(in.child("linkID").text().get());
    if (!link)
        return reply.Result(kResultLinkMissing, "no such link");
    const int64_t caller = request.m_caller.accountId;
    const bool creator = link->ownerId == caller;
    if (!creator && link->hasCode) {
        if (!store.CheckCode(link->no, in.child("passwd").text().get()))
            return reply.Result(kResultLinkCodeWrong, "wrong extraction code");
        if (store.Grant(link->no, caller) != 0)
            return reply.Result(kResultInternal);
    }
    std::string folderId = in.child("pCaID").text().get();
    if (folderId.empty() && link->objType == kShareObjectFolder)
        folderId = link->objId;
    if (!folderId.empty() && (link->objType != kShareObjectFolder ||
                              !CShareTree(cloud.Disk()).FolderInside(link->ownerId, link->objId, folderId)))
        return reply.Result(kResultNoPermission, "not a folder of the link");

    const int64_t first = std::max<int64_t>(1, DecimalOr(in.child("bNum").text().get(), 1));
    int64_t last = DecimalOr(in.child("eNum").text().get(), 0);
    if (last <= 0)
        last = std::numeric_limits<int64_t>::max();
    const bool descending = std::string(in.child("srtDr").text().get()) == "1";
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    int64_t total = 0;
    if (const int rc = LinkLevel(cloud, *link, folderId, descending, first, last, folders, files, total);
        rc != 0)
        return reply.Result(rc);

    const auto owner = cloud.Accounts().FindById(link->ownerId);
    pugi::xml_document doc;
    pugi::xml_node res = NewResult(doc, 0).append_child("getOutLinkInfoRes");
    AddText(res, "pCaID", folderId);
    AddText(res, "nodNum", std::to_string(total));
    pugi::xml_node caLst = res.append_child("caLst");
    for (const CCatalogRow& row : folders)
        AddFolderEntry(caLst, row);
    pugi::xml_node coLst = res.append_child("coLst");
    for (const CContentRow& row : files)
        AddFileEntry(coLst, row);
    AddText(res, "nikeName", owner && !owner->nickName.empty() ? owner->nickName : link->owner);
    AddText(res, "isCreator", creator ? "1" : "0");
    AddText(res, "lkName", link->name);
    AddText(res, "ctTime", link->createTime);
    AddText(res, "dlTimes", std::to_string(link->dlTimes));
    AddText(res, "desc", link->description);
    reply.Xml(doc);
}

void DlFromOutLink(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("dlFromOutLinkReq");
    COutLinkStore store(cloud.Db(), cloud.Clock());
    auto lock = cloud.Db().Lock();
    const auto link = UsableLink(store, request, in, reply);
    std::vector<COutLinkItem> items;
    if (!link || !ChosenItems(cloud, *link, in, reply, items))
        return;
    const std::string ticket = store.IssueTicket(link->no, items, kTicketSeconds);
    if (ticket.empty() || store.CountDownload(link->no) != 0)
        return reply.Result(kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node res = NewResult(doc, 0).append_child("dlFromOutLinkRes");
    AddText(res, "redrUrl",
            (request.m_tls ? cloud.HttpsUrl() : cloud.HttpUrl()) + kDownloadPath + "?ticket=" + ticket);
    reply.Xml(doc);
}

void Dl2DFromOutLink(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("dl2DFromOutLinkReq");
    COutLinkStore store(cloud.Db(), cloud.Clock());
    CTransaction tx(cloud.Db());
    const auto link = UsableLink(store, request, in, reply);
    std::vector<COutLinkItem> items;
    if (!link || !ChosenItems(cloud, *link, in, reply, items))
        return;
    std::string target = in.child("pCaID").text().get();
    if (target.empty())
        target = CIds::kRootCatalogId;
    int64_t files = 0;
    int64_t bytes = 0;
    COutLinkSave save(cloud.Db(), cloud.Disk());
    if (const int rc = save.Save(request.Origin(), target, link->ownerId, items, files, bytes); rc != 0)
        return reply.Result(rc);
    if (store.CountDownload(link->no) != 0 || tx.Commit() != 0)
        return reply.Result(kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node res = NewResult(doc, 0).append_child("dl2DFromOutLinkRes");
    AddText(res, "result", "0");
    AddText(res, "fNum", std::to_string(files));
    AddText(res, "tolSize", std::to_string(bytes));
    reply.Xml(doc);
}

// RFC 5987 form of a file name for Content-Disposition.
std::string DispositionName(const std::string& name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "attachment; filename*=UTF-8''";
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            out += static_cast<char>(c);
        else
            out += std::string("%") + digits[c >> 4] + digits[c & 15];
    }
    return out;
}

void Download(CCloud& cloud, CRequest& request, CReply& reply)
{
    COutLinkStore store(cloud.Db(), cloud.Clock());
    auto lock = cloud.Db().Lock();
    std::string linkId;
    std::vector<COutLinkItem> items;
    if (!store.RedeemTicket(request.Param("ticket"), linkId, items))
        return reply.Result(kResultLinkMissing, "unknown or expired download address", 404);
    const auto link = store.Find(linkId);
    CShareTree tree(cloud.Disk());
    std::vector<CTreeFile> files;
    for (const COutLinkItem& item : items) {
        if (!tree.ItemInside(link->ownerId, link->objType, link->objId, item.objType, item.objId) ||
            tree.Files(link->ownerId, item.objType, item.objId, files) != 0)
            return reply.Result(kResultContentMissing, "the item is gone", 404);
    }
    if (items.size() == 1 && items[0].objType == kShareObjectFile) {
        const CContentRow& file = files.front().row;
        reply.File(cloud.Blobs().PathOf(file.digest), 0, file.size, "application/octet-stream");
        reply.Header("Content-Disposition", DispositionName(file.name));
        return;
    }
    int64_t bytes = 0;
    std::vector<CZipEntry> entries;
    for (const CTreeFile& file : files) {
        bytes += file.row.size;
        entries.push_back({file.path, cloud.Blobs().PathOf(file.row.digest)});
    }
    if (bytes > kMaxPackedBytes || entries.size() > kMaxPackedFiles)
        return reply.Result(kResultBadRequest, "too large to pack; choose fewer items", 413);
    std::string zip;
    if (!CStoredZip::Build(entries, zip))
        return reply.Result(kResultInternal, "a file cannot be read", 500);
    reply.Text(200, zip, "application/zip");
    reply.Header("Content-Disposition", DispositionName(link->name + ".zip"));
}

} // namespace

void RegisterIOutLinkOpen(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(COutLinkStore::Schema());
    router.AddXml(kPath, "getOutLinkInfo", EAuth::Session, Bound(cloud, GetOutLinkInfo));
    router.AddXml(kPath, "dlFromOutLink", EAuth::Session, Bound(cloud, DlFromOutLink));
    router.AddXml(kPath, "dl2DFromOutLink", EAuth::Session, Bound(cloud, Dl2DFromOutLink));
    router.Add("GET", kDownloadPath, EAuth::None, Bound(cloud, Download));
}

} // namespace localcloud
