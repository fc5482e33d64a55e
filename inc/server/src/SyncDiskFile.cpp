// CIUploadAndDownload: the sync-disk requests that announce files and receive, per file, the task data
// and the checksum list of the server's copy (syncUploadFile, syncDownloadFile). Each checksum list
// arrives Base64-encoded and is written decoded into the next local file the caller named, where the
// delta comparison (plat::Diff2V) reads it; the entry then names that file.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/Base64.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int kNotInit = -2;

#define SYNC_LOG(level, function, ...) CLog::Instance()->Log(level, __FILE__, __LINE__, function, __VA_ARGS__)

// Writes the decoded checksum list into path ("wb+": created or emptied); false when the file cannot
// be written.
bool WriteChecksums(const std::string& path, const char* bytes, size_t length)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb+"), &std::fclose);
    if (!file)
        return false;
    const bool written = length == 0 || std::fwrite(bytes, 1, length, file.get()) == length;
    return std::fclose(file.release()) == 0 && written;
}

// Reads the syncUlDlRsp entries of the list element (the main position) into rsp.rspList, walking the
// entries rsp holds beforehand, one per local file. 0, or -1 when a checksum file could not be written
// (that entry then names no file, so nobody compares against a missing list).
int SyncFileParse(CMarkup xml, SyncFileRsp& rsp)
{
    const char* const fn = "SyncFileParse";
    const std::vector<SyncUlDlRsp> files = rsp.rspList;
    std::vector<SyncUlDlRsp> read;
    size_t next = 0;
    int result = 0;
    while (xml.FindChildElem("syncUlDlRsp")) {
        xml.IntoElem();
        SyncUlDlRsp entry;
        entry.contentID = ChildText(xml, "contentID");
        entry.contentName = ChildText(xml, "contentName");
        entry.taskID = ChildText(xml, "taskID");
        entry.redirectionUrl = ChildText(xml, "redirectionUrl");
        entry.fileSize = ChildText(xml, "fileSize");
        entry.chunkSize = ChildText(xml, "chunkSize");
        entry.fileVersion = ChildText(xml, "fileVersion");
        entry.fileEtag = ChildText(xml, "fileEtag");
        const std::string checksums = ChildText(xml, "fileCheckSumList");
        xml.OutOfElem();

        char* buffer = nullptr;
        int capacity = 0;
        if (!CBase64::AllocDecodeBufferEx(checksums.c_str(), &buffer, &capacity) || buffer == nullptr) {
            read.push_back(std::move(entry));
            continue;
        }
        if (next >= files.size() || files[next].localPath.empty()) {
            SYNC_LOG(CLOG_ERROR, fn, "not enough files for syncfile response");
            CBase64::FreeDecodeBuffer(buffer);
            break;
        }
        const std::string& path = files[next++].localPath;
        const int length = checksums.empty() ? 0 : CBase64::DecodeBinary(checksums.c_str(), buffer);
        if (WriteChecksums(path, buffer, static_cast<size_t>(length))) {
            entry.localPath = path;
        } else {
            SYNC_LOG(CLOG_ERROR, fn, "the checksum list of %s cannot be written to %s",
                     entry.contentID.c_str(), path.c_str());
            result = -1;
        }
        CBase64::FreeDecodeBuffer(buffer);
        read.push_back(std::move(entry));
    }
    rsp.rspList = std::move(read);
    return result;
}

// Reads a reply of either request: result / <resName> / <listName> / syncUlDlRsp...
int ParseSyncFile(const std::string& reply, SyncFileRsp& rsp, const char* resName, const char* listName,
                  const char* function, int (*readResult)(const std::string&, CMarkup&, const char*))
{
    CMarkup xml;
    const int code = readResult(Utf8ToAnsi(reply), xml, function);
    if (code != 0)
        return code;
    if (!xml.FindChildElem(resName))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    if (!xml.FindChildElem(listName))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    return SyncFileParse(xml, rsp);
}

