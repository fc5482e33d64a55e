// The listings of the folder interface "/devapp/ICatalog" (signed in; the account named in a request,
// when given, must be the caller's own):
//
//   getDisk           <MSISDN>, <catalogID>, ..., <sortDirection>, <startNumber>, <endNumber>, ...
//       -> <getDiskResult><parentCatalogID/><nodeCount/><catalogList>catalogInfo*</catalogList>
//          <contentList>contentInfo*</contentList></getDiskResult>
//          one page of the folder's entries (folders first, then files, by name; sortDirection "1"
//          reverses the names), numbered from 1; parentCatalogID is the folder listed, nodeCount counts
//          all its entries. An empty catalogID lists the root. A page without an end holds 200 entries.
//          Items the caller shared carry isShared "1" and shareType (ShareMarks.h); pictures carry
//          thumbnailURL (76x70, GET /storage/thumbnail with a ticket). A folder inside a
//          folder share the caller accepted is listed from its owner's disk (the records name the owner);
//          path is not read.
//   getRecursiveDisk  <getRecursiveDiskReq><account/><catalogID/>...<depth/></getRecursiveDiskReq>
//       -> <getRecursiveDiskRes><completion/><getDiskResults>getDiskResult*</getDiskResults>
//          the folder and its subfolders down to depth levels (1: the folder alone), breadth first, each
//          listed whole; completion "1", or "0" when the listing stopped at kMaxRecursiveFolders folders.
//   getWholeCatalog   <ownerMSISDN>
//       -> <catalogNode><catalogID/><catalogName/><childNodeList>catalogNode*</childNodeList></catalogNode>
//          every live folder from the root, system folders included (the client leaves them out).
//   syncDirFileInfo   <syncDirFileInfoReq><account/><catalogIDList length><catalogID/>*</catalogIDList>
//                     <syncToken/></syncDirFileInfoReq>
//       -> <syncDirFileInfoRsp><catalogInfoList/><contentInfoList/><syncToken/><completed/>
//          every folder and file changed after the token (empty: from the start) inside the listed
//          folders' subtrees (all folders for an empty list), once each in its current state (deleted
//          ones with tombstoned "1"); at most the setting sync_feed_changes changes per reply,
//          completed "0" while more follow the returned token. Folders carry catalogLevel (the root 1);
//          an item moved out of a listed folder adds a record at its old place, moved "1" and proxyID
//          its id. A listed folder that is not one of the caller's answers 200000400.
//
// Replies list their parts in the order the client's readers search them.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/ShareMarks.h"
#include "localcloud/interfaces/ShareXml.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/DiskListing.h"
#include "localcloud/store/Thumbnails.h"
#include "localcloud/store/Ids.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/ICatalog";
constexpr int kMaxRecursiveFolders = 1000;
// The entries of a page that names no end, as the service answers it.
constexpr int64_t kOpenPageEntries = 200;
// The thumbnail a listed picture names: the size the drive's thumbnail view shows, at the route
// IContentThumbnails.cpp serves.
constexpr const char* kThumbnailPath = "/storage/thumbnail";
constexpr int kListThumbnailWidth = 76;
constexpr int kListThumbnailHeight = 70;

std::string CatalogOf(const pugi::xml_node& node)
{
    return CatalogOrRoot(node.child("catalogID").text().get());
}

