// The first steps of transfers, interface "/devapp/IUploadAndDownload" (signed in; an account named in
// a request, when given, must be the caller's own):
//
//   pcUploadFileRequest  <ownerMSISDN/><fileCount/><totalSize/><uploadContentList length>
//                        <uploadContentInfo><contentName/><contentSize/>...<digest/>?...</uploadContentInfo>*
//                        </uploadContentList><newCatalogName/><parentCatalogID/><operation/><path/>?
//       (sent as GET or POST) -> <uploadResult><uploadTaskID/><redirectionUrl/><newContentIDList>
//          <newContent><contentID/><contentName/><isNeedUpload/><fileEtag/><fileVersion/><overridenFlag/>
//          </newContent>*</newContentIDList></uploadResult>
//       One upload task for the files into parentCatalogID (the root when empty), or into a folder
//       newCatalogName made (or found) there. A file whose digest and size the store already holds is
//       put into the folder at once: isNeedUpload 0, with its content id, etag and version; the others
//       get isNeedUpload 1 and go to redirectionUrl (the byte-upload servlet). overridenFlag is 1 when
//       a file of that name is there already (the upload becomes its next version).
//   syncUploadTaskInfo   <account/><taskList length><liteTaskInfo><taskID/><contentID/><path/>?
//                        </liteTaskInfo>*</taskList>?
//       -> <array length><uploadTaskInfo><taskID/><uploadURL/><fileUploadInfos><fileUploadInfo><fName/>
//          <pgs/><contentID/></fileUploadInfo>*</fileUploadInfos></uploadTaskInfo>*</array>
//       The caller's live tasks with a file still incomplete (pgs: the bytes held so far), all of them or
//       those the list names by task id.
//   delUploadTask        <account/><taskID/><fileName/><path/>?  -> <result/>; the task and its bytes go.
//   downloadRequest      <appName/><MSISDN/><contentID/><OwnerMSISDN/><entryShareCatalogID/><operation/>
//                        <fileVersion/><path/>?
//       -> <String>address</String>: the download servlet's address of that version (the current one
//          when fileVersion is empty or "-1"), with a ticket, so a transfer without a session header
//          works too.
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/TransferCommon.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/TransferTickets.h"

#include <unistd.h>

namespace localcloud {

namespace {

// The folder an upload goes to: parentCatalogID (the root when empty), or its subfolder newCatalogName.
int TargetFolder(CCloud& cloud, const CRequest& request, const pugi::xml_node& in, std::string& catalogId)
{
    const std::string parent = in.child("parentCatalogID").text().get();
    catalogId = CatalogOrRoot(parent);
    const std::string name = in.child("newCatalogName").text().get();
    if (name.empty())
        return kOk;
    CCatalogRow made;
    const int rc = cloud.Disk().CreateCatalog(request.Origin(), catalogId, name, made);
    if (rc == kOk) {
        catalogId = made.catalogId;
        return kOk;
    }
    if (rc != kResultNameExists)
        return rc;
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    if (const int listed = cloud.Disk().ListChildren(request.m_caller.accountId, catalogId, folders, files);
        listed != kOk)
        return listed;
    for (const CCatalogRow& folder : folders)
        if (folder.name == name) {
            catalogId = folder.catalogId;
            return kOk;
        }
    return kResultNameExists;
}

struct CAnnounced
{
    CUploadItemRow item;
    std::string etag;
    std::string version;
    bool overrides = false;
};

void PcUploadFileRequest(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "ownerMSISDN"))
        return reply.Result(kResultForbidden, "not the caller's disk");
    // Every file is checked before anything is made: a refused name leaves no new folder behind.
    std::vector<CAnnounced> announced;
    for (const pugi::xml_node info : in.child("uploadContentList").children("uploadContentInfo")) {
        CAnnounced file;
        file.item.name = info.child("contentName").text().get();
        file.item.size = DecimalOr(info.child("contentSize").text().get(), -1);
        file.item.digest = CBlobStore::Normalise(info.child("digest").text().get());
        if (!CDisk::IsValidName(file.item.name))
            return reply.Result(kResultBadFileName, "bad file name");
        if (file.item.size < 0)
            return reply.Result(kResultBadRequest, "bad contentSize");
        announced.push_back(std::move(file));
    }
    std::string catalogId;
    if (const int rc = TargetFolder(cloud, request, in, catalogId); rc != kOk)
        return reply.Result(rc);
    std::vector<CContentRow> existing;
    {
        std::vector<CCatalogRow> folders;
        if (const int rc =
                cloud.Disk().ListChildren(request.m_caller.accountId, catalogId, folders, existing);
            rc != kOk)
            return reply.Result(rc);
    }
    for (CAnnounced& file : announced) {
        // A file of that name is replaced: its next version keeps its id, which is announced.
        for (const CContentRow& row : existing) {
            if (row.name != file.item.name)
                continue;
            file.overrides = true;
            file.item.contentId = row.contentId;
        }
        // Content the store holds already is not sent again: the file is made from it right now.
        if (!file.item.digest.empty() && cloud.Blobs().SizeOf(file.item.digest) == file.item.size) {
            CContentRow content;
            if (const int rc = cloud.Disk().PutContent(request.Origin(), catalogId, file.item.name,
                                                       file.item.digest, file.item.size, content);
                rc != kOk)
                return reply.Result(rc);
            file.item.contentId = content.contentId;
            file.item.received = file.item.size;
            file.item.needUpload = false;
            file.etag = content.etag;
            file.version = std::to_string(content.version);
        }
    }
    std::vector<CUploadItemRow> items;
    for (const CAnnounced& file : announced)
        items.push_back(file.item);
    CUploadTaskRow task;
    if (const int rc = cloud.UploadTasks().Create(request.Origin(), catalogId, items,
                                                  cloud.Settings().uploadTaskTtlSeconds, task);
        rc != kOk)
        return reply.Result(rc);

