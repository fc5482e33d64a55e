// The changing operations of the folder interface "/devapp/ICatalog" (signed in; the account a request
// names must be the caller's own; every item is looked up in the caller's disk only):
//
//   creatCatalog        <parentcatalogID/><newcatalogName/><ownerMSISDN/><catalogType/>[<path/>]
//       -> <catalogInfo/>  the folder made (an empty parent is the root)
//   creatMultiCatalog   <creatMultiCatalogReq><account/><newCtlgLst length><newCtlg><prtCtlgID/>
//                       <childCtlgNmLst length><item/>*</childCtlgNmLst>[<path/>]</newCtlg>*
//       -> <creatMultiCatalogRes><ctlgNodeList><catalogNode>*  one node per newCtlg: the parent with the
//          trees below it. A name may hold '/' ("a/b/c"); folders on the way that exist are used, the
//          others made. Every name is checked before anything is made.
//   copyContentCatalog  <msisdn/><contentInfoList length><ID/>*</contentInfoList><catalogInfoList ...>
//                       <newCatalogID/>
//       -> <array><item/>*</array>  the copies' ids, files first, each list in its order
//   moveContentCatalog  as the copy
//       -> <moveContentCatalogRes><liteContentInfoList><liteContentInfo><contentID/><fileEtag/><path/>
//          </liteContentInfo>*</liteContentInfoList><liteCatalogInfoList><liteCatalogInfo><catalogID/>
//          <dirEtag/></liteCatalogInfo>*</liteCatalogInfoList></moveContentCatalogRes>
//   updateCatalogInfo   <MSISDN/><catalogID/><catalogName/>[<catalogType/>][<path/>]
//       -> <updateCatalogInfoRes><dirEtag/></updateCatalogInfoRes>
//   qryCtnCtlgCount     <msisdn/> -> <userCtnCtlg><ctnCount/><ctlgCount/></userCtnCtlg>  live files, and
//                       live folders without the root
//   mgtVirDirInfo       <mgtVirDirInfoReq><account/><virCatalogID/><catalogIDList length><catalogID/>*
//                       <contentIDList length><contentID/>*<opr/></mgtVirDirInfoReq>
//       -> result code alone. The one virtual folder is the recycle bin "00019700101000000054"; opr 2
//          puts the listed items into it, which deletes them from the disk (the client's delete) and
//          keeps each, a folder with its whole subtree, restorable (store/RecycleBin.h). An item
//          deleted already answers 204009438.
//
// A new or renamed folder whose name holds a word of the settings' sensitive words is refused with 9470.
//
// A request either happens whole or is refused whole (store/DiskMoves.h). Changes of a request marked
// "x-EventID:IGNORE_EVENT" are journaled but raise no push event.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/DiskMoves.h"
#include "localcloud/store/RecycleBin.h"

#include <memory>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/ICatalog";
constexpr const char* kRecycleBin = "00019700101000000054";
constexpr const char* kOprIntoRecycleBin = "2";

