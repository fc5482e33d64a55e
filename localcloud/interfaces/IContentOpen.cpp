// What the file interface "/devapp/IContent" shows to others (signed in; the account a request names
// as its own must be the caller's):
//
//   setCtnCtlgOpen     <MSISDN/><openType/><ctnIDs length><id/>*</ctnIDs><ctlgIDs length><id/>*</ctlgIDs>
//                      <noSendFeed/><sendAuditFlag/>
//       -> <array><contentAuditResult><contentID/><auditResult/></contentAuditResult>*</array>: the
//          caller's files and folders opened with openType ("1" when empty), all or none; one audit
//          result per file, always "0" (this cloud objects to nothing)
//   cancelCtnCtlgOpen  <MSISDN/><ctnIDs .../><ctlgIDs .../>  -> result code alone: withdrawn
//   getOpenCtnByType   <MSISDN/><ownerMSISDN/><isSumnum/><type/><suffix/><srtType/><srtDrct/>
//                      <startNumber/><endNumber/><auditType/>
//       -> <getDiskResult><parentCatalogID/><nodeCount/><catalogList><catalogInfo/>*</catalogList>
//          <contentList><contentInfo/>*</contentList></getDiskResult>: the owner's (the caller's when
//          empty) open folders, then files, by name (srtDrct "1" reverses), numbered from 1, the page
//          startNumber..endNumber (to the end when endNumber is not positive); type and suffix filter
//          files and leave folders out; nodeCount counts every match
//   getTopn            <ctnType/><oprType/><period/><startNumber/><endNumber/>
//       -> <array><topTbl><ctnType/><oprType/><period/><recLst><topRec>(id userID entryID msisdn
//          accumbr accumcmt accumclt accum ctnName)</topRec>*</recLst><count/></topTbl>*</array>: the
//          public files of every account ranked by a counter: oprType "1" browsed, "2" commented,
//          "3" collected, "4" downloaded, "5" voted for; an empty oprType gives one table per counter.
//          ctnType filters by content type ("" or "0": all); period is echoed (only totals are kept);
//          count is the number of ranked files, recLst the page
//   downloadToDisk     <MSISDN/><ctnIDs length><id/>*</ctnIDs><ctlgID/><entryID/>
//       -> result code alone: copies of the files (own or public) in the caller's folder ctlgID (the
//          root when empty), a taken name getting "(n)"; all or none; each copied file counts a download
//
// Elements come in the order the client's readers search them; entries carry their fields in the
// order of the records.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/ContentOpen.h"
#include "localcloud/store/ContentStats.h"
#include "localcloud/store/Ids.h"

#include <algorithm>
#include <limits>
#include <map>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/IContent";
constexpr const char* kDefaultOpenType = "1";

struct CRanking
{
    const char* oprType;
    int64_t CContentCounters::*counter;
};

const CRanking kRankings[] = {
    {"1", &CContentCounters::browse},   {"2", &CContentCounters::comment},  {"3", &CContentCounters::collect},
    {"4", &CContentCounters::download}, {"5", &CContentCounters::votesFor},
};

CContentOpen Open(CCloud& cloud)
{
    return CContentOpen(cloud.Db(), cloud.Disk());
}

// The page bounds of a request: startNumber (at least 1) .. endNumber (to the end when not positive).
void PageOf(const pugi::xml_node& in, int64_t& first, int64_t& last)
{
    first = std::max<int64_t>(1, DecimalOr(in.child("startNumber").text().get(), 1));
    last = DecimalOr(in.child("endNumber").text().get(), 0);
    if (last <= 0)
        last = std::numeric_limits<int64_t>::max();
}

void SetCtnCtlgOpen(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const std::string given = in.child("openType").text().get();
    const std::string openType = given.empty() ? std::string(kDefaultOpenType) : given;
    std::vector<COpenFile> opened;
    const int rc = Open(cloud).Open(request.m_caller.accountId, openType, ListTexts(in.child("ctnIDs"), "id"),
                                    ListTexts(in.child("ctlgIDs"), "id"), opened);
    if (rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, 0).append_child("array");
    for (const COpenFile& file : opened) {
        pugi::xml_node entry = array.append_child("contentAuditResult");
        AddText(entry, "contentID", file.row.contentId);
        AddText(entry, "auditResult", file.auditResult);
    }
    reply.Xml(doc);
}

