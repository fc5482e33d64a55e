// The download job's transfers: one file after the other, each resumed from its local length up to 15
// times (VDDownloadFileTask.h).
#include "vdrive/VDDownloadFileTask.h"

#include "vdrive/TaskProgressDlg.h"
#include "vdrive/VDDownloadPrivate.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/UploadTransfer.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/DownloadRecords.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using misc::LOG_WARN;

namespace {

// Fetches the collected files one at a time, blocking on the window's event until each transfer
// ends. DownloadFileTask starts a whole-file transfer through StartTransfer, and after a failure
// DoResumeDownload repeats it from the working file's current length. Every attempt has a new
// record, attached to the window, and its state is read after the wait. The file's length on disk
// decides where a resume begins and whether the file is already complete. Each file whose transfer
// was started adds one line to results.
constexpr unsigned long kNormalAttributes = 0x80;
constexpr unsigned long kHiddenAttributes = 0x02;

std::string FileName(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole text is returned.
    return path.substr(path.find_last_of('/') + 1);
}

// The working file's length; 0 when it cannot be read.
uint64_t LocalLength(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// A record is freed once its transfer has ended (a running one is kept: the transport writes into it).
void ReleaseRecord(tagTaskInfo* record)
{
    // Runs as the deleter of StartTransfer's shared_ptr, so only when the last holder, job or
    // window, lets go of the record.
    std::unique_ptr<tagTaskInfo> owned(record);
    ReleaseUploadTransfer(owned);
}

} // namespace

// Prepares a record, publishes it to the window and starts the request, without waiting for its
// end. m_pProgressDlg must be set. The caller then waits once on the window's event.
std::shared_ptr<tagTaskInfo> CVDDownloadFileTask::StartTransfer(const tagResumeInfo& info, uint64_t done, bool first)
{
    CCTaskProgressDlg& dlg = *m_pProgressDlg;
    std::shared_ptr<tagTaskInfo> record(
        new tagTaskInfo(info.workingPath, 0, 0, static_cast<unsigned long>(info.attributes)), &ReleaseRecord);
    tagMakeDownloadFileHttpHeaderParam param;
    if (first) {
        // A compressing server may pack the whole file; the transport unpacks it.
        param.acceptEncoding = "gzip, deflate";
    } else {
        // With 400 of 1000 bytes present the range is "400" to "999", as the end is inclusive.
        // Size 0 is handled apart because 0 - 1 would wrap to a huge unsigned number.
        param.rangeStart = std::to_string(done);
        param.rangeEnd = std::to_string(info.size == 0 ? 0 : info.size - 1);
    }
    tagMakeDownloadFileHttpHeaderRet header;
    makeDownloadFileHttpHeader(param, header);
    record->strHeader = header.header;
    // Account and token are not set in this function, so the record gets whatever param holds
    // after makeDownloadFileHttpHeader.
    record->headerParam[0] = param.account;
    record->headerParam[1] = param.token;
    record->headerParam[2] = param.rangeStart;
    // Without a range the transport takes the whole file's size from here and refuses another length.
    record->headerParam[3] = first ? std::to_string(info.size) : param.rangeEnd;
    record->headerParam[4] = param.contentSize;
    record->headerParam[5] = param.acceptEncoding;
    if (!first) {
        std::lock_guard lock(record->csProgress);
        // Progress of a resumed file counts from the bytes already on disk. It is set before
        // AttachTask, so the window does not meet this record with a count of zero.
        record->ullDoneSize = done;
    }
    // The previous record is released once its transfer has ended (the window woke this thread only
    // after its end); the window's timer keeps its own reference while it reads one.
    dlg.AttachTask(record);
    if (VDNetState() == 1) {
        DOWNLOADPARA request;
        request.MSISDN = info.account;
        request.contentID = info.contentId;
        request.fileVersion = first ? "" : "-1";
        request.path = info.cloudPath;
        request.ignoreEvent = info.ignoreEvent;
        // The transport gets a raw pointer; the window's reference and the one returned here keep
        // the record alive.
        vddownload::g_request.load()(request, record.get());
        if (!first)
            TANSY_LOG(LOG_WARN, "Start Resume Download file %s...", FileName(info.workingPath).c_str());
    } else {
        // Counted on the first attempt only, so a file that stays offline through all its retries
        // adds one and not sixteen.
        if (first)
            ++m_nNetFailCount;
        else
            TANSY_LOG(LOG_WARN, "Net work is  breaking...Resume Download file %s failed!",
                      FileName(info.workingPath).c_str());
        {
            std::lock_guard lock(record->csStatus);
            // No transport will report on this record, so it is marked failed and notified here;
            // the caller goes on to wait just as after a real request.
            record->SetStatus(STATUS_FAILED);
        }
        record->Notify();
    }
    dlg.m_bTaskRunning = 1;
    return record;
}

// Returns 0 when the loop ends, also when a quit is noticed between two files, and -1 when a
// cancel or quit is noticed after a wait. The interrupted file then gets a cancelled line and the
// files behind it get none. A failed file does not stop the others.
int CVDDownloadFileTask::DownloadFileTask(std::vector<tagDownloadResult>& results, CCTaskProgressDlg* dlgPtr,
                                          int keptLines)
{
    XLOG_FUNC_TRACE("CVDDownloadFileTask::DownloadFileTask");
    CCTaskProgressDlg& dlg = *dlgPtr;
    if (m_vecItems.empty())
        dlg.SetTaskConut(0);
    for (const tagDownloadItem& item : m_vecItems) {
        if (vddownload::Quit())
            break;
        dlg.SetTaskName(vddownload::ToAnsi(item.displayPath));
        dlg.SetUploadTarget(vddownload::ToAnsi(item.finalPath));
        dlg.SetProgress(0);
        tagResumeInfo info;
        info.account = m_strAccount;
        info.workingPath = item.workingPath;
        info.cloudPath = item.cloudPath;
        info.contentId = item.contentId;
        // Text that is no number gives 0, and the file is then treated as an empty one.
        info.size = std::strtoull(item.size.c_str(), nullptr, 10);
        info.attributes = item.attributes != 0 ? item.attributes
                                               : static_cast<int>(m_nMode == kOpen ? kNormalAttributes
                                                                                   : kHiddenAttributes);
        // False only for a single file outside open mode with no kept lines.
        info.ignoreEvent = m_nMode == kOpen || m_vecItems.size() > 1 || keptLines > 0;
        // The working file was a free name at the collection: it starts empty.
        if (m_nMode != kOpen)
            ::truncate(item.workingPath.c_str(), 0);
        // Resuming trusts the working file's length, so leftover bytes would pass for downloaded
        // ones; hence the truncation before this first attempt.
        const std::shared_ptr<tagTaskInfo> record = StartTransfer(info, 0, true);
        dlg.g_hEvent.Wait();
        tagDownloadResult result;
        result.displayPath = item.displayPath;
        result.id = item.contentId;
        result.localPath = item.workingPath;
        result.top = item.top;
        // Checked before the transfer's state, because the wait also returns on a cancel, when the
        // record may be unfinished.
        if (dlg.GetTaskQuitState() == 1 || vddownload::Quit()) {
            record->SetStatus(STATUS_PAUSE);
            result.state = tagDownloadResult::kCancelled;
            results.push_back(result);
            return -1;
        }
        if (record->GetTaskState() & STATUS_SUCC) {
            result.state = tagDownloadResult::kDone;
        } else {
            TANSY_LOG(LOG_WARN, "%s downLoad fail, Begin retry!", FileName(item.workingPath).c_str());
            const int resumed = DoResumeDownload(info, &dlg);
            if (resumed == 1) {
                result.state = tagDownloadResult::kDone;
            } else if (resumed == 0) {
                TANSY_LOG(LOG_WARN, "after Retry 15times! download file %s still fail!",
                          FileName(item.workingPath).c_str());
                result.state = tagDownloadResult::kFailed;
            } else {
                // After resumes the running record is the window's current one; the local record
                // still belongs to the first attempt.
                if (const std::shared_ptr<tagTaskInfo> current = dlg.Task())
                    current->SetStatus(STATUS_PAUSE);
                result.state = tagDownloadResult::kCancelled;
                results.push_back(result);
                return -1;
            }
        }
        // An empty cloud file opens as an empty file; an empty result of a file with bytes failed.
        if (m_nMode == kOpen && info.size != 0 && IsEmptyFile(item.workingPath))
            result.state = tagDownloadResult::kFailed;
        results.push_back(result);
        // The full size is added for failed files as well, so the overall progress moves on past
        // them.
        dlg.AddUploadAllDeal(static_cast<int64_t>(info.size));
    }
    return 0;
}

// Returns 1 for a complete file, 0 when the attempts are used up and -1 on cancel or quit. Each
// round first checks the length on disk, so a file that arrived whole although its transfer
// reported failure is not requested again.
int CVDDownloadFileTask::DoResumeDownload(tagResumeInfo& info, CCTaskProgressDlg* dlgPtr)
{
    CCTaskProgressDlg& dlg = *dlgPtr;
    const std::string name = FileName(info.workingPath);
    TANSY_LOG(LOG_WARN, "Begin DoResumeDownload file %s!", name.c_str());
    dlg.m_nRetryTimes = 0;
    int result = 0;
    while (info.attempts < kMaxRetries) {
        if (AlreadyDownloadFileSucc(info)) {
            dlg.AddCurrentTaskCount();
            TANSY_LOG(LOG_WARN, "%s Already DownloadFile Succeed! Not need to retry!", name.c_str());
            result = 1;
            break;
        }
        vddownload::Pause(vddownload::g_resumePauseMs);
        ++dlg.m_nRetryTimes;
        TANSY_LOG(LOG_WARN, "Download File %s failed! retry: %d times", name.c_str(), dlg.m_nRetryTimes.load());
        ResumeDownloadFile(info, &dlg);
        dlg.g_hEvent.Wait();
        if (dlg.GetTaskQuitState() == 1 || vddownload::Quit()) {
            TANSY_LOG(LOG_WARN, "User cancel retry download file %s! retry: %d times", name.c_str(),
                      dlg.m_nRetryTimes.load());
            result = -1;
            break;
        }
        // Asked anew each round, since ResumeDownloadFile has attached another record.
        const std::shared_ptr<tagTaskInfo> record = dlg.Task();
        if (record && (record->GetTaskState() & STATUS_SUCC)) {
            TANSY_LOG(LOG_WARN, "Retry download file %s succeed! retry: %d times", name.c_str(),
                      dlg.m_nRetryTimes.load());
            result = 1;
            break;
        }
        ++info.attempts;
    }
    // The caller's info and the window's counter go back to zero on every way out.
    info.attempts = 0;
    dlg.m_nRetryTimes = 0;
    return result;
}

// Lends StartTransfer the given window through m_pProgressDlg and then restores the former one.
// The return value says nothing about the transfer; its outcome is in the record after the wait.
bool CVDDownloadFileTask::ResumeDownloadFile(tagResumeInfo& info, CCTaskProgressDlg* dlg)
{
    CCTaskProgressDlg* previous = m_pProgressDlg;
    m_pProgressDlg = dlg;
    const uint64_t done = LocalLength(info.workingPath);
    StartTransfer(info, done, false);
    m_pProgressDlg = previous;
    return true;
}

bool CVDDownloadFileTask::AlreadyDownloadFileSucc(const tagResumeInfo& info)
{
    // Compares length only, not content. LocalLength gives 0 for a missing file too, so with size
    // 0 access must confirm that the file exists.
    const bool done = LocalLength(info.workingPath) == info.size &&
                      (info.size != 0 || ::access(info.workingPath.c_str(), F_OK) == 0);
    TANSY_LOG(LOG_WARN, "AlreadyDownloadFileSucc %s,return %d", FileName(info.workingPath).c_str(), done ? 1 : 0);
    return done;
}

// True only for a file that opens and has no bytes. A missing or unreadable file gives false, so
// false does not prove that there is content.
bool CVDDownloadFileTask::IsEmptyFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info{};
    const bool empty = ::fstat(fd, &info) == 0 && info.st_size == 0;
    ::close(fd);
    return empty;
}
