// CIUploadAndDownload: the two delta servlets of the sync disk. SyncUploadServlet posts the engine's
// multipart/mixed document (matched blocks by range, literal blocks with their bytes) streamed from
// disk, so a delta of any size costs no memory; SyncDownloadServlet asks for the ranges the local file
// lacks and has the transport write the multipart answer into a local file.
//
// The asynchronous forms run the blocking exchange on a thread of their own: the upload then completes
// through the dispatcher (kind 7005) as any asynchronous request does, the download calls its callback
// there and destroys its transfer record, so neither leaks a record nor loses its outcome.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/CurlRequest.h"
#include "inc/http/HttpErrorMap.h"
#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A stall of this long ends the exchange (the transport's bound for one transfer).
constexpr unsigned long kServletTimeoutMs = 60000;

#define SERVLET_LOG(level, function, ...)                                                                    \
    CLog::Instance()->Log(level, __FILE__, __LINE__, function, __VA_ARGS__)

// A descriptor closed with its owner.
struct CFileDescriptor
{
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int m_fd;
};

struct tagServletReply
{
    int status = -1; // 0 when a reply arrived, else the transport's code
    std::string body;
    std::string head;
};

// POSTs the document behind fd (size bytes) to url, read piece by piece as libcurl asks for it.
tagServletReply PostDocument(const std::string& url, const std::string& header, int fd, int64_t size)
{
    tagServletReply reply;
    CCurlRequest request;
    if (!request.Prepare(url, "POST", header, kServletTimeoutMs)) {
        reply.status = ERR_HTTPX_OPEN_REQUEST;
        return reply;
    }
    off_t offset = 0;
    request.SetBodyReader(static_cast<uint64_t>(size), [fd, &offset](char* buffer, size_t max) -> size_t {
        const ssize_t n = ::pread(fd, buffer, max, offset);
        if (n < 0)
            return CCurlRequest::kReadAbort;
        offset += n;
        return static_cast<size_t>(n);
    });
    const int code = request.Perform();
    if (code != 0) {
        reply.status = CHttpErrorMap::SyncResult(code, request.ReplyStarted());
        reply.body = std::to_string(reply.status);
        return reply;
    }
    reply.status = 0;
    reply.body = std::move(request.Body());
    reply.head = request.RawHeaders();
    return reply;
}

// Runs work on a detached thread; false (work not run) when no thread can be had.
bool RunDetached(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

std::string RangeText(const tagDiffRange& range)
{
    return std::to_string(range.start) + "-" + std::to_string(range.end);
}

// The download servlet's exchange on this thread; callback (when set) gets the outcome, the record is
// gone afterwards.
int RunDownloadServlet(const SyncDownloadServletPara& param, const std::string& header,
                       const std::string& body, CIUploadAndDownload::SyncDownloadServletCallback callback,
                       void* user)
{
    auto task = std::make_unique<tagTaskInfo>(param.localFile, 0, 0, 0);
    {
        // The answer replaces the file: stale bytes behind it would read as further parts.
        std::lock_guard lock(task->csFile);
        if (task->hFile != tagTaskInfo::kInvalidFile && ::ftruncate(task->hFile, 0) != 0)
            task->SetStatus(STATUS_FAILED);
    }
    task->strHeader = header;
    task->strUrl = param.url;
    task->strBody = body;
    if ((task->GetTaskState() & STATUS_FAILED) == 0)
        CHttpX::SyncDownLoadHttpFileEx(task.get(), "GET");
    const unsigned status = task->GetTaskState();
    const int result = (status & STATUS_SUCC) ? 0 : static_cast<int>(status);
    SyncDownloadServletRsp rsp;
    rsp.pUser = user;
    rsp.localFile = param.localFile;
    if (callback)
        callback(result, rsp);
    return result;
}

} // namespace

