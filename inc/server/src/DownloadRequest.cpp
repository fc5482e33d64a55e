// CIUploadAndDownload: the first download step in its three shapes (chained into a transfer record,
// one address, a list of addresses), the transfer it starts, the readers of its replies and the header
// block of a download transfer.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

namespace {

constexpr int kNotInit = -1;

#define DOWNLOAD_LOG(level, function, ...)                                                                   \
    CLog::Instance()->Log(level, __FILE__, __LINE__, function, __VA_ARGS__)

// The first step's document; operation is the int of DOWNLOADPARA or the text of the other record.
template <class Param> CMarkup FirstStep(const Param& param, const std::string& operation)
{
    CMarkup xml;
    xml.AddElem("downloadRequest");
    xml.AddChildElem("appName", param.appName);
    xml.AddChildElem("MSISDN", param.MSISDN);
    xml.AddChildElem("contentID", param.contentID);
    xml.AddChildElem("OwnerMSISDN", param.OwnerMSISDN);
    xml.AddChildElem("entryShareCatalogID", param.entryShareCatalogID);
    xml.AddChildElem("operation", operation);
    xml.AddChildElem("fileVersion", param.fileVersion);
    if (!param.path.empty())
        xml.AddChildElem("path", param.path);
    return xml;
}

bool FileOpen(tagTaskInfo* task)
{
    std::lock_guard lock(task->csFile);
    return task->hFile != tagTaskInfo::kInvalidFile;
}

// Ends a task as failed: status (which closes its file) and reply text first, the event last, so a
// thread woken by the event finds both in place.
void EndTask(tagTaskInfo* task, const std::string* response)
{
    if (response)
        task->SetResponse(*response);
    task->SetStatus(STATUS_FAILED);
    task->Notify();
}

// The addresses of a downloadRequest reply's String: its item children, or the items of its text read
// as a fragment; false when there is none.
bool ReadItems(CMarkup& xml, std::vector<std::string>& items)
{
    CMarkup inner;
    inner.SetDoc(xml.GetChildSubDoc());
    inner.FindElem();
    bool found = false;
    while (inner.FindChildElem("item")) {
        items.push_back(inner.GetChildData());
        found = true;
    }
    if (found)
        return true;
    CMarkup fragment;
    fragment.SetDoc("<String>" + xml.GetChildData() + "</String>");
    fragment.FindElem();
    while (fragment.FindChildElem("item")) {
        items.push_back(fragment.GetChildData());
        found = true;
    }
    return found;
}

} // namespace

int CIUploadAndDownload::pcDownloadFileRequest(const DOWNLOADPARA& param, tagTaskInfo* task, bool async)
{
    const CServerOperation op("CIUploadAndDownload::pcDownloadFileRequest", m_block);
    if (task == nullptr) {
        DOWNLOAD_LOG(CLOG_ERROR, op.function, "退出任务:(名字未知)info == NULL ");
        return -1;
    }
    DOWNLOAD_LOG(CLOG_TRACE, op.function, "%s", task->strLocalPath.c_str());
    if (!FileOpen(task)) {
        DOWNLOAD_LOG(CLOG_ERROR, op.function, "退出任务: %s, info INVALID_HANDLE_VALUE/NULL %p",
                     task->strLocalPath.c_str(), static_cast<void*>(task));
        EndTask(task, nullptr);
        return -1;
    }
    const tagServerPost post = XmlPost(FirstStep(param, std::to_string(param.operation)), param.ignoreEvent);
    const std::string url = op.session.m_strOseUrl + post.strPath;
    const std::string header = CServerFrame::Header(op.session, post);
    if (async) {
        const tagAsyncClientHTTPServerParam request(url, header, post.strBody, "POST",
                                                    &downloadFstStepCallback, task, nullptr, "");
        const int started = CHttpX::AsyncClientHTTPServer(request);
        if (started != 0) {
            const std::string text = std::to_string(started);
            DOWNLOAD_LOG(CLOG_ERROR, op.function, "退出任务: %s, AsyncClientHTTPServer Fail %d %p",
                         task->strLocalPath.c_str(), started, static_cast<void*>(task));
            EndTask(task, &text);
        }
        return started;
    }
    const tagSyncClientHTTPServerParam request(url, header, post.strBody, "POST", "");
    const std::string reply = Utf8ToAnsi(CHttpX::SyncClientHTTPServer(request));
    std::string address;
    if (ParseDownloadResponse(reply, address) != 0) {
        DOWNLOAD_LOG(CLOG_ERROR, op.function, "退出任务: %s, AsyncClientHTTPServer Fail %s %p",
                     task->strLocalPath.c_str(), reply.c_str(), static_cast<void*>(task));
        EndTask(task, &reply);
        return 0; // the failure is in the task
    }
    task->strUrl = address;
    return download(task, false);
}

