// The single-file operations of the file interface "/devapp/IContent" (signed in; the account a request
// names must be the caller's own; every file is looked up in the caller's disk only):
//
//   getContentInfo          <ContentID/><entryShareCatalogID/><ownerMSISDN/>[<path/>]
//       -> <contentInfo/>  the live file, with its tags
//   getFileVerInfo          <getFileVerInfoReq><account/><contentID/>[<path/>]</getFileVerInfoReq>
//       -> <getFileVerInfoRes><fileVerInfoList><contentInfo/>*  every stored version, newest first, each
//          with its own size, digest, version number, entity tag and time; the sync disk's form,
//          <account/><contentID/> without the wrapper, gets the same answer
//   mgtFileVer              <mgtFileVerReq><account/><liteFileVerInfoList length><liteFileVerInfo>
//                           <contentID/><fileVersion/></liteFileVerInfo>*<opr/></mgtFileVerReq>
//       -> result code alone. opr 1 restores the listed versions (each becomes its file's next
//          version), opr 2 removes them (never a file's current version).
//   getCtnOutAccessInfo     <MSISDN/><contentIDs length><ID/>*</contentIDs>
//       -> <array><contentOutAccInfo>(contentID ... originURL)</contentOutAccInfo>*</array>; originURL is
//          the file's address at the download servlet
//   delCatalogContent       <ownerMSISDN/><catalogIDs ...><ID/>*<contentIDs ...><ID/>*[<contentURLs ...>
//                           <URL/>*]
//       -> result code alone: the folders (with everything inside) and files deleted into the recycle
//          bin, restorable as every deletion is. This cloud keeps nothing by address, so a listed
//          address is refused as a file that does not exist.
//   updateContentInfo       <MSISDN/><contentID/><contentName/><Desc/><tagList length><tag/>*</tagList>
//                           [<path/>]
//       -> <updateContentInfoRes><fileEtag/></updateContentInfoRes>  name, description and tags replaced
//   updateMultiContentInfo  <account/><updtCntntInfoSet length><updtCntntInfo><contentID/><contentName/>
//                           <desc/><tagList/></updtCntntInfo>*</updtCntntInfoSet>
//       -> <updateMultiContentInfoRes><liteContentInfoList><liteContentInfo><contentID/><fileVersion/>
//          </liteContentInfo>*  the names come without extension: each file keeps its own
//
// Changes happen whole or not at all; those of a request marked "x-EventID:IGNORE_EVENT" raise no push
// event. A file's entity tag changes with every change of it (name, description, tags, content).
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/DiskVersions.h"
#include "localcloud/store/RecycleBin.h"

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/IContent";
constexpr const char* kOprRestore = "1";
constexpr const char* kOprRemove = "2";

CContentMeta Meta(CCloud& cloud)
{
    return CContentMeta(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
}

// The caller's live file of that id.
std::optional<CContentRow> LiveFile(CCloud& cloud, const CRequest& request, const std::string& id)
{
    auto row = cloud.Disk().FindContent(request.m_caller.accountId, id);
    if (!row || row->tombstoned)
        return std::nullopt;
    return row;
}

void GetContentInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "ownerMSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const auto file = LiveFile(cloud, request, in.child("ContentID").text().get());
    if (!file)
        return reply.Result(kResultContentMissing);
    CContentMeta meta = Meta(cloud);
    pugi::xml_document doc;
    AddFileInfo(NewResult(doc, 0), *file, request.m_caller.account, meta);
    reply.Xml(doc);
}

void GetFileVerInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    // The sync disk's form has account and contentID right under the root.
    const pugi::xml_node wrapped = request.Root().child("getFileVerInfoReq");
    const pugi::xml_node in = wrapped ? wrapped : request.Root();
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const auto file = LiveFile(cloud, request, in.child("contentID").text().get());
    std::vector<CContentVersion> versions;
    if (!file || cloud.Disk().Versions(request.m_caller.accountId, file->contentId, versions) != 0)
        return reply.Result(kResultContentMissing);
    pugi::xml_document doc;
    pugi::xml_node list = NewResult(doc, 0).append_child("getFileVerInfoRes").append_child("fileVerInfoList");
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        CContentRow row = *file;
        row.version = it->version;
        row.size = it->size;
        row.digest = it->digest;
        row.etag = it->etag;
        row.updateTime = it->updateTime;
        AddContentInfo(list, row, request.m_caller.account);
    }
    reply.Xml(doc);
}