void CancelCtnCtlgOpen(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    reply.Result(Open(cloud).Close(request.m_caller.accountId, ListTexts(in.child("ctnIDs"), "id"),
                                   ListTexts(in.child("ctlgIDs"), "id")));
}

// A public folder in the order the client's reader of public listings searches its fields.
void AddOpenFolder(pugi::xml_node list, const COpenFolder& folder)
{
    pugi::xml_node info = list.append_child("catalogInfo");
    AddText(info, "catalogName", folder.row.name);
    AddText(info, "catalogID", folder.row.catalogId);
    AddText(info, "catalogType", std::to_string(folder.row.type));
    AddText(info, "isShared", "0");
    AddText(info, "createTime", folder.row.createTime);
    AddText(info, "updateTime", folder.row.updateTime);
    AddText(info, "openType", folder.openType);
    AddText(info, "parentCatalogId", folder.row.parentId);
}

// A public file likewise.
void AddOpenFile(pugi::xml_node list, const COpenFile& file, const CAccountRow& owner)
{
    pugi::xml_node info = list.append_child("contentInfo");
    AddText(info, "contentID", file.row.contentId);
    AddText(info, "contentName", file.row.name);
    AddText(info, "parentCatalogId", file.row.catalogId);
    AddText(info, "contentSize", std::to_string(file.row.size));
    AddText(info, "contentDesc", file.row.description);
    AddText(info, "contentType", CContentMeta::ContentTypeOf(file.row.name));
    AddText(info, "isShared", "0");
    AddText(info, "updateTime", file.row.updateTime);
    AddText(info, "uploadTime", file.row.uploadTime);
    AddText(info, "contentSuffix", SuffixOf(file.row.name));
    AddText(info, "ownerUserId", owner.userId);
    AddText(info, "ownerMSISDN", owner.account);
    AddText(info, "openType", file.openType);
    AddText(info, "auditResult", file.auditResult);
}

void GetOpenCtnByType(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the account is not the caller's");
    const std::string ownerName = in.child("ownerMSISDN").text().get();
    const auto owner = cloud.Accounts().Find(ownerName.empty() ? request.m_caller.account : ownerName);
    if (!owner)
        return reply.Result(kResultAccountMissing, "no such owner");
    COpenFilter filter{in.child("type").text().get(), in.child("suffix").text().get(),
                       std::string(in.child("srtDrct").text().get()) == "1"};
    int64_t first = 0;
    int64_t last = 0;
    PageOf(in, first, last);
    std::vector<COpenFolder> folders;
    std::vector<COpenFile> files;
    int64_t total = 0;
    Open(cloud).List(owner->id, filter, first, last, folders, files, total);
    pugi::xml_document doc;
    pugi::xml_node page = NewResult(doc, 0).append_child("getDiskResult");
    AddText(page, "parentCatalogID", CIds::kRootCatalogId);
    AddText(page, "nodeCount", std::to_string(total));
    pugi::xml_node catalogs = page.append_child("catalogList");
    for (const COpenFolder& folder : folders)
        AddOpenFolder(catalogs, folder);
    pugi::xml_node contents = page.append_child("contentList");
    for (const COpenFile& file : files)
        AddOpenFile(contents, file, *owner);
    reply.Xml(doc);
}

// One ranked file of a top list.
struct CRanked
{
    const COpenFile* file;
    CContentCounters counters;
};

