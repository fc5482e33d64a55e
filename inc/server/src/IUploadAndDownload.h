// CIUploadAndDownload: the transfer interface "/devapp/IUploadAndDownload" of the cloud disk, a server
// class of the request frame (ServerFrame.h). A transfer has two steps: an XML request here yields the
// transfer address and task id, then the transport (CHttpX) moves the bytes on a tagTaskInfo the caller
// owns. CAas::InitServer gives the class the session after every sign-in and token refresh; the SDK
// facade calls the operations; the completion dispatcher calls the Parse functions and the completion
// routines by kind (3000..3003, 4001..4003, 7001, 7002, 7005).
//
//   uploads (UploadRequest.cpp, UploadTaskQuery.cpp): first step with content dedupe (isNeedUpload),
//       the transfer header, pending upload tasks queried and deleted
//   downloads (DownloadRequest.cpp, DownloadFileEx.cpp): the first step alone or chained into a
//       transfer record, the transfer header, downloadFileEx with its watcher thread
//   sync disk (SyncDiskFile.cpp, SyncServlet.cpp): checksum lists of the server's copies written into
//       local files, the delta servlets (a multipart document up, the differing ranges down)
//   offline tasks, log upload and feedback (OfflineTask.cpp, LogFeedback.cpp)
//
// Requests copy the session (address, header block) whole under the shared header lock, so an init on
// another thread never shows them half a header. Sizes and ranges are 64-bit throughout.
#pragma once

#include "inc/server/src/DownloadRecords.h"
#include "inc/server/src/OfflineRecords.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/SyncTransferRecords.h"
#include "inc/server/src/UploadRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CMarkup;
struct tagServerPost;
struct tagTaskInfo;

class CIUploadAndDownload
{
public:
    using PcUploadCallback = void (*)(int result, const tagPcUploadFileRequestRet& ret);
    using UploadTaskCallback = void (*)(int result, std::vector<tagUploadTaskInfo>& tasks);
    using DelTaskCallback = void (*)(int& result);
    using DownloadUrlCallback = void (*)(int result, const RealUrls& urls);
    using DownloadFileExCallback = void (*)(int result, const tagDownloadFileExRet& ret);
    using SyncFileCallback = void (*)(int result, const SyncFileRsp& rsp);
    using SyncUploadServletCallback = void (*)(int result, const SyncUploadServletRsp& rsp);
    using SyncDownloadServletCallback = void (*)(int result, const SyncDownloadServletRsp& rsp);

    // The multipart boundary of the engine's delta documents (both directions).
    static constexpr const char* kDeltaBoundary = "-----------------------7d9950509b4";

    // Builds the header block (its session line and safe-box channel only with a session id) and
    // stores it with the address. The token is never logged.
    static void InitIUploadAndDownload(const std::string& user, const std::string& oseUrl,
                                       const std::string& token, const std::string& deviceId,
                                       const std::string& sessionId);

    // ---- uploads ----

    // First upload step. Blocking (sent with "GET", the XML body going with it): the parser's result,
    // the server's code included. Asynchronous: key ret.lpFunction, kind 3000. -1 before init.
    static int PcUploadFileRequest(const tagPcUploadFileRequestParam& param, tagPcUploadFileRequestRet& ret,
                                   bool async);
    // The reply in the system code page; appends to ret.newContentIDList.
    static int ParsePcUploadFileRequest(const std::string& reply, tagPcUploadFileRequestRet& ret);
    // Completion of kind 3000; a null callback is skipped.
    static void PcUploadFileRequestCallBack(const std::string& body, int status, void* callback);
    // The header block of one upload transfer (the class block is not part of it). 0; -1 with an
    // empty header when a value would break the block (a name with a control character, a line end in
    // any value).
    static int MakeUploadFileHttpHeader(const tagMakeUploadFileHttpHeaderParam& param,
                                        tagMakeUploadFileHttpHeaderRet& ret);

    // Pending upload tasks; a null callback blocks, otherwise asynchronous (kind 3001). -1 before init.
    static int syncUploadTaskInfo(const tagSyncUploadTaskInfoPara& param,
                                  std::vector<tagUploadTaskInfo>& tasks, UploadTaskCallback callback);
    // The reply as received (UTF-8); appends to tasks.
    static int ParseGetPcUploadTaskRequest(const std::string& reply, std::vector<tagUploadTaskInfo>& tasks);
    static void getUploadTaskCallback(const std::string& body, int status, void* callback);
    // Deletes an upload task. Asynchronous: key callback, kind 3002. -1 before init.
    static int delUploadTask(const std::string& account, const std::string& taskID,
                             const std::string& fileName, const std::string& path, DelTaskCallback callback,
                             bool async);
    // -1 without a result element (nothing logged).
    static int ParseGetPcDelTaskRequest(const std::string& reply, int& result);
    static void delUploadTaskCallback(const std::string& body, int status, void* callback);

    // ---- downloads ----