CDiskMoves Moves(CCloud& cloud)
{
    return CDiskMoves(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
}

// A folder type of a request: 0 when not given, -1 when not a number.
int TypeOf(const std::string& text)
{
    const int64_t type = DecimalOr(text, -1);
    return text.empty() ? 0 : (type < 0 || type > 0x7FFFFFFF ? -1 : static_cast<int>(type));
}

// A name holding a word of the content filter.
bool IsSensitive(CCloud& cloud, const std::string& name)
{
    return cloud.Settings().HoldsSensitiveWord(name);
}

void CreateCatalog(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "ownerMSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const int type = TypeOf(in.child("catalogType").text().get());
    if (type < 0)
        return reply.Result(kResultBadRequest, "catalogType is not a number");
    if (IsSensitive(cloud, in.child("newcatalogName").text().get()))
        return reply.Result(kResultSensitiveName, "the name holds a sensitive word");
    CCatalogRow row;
    const int rc =
        cloud.Disk().CreateCatalog(request.Origin(), CatalogOrRoot(in.child("parentcatalogID").text().get()),
                                   in.child("newcatalogName").text().get(), row, {}, type);
    if (rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    AddCatalogInfo(NewResult(doc, 0), row, request.m_caller.account);
    reply.Xml(doc);
}

// A folder of a multi-create's reply tree.
struct CTreeNode
{
    std::string id;
    std::vector<std::unique_ptr<CTreeNode>> children;
};

// The segments of a multi-create name ("a/b/c"); false when one is not a valid folder name.
bool Segments(const std::string& name, std::vector<std::string>& out)
{
    size_t at = 0;
    for (;;) {
        const size_t slash = name.find('/', at);
        out.push_back(name.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (!CDisk::IsValidName(out.back()))
            return false;
        if (slash == std::string::npos)
            return true;
        at = slash + 1;
    }
}

void AddTreeNode(CCloud& cloud, int64_t accountId, pugi::xml_node parent, const CTreeNode& node)
{
    const auto row = cloud.Disk().FindCatalog(accountId, node.id);
    pugi::xml_node element = parent.append_child("catalogNode");
    AddText(element, "catalogID", node.id);
    AddText(element, "catalogName", row ? row->name : std::string());
    AddText(element, "dirEtag", row ? row->etag : std::string());
    if (node.children.empty())
        return;
    pugi::xml_node list = element.append_child("childNodeList");
    for (const auto& child : node.children)
        AddTreeNode(cloud, accountId, list, *child);
}

void CreateMultiCatalog(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("creatMultiCatalogReq");
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const int64_t accountId = request.m_caller.accountId;
    // One reply tree per newCtlg: its parent and how many of the paths are its own.
    std::vector<std::pair<std::string, size_t>> trees;
    std::vector<CFolderPath> paths;
    for (const pugi::xml_node entry : in.child("newCtlgLst").children("newCtlg")) {
        const std::string parentId = CatalogOrRoot(entry.child("prtCtlgID").text().get());
        const auto parent = cloud.Disk().FindCatalog(accountId, parentId);
        if (!parent || parent->tombstoned)
            return reply.Result(kResultParentMissing);
        const std::vector<std::string> names = ListTexts(entry.child("childCtlgNmLst"), "item");
        for (const std::string& name : names) {
            if (!Segments(name, paths.emplace_back(CFolderPath{parentId, {}}).segments))
                return reply.Result(kResultBadCatalogName);
        }
        trees.emplace_back(parentId, names.size());
    }
    // All paths of the request in one transaction: a failure after the first level leaves nothing.
    std::vector<std::vector<std::string>> ids;
    if (const int rc = Moves(cloud).CreatePaths(request.Origin(), paths, ids); rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    pugi::xml_node list = NewResult(doc, 0).append_child("creatMultiCatalogRes").append_child("ctlgNodeList");
    auto pathIds = ids.begin();
    for (const auto& [parentId, count] : trees) {
        CTreeNode root{parentId, {}};
        for (size_t p = 0; p < count; ++p, ++pathIds) {
            CTreeNode* at = &root;
            for (const std::string& id : *pathIds) {
                CTreeNode* next = nullptr;
                for (const auto& child : at->children) {
                    if (child->id == id)
                        next = child.get();
                }
                if (!next) {
                    at->children.push_back(std::make_unique<CTreeNode>(CTreeNode{id, {}}));
                    next = at->children.back().get();
                }
                at = next;
            }
        }
        AddTreeNode(cloud, accountId, list, root);
    }
    reply.Xml(doc);
}

void CopyContentCatalog(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "msisdn"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<std::string> made;
    const int rc = Moves(cloud).Copy(request.Origin(), ListTexts(in.child("contentInfoList"), "ID"),
                                     ListTexts(in.child("catalogInfoList"), "ID"),
                                     CatalogOrRoot(in.child("newCatalogID").text().get()), made);
    if (rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, 0).append_child("array");
    for (const std::string& id : made)
        AddText(array, "item", id);
    reply.Xml(doc);
}

void MoveContentCatalog(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "msisdn"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<CMovedItem> moved;
    const int rc = Moves(cloud).Move(request.Origin(), ListTexts(in.child("contentInfoList"), "ID"),
                                     ListTexts(in.child("catalogInfoList"), "ID"),
                                     CatalogOrRoot(in.child("newCatalogID").text().get()), moved);
    if (rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    pugi::xml_node res = NewResult(doc, 0).append_child("moveContentCatalogRes");
    pugi::xml_node files = res.append_child("liteContentInfoList");
    pugi::xml_node folders = res.append_child("liteCatalogInfoList");
    for (const CMovedItem& item : moved) {
        if (item.kind == EItemKind::Content) {
            pugi::xml_node entry = files.append_child("liteContentInfo");
            AddText(entry, "contentID", item.id);
            AddText(entry, "fileEtag", item.etag);
            AddText(entry, "path", item.path);
        } else {
            pugi::xml_node entry = folders.append_child("liteCatalogInfo");
            AddText(entry, "catalogID", item.id);
            AddText(entry, "dirEtag", item.etag);
        }
    }
    reply.Xml(doc);
}

void UpdateCatalogInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    if (IsSensitive(cloud, in.child("catalogName").text().get()))
        return reply.Result(kResultSensitiveName, "the name holds a sensitive word");
    CCatalogRow row;
    const int rc =
        Moves(cloud).Rename(request.Origin(), in.child("catalogID").text().get(),
                            in.child("catalogName").text().get(), in.child("catalogType").text().get(), row);
    if (rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    AddText(NewResult(doc, 0).append_child("updateCatalogInfoRes"), "dirEtag", row.etag);
    reply.Xml(doc);
}

void QryCtnCtlgCount(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (!OwnAccount(request, request.Root(), "msisdn"))
        return reply.Result(kResultForbidden, "the disk of another account");
    int64_t files = 0;
    int64_t folders = 0;
    if (Moves(cloud).Count(request.m_caller.accountId, files, folders) != 0)
        return reply.Result(kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node counts = NewResult(doc, 0).append_child("userCtnCtlg");
    AddText(counts, "ctnCount", std::to_string(files));
    AddText(counts, "ctlgCount", std::to_string(folders));
    reply.Xml(doc);
}

void MgtVirDirInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("mgtVirDirInfoReq");
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    if (std::string(in.child("virCatalogID").text().get()) != kRecycleBin)
        return reply.Result(kResultCatalogMissing, "no such virtual folder");
    if (std::string(in.child("opr").text().get()) != kOprIntoRecycleBin)
        return reply.Result(kResultBadRequest, "unknown operation of the virtual folder");
    CRecycleBin bin(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
    reply.Result(bin.Put(request.Origin(), ListTexts(in.child("catalogIDList"), "catalogID"),
                         ListTexts(in.child("contentIDList"), "contentID")));
}

} // namespace

void RegisterICatalogOps(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CRecycleBin::Schema());
    router.AddXml(kPath, "creatCatalog", EAuth::Session, Bound(cloud, CreateCatalog));
    router.AddXml(kPath, "creatMultiCatalog", EAuth::Session, Bound(cloud, CreateMultiCatalog));
    router.AddXml(kPath, "copyContentCatalog", EAuth::Session, Bound(cloud, CopyContentCatalog));
    router.AddXml(kPath, "moveContentCatalog", EAuth::Session, Bound(cloud, MoveContentCatalog));
    router.AddXml(kPath, "updateCatalogInfo", EAuth::Session, Bound(cloud, UpdateCatalogInfo));
    router.AddXml(kPath, "qryCtnCtlgCount", EAuth::Session, Bound(cloud, QryCtnCtlgCount));
    router.AddXml(kPath, "mgtVirDirInfo", EAuth::Session, Bound(cloud, MgtVirDirInfo));
}

} // namespace localcloud
