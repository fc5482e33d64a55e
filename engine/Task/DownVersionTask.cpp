// The version download (DownVersionTask.h).
#include "engine/Task/DownVersionTask.h"

#include "Logger/XLog.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/PlaceDownload.h"
#include "engine/TaskQueue.h"
#include "engine/TempFiles.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Downloads one version of a file into a temporary file beside the target and puts it in place
// once its size matches. Run starts the transfer and returns; from then on the timer polls it
// through TimerNotify, which decides the end, and TimerFinishNotify publishes it. Decide accepts
// one end per run. m_lock guards the run state and the pointer to the transfer record, which
// Pause, Resume and the polls share. A suspended or failed try leaves its partial file, and the
// next run continues from that file's size.
constexpr size_t kTagLength = 16;
// Any one of these bits ends the run as a failure. STATUS_PAUSE is left out because the poll
// handles it separately.
constexpr unsigned kFailedBits = STATUS_FAILED | STATUS_ABORTED | STATUS_SIZE_CHANGED | STATUS_DISK_FULL;

bool Exists(const std::string& path)
{
    struct stat st = {};
    // lstat does not follow links, so even a dangling symbolic link counts as existing. IsFolder
    // uses stat instead, so a link to a folder passes as one.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A stable tag of (content id, version) for the temporary file's name (FNV-1a, 64 bits).
std::string VersionTag(const std::string& fileId, const std::string& version)
{
    uint64_t hash = 14695981039346656037ull;
    // The line break keeps the pairs "a", "bc" and "ab", "c" from giving the same input.
    for (const char c : fileId + '\n' + version) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed and
        // change the upper hash bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char tag[kTagLength + 1];
    // Zero padding keeps the tag at exactly 16 digits, the length DropOtherVersions relies on to
    // recognise these names.
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return tag;
}

// Removes the temporary files that other versions left for the same target.
void DropOtherVersions(const std::string& target, const std::string& keep)
{
    const std::string folder = GetFileDir(target);
    const std::string prefix = TempStem(GetFileName(target, true)) + ".";
    const std::string ending = kTempEnding;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The length is compared first, so the subtraction in the ending test cannot go below
        // zero.
        if (name.size() != prefix.size() + kTagLength + ending.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        // Joined the same way as in TempPath, since the file to keep is recognised by comparing
        // the path strings.
        const std::string path = folder + name;
        if (path != keep) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOADVERSION_TASK]删除其他版本的临时文件 %s", path.c_str());
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

} // namespace

CDownVersionTask::CDownVersionTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::CDownVersionTask");
}

CDownVersionTask::~CDownVersionTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::~CDownVersionTask");
    // The timer is stopped and its pointer to this task cleared before the record that a poll
    // would read is released.
    CTimer::Instance().StopTimer();
    CTimer::Instance().SetClient(nullptr, nullptr);
    ReleaseTransferRecord();
}

CTask* CDownVersionTask::Make()
{
    return new CDownVersionTask();
}

std::string CDownVersionTask::TempPath(const std::string& target, const std::string& fileId,
                                       const std::string& version)
{
    return GetFileDir(target) + TempStem(GetFileName(target, true)) + "." + VersionTag(fileId, version) +
           kTempEnding;
}

bool CDownVersionTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::Stop");
    return true;
}

bool CDownVersionTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::Run");
    TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOADVERSION_TASK]文件版本下载开始 %s %s",
                   m_CurTaskRow.REL_DIR.c_str(), m_CurTaskRow.FILE_VERSION.c_str());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bRunning = true;
        m_bSuspended = false;
        m_bPublish = false;
    }
    // A request left from an earlier run would suspend this one at its first poll.
    m_bPauseRequested = false;
    DownVersion();
    // True even when the download failed at once: the outcome is in the flags that Publish sets.
    return true;
}

// The caller holds m_lock. The first end wins; a later call returns false and changes nothing, so
// a run is not published twice.
bool CDownVersionTask::Decide(EEnd end)
{
    if (!m_bRunning)
        return false;
    m_bRunning = false;
    m_end = end;
    m_bSuspended = end == EEnd::Suspend;
    return true;
}

void CDownVersionTask::Publish()
{
    const EEnd end = m_end;
    m_bRunSuspend.store(end == EEnd::Suspend);
    m_bRunSuccess.store(end == EEnd::Success);
    m_bRunFinished.store(true, std::memory_order_release); // the task may be gone from here on
}

