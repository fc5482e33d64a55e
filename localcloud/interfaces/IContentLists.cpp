// The lists, links and save addresses of the file interface "/devapp/IContent" (signed in; the account a
// request names must be the caller's own):
//
//   getContentInfosByType       <userMSISDN/><isSumnum/><contentType/><contentSortType/><sortDirection/>
//                               <startNumber/><endNumber/><channelList/>[<tag/>]
//       -> <getDiskResult length="n"><nodeCount/><contentList><contentInfo/>*</contentList></getDiskResult>
//          the account's live files of the type ("" or "0": every type; CContentMeta::ContentTypeOf),
//          with the tag when one is given, by name (sortDirection "1" reverses), numbered from 1; the
//          page startNumber..endNumber (to the end when endNumber is not positive); nodeCount counts
//          every match, length the page's entries
//   getAllContentInfosBySuffix  <MSISDN/><isSumnum/><contentType/><contentSuffix/>... as above
//       -> <getDiskResult><nodeCount/><contentList/></getDiskResult>  files whose suffix matches (any case)
//   addLink                     <MSISDN/><catalogID/><contentIDs length><ID/>*</contentIDs>
//                               <entryShareCatalogID/><entryType/>
//       -> result code alone: a link per file in the folder (a file of its own sharing the content,
//          whose entry names the original as realContentID); a link of a link is refused
//   getSaveUrl                  <MSISDN/><catalogID/><contentID/><contentName/>
//       -> <saveUrlInfo><saveUrl/><contentID/><contentName/></saveUrlInfo>: the upload servlet's address;
//          contentID is the live file of that name in the folder when there is one, else as asked
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/ContentMeta.h"

#include <limits>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/IContent";

CContentMeta Meta(CCloud& cloud)
{
    return CContentMeta(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
}

// One page of the files that match; withLength writes the page's entry count on getDiskResult.
void ListFiles(CCloud& cloud, const CRequest& request, const CFileFilter& filter, bool withLength,
               CReply& reply)
{
    const pugi::xml_node in = request.Root();
    const int64_t first = std::max<int64_t>(1, DecimalOr(in.child("startNumber").text().get(), 1));
    int64_t last = DecimalOr(in.child("endNumber").text().get(), 0);
    if (last <= 0)
        last = std::numeric_limits<int64_t>::max();
    const bool descending = std::string(in.child("sortDirection").text().get()) == "1";
    CContentMeta meta = Meta(cloud);
    std::vector<CContentRow> files;
    int64_t total = 0;
    if (meta.Files(request.m_caller.accountId, filter, descending, first, last, files, total) != 0)
        return reply.Result(kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node page = NewResult(doc, 0).append_child("getDiskResult");
    if (withLength)
        page.append_attribute("length").set_value(static_cast<long long>(files.size()));
    AddText(page, "nodeCount", std::to_string(total));
    pugi::xml_node list = page.append_child("contentList");
    for (const CContentRow& row : files)
        AddFileInfo(list, row, request.m_caller.account, meta);
    reply.Xml(doc);
}

void GetContentInfosByType(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "userMSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    ListFiles(cloud, request, {in.child("contentType").text().get(), "", in.child("tag").text().get()}, true,
              reply);
}

void GetAllContentInfosBySuffix(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    ListFiles(cloud, request,
              {in.child("contentType").text().get(), in.child("contentSuffix").text().get(),
               in.child("tag").text().get()},
              false, reply);
}

void AddLink(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<std::string> made;
    reply.Result(Meta(cloud).AddLinks(request.Origin(), CatalogOrRoot(in.child("catalogID").text().get()),
                                      ListTexts(in.child("contentIDs"), "ID"), made));
}

void GetSaveUrl(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const int64_t accountId = request.m_caller.accountId;
    const std::string name = in.child("contentName").text().get();
    const auto folder =
        cloud.Disk().FindCatalog(accountId, CatalogOrRoot(in.child("catalogID").text().get()));
    if (!folder || folder->tombstoned)
        return reply.Result(kResultCatalogMissing);
    if (!CDisk::IsValidName(name))
        return reply.Result(kResultBadFileName);
    std::string contentId = in.child("contentID").text().get();
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    if (cloud.Disk().ListChildren(accountId, folder->catalogId, folders, files) != 0)
        return reply.Result(kResultInternal);
    for (const CContentRow& file : files) {
        if (file.name == name)
            contentId = file.contentId;
    }
    pugi::xml_document doc;
    pugi::xml_node info = NewResult(doc, 0).append_child("saveUrlInfo");
    AddText(info, "saveUrl",
            (request.m_tls ? cloud.HttpsUrl() : cloud.HttpUrl()) + "/storage/uploadFileServlet");
    AddText(info, "contentID", contentId);
    AddText(info, "contentName", name);
    reply.Xml(doc);
}

} // namespace

void RegisterIContentLists(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CContentMeta::Schema());
    router.AddXml(kPath, "getContentInfosByType", EAuth::Session, Bound(cloud, GetContentInfosByType));
    router.AddXml(kPath, "getAllContentInfosBySuffix", EAuth::Session,
                  Bound(cloud, GetAllContentInfosBySuffix));
    router.AddXml(kPath, "addLink", EAuth::Session, Bound(cloud, AddLink));
    router.AddXml(kPath, "getSaveUrl", EAuth::Session, Bound(cloud, GetSaveUrl));
}

} // namespace localcloud