void CIUploadAndDownload::downloadFstStepCallback(const std::string& body, int, void* key, void*,
                                                  const std::string&)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::downloadFstStepCallback");
    const char* const fn = "CIUploadAndDownload::downloadFstStepCallback";
    auto* task = static_cast<tagTaskInfo*>(key);
    if (task == nullptr)
        return;
    DOWNLOAD_LOG(CLOG_DEBUG, fn, "%s %s", task->strLocalPath.c_str(), body.c_str());
    // A failed exchange's body is its error number, no XML: the reader answers -50.
    const std::string reply = Utf8ToAnsi(body);
    std::string address;
    const int parsed =
        CServerCallBack::CompletionResult(0, fn, [&] { return ParseDownloadResponse(reply, address); });
    if (parsed == 0) {
        task->strUrl = address;
        download(task, true);
        return;
    }
    DOWNLOAD_LOG(CLOG_ERROR, fn, "退出任务 %s ParseDownloadResponse Fail", task->strLocalPath.c_str());
    EndTask(task, &reply);
}

int CIUploadAndDownload::download(tagTaskInfo* task, bool async)
{
    DOWNLOAD_LOG(CLOG_DEBUG, "CIUploadAndDownload::download", "Download %s Header: %s",
                 task->strLocalPath.c_str(), task->strHeader.c_str());
    // Either way the transport ends the task itself, also when its thread cannot start.
    return async ? CHttpX::AsyncDownLoadHttpFile(task) : CHttpX::SyncDownLoadHttpFileEx(task, "GET");
}

int CIUploadAndDownload::ParseDownloadResponse(const std::string& reply, std::string& address)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::ParseDownloadResponse");
    CMarkup xml;
    const int code = ReadResult(reply, xml, "CIUploadAndDownload::ParseDownloadResponse");
    if (code != 0)
        return code;
    address = xml.FindChildElem("String") ? xml.GetChildData() : std::string();
    return address.empty() ? 1 : 0;
}

int CIUploadAndDownload::ResponseCode(const std::string& reply)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::ResponseCode");
    CMarkup xml;
    return ReadResult(reply, xml, "CIUploadAndDownload::ResponseCode");
}

int CIUploadAndDownload::getDownloadUrl(const DOWNLOADPARA& param, DownloadUrlCallback callback, bool async)
{
    const CServerOperation op("CIUploadAndDownload::getDownloadUrl", m_block);
    std::string reply;
    const int status =
        CServerFrame::Post(op.session, XmlPost(FirstStep(param, std::to_string(param.operation)), false),
                           async, reinterpret_cast<void*>(callback), nullptr, reply);
    if (async)
        return status;
    RealUrls urls;
    // A failed exchange leaves no XML to read: -50.
    const int result = ParseDownloadResponse(status == 0 ? reply : std::to_string(status), urls.String);
    if (callback)
        callback(result, urls);
    return result;
}

int CIUploadAndDownload::downloadRequest(const tagDownloadRequestParam& param, tagDownloadRequestRet& ret,
                                         bool async)
{
    const CServerOperation op("CIUploadAndDownload::downloadRequest", m_block);
    if (!op.CheckInit())
        return kNotInit;
    std::string reply;
    const int status =
        CServerFrame::Post(op.session, XmlPost(FirstStep(param, param.operation), param.ignoreEvent), async,
                           reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || status != 0)
        return status;
    return ParseDownloadRequest(reply, ret);
}

int CIUploadAndDownload::ParseDownloadRequest(const std::string& reply, tagDownloadRequestRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::ParseDownloadRequest");
    CMarkup xml;
    const int code = ReadResult(Utf8ToAnsi(reply), xml, "CIUploadAndDownload::ParseDownloadRequest");
    if (code != 0 || !xml.FindChildElem("String"))
        return code;
    if (!ReadItems(xml, ret.item))
        ret.String = xml.GetChildData();
    return 0;
}

void CIUploadAndDownload::MakeDownloadFileHttpHeader(const tagMakeDownloadFileHttpHeaderParam& param,
                                                     tagMakeDownloadFileHttpHeaderRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::MakeDownloadFileHttpHeader");
    std::string header;
    // A ranged download asks for the bytes as they are: a server that compresses ignores the range and
    // sends the whole file, and part of a packed body could not be unpacked anyway.
    if (!param.acceptEncoding.empty() && param.rangeStart.empty())
        header += "Accept-Encoding: " + AnsiToUtf8(param.acceptEncoding) + "\r\n";
    if (!param.rangeStart.empty())
        header += "Range: bytes=" + param.rangeStart + "-" + param.rangeEnd + "\r\n";
    header += "Accept: text/xml, */*\r\n";
    header += Session().m_strHttpHeader;
    ret.header = std::move(header);
}
