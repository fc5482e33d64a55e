// CHttpX's downloads into a transfer record (CDownloadWorker), fetches into a string and the
// reachability probe.
#include "inc/http/HttpX.h"

#include "Logger/FuncTrace.h"
#include "inc/http/DownloadWorker.h"
#include "inc/http/TaskInfo.h"
#include "inc/toolsHelp/StringCoding.h"
#include "service/Log.h"

#include <functional>
#include <memory>
#include <thread>

namespace {

#define HTTPX_LOG(level, function, ...)                                                                      \
    CLog::Instance()->Log(level, __FILE__, __LINE__, function, __VA_ARGS__)

// Must be called before detach: a detached std::thread reports the empty id.
unsigned long ThreadNumber(const std::thread& thread)
{
    return static_cast<unsigned long>(std::hash<std::thread::id>()(thread.get_id()));
}

// Runs on the caller's thread or on one of its own, and catches what the request or the callback
// throws, as an exception leaving a thread's function would end the process.
int DownloadToStringProc(tagDownloadToStringParam* record)
{
    try {
        tagSyncClientHTTPServerParam request(record->strUrl, record->strHeader, record->strBody, "GET", "");
        int result = -1;
        record->strResult = CHttpX::SyncClientHTTPServer(request, result);
        record->nResult = result;
        // A failed request leaves its code in nResult and an empty strResult. The callback gets
        // just the text, so it sees a failure as an empty string.
        if (result != 0)
            record->strResult.clear();
        if (record->lpCallBack != nullptr)
            record->lpCallBack(record->strResult);
    } catch (...) {
        HTTPX_LOG(CLOG_ERROR, "CHttpX::DownloadToStringProc", "Exception Error %s[%p]",
                  "CHttpX::DownloadToStringProc", static_cast<void*>(record));
    }
    return 0;
}

} // namespace

// Returns 0 once the thread is started, which says nothing about the download; the outcome reaches
// the owner through the record. The thread holds the bare pointer, so the record must outlive it.
int CHttpX::AsyncDownLoadHttpFile(tagTaskInfo* task)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::AsyncDownLoadHttpFile");
    if (task == nullptr)
        return -1;
    int result = -1;
    try {
        std::thread thread([task] {
            try {
                CDownloadWorker(task).Run("GET");
            } catch (...) {
                HTTPX_LOG(CLOG_ERROR, "CHttpX::AsyncDownLoadProc", "Exception Error [%s(%p)]",
                          "CHttpX::AsyncDownLoadProc", static_cast<void*>(task));
            }
        });
        HTTPX_LOG(CLOG_DEBUG, "CHttpX::AsyncDownLoadHttpFile",
                  "Create thread AsyncDownLoadProc, ThreadID[%lu]", ThreadNumber(thread));
        thread.detach();
        result = 0;
    } catch (...) {
        // Without a thread nobody would end the record: end it here, so the owner's wait returns.
        task->SetStatus(STATUS_ABORTED | STATUS_DOWNLOAD);
        task->Notify();
    }
    HTTPX_LOG(CLOG_TRACE, "CHttpX::AsyncDownLoadHttpFile", "endof  iRet = %d\n\n", result);
    return result;
}

// Runs the worker on the calling thread and returns its result, so the call lasts as long as the
// transfer.
int CHttpX::SyncDownLoadHttpFileEx(tagTaskInfo* task, const std::string& method)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::SyncDownLoadHttpFileEx");
    if (task == nullptr)
        return -1;
    return CDownloadWorker(task).Run(method);
}

// Without a callback the request runs here and fills param. With one, a thread works on a copy:
// param stays as it was, the text goes to the callback, and 0 means just that the thread started.
int CHttpX::DownloadToString(tagDownloadToStringParam& param)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::DownloadToString");
    HTTPX_LOG(CLOG_TRACE, "CHttpX::DownloadToString", "%s %s %s", param.strUrl.c_str(),
              param.strHeader.c_str(), param.strBody.c_str());
    if (param.lpCallBack == nullptr) {
        // The outcome is in the record; the result says nothing about it.
        DownloadToStringProc(&param);
        return -1;
    }
    int result = -1;
    try {
        auto copy = std::make_unique<tagDownloadToStringParam>(param);
        // Ownership passes in two steps: if the thread can't be created, copy still frees the
        // record; once it exists, the thread's owned does, and copy lets go without touching the
        // record, which may already be gone.
        std::thread thread([record = copy.get()] {
            std::unique_ptr<tagDownloadToStringParam> owned(record);
            DownloadToStringProc(record);
        });
        copy.release();
        HTTPX_LOG(CLOG_DEBUG, "CHttpX::DownloadToString", "Create thread DownloadToStringProc, ThreadID[%lu]",
                  ThreadNumber(thread));
        thread.detach();
        result = 0;
    } catch (...) {
        result = -1;
    }
    HTTPX_LOG(CLOG_TRACE, "CHttpX::DownloadToString", "endof  iRet = %d\n\n", result);
    return result;
}

// With a callback, returns what AsyncClientHTTPServer returns and leaves ret untouched; without
// one, waits, fills ret and returns 0 whether or not the request succeeded.
int CHttpX::ConnectUrlReturn(const tagConnectUrlReturnParam& param, tagConnectUrlReturnRet& ret,
                             void (*callback)(int, const tagConnectUrlReturnRet&))
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::ConnectUrlReturn");
    const std::string url = AnsiToUtf8(param.strUrl);
    const std::string header = AnsiToUtf8(param.strHeader);
    const std::string method = AnsiToUtf8(param.strMethod);
    const std::string body = AnsiToUtf8(param.strBody);
    if (callback != nullptr) {
        tagAsyncClientHTTPServerParam request(url, header, body, method, ConnectUrlReturnCallback,
                                              reinterpret_cast<void*>(callback), nullptr, "");
        return AsyncClientHTTPServer(request);
    }
    tagSyncClientHTTPServerParam request(url, header, body, method, "");
    ParseConnectUrlReturn(SyncClientHTTPServer(request), ret);
    return 0;
}

// Turns key back into the function pointer ConnectUrlReturn packed into it; both casts must keep
// the same signature. ret lives on this stack, so the callback must copy what it wants to keep.
void CHttpX::ConnectUrlReturnCallback(const std::string& body, int, void* key, void*, const std::string&)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::ConnectUrlReturnCallback");
    HTTPX_LOG(CLOG_TRACE, "CHttpX::ConnectUrlReturnCallback", "%s", Utf8ToAnsi(body).c_str());
    tagConnectUrlReturnRet ret;
    ParseConnectUrlReturn(body, ret);
    // The probe's answer is the text itself: a failure arrives as the error's number in strContent.
    auto callback = reinterpret_cast<void (*)(int, const tagConnectUrlReturnRet&)>(key);
    if (callback != nullptr)
        callback(0, ret);
}

// Converts the text from UTF-8 without examining it; the result is always 0.
int CHttpX::ParseConnectUrlReturn(const std::string& body, tagConnectUrlReturnRet& ret)
{
    ret.strContent = Utf8ToAnsi(body);
    return 0;
}