// Appends one getDiskResult for the folder's entries first..last; 0 or the store's code. The folders
// listed are handed back for the recursive listing.
int AddDiskResult(CCloud& cloud, const CRequest& request, pugi::xml_node parent, const std::string& catalogId,
                  bool descending, int64_t first, int64_t last,
                  std::vector<CCatalogRow>* foldersOut = nullptr, int64_t ownerId = 0)
{
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    int64_t total = 0;
    CDiskListing listing(cloud.Db(), cloud.Disk(), cloud.Journal());
    const int64_t accountId = ownerId ? ownerId : request.m_caller.accountId;
    const int rc = listing.Page(accountId, catalogId, descending, first, last, folders, files, total);
    if (rc != 0)
        return rc;
    std::string owner = request.m_caller.account;
    if (ownerId) {
        const auto account = cloud.Accounts().FindById(ownerId);
        owner = account ? account->account : std::string();
    }
    pugi::xml_node page = parent.append_child("getDiskResult");
    AddText(page, "parentCatalogID", catalogId);
    AddText(page, "nodeCount", std::to_string(total));
    const CShareMarks marks(cloud, request.m_caller.accountId);
    pugi::xml_node catalogList = page.append_child("catalogList");
    for (const CCatalogRow& row : folders)
        marks.Mark(AddCatalogInfo(catalogList, row, owner), row.catalogId);
    pugi::xml_node contentList = page.append_child("contentList");
    CThumbnails thumbnails(cloud.Db(), cloud.Clock());
    const std::string thumbnailBase = (request.m_tls ? cloud.HttpsUrl() : cloud.HttpUrl()) + kThumbnailPath;
    for (const CContentRow& row : files) {
        pugi::xml_node info = AddContentInfo(contentList, row, owner);
        marks.Mark(info, row.contentId);
        // A picture names its small thumbnail, with a ticket that is the right to fetch it.
        if (CContentMeta::ContentTypeOf(row.name) == "1") {
            const std::string ticket = thumbnails.Issue(row, kListThumbnailWidth, kListThumbnailHeight,
                                                        cloud.Settings().uploadTaskTtlSeconds);
            if (!ticket.empty())
                AddText(info, "thumbnailURL",
                        thumbnailBase + "?contentID=" + row.contentId + "&size=" +
                            std::to_string(kListThumbnailWidth) + "x" + std::to_string(kListThumbnailHeight) +
                            "&token=" + ticket);
        }
    }
    if (foldersOut)
        *foldersOut = std::move(folders);
    return 0;
}

void GetDisk(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const int64_t first = std::max<int64_t>(1, DecimalOr(in.child("startNumber").text().get(), 1));
    int64_t last = DecimalOr(in.child("endNumber").text().get(), 0);
    if (last <= 0)
        last = first + kOpenPageEntries - 1;
    const bool descending = std::string(in.child("sortDirection").text().get()) == "1";
    pugi::xml_document doc;
    pugi::xml_node result = NewResult(doc, 0);
    const std::string catalogId = CatalogOf(in);
    int rc = AddDiskResult(cloud, request, result, catalogId, descending, first, last);
    if (rc == kResultCatalogMissing) {
        // Not the caller's: a folder of a share they accepted is listed from its owner's disk.
        const auto owner = SharedFolderOwner(cloud, request.m_caller.accountId, catalogId);
        if (owner && *owner != request.m_caller.accountId)
            rc = AddDiskResult(cloud, request, result, catalogId, descending, first, last, nullptr, *owner);
    }
    if (rc != 0)
        return reply.Result(rc);
    reply.Xml(doc);
}

void GetRecursiveDisk(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("getRecursiveDiskReq");
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const int64_t depth = std::max<int64_t>(1, DecimalOr(in.child("depth").text().get(), 1));
    const bool descending = std::string(in.child("sortDirection").text().get()) == "1";
    pugi::xml_document doc;
    pugi::xml_node res = NewResult(doc, 0).append_child("getRecursiveDiskRes");
    pugi::xml_node completion = AddText(res, "completion", "1");
    pugi::xml_node results = res.append_child("getDiskResults");

    std::deque<std::pair<std::string, int64_t>> pending{{CatalogOf(in), 1}};
    int listed = 0;
    while (!pending.empty()) {
        if (listed == kMaxRecursiveFolders) {
            completion.text().set("0");
            break;
        }
        const auto [catalogId, level] = pending.front();
        pending.pop_front();
        std::vector<CCatalogRow> folders;
        const int rc = AddDiskResult(cloud, request, results, catalogId, descending, 1,
                                     std::numeric_limits<int64_t>::max(), &folders);
        if (rc != 0 && listed == 0)
            return reply.Result(rc); // the folder asked for; a subfolder gone meanwhile is passed over
        ++listed;
        if (level < depth) {
            for (const CCatalogRow& folder : folders)
                pending.emplace_back(folder.catalogId, level + 1);
        }
    }
    reply.Xml(doc);
}