void CDownVersionTask::EndNow(EEnd end)
{
    bool decided = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        decided = Decide(end);
    }
    // Published outside the lock, because the task and its mutex may be destroyed as soon as the
    // finished flag is set.
    if (decided)
        Publish();
}

void CDownVersionTask::DownVersion()
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::DownVersion");
    // No poll of an earlier run may read the record replaced below.
    CTimer::Instance().StopTimer();
    ReleaseTransferRecord();
    const tagTaskTableRow row = m_CurTaskRow;
    const std::string& target = row.REL_DIR;
    // The target must be an absolute path that names a file. A size of 0 is refused too, as the
    // range below would end at -1.
    if (target.size() < 2 || target.front() != '/' || target.back() == '/' || row.FILE_ID.empty() ||
        row.TOTAL_SIZE <= 0 || !IsFolder(GetFileDir(target))) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "[DOWNLOADVERSION_TASK]无效的下载任务 %s，大小%lld", target.c_str(),
                       static_cast<long long>(row.TOTAL_SIZE));
        return EndNow(EEnd::Failure);
    }
    const std::string temp = TempPath(target, row.FILE_ID, row.FILE_VERSION);
    DropOtherVersions(target, temp);
    int64_t done = 0;
    if (Exists(temp)) {
        const int64_t size = GetFileSize64(temp);
        // With a version of 1000 bytes, a temporary file of 1000 is placed without any request,
        // one of 1200 is removed and fetched from 0, and one of 400 is continued from byte 400.
        if (size == row.TOTAL_SIZE)
            return EndNow(MoveDownloadFile(temp) ? EEnd::Success : EEnd::Failure);
        if (size > row.TOTAL_SIZE) {
            // More than the version holds: not its content.
            TANSY_SYNC_LOG(misc::LOG_WARN, "[DOWNLOADVERSION_TASK]临时文件大于版本大小，重新下载 %s",
                           target.c_str());
            ::unlink(temp.c_str());
        } else {
            done = size;
        }
    }

    DOWNLOADPARA request;
    request.MSISDN = TheApp().CurrentAccount();
    request.contentID = row.FILE_ID;
    request.fileVersion = row.FILE_VERSION;
    request.operation = 0;
    request.ignoreEvent = true;
    tagMakeDownloadFileHttpHeaderParam headerParam;
    headerParam.rangeStart = std::to_string(done);
    // The range includes its last byte: for 400 of 1000 bytes present it runs from 400 to 999.
    headerParam.rangeEnd = std::to_string(row.TOTAL_SIZE - 1);
    tagMakeDownloadFileHttpHeaderRet header;
    makeDownloadFileHttpHeader(headerParam, header);
    m_CurTaskRow.DEALED_SIZE = done;
    // Bytes from earlier tries must not count as speed: starting at 400, a first poll that sees
    // 650 adds 250.
    m_llLastDealedSize = done;

    auto* record = new tagTaskInfo(temp, 0, 0, 0);
    record->strHeader = header.header;
    {
        std::lock_guard<std::recursive_mutex> guard(record->csProgress);
        record->ullDoneSize = static_cast<uint64_t>(done);
        record->ullTotalSize = static_cast<uint64_t>(row.TOTAL_SIZE);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pTaskInfo = record;
    }
    if (const int rc = pcDownloadFileRequest(request, record); rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "pcDownloadFileRequest failed! RetCode: %d", rc);
        m_failDetail.SetTaskFailReason(TaskFailDetail::ReasonOf(rc));
        // The timer has not been started on this path, so the end is published here and not by a
        // poll.
        return EndNow(EEnd::Failure);
    }
    CTimer::Instance().SetClient(this, nullptr);
    CTimer::Instance().StartTimer();
}

