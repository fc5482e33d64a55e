// CIUploadAndDownload::downloadFileEx: a download of one file into a local path whose outcome reaches
// the caller's callback from a watcher thread of its own. The watcher owns the transfer record: it
// reports once the record shows an end state and destroys it only after the transport has signalled
// the record's event (the transport always does), so the record never outlives nor predeceases its
// transfer.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/TaskInfo.h"
#include "service/Log.h"

#include <future>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

struct tagDownloadFileExContext
{
    CIUploadAndDownload::DownloadFileExCallback callback = nullptr;
    tagTaskInfo* task = nullptr;
    // Ready once the first step has let go of the task: a task that ends at once (a file that cannot
    // be opened) must not be destroyed while the first step still ends it.
    std::future<void> started;
};

// The watcher looks at the status at least once a second; the event wakes it at once.
constexpr int kPollMs = 1000;

} // namespace

int CIUploadAndDownload::downloadFileEx(const std::string& MSISDN, const std::string& contentID,
                                        const std::string& path, const std::string& localFile,
                                        DownloadFileExCallback callback)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::downloadFileEx");
    DOWNLOADPARA param;
    param.MSISDN = MSISDN;
    param.contentID = contentID;
    param.path = path;
    auto* task = new tagTaskInfo(localFile, 0, 0, 0);
    {
        // A fresh download: whatever the file held before must not stay behind the new bytes.
        std::lock_guard lock(task->csFile);
        if (task->hFile != tagTaskInfo::kInvalidFile && ::ftruncate(task->hFile, 0) != 0)
            CLog::Instance()->Log(CLOG_WARN, __FILE__, __LINE__, "CIUploadAndDownload::downloadFileEx",
                                  "cannot empty %s", localFile.c_str());
    }
    std::promise<void> started;
    auto context = std::make_unique<tagDownloadFileExContext>();
    context->callback = callback;
    context->task = task;
    context->started = started.get_future();
    // The watcher starts first: without it nobody could own the record once the transfer runs.
    try {
        std::thread([raw = context.get()] { CheckdownloadFileExProc(raw); }).detach();
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CIUploadAndDownload::downloadFileEx",
                              "the watcher thread could not be started; %s is not downloaded",
                              localFile.c_str());
        delete task;
        return 0;
    }
    context.release(); // the watcher's now
    pcDownloadFileRequest(param, task, true);
    started.set_value();
    return 0;
}

unsigned CIUploadAndDownload::CheckdownloadFileExProc(void* context)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::CheckdownloadFileExProc");
    std::unique_ptr<tagDownloadFileExContext> owned(static_cast<tagDownloadFileExContext*>(context));
    tagTaskInfo* task = owned->task;
    owned->started.wait();
    int result = -1;
    for (;;) {
        const unsigned status = task->GetTaskState();
        if (status & STATUS_SUCC) {
            result = 0;
            break;
        }
        if (status & STATUS_ENDED_MASK) // failed, aborted, paused or changed under way: all end it
            break;
        task->heventDelete->Wait(kPollMs);
    }
    tagDownloadFileExRet ret;
    ret.localPath = task->strLocalPath;
    try {
        if (owned->callback)
            owned->callback(result, ret);
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CIUploadAndDownload::CheckdownloadFileExProc",
                              "the callback of %s threw", ret.localPath.c_str());
    }
    task->heventDelete->Wait(plat::Event::kInfinite);
    delete task;
    return 0;
}
