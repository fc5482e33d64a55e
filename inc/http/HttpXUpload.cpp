// CHttpX's uploads: the whole-file upload on a thread of its own (CUploadWorker) and the ranged upload
// on the asynchronous machinery (CRangedUpload).
#include "inc/http/HttpX.h"

#include "Logger/FuncTrace.h"
#include "inc/http/RangedUpload.h"
#include "inc/http/TaskInfo.h"
#include "inc/http/UploadWorker.h"
#include "service/Log.h"

#include <string>
#include <thread>

// Returns 0 once the thread is started, -1 for a null record or when no thread starts. The thread
// keeps the bare pointer, so the record must outlive the worker.
int CHttpX::AsyncUploadHttpFile(tagTaskInfo* task)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::AsyncUploadHttpFile");
    if (task == nullptr)
        return -1;
    try {
        std::thread thread([task] { CUploadWorker(task).Run(); });
        CLog::Instance()->Log(CLOG_DEBUG, __FILE__, __LINE__, "CHttpX::AsyncUploadHttpFile",
                              "Create thread AsyncUploadProc, ThreadID[%lu]",
                              static_cast<unsigned long>(std::hash<std::thread::id>()(thread.get_id())));
        thread.detach();
        return 0;
    } catch (...) {
        // Without a thread nobody would end the record: end it here, so the owner's wait returns.
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CHttpX::AsyncUploadHttpFile",
                              "no thread for %s", task->strLocalPath.c_str());
        // Status first, then Notify, so that the owner wakes to a record already marked as failed.
        task->SetStatus(STATUS_FAILED | STATUS_UPLOAD);
        task->Notify();
        return -1;
    }
}

// Returns Start's code: ERR_HTTPX_SUCCESS means the first part was handed to the asynchronous
// loop, not that the file arrived.
int CHttpX::AsyncUploadFilePartially(tagTaskInfo* task)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::AsyncUploadFilePartially");
    if (task == nullptr)
        return -1;
    return CRangedUpload::Start(task);
}

// Rewrites the two header lines in place; one that is absent or lacks its line break is left
// alone, and the result is always 0. rawLength counts file bytes, bodyLength the bytes sent: 300
// raw bytes packed into 120 give "Content-Length:120".
int CHttpX::setHeaderRanges(std::string& header, const uint64_t& offset, unsigned rawLength,
                            unsigned bodyLength)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::setHeaderRanges");
    const std::string range = "Range: bytes=";
    size_t start = header.find(range);
    // npos is carried into end, so one test covers both a missing line and a missing line break.
    size_t end = start == std::string::npos ? start : header.find("\r\n", start);
    if (end != std::string::npos)
        header.replace(start, end - start,
                       range + std::to_string(offset) + "-" + std::to_string(offset + rawLength));
    const std::string length = "Content-Length:";
    start = header.find(length);
    end = start == std::string::npos ? start : header.find("\r\n", start);
    if (end != std::string::npos)
        header.replace(start, end - start, length + std::to_string(bodyLength));
    return 0;
}