void MgtFileVer(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("mgtFileVerReq");
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<CVersionRef> refs;
    for (const pugi::xml_node entry : in.child("liteFileVerInfoList").children("liteFileVerInfo")) {
        const int64_t version = DecimalOr(entry.child("fileVersion").text().get(), -1);
        if (version <= 0 || version > 0x7FFFFFFF)
            return reply.Result(kResultBadRequest, "fileVersion is not a version number");
        refs.push_back({entry.child("contentID").text().get(), static_cast<int>(version)});
    }
    CDiskVersions versions(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
    const std::string opr = in.child("opr").text().get();
    if (opr == kOprRestore)
        return reply.Result(versions.Restore(request.Origin(), refs));
    if (opr == kOprRemove)
        return reply.Result(versions.Remove(request.m_caller.accountId, refs));
    reply.Result(kResultBadRequest, "unknown version operation");
}

void GetCtnOutAccessInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<CContentRow> files;
    for (const std::string& id : ListTexts(in.child("contentIDs"), "ID")) {
        auto file = LiveFile(cloud, request, id);
        if (!file)
            return reply.Result(kResultContentMissing);
        files.push_back(std::move(*file));
    }
    const auto account = cloud.Accounts().FindById(request.m_caller.accountId);
    const std::string base = request.m_tls ? cloud.HttpsUrl() : cloud.HttpUrl();
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, 0).append_child("array");
    for (const CContentRow& file : files) {
        pugi::xml_node info = array.append_child("contentOutAccInfo");
        AddText(info, "contentID", file.contentId);
        AddText(info, "contentName", file.name);
        AddText(info, "contentType", CContentMeta::ContentTypeOf(file.name));
        AddText(info, "thumbnailURL", "");
        AddText(info, "bigthumbnailURL", "");
        AddText(info, "presentURL", "");
        AddText(info, "updateTime", file.updateTime);
        AddText(info, "ownerUserID", account ? account->userId : std::string());
        AddText(info, "openType", "0");
        AddText(info, "auditResult", "0");
        AddText(info, "contentSize", std::to_string(file.size));
        AddText(info, "originURL", base + "/storage/downloadFileServlet?contentID=" + file.contentId);
    }
    reply.Xml(doc);
}

void DelCatalogContent(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "ownerMSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    if (!ListTexts(in.child("contentURLs"), "URL").empty())
        return reply.Result(kResultContentMissing, "no file at that address");
    CRecycleBin bin(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
    reply.Result(bin.Delete(request.Origin(), ListTexts(in.child("catalogIDs"), "ID"),
                            ListTexts(in.child("contentIDs"), "ID")));
}

void UpdateContentInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    CFileUpdate update;
    update.contentId = in.child("contentID").text().get();
    update.name = in.child("contentName").text().get();
    update.description = in.child("Desc").text().get();
    update.tags = ListTexts(in.child("tagList"), "tag");
    std::vector<CContentRow> changed;
    if (const int rc = Meta(cloud).Update(request.Origin(), {update}, changed); rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    AddText(NewResult(doc, 0).append_child("updateContentInfoRes"), "fileEtag", changed.front().etag);
    reply.Xml(doc);
}

// The name a multi-update gives a file: the name sent, with the file's own extension behind it. A
// dot-name (".profile") has no extension.
std::string WithOwnExtension(const std::string& base, const std::string& current)
{
    const size_t dot = current.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base + current.substr(dot);
}

void UpdateMultiContentInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::vector<CFileUpdate> updates;
    for (const pugi::xml_node entry : in.child("updtCntntInfoSet").children("updtCntntInfo")) {
        CFileUpdate update;
        update.contentId = entry.child("contentID").text().get();
        const auto file = LiveFile(cloud, request, update.contentId);
        if (!file)
            return reply.Result(kResultContentMissing);
        update.name = WithOwnExtension(entry.child("contentName").text().get(), file->name);
        update.description = entry.child("desc").text().get();
        update.tags = ListTexts(entry.child("tagList"), "tag");
        updates.push_back(std::move(update));
    }
    std::vector<CContentRow> changed;
    if (const int rc = Meta(cloud).Update(request.Origin(), updates, changed); rc != 0)
        return reply.Result(rc);
    pugi::xml_document doc;
    pugi::xml_node list =
        NewResult(doc, 0).append_child("updateMultiContentInfoRes").append_child("liteContentInfoList");
    for (const CContentRow& row : changed) {
        pugi::xml_node entry = list.append_child("liteContentInfo");
        AddText(entry, "contentID", row.contentId);
        AddText(entry, "fileVersion", std::to_string(row.version));
    }
    reply.Xml(doc);
}

} // namespace

void RegisterIContent(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CContentMeta::Schema());
    cloud.Db().ApplySchema(CRecycleBin::Schema());
    router.AddXml(kPath, "getContentInfo", EAuth::Session, Bound(cloud, GetContentInfo));
    router.AddXml(kPath, "getFileVerInfo", EAuth::Session, Bound(cloud, GetFileVerInfo));
    router.AddXml(kPath, "mgtFileVer", EAuth::Session, Bound(cloud, MgtFileVer));
    router.AddXml(kPath, "getCtnOutAccessInfo", EAuth::Session, Bound(cloud, GetCtnOutAccessInfo));
    router.AddXml(kPath, "delCatalogContent", EAuth::Session, Bound(cloud, DelCatalogContent));
    router.AddXml(kPath, "updateContentInfo", EAuth::Session, Bound(cloud, UpdateContentInfo));
    router.AddXml(kPath, "updateMultiContentInfo", EAuth::Session, Bound(cloud, UpdateMultiContentInfo));
}

} // namespace localcloud