    pugi::xml_document doc;
    pugi::xml_node result = NewResult(doc, kOk).append_child("uploadResult");
    AddText(result, "uploadTaskID", task.taskId);
    AddText(result, "redirectionUrl", BaseUrlOf(cloud, request) + kUploadServletPath);
    pugi::xml_node list = result.append_child("newContentIDList");
    for (size_t i = 0; i < announced.size() && i < task.items.size(); ++i) {
        const CAnnounced& file = announced[i];
        pugi::xml_node entry = list.append_child("newContent");
        AddText(entry, "contentID", task.items[i].contentId);
        AddText(entry, "contentName", file.item.name);
        AddText(entry, "isNeedUpload", file.item.needUpload ? "1" : "0");
        AddText(entry, "fileEtag", file.etag);
        AddText(entry, "fileVersion", file.version);
        AddText(entry, "overridenFlag", file.overrides ? "1" : "0");
    }
    reply.Xml(doc);
}

bool Named(const pugi::xml_node& taskList, const CUploadTaskRow& task)
{
    if (!taskList)
        return true;
    for (const pugi::xml_node lite : taskList.children("liteTaskInfo"))
        if (task.taskId == lite.child("taskID").text().get())
            return true;
    return false;
}

void SyncUploadTaskInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "not the caller's account");
    const pugi::xml_node taskList = in.child("taskList");
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, kOk).append_child("array");
    int count = 0;
    for (const CUploadTaskRow& task : cloud.UploadTasks().Pending(request.m_caller.accountId)) {
        bool incomplete = false;
        for (const CUploadItemRow& item : task.items)
            incomplete = incomplete || (item.needUpload && item.received < item.size);
        if (!incomplete || !Named(taskList, task))
            continue;
        pugi::xml_node info = array.append_child("uploadTaskInfo");
        AddText(info, "taskID", task.taskId);
        AddText(info, "uploadURL", BaseUrlOf(cloud, request) + kUploadServletPath);
        pugi::xml_node files = info.append_child("fileUploadInfos");
        for (const CUploadItemRow& item : task.items) {
            pugi::xml_node file = files.append_child("fileUploadInfo");
            AddText(file, "fName", item.name);
            AddText(file, "pgs", std::to_string(item.received));
            AddText(file, "contentID", item.contentId);
        }
        ++count;
    }
    array.append_attribute("length") = count;
    reply.Xml(doc);
}

void DelUploadTask(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "not the caller's account");
    const int64_t accountId = request.m_caller.accountId;
    const std::string taskId = in.child("taskID").text().get();
    const auto task = cloud.UploadTasks().Find(accountId, taskId);
    if (!task)
        return reply.Result(kResultContentMissing, "no such upload task");
    for (const CUploadItemRow& item : task->items)
        unlink((cloud.DataDir() + "/tmp/upload-" + task->taskId + "-" + item.contentId).c_str());
    reply.Result(cloud.UploadTasks().Remove(accountId, taskId));
}

void DownloadRequest(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "not the caller's account");
    const int64_t accountId = request.m_caller.accountId;
    const std::string contentId = in.child("contentID").text().get();
    const auto content = cloud.Disk().FindContent(accountId, contentId);
    if (!content || content->tombstoned)
        return reply.Result(kResultContentMissing, "no such file");
    CTicketRow ticket;
    ticket.kind = ETicketKind::Download;
    ticket.accountId = accountId;
    ticket.contentId = contentId;
    ticket.digest = content->digest;
    ticket.size = content->size;
    // "-1" names the current version, as an empty one does.
    if (const std::string version = in.child("fileVersion").text().get();
        !version.empty() && version != "-1") {
        std::vector<CContentVersion> versions;
        cloud.Disk().Versions(accountId, contentId, versions);
        bool found = false;
        for (const CContentVersion& v : versions)
            if (std::to_string(v.version) == version) {
                ticket.digest = v.digest;
                ticket.size = v.size;
                found = true;
            }
        if (!found)
            return reply.Result(kResultContentMissing, "no such version");
    }
    if (const int rc = CTransferTickets::Issue(cloud, ticket); rc != kOk)
        return reply.Result(rc);
    pugi::xml_document doc;
    AddText(NewResult(doc, kOk), "String",
            BaseUrlOf(cloud, request) + kDownloadServletPath + "?contentID=" + contentId +
                "&token=" + ticket.ticket);
    reply.Xml(doc);
}

} // namespace

void RegisterIUploadAndDownload(CRouter& router, CCloud& cloud)
{
    CTransferTickets::Open(cloud);
    router.AddXml(kTransferPath, "pcUploadFileRequest", EAuth::Session, Bound(cloud, PcUploadFileRequest));
    router.AddXml(kTransferPath, "syncUploadTaskInfo", EAuth::Session, Bound(cloud, SyncUploadTaskInfo));
    router.AddXml(kTransferPath, "delUploadTask", EAuth::Session, Bound(cloud, DelUploadTask));
    router.AddXml(kTransferPath, "downloadRequest", EAuth::Session, Bound(cloud, DownloadRequest));
}

} // namespace localcloud