// Returns 0 only while the transfer goes on. An end is merely decided here, under m_lock;
// m_bPublish leaves the publishing to TimerFinishNotify, which does it after releasing the lock.
int CDownVersionTask::TimerNotify(void*)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bRunning)
        return 1;
    if (!m_pTaskInfo) {
        m_bPublish = Decide(EEnd::Failure);
        return 1;
    }
    const unsigned status = m_pTaskInfo->GetTaskState();
    int64_t done = 0;
    {
        std::lock_guard<std::recursive_mutex> progress(m_pTaskInfo->csProgress);
        done = static_cast<int64_t>(m_pTaskInfo->ullDoneSize);
    }
    tagTaskTableRow& row = m_CurTaskRow;
    row.DEALED_SIZE = done;
    row.SPEED_BYTES += done - m_llLastDealedSize;
    if (done != m_llLastDealedSize)
        NoteRunProgress();
    m_llLastDealedSize = done;
    CalculateSpeed(row);
    tagTaskTableRow progress = row;
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_PROGRESS, &progress, nullptr);

    // Success is tested before a pause, so a transfer that completed before the pause took effect
    // is still placed.
    if (status & STATUS_SUCC) {
        m_bPublish = Decide(Settle());
    } else if (m_bPauseRequested) {
        // Needed when Pause came before the record existed and could only leave its request.
        m_pTaskInfo->SetStatus(STATUS_PAUSE);
        m_bPublish = Decide(EEnd::Suspend);
    } else if (status & kFailedBits) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "[DOWNLOADVERSION_TASK]下载失败 %s，状态%u", row.REL_DIR.c_str(),
                       status);
        m_bPublish = Decide(EEnd::Failure);
    } else if (status & STATUS_PAUSE) {
        // Cancelled by a pause that a resume took back before this poll: a failed try, which the runner
        // runs again from the temporary file.
        m_bPublish = Decide(EEnd::Failure);
    } else {
        return 0;
    }
    return 1;
}

void CDownVersionTask::TimerFinishNotify()
{
    bool publish = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        publish = m_bPublish;
        // Cleared under the lock, so a second call publishes nothing.
        m_bPublish = false;
    }
    if (!publish)
        return;
    // Logged before Publish, after which the row may no longer exist.
    TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOADVERSION_TASK]文件版本下载结束 %s %s",
                   m_CurTaskRow.REL_DIR.c_str(), m_CurTaskRow.FILE_VERSION.c_str());
    Publish();
}

// Checks the size on disk, whatever the transfer reported. A shorter file stays for the next try
// to continue; a longer one is removed. TimerNotify calls this with m_lock held, so neither this
// nor MoveDownloadFile may take that lock.
CDownVersionTask::EEnd CDownVersionTask::Settle()
{
    const tagTaskTableRow& row = m_CurTaskRow;
    const std::string temp = TempPath(row.REL_DIR, row.FILE_ID, row.FILE_VERSION);
    const int64_t size = GetFileSize64(temp);
    if (size == row.TOTAL_SIZE)
        return MoveDownloadFile(temp) ? EEnd::Success : EEnd::Failure;
    TANSY_SYNC_LOG(misc::LOG_ERROR, "[DOWNLOADVERSION_TASK]下载大小不符 %s：%lld≠%lld", row.REL_DIR.c_str(),
                   static_cast<long long>(size), static_cast<long long>(row.TOTAL_SIZE));
    if (size > row.TOTAL_SIZE)
        ::unlink(temp.c_str());
    return EEnd::Failure;
}

bool CDownVersionTask::MoveDownloadFile(const std::string& temp)
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::MoveDownloadFile");
    return PlaceDownloadedFile(temp, m_CurTaskRow.REL_DIR, Md5Of(temp));
}

void CDownVersionTask::ReleaseTransferRecord()
{
    tagTaskInfo* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        record = m_pTaskInfo;
        // Detached under the lock, so Pause and the polls find null and not a record about to be
        // deleted.
        m_pTaskInfo = nullptr;
    }
    if (record && record->CanDelete())
        delete record;
    else if (record)
        TANSY_SYNC_LOG(misc::LOG_WARN, "[DOWNLOADVERSION_TASK]传输未结束，保留传输记录");
}

bool CDownVersionTask::Pause()
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::Pause");
    // Set even when there is no record yet: the first poll then suspends the run.
    m_bPauseRequested = true;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bRunning && m_pTaskInfo)
        m_pTaskInfo->SetStatus(STATUS_PAUSE);
    return true;
}

bool CDownVersionTask::Resume()
{
    XLOG_FUNC_TRACE_DETAIL("CDownVersionTask::Resume");
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bRunning) {
        // The poll has not seen the pause yet.
        m_bPauseRequested = false;
        return true;
    }
    if (!m_bSuspended)
        return true;
    // Cleared under the lock, so a second Resume does not put the task back into the queue again.
    m_bSuspended = false;
    tagTaskTableRow row = GetTaskRow();
    row.STATE = TASK_WAITING;
    SetTaskRow(row);
    CTaskQueue::GetInstance()->PutBack(this);
    return true;
}
