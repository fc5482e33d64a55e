// The sync disk's delta transfers (interface "/devapp/IUploadAndDownload", signed in, and two servlets
// that a ticket in their address authorises):
//
//   syncUploadFile    <syncUploadFileReq><account/><uploadFileInfoList length><uploadContentInfo>
//                     <contentName/><contentSize/>...<updateContentID/>...</uploadContentInfo>*
//                     </uploadFileInfoList><syncType/></syncUploadFileReq>
//       -> <syncUploadFileRes><syncUploadRspList><syncUlDlRsp><contentID/><contentName/><taskID/>
//          <redirectionUrl/><fileSize/><chunkSize/><fileVersion/><fileEtag/><fileCheckSumList/>
//          </syncUlDlRsp>*</syncUploadRspList></syncUploadFileRes>
//       Per file (updateContentID names it) the checksum list of its current content (DeltaFiles.h),
//       its size and block length, and the upload servlet's address for a new version built on exactly
//       that content; contentSize is the size the new version must have (its delta is refused without
//       one, and when the quota has no room for it).
//   syncDownloadFile  <syncDownloadFileReq><account/><downloadFileInfoList length><liteFileVerInfo>
//                     <contentID/><fileVersion/></liteFileVerInfo>*</downloadFileInfoList></...>
//       -> <syncDownloadFileRes><syncDownloadRspList><syncUlDlRsp>...</syncUlDlRsp>*</...></...>
//       Per file the checksum list of that version (the current one when fileVersion is empty) and the
//       download servlet's address for ranges of it.
//   POST /storage/syncUploadServlet?taskID=&token=   the multipart document (body spooled to disk),
//       Content-Type: multipart/mixed;boundary="..." -> <syncUploadRsp><contentID/></syncUploadRsp>:
//       the new version is stored (its digest computed here) and the ticket is used up. A delta whose
//       signed content is no longer the file's current one (saved over since) is refused with
//       204029402, the file left as it is.
//   GET|POST /storage/syncDownloadServlet?taskID=&token=   <syncDownloadFileServlet><diffRangeList length>
//       <diffRange>s-e</diffRange>*</diffRangeList><completed/></...>
//       -> 200 multipart/mixed with the ranges (DeltaFiles.h), boundary the delta documents' own.
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DeltaFiles.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/TransferCommon.h"
#include "localcloud/store/TransferTickets.h"

#include <optional>
#include <unistd.h>