void AddTopTable(CCloud& cloud, pugi::xml_node array, const pugi::xml_node& in, const CRanking& ranking,
                 const std::vector<COpenFile>& files)
{
    const std::string ctnType = in.child("ctnType").text().get();
    const bool anyType = ctnType.empty() || ctnType == "0";
    CContentStats stats(cloud.Db(), cloud.Disk());
    std::vector<CRanked> ranked;
    for (const COpenFile& file : files) {
        if (anyType || CContentMeta::ContentTypeOf(file.row.name) == ctnType)
            ranked.push_back({&file, stats.Counters(file.row.no)});
    }
    // Highest first; equal counts by name, so a list never changes order by chance.
    std::stable_sort(ranked.begin(), ranked.end(), [&ranking](const CRanked& a, const CRanked& b) {
        const int64_t left = a.counters.*ranking.counter;
        const int64_t right = b.counters.*ranking.counter;
        return left != right ? left > right : a.file->row.name < b.file->row.name;
    });
    int64_t first = 0;
    int64_t last = 0;
    PageOf(in, first, last);
    pugi::xml_node table = array.append_child("topTbl");
    AddText(table, "ctnType", ctnType);
    AddText(table, "oprType", ranking.oprType);
    AddText(table, "period", in.child("period").text().get());
    pugi::xml_node records = table.append_child("recLst");
    std::map<int64_t, CAccountRow> owners;
    for (size_t i = 0; i < ranked.size(); ++i) {
        const int64_t number = static_cast<int64_t>(i) + 1;
        if (number < first || number > last)
            continue;
        const CContentRow& row = ranked[i].file->row;
        if (!owners.count(row.accountId))
            owners[row.accountId] = cloud.Accounts().FindById(row.accountId).value_or(CAccountRow{});
        const CAccountRow& owner = owners[row.accountId];
        const CContentCounters& counters = ranked[i].counters;
        pugi::xml_node rec = records.append_child("topRec");
        AddText(rec, "id", row.contentId);
        AddText(rec, "userID", owner.userId);
        AddText(rec, "entryID", row.catalogId);
        AddText(rec, "msisdn", owner.account);
        AddText(rec, "accumbr", std::to_string(counters.browse));
        AddText(rec, "accumcmt", std::to_string(counters.comment));
        AddText(rec, "accumclt", std::to_string(counters.collect));
        AddText(rec, "accum", std::to_string(counters.*ranking.counter));
        AddText(rec, "ctnName", row.name);
    }
    AddText(table, "count", std::to_string(ranked.size()));
}

void GetTopn(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    const std::string oprType = in.child("oprType").text().get();
    const auto known = std::find_if(std::begin(kRankings), std::end(kRankings),
                                    [&oprType](const CRanking& r) { return oprType == r.oprType; });
    if (!oprType.empty() && known == std::end(kRankings))
        return reply.Result(kResultBadRequest, "unknown oprType");
    const std::vector<COpenFile> files = Open(cloud).PublicFiles();
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, 0).append_child("array");
    for (const CRanking& ranking : kRankings) {
        if (oprType.empty() || &ranking == known)
            AddTopTable(cloud, array, in, ranking, files);
    }
    reply.Xml(doc);
}

void DownloadToDisk(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<CContentRow> sources;
    const int rc = Open(cloud).SaveToDisk(request.Origin(), CatalogOrRoot(in.child("ctlgID").text().get()),
                                          ListTexts(in.child("ctnIDs"), "id"), sources);
    if (rc != 0)
        return reply.Result(rc);
    CContentStats stats(cloud.Db(), cloud.Disk());
    for (const CContentRow& source : sources)
        stats.AddDownload(source.no);
    reply.Result(0);
}

} // namespace

void RegisterIContentOpen(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CContentOpen::Schema());
    cloud.Db().ApplySchema(CContentStats::Schema());
    router.AddXml(kPath, "setCtnCtlgOpen", EAuth::Session, Bound(cloud, SetCtnCtlgOpen));
    router.AddXml(kPath, "cancelCtnCtlgOpen", EAuth::Session, Bound(cloud, CancelCtnCtlgOpen));
    router.AddXml(kPath, "getOpenCtnByType", EAuth::Session, Bound(cloud, GetOpenCtnByType));
    router.AddXml(kPath, "getTopn", EAuth::Session, Bound(cloud, GetTopn));
    router.AddXml(kPath, "downloadToDisk", EAuth::Session, Bound(cloud, DownloadToDisk));
}

} // namespace localcloud