void GetWholeCatalog(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (!OwnAccount(request, request.Root(), "ownerMSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<CCatalogRow> rows;
    CDiskListing listing(cloud.Db(), cloud.Disk(), cloud.Journal());
    if (const int rc = listing.Tree(request.m_caller.accountId, rows); rc != 0)
        return reply.Result(kResultInternal);
    std::map<std::string, std::vector<const CCatalogRow*>> children;
    const CCatalogRow* root = nullptr;
    for (const CCatalogRow& row : rows) {
        if (row.catalogId == CIds::kRootCatalogId)
            root = &row;
        else
            children[row.parentId].push_back(&row);
    }
    pugi::xml_document doc;
    pugi::xml_node result = NewResult(doc, 0);
    if (!root)
        return reply.Xml(doc);
    // Depth first without recursion: folder trees may be deep.
    std::vector<std::pair<pugi::xml_node, const CCatalogRow*>> stack{{result, root}};
    while (!stack.empty()) {
        auto [parent, row] = stack.back();
        stack.pop_back();
        pugi::xml_node node = parent.append_child("catalogNode");
        AddText(node, "catalogID", row->catalogId);
        AddText(node, "catalogName", row->name);
        const auto kids = children.find(row->catalogId);
        if (kids == children.end())
            continue;
        pugi::xml_node list = node.append_child("childNodeList");
        for (auto it = kids->second.rbegin(); it != kids->second.rend(); ++it)
            stack.emplace_back(list, *it);
    }
    reply.Xml(doc);
}

void SyncDirFileInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("syncDirFileInfoReq");
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    int64_t since = 0;
    if (!CJournal::ParseToken(in.child("syncToken").text().get(), since))
        return reply.Result(kResultBadRequest, "bad sync token");
    std::vector<std::string> scope;
    for (const pugi::xml_node id : in.child("catalogIDList").children("catalogID")) {
        scope.emplace_back(id.text().get());
        if (!cloud.Disk().FindCatalog(request.m_caller.accountId, scope.back()))
            return reply.Result(kResultBadRequest, "not a folder of the caller");
    }
    CChangeFeed feed;
    CDiskListing listing(cloud.Db(), cloud.Disk(), cloud.Journal());
    const int pageChanges = static_cast<int>(cloud.Settings().syncFeedChanges);
    if (listing.ChangesSince(request.m_caller.accountId, since, scope, pageChanges, feed) != 0)
        return reply.Result(kResultInternal);
    const std::string& owner = request.m_caller.account;
    pugi::xml_document doc;
    pugi::xml_node rsp = NewResult(doc, 0).append_child("syncDirFileInfoRsp");
    pugi::xml_node folders = rsp.append_child("catalogInfoList");
    for (const CFeedRecord<CCatalogRow>& record : feed.folders)
        AddFeedMarks(AddCatalogInfo(folders, record.row, owner), record.level, record.moved,
                     record.row.catalogId);
    pugi::xml_node files = rsp.append_child("contentInfoList");
    for (const CFeedRecord<CContentRow>& record : feed.files)
        AddFeedMarks(AddContentInfo(files, record.row, owner), 0, record.moved, record.row.contentId);
    AddText(rsp, "syncToken", CJournal::TokenOf(feed.lastSeq));
    AddText(rsp, "completed", feed.complete ? "1" : "0");
    reply.Xml(doc);
}

} // namespace

void RegisterICatalog(CRouter& router, CCloud& cloud)
{
    router.AddXml(kPath, "getDisk", EAuth::Session, Bound(cloud, GetDisk));
    router.AddXml(kPath, "getRecursiveDisk", EAuth::Session, Bound(cloud, GetRecursiveDisk));
    router.AddXml(kPath, "getWholeCatalog", EAuth::Session, Bound(cloud, GetWholeCatalog));
    router.AddXml(kPath, "syncDirFileInfo", EAuth::Session, Bound(cloud, SyncDirFileInfo));
}

} // namespace localcloud