namespace localcloud {

namespace {

// The boundary of the engine's delta documents, also the one of range answers.
constexpr const char* kDeltaBoundary = "-----------------------7d9950509b4";

struct CSigned
{
    CContentRow content;
    std::string digest;
    int64_t size = 0;
    std::string version;
};

// The content (digest, size, version) of a file's version; 0 or kResultContentMissing.
int FindVersion(CCloud& cloud, int64_t accountId, const std::string& contentId, const std::string& version,
                CSigned& out)
{
    const auto content = cloud.Disk().FindContent(accountId, contentId);
    if (contentId.empty() || !content || content->tombstoned)
        return kResultContentMissing;
    out.content = *content;
    out.digest = content->digest;
    out.size = content->size;
    out.version = std::to_string(content->version);
    if (version.empty() || version == out.version)
        return kOk;
    std::vector<CContentVersion> versions;
    cloud.Disk().Versions(accountId, contentId, versions);
    for (const CContentVersion& v : versions)
        if (std::to_string(v.version) == version) {
            out.digest = v.digest;
            out.size = v.size;
            out.version = version;
            return kOk;
        }
    return kResultContentMissing;
}

// One syncUlDlRsp with a ticket of the kind for the signed content; 0 or a code.
int AddEntry(CCloud& cloud, const CRequest& request, pugi::xml_node list, const CSigned& file,
             ETicketKind kind, int64_t newSize)
{
    std::string checksums;
    int64_t blockLength = 0;
    if (CDeltaFiles::Signature(cloud.Blobs().PathOf(file.digest), file.size, checksums, blockLength) != 0)
        return kResultInternal;
    CTicketRow ticket;
    ticket.kind = kind;
    ticket.accountId = request.m_caller.accountId;
    ticket.deviceId = request.DeviceId();
    ticket.contentId = file.content.contentId;
    ticket.digest = file.digest;
    ticket.size = file.size;
    ticket.newSize = newSize;
    if (const int rc = CTransferTickets::Issue(cloud, ticket); rc != kOk)
        return rc;
    const char* servlet =
        kind == ETicketKind::DeltaUpload ? kSyncUploadServletPath : kSyncDownloadServletPath;
    pugi::xml_node entry = list.append_child("syncUlDlRsp");
    AddText(entry, "contentID", file.content.contentId);
    AddText(entry, "contentName", file.content.name);
    AddText(entry, "taskID", ticket.taskId);
    AddText(entry, "redirectionUrl",
            BaseUrlOf(cloud, request) + servlet + "?taskID=" + ticket.taskId + "&token=" + ticket.ticket);
    AddText(entry, "fileSize", std::to_string(file.size));
    AddText(entry, "chunkSize", std::to_string(blockLength));
    AddText(entry, "fileVersion", file.version);
    AddText(entry, "fileEtag", file.content.etag);
    AddText(entry, "fileCheckSumList", checksums);
    return kOk;
}

void SyncUploadFile(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("syncUploadFileReq");
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "not the caller's account");
    pugi::xml_document doc;
    pugi::xml_node list =
        NewResult(doc, kOk).append_child("syncUploadFileRes").append_child("syncUploadRspList");
    for (const pugi::xml_node info : in.child("uploadFileInfoList").children("uploadContentInfo")) {
        CSigned file;
        int rc = FindVersion(cloud, request.m_caller.accountId, info.child("updateContentID").text().get(),
                             {}, file);
        if (rc == kOk)
            rc = AddEntry(cloud, request, list, file, ETicketKind::DeltaUpload,
                          DecimalOr(info.child("contentSize").text().get(), -1));
        if (rc != kOk)
            return reply.Result(rc);
    }
    reply.Xml(doc);
}

void SyncDownloadFile(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root().child("syncDownloadFileReq");
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "not the caller's account");
    pugi::xml_document doc;
    pugi::xml_node list =
        NewResult(doc, kOk).append_child("syncDownloadFileRes").append_child("syncDownloadRspList");
    for (const pugi::xml_node info : in.child("downloadFileInfoList").children("liteFileVerInfo")) {
        CSigned file;
        int rc = FindVersion(cloud, request.m_caller.accountId, info.child("contentID").text().get(),
                             info.child("fileVersion").text().get(), file);
        if (rc == kOk)
            rc = AddEntry(cloud, request, list, file, ETicketKind::DeltaDownload, -1);
        if (rc != kOk)
            return reply.Result(rc);
    }
    reply.Xml(doc);
}

// The boundary of a Content-Type value: boundary="..." or boundary=...
std::string BoundaryOf(const std::string& type)
{
    const size_t at = type.find("boundary=");
    if (at == std::string::npos)
        return {};
    std::string value = type.substr(at + 9);
    if (!value.empty() && value.front() == '"') {
        const size_t end = value.find('"', 1);
        return end == std::string::npos ? std::string() : value.substr(1, end - 1);
    }
    return value.substr(0, value.find(';'));
}

// The live ticket of the servlet's address (token= and taskID=), nothing when there is none.
std::optional<CTicketRow> TicketOf(CCloud& cloud, const CRequest& request, ETicketKind kind)
{
    auto ticket = CTransferTickets::Find(cloud, request.Param("token"), kind);
    if (ticket && ticket->taskId != request.Param("taskID"))
        ticket.reset();
    return ticket;
}