std::string CIUploadAndDownload::SyncUploadServletHeader(int64_t size, const std::string& boundary,
                                                         bool ignoreEvent)
{
    std::string header = "X-Content-Size: " + std::to_string(size) + "\r\n";
    header += "Content-Type: multipart/mixed;boundary=\"" + boundary + "\"\r\n";
    header += "Range: bytes=0-" + std::to_string(size - 1) + "\r\n";
    if (ignoreEvent)
        header += CServerFrame::kIgnoreEventLine;
    return header;
}

int CIUploadAndDownload::SyncUploadServlet(const SyncUploadServletPara& param,
                                           SyncUploadServletCallback callback, bool async, void* user)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::SyncUploadServlet");
    const char* const fn = "CIUploadAndDownload::SyncUploadServlet";
    auto document = std::make_shared<CFileDescriptor>(::open(param.localFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {
    };
    if (document->m_fd < 0 || ::fstat(document->m_fd, &info) != 0) {
        SERVLET_LOG(CLOG_WARN, fn, "file [%s] not exist", param.localFile.c_str());
        return -1;
    }
    const int64_t size = static_cast<int64_t>(info.st_size);
    const std::string header = SyncUploadServletHeader(size, param.boundary, param.ignoreEvent);
    if (async) {
        const bool started = RunDetached([document, url = param.url, header, size, callback, user] {
            const tagServletReply reply = PostDocument(url, header, document->m_fd, size);
            // As the transport's own completions: -1 for any failed exchange.
            CServerCallBack::AsyncServerCallback(reply.body, reply.status == 0 ? 0 : -1,
                                                 reinterpret_cast<void*>(callback), user, reply.head);
        });
        return started ? 0 : -1;
    }
    const tagServletReply reply = PostDocument(param.url, header, document->m_fd, size);
    SyncUploadServletRsp rsp;
    rsp.pUser = user;
    // A failed exchange leaves no reply to read.
    const int result = reply.status == 0 ? ParseSyncUploadResponse(reply.body, rsp) : SERVER_PARSE_ERROR;
    SERVLET_LOG(CLOG_DEBUG, fn, "parse sync upload response with result %d\r\n", result);
    if (callback)
        callback(result, rsp);
    return result;
}

int CIUploadAndDownload::ParseSyncUploadResponse(std::string reply, SyncUploadServletRsp& rsp)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseSyncUploadResponse");
    // An empty reply says nothing about the new version: no success.
    if (reply.empty())
        return SERVER_PARSE_ERROR;
    CMarkup xml;
    const int code = ReadResult(Utf8ToAnsi(reply), xml, "CIUploadAndDownload::ParseSyncUploadResponse");
    if (code != 0)
        return code;
    if (!xml.FindChildElem("syncUploadRsp"))
        return -1;
    xml.IntoElem();
    rsp.contentID = xml.FindChildElem("contentID") ? xml.GetChildData() : std::string();
    return 0;
}

int CIUploadAndDownload::SyncDownloadServlet(const SyncDownloadServletPara& param,
                                             SyncDownloadServletCallback callback, bool async, void* user)
{
    CServerOperation op("CIUploadAndDownload::SyncDownloadServlet", m_block, "syncDownloadFileServlet");
    std::vector<std::string> ranges;
    for (const tagDiffRange& range : param.diffRangeList)
        ranges.push_back(RangeText(range));
    CServerFrame::AddList(op.xml, "diffRangeList", "diffRange", ranges);
    op.xml.AddChildElem("completed", param.completed ? "1" : "0");
    const tagServerPost post = XmlPost(op.xml, param.ignoreEvent);
    SERVLET_LOG(CLOG_INFO, op.function, "%s", post.strBody.c_str());
    const std::string header = CServerFrame::Header(op.session, post);
    if (!async)
        return RunDownloadServlet(param, header, post.strBody, callback, user);
    const bool started = RunDetached([param, header, body = post.strBody, callback, user] {
        RunDownloadServlet(param, header, body, callback, user);
    });
    return started ? 0 : -1;
}