    // The first step for task, then its transfer. Every failure ends the task (status 0x8000, the
    // reply text in strResponse, event signalled last). -1 for a null task or a file that is not open.
    static int pcDownloadFileRequest(const DOWNLOADPARA& param, tagTaskInfo* task, bool async);
    // 0 with the address, 1 when the reply names none; the reply as the caller has it.
    static int ParseDownloadResponse(const std::string& reply, std::string& address);
    // The result code of a reply alone.
    static int ResponseCode(const std::string& reply);
    // The first step alone. Asynchronous: key callback, kind 7001; blocking calls callback too.
    static int getDownloadUrl(const DOWNLOADPARA& param, DownloadUrlCallback callback, bool async);
    // The first step with a list of addresses. Asynchronous: key ret.lpFunction, kind 7002. -1 before init.
    static int downloadRequest(const tagDownloadRequestParam& param, tagDownloadRequestRet& ret, bool async);
    // The reply as received (UTF-8).
    static int ParseDownloadRequest(const std::string& reply, tagDownloadRequestRet& ret);
    // Accept-Encoding and Range lines as asked, the Accept line, then the class block.
    static void MakeDownloadFileHttpHeader(const tagMakeDownloadFileHttpHeaderParam& param,
                                           tagMakeDownloadFileHttpHeaderRet& ret);
    // Downloads contentID into localFile (replacing what it held) and calls callback from a watcher
    // thread: 0 when the transfer succeeded, -1 otherwise. Always 0.
    static int downloadFileEx(const std::string& MSISDN, const std::string& contentID,
                              const std::string& path, const std::string& localFile,
                              DownloadFileExCallback callback);
    static unsigned CheckdownloadFileExProc(void* context);

    // ---- sync disk ----

    // Blocking whatever async says. Writes each reply entry's decoded checksum list into the next file
    // of param.localPaths and names it in the entry's localPath; calls callback (when set) with the
    // result before returning. -2 before init; the transport's code on a failed exchange (no callback);
    // -1 to the callback when a checksum file could not be written.
    static int syncUploadFile(SyncUploadFileParam& param, SyncFileCallback callback, bool async, void* user);
    static int syncDownloadFile(SyncDownloadFilePara& param, SyncFileCallback callback, bool async,
                                void* user);
    // The reply as received (UTF-8); rsp.rspList holds one entry per local file beforehand.
    static int ParseSyncUploadFile(const std::string& reply, SyncFileRsp& rsp);
    static int ParseSyncDownloadFile(const std::string& reply, SyncFileRsp& rsp);

    // Posts the multipart document param.localFile to param.url, streamed from disk. Blocking: calls
    // callback (when set) before returning. Asynchronous: completes through the dispatcher (kind 7005)
    // with key callback. -1 when the document cannot be opened (no callback).
    static int SyncUploadServlet(const SyncUploadServletPara& param, SyncUploadServletCallback callback,
                                 bool async, void* user);
    // -50 for an empty reply or one without "result", -1 without "syncUploadRsp".
    static int ParseSyncUploadResponse(std::string reply, SyncUploadServletRsp& rsp);
    // The servlet upload's header block for a document of size bytes.
    static std::string SyncUploadServletHeader(int64_t size, const std::string& boundary, bool ignoreEvent);
    // Asks param.url for the ranges and writes the answer into param.localFile (replacing what it
    // held). The result is 0 when the transfer succeeded, else its status word; callback (when set)
    // receives it on every outcome. Asynchronous: the same on a thread of its own; 0 when started.
    static int SyncDownloadServlet(const SyncDownloadServletPara& param, SyncDownloadServletCallback callback,
                                   bool async, void* user);

    // ---- offline tasks, log upload, feedback ----

    // Asynchronous: key ret.lpFunction, kinds 4001..4003. Blocking: the parser's result.
    static int addOffLineTask(const ADDOFFLINEPARA& param, ADDOFFLINERET& ret, bool async);
    // Blocking: 1 when the list is complete (as many entries as its length says), 0 when not.
    static int getOffLine(const GETOFFLINEPARA& param, GETOFFLINERET& ret, bool async);
    // The reply in the system code page; appends to list.
    static int ParseGetOfflineResponse(const std::string& reply, std::vector<OFFLINE>& list);
    static int updateOffLineTask(const UPDATEOFFLINEPARA& param, UPDATEOFFLINERET& ret, bool async);

    // Blocking only (the asynchronous form sends nothing and returns -1); form values URL-encoded.
    static int UploadLogFileRequest(const tagUploadLogRequestParam& param, tagUploadLogRequestRet& ret,
                                    bool async);
    static int ParseUploadLogFileRequest(const std::string& reply, tagUploadLogRequestRet& ret);
    static int FeedBack(const tagFeedbackParam& param, bool async);
    static int ParseFeedBack(const std::string& reply);

private:
    friend struct CUploadAndDownloadProbe; // tests read the session

    CIUploadAndDownload() = default;
    ~CIUploadAndDownload() = default;

    // Completion of the asynchronous first download step; key is the task.
    static void downloadFstStepCallback(const std::string& body, int status, void* key, void* user,
                                        const std::string& statusText);
    // The transfer of a task whose url is set: on a transport thread, or on this one.
    static int download(tagTaskInfo* task, bool async);

    // A copy of the current session, taken whole under the header lock.
    static tagServerBlock Session();
    // A request of this class: the path, the class prolog and the document, the ignore-event line.
    static tagServerPost XmlPost(const CMarkup& xml, bool ignoreEvent);
    // Loads reply onto its root "result" and returns the resultCode; -50 (logged at ERROR with the
    // reply) without it.
    static int ReadResult(const std::string& reply, CMarkup& xml, const char* function);

    static tagServerBlock m_block;
};