int StoreDelta(CCloud& cloud, CRequest& request, const CTicketRow& ticket, CContentRow& stored)
{
    const auto content = cloud.Disk().FindContent(ticket.accountId, ticket.contentId);
    if (!content || content->tombstoned)
        return kResultContentMissing;
    // Built on a content that is no longer the file's: another device saved a version since the checksum
    // list was handed out, which this delta would silently replace.
    if (content->digest != ticket.digest)
        return kResultSaveFailed;
    // The new version is bounded while it is built: by the size announced (a delta without one is
    // refused) and by the room the quota leaves, so that a small document cannot fill the disk.
    if (ticket.newSize < 0)
        return kResultBadRequest;
    const auto account = cloud.Accounts().FindById(ticket.accountId);
    if (!account)
        return kResultContentMissing;
    if (ticket.newSize > account->quota - (cloud.Disk().UsedBytes(ticket.accountId) - content->size))
        return kResultQuotaExceeded;
    const std::string built = cloud.Blobs().NewTempPath();
    int64_t size = 0;
    if (CDeltaFiles::Build(cloud.Blobs().PathOf(ticket.digest), ticket.size, request.m_bodyFile,
                           BoundaryOf(request.Header("Content-Type")), ticket.newSize, built, size) != 0)
        return kResultBadRequest;
    if (size != ticket.newSize) {
        unlink(built.c_str());
        return kResultBadRequest; // not the version the client announced
    }
    std::string md5;
    int rc = cloud.Blobs().AdoptFile(built, {}, md5, size);
    // Checked again as the version is stored: another device may have saved one while this was built.
    if (rc == kOk)
        rc = cloud.Disk().PutNextVersion({ticket.accountId, request.IgnoreEvent(), ticket.deviceId},
                                         ticket.contentId, ticket.digest, md5, size, stored);
    return rc;
}

void SyncUploadServlet(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto ticket = TicketOf(cloud, request, ETicketKind::DeltaUpload);
    if (!ticket)
        return reply.Result(kResultAuthFailed, "no such delta upload", 401);
    CContentRow stored;
    if (const int rc = StoreDelta(cloud, request, *ticket, stored); rc != kOk)
        return reply.Result(rc);
    CTransferTickets::Remove(cloud, ticket->ticket);
    pugi::xml_document doc;
    AddText(NewResult(doc, kOk).append_child("syncUploadRsp"), "contentID", stored.contentId);
    reply.Xml(doc);
}

void SyncDownloadServlet(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto ticket = TicketOf(cloud, request, ETicketKind::DeltaDownload);
    if (!ticket)
        return reply.Result(kResultAuthFailed, "no such delta download", 401);
    pugi::xml_document in;
    if (!in.load_buffer(request.m_body.data(), request.m_body.size()) || !in.child("syncDownloadFileServlet"))
        return reply.Result(kResultBadRequest, "the body is not a range request", 400);
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const pugi::xml_node range :
         in.child("syncDownloadFileServlet").child("diffRangeList").children("diffRange")) {
        const std::string text = range.text().get();
        const size_t dash = text.find('-', 1);
        const int64_t start = DecimalOr(text.substr(0, dash), -1);
        const int64_t last = dash == std::string::npos ? -1 : DecimalOr(text.substr(dash + 1), -1);
        if (start < 0 || last < start || last >= ticket->size)
            return reply.Result(kResultBadRequest, "range " + text + " is not in the file", 416);
        ranges.emplace_back(start, last);
    }
    const std::string answer = cloud.Blobs().NewTempPath();
    int64_t size = 0;
    if (CDeltaFiles::Ranges(cloud.Blobs().PathOf(ticket->digest), ticket->size, ranges, kDeltaBoundary,
                            answer, size) != 0)
        return reply.Result(kResultInternal, "the ranges cannot be read", 500);
    reply.File(answer, 0, size, std::string("multipart/mixed; boundary=\"") + kDeltaBoundary + "\"");
    reply.m_fileIsTemporary = true;
}

} // namespace

void RegisterIUploadAndDownloadSync(CRouter& router, CCloud& cloud)
{
    CTransferTickets::Open(cloud);
    router.AddXml(kTransferPath, "syncUploadFile", EAuth::Session, Bound(cloud, SyncUploadFile));
    router.AddXml(kTransferPath, "syncDownloadFile", EAuth::Session, Bound(cloud, SyncDownloadFile));
    // The tickets are checked from the head too, so that no body is read for an address not handed out.
    const auto holds = [&cloud](ETicketKind kind) {
        return [&cloud, kind](const CRequest& request) { return TicketOf(cloud, request, kind).has_value(); };
    };
    router.AddSpooled("POST", kSyncUploadServletPath, EAuth::None, cloud.DataDir() + "/tmp",
                      Bound(cloud, SyncUploadServlet), holds(ETicketKind::DeltaUpload));
    router.Add("", kSyncDownloadServletPath, EAuth::None, Bound(cloud, SyncDownloadServlet),
               holds(ETicketKind::DeltaDownload));
}

} // namespace localcloud