void AddUploadInfo(CMarkup& xml, const tagUploadContentInfo& info)
{
    xml.AddChildElem("uploadContentInfo");
    xml.IntoElem();
    xml.AddChildElem("contentName", info.contentName);
    xml.AddChildElem("contentSize", info.contentSize);
    xml.AddChildElem("contentDesc", info.contentDesc);
    xml.AddChildElem("contentTAGList", info.contentTAGList);
    xml.AddChildElem("comlexFlag", info.comlexFlag);
    xml.AddChildElem("comlexCID", info.comlexCID);
    xml.AddChildElem("updateContentID", info.contentID);
    // The server expects this shape here: no resource ids, one empty item.
    xml.AddChildElem("resCID");
    xml.SetChildAttrib("length", 0LL);
    xml.IntoElem();
    xml.AddChildElem("item");
    xml.OutOfElem();
    xml.AddChildElem("digest", info.digest);
    xml.AddChildElem("fileEtag", info.fileEtag);
    xml.AddChildElem("fileVersion", info.fileVersion);
    xml.OutOfElem();
}

SyncFileRsp PrefilledRsp(const std::vector<std::string>& localPaths, void* user)
{
    SyncFileRsp rsp;
    rsp.pUser = user;
    for (const std::string& path : localPaths) {
        SyncUlDlRsp entry;
        entry.localPath = path;
        rsp.rspList.push_back(std::move(entry));
    }
    return rsp;
}

// Logs the request and sends it blocking; the reply is read by parse into a response that holds the
// caller's local files, which callback then receives. The parser's result, or the transport's.
int Exchange(const tagServerBlock& session, const char* fn, const CMarkup& xml, const tagServerPost& post,
             const std::vector<std::string>& localPaths, CIUploadAndDownload::SyncFileCallback callback,
             void* user, int (*parse)(const std::string&, SyncFileRsp&))
{
    SYNC_LOG(CLOG_INFO, fn, "%s", xml.GetDoc().c_str());
    std::string reply;
    const int status = CServerFrame::Post(session, post, false, nullptr, nullptr, reply);
    if (status != 0)
        return status;
    SyncFileRsp rsp = PrefilledRsp(localPaths, user);
    const int result = parse(reply, rsp);
    if (callback)
        callback(result, rsp);
    return result;
}

} // namespace

int CIUploadAndDownload::syncUploadFile(SyncUploadFileParam& param, SyncFileCallback callback, bool,
                                        void* user)
{
    CServerOperation op("CIUploadAndDownload::syncUploadFile", m_block, "syncUploadFile");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("syncUploadFileReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("uploadFileInfoList");
    op.xml.SetChildAttrib("length", static_cast<long long>(param.uploadFileInfoList.size()));
    op.xml.IntoElem();
    for (const tagUploadContentInfo& info : param.uploadFileInfoList)
        AddUploadInfo(op.xml, info);
    op.xml.OutOfElem();
    op.xml.AddChildElem("syncType", std::to_string(param.syncType));
    op.xml.OutOfElem();
    return Exchange(op.session, op.function, op.xml, XmlPost(op.xml, param.ignoreEvent), param.localPaths,
                    callback, user, &ParseSyncUploadFile);
}

int CIUploadAndDownload::syncDownloadFile(SyncDownloadFilePara& param, SyncFileCallback callback, bool,
                                          void* user)
{
    CServerOperation op("CIUploadAndDownload::syncDownloadFile", m_block, "syncDownloadFile");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("syncDownloadFileReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("downloadFileInfoList");
    op.xml.SetChildAttrib("length", static_cast<long long>(param.downloadFileInfoList.size()));
    op.xml.IntoElem();
    for (const tagLiteFileVerInfo& info : param.downloadFileInfoList) {
        op.xml.AddChildElem("liteFileVerInfo");
        op.xml.IntoElem();
        op.xml.AddChildElem("contentID", info.contentID);
        op.xml.AddChildElem("fileVersion", info.fileVersion);
        op.xml.OutOfElem();
    }
    op.xml.OutOfElem();
    op.xml.OutOfElem();
    return Exchange(op.session, op.function, op.xml, XmlPost(op.xml, param.ignoreEvent), param.localPaths,
                    callback, user, &ParseSyncDownloadFile);
}

int CIUploadAndDownload::ParseSyncUploadFile(const std::string& reply, SyncFileRsp& rsp)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseSyncUploadFile");
    return ParseSyncFile(reply, rsp, "syncUploadFileRes", "syncUploadRspList",
                         "CIUploadAndDownload::ParseSyncUploadFile", &ReadResult);
}

int CIUploadAndDownload::ParseSyncDownloadFile(const std::string& reply, SyncFileRsp& rsp)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseSyncDownloadFile");
    return ParseSyncFile(reply, rsp, "syncDownloadFileRes", "syncDownloadRspList",
                         "CIUploadAndDownload::ParseSyncDownloadFile", &ReadResult);
}
