// The incremental upload (RsyncUploadTask.h).
#include "engine/Task/RsyncUploadTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/DeltaDocument.h"
#include "engine/EngineDatabases.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/PendingRename.h"
#include "engine/Task/RsyncTaskShared.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/UnseenCloudVersion.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kOpenWaits = 10;
constexpr auto kOpenWait = std::chrono::milliseconds(3000);

// An empty path counts as absent, and so does any stat failure, not just a missing file.
bool Exists(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Linux has no sharing modes: a read lease is refused (EAGAIN) while another program has the file open
// for writing, which is what an exclusive open tells on Windows. A file system without leases, or a file
// of another owner, counts as free.
enum class EOpen
{
    Free,
    // Also stands for an open that failed for a reason other than ENOENT, such as missing read
    // permission, so the caller tries again instead of giving up at once.
    Busy,
    Missing,
};

EOpen TryExclusiveOpen(const std::string& path)
{
    // Opened read-only because Linux grants a read lease only on a descriptor opened that way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? EOpen::Missing : EOpen::Busy;
    EOpen result = EOpen::Free;
    // The lease is a probe and is given back at once, so Free describes this moment only: a
    // program may open the file for writing right after.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else if (errno == EAGAIN)
        result = EOpen::Busy;
    ::close(fd);
    return result;
}

} // namespace

CRsyncUploadTask::CRsyncUploadTask()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::CRsyncUploadTask");
}

CRsyncUploadTask::~CRsyncUploadTask()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::~CRsyncUploadTask");
}

CTask* CRsyncUploadTask::Make()
{
    return new CRsyncUploadTask();
}

bool CRsyncUploadTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::Stop");
    return true;
}

bool CRsyncUploadTask::IsTaskFileExists()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::IsTaskFileExists");
    // A reference, not a copy: a path that FollowPendingRename writes into the row is what the
    // second check looks at, and what later steps read from m_CurTaskRow.
    tagTaskTableRow& row = m_CurTaskRow;
    if (Exists(GetSyncDir(row.REL_DIR)))
        return true;
    FollowPendingRename(row);
    return Exists(GetSyncDir(row.REL_DIR));
}

bool CRsyncUploadTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::PrepareRun");
    if (!IsTaskFileExists())
        return false;
    for (int wait = 0;; ++wait) {
        const EOpen open = TryExclusiveOpen(GetSyncDir(m_CurTaskRow.REL_DIR));
        if (open == EOpen::Free)
            break;
        // The tries are numbered 0 to 10: eleven opens with ten sleeps of 3000 ms between them, so
        // a writer that stays is given up after about 30 s. A file gone meanwhile ends the wait at
        // once.
        if (open == EOpen::Missing || wait == kOpenWaits)
            return false;
        std::this_thread::sleep_for(kOpenWait);
    }
    // A version another device saved meanwhile is not replaced: both are kept.
    if (ReplacesUnseenCloudVersion(m_CurTaskRow)) {
        HandOverToConflict(m_CurTaskRow);
        return false;
    }
    return true;
}

// The outcome is what FinishRun is told, not the return value: true says that the checksum request
// went through, even when the delta behind it failed. The delta, its upload and the check of the
// new version all run in callbacks nested inside SyncUploadFile.
bool CRsyncUploadTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::Run");
    const tagTaskTableRow row = m_CurTaskRow;
    const std::string path = GetSyncDir(row.REL_DIR);
    // Scoped to the whole of Run, so it outlives the blocking request and the callback that works
    // from the checksum list.
    rsynctask::CTempFile checksum("checksum.txt");

    CUserDB* db = OpenUserDB();
    tagRemoteRow remote;
    remote.REMOTE_NAME = GetFileName(row.REL_DIR, true);
    remote.REMOTE_PATH = GetFileDir(row.REL_DIR);
    // The lookup goes by name and folder, not by the task's id. The row found supplies the id, tag
    // and version the request names; without one there is no cloud copy to build a delta against.
    if (!db || !db->SelectByNameAndPath(remote)) {
        m_failDetail.SetTaskFailReason(TFR_INC_UPLOAD_DELETED);
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s文件已被删除，无法增量上传！", row.REL_DIR.c_str());
        servertask::FinishRun(false);
        return false;
    }
    const int64_t size = GetFileSize64(path);
    if (size == 0) {
        m_failDetail.SetTaskFailReason(TFR_INC_UPLOAD_EMPTY);
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s文件内容为空，不能增量上传!", row.REL_DIR.c_str());
        servertask::FinishRun(false);
        return false;
    }
    // Either side alone is enough: a cloud copy of 3 GiB cut down to 1 GiB here still goes whole.
    if (size >= kDeltaSizeLimit || remote.REMOTE_SIZE >= kDeltaSizeLimit) {
        // The server's delta side counts in 32-bit offsets.
        rsynctask::HandOverToFullTransfer(UPLOAD, size);
        return false;
    }

    SyncUploadFileParam request;
    request.account = TheApp().CurrentAccount();
    tagUploadContentInfo entry;
    entry.contentID = remote.REMOTE_ID; // sent as updateContentID
    entry.contentName = GetFileName(row.REL_DIR, true);
    entry.contentSize = std::to_string(size);
    entry.fileEtag = remote.REMOTE_ETAG;
    entry.fileVersion = remote.REMOTE_FILEVERSION;
    request.uploadFileInfoList = {entry};
    request.syncType = 1;
    request.ignoreEvent = true;
    // One path for the one entry above; the callback accordingly reads just the first entry of the
    // reply.
    request.localPaths = {checksum.Path()};
    // Looked at again right before the request, since the file may have gone after PrepareRun saw
    // it.
    if (!IsTaskFileExists()) {
        m_failDetail.SetTaskFailReason(TFR_INC_UPLOAD_MOVED);
        TANSY_SYNC_LOG(misc::LOG_INFO, "文件被移动了，无法增量上传");
        servertask::FinishRun(false);
        return false;
    }
    // The cast to void* hides the callback's signature from the compiler, so a change to it must
    // be matched by hand with what the SDK calls. The task passed here comes back as the reply's
    // pUser.
    const int rc = SyncUploadFile(request, reinterpret_cast<void*>(&UploadAndDownloadCallback), this);
    if (rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadFile iRet = %d", rc);
        m_failDetail.SetTaskFailReason(TaskFailDetail::ReasonOf(rc));
        servertask::FinishRun(false);
        return false;
    }
    if (!m_bRunFinished.load(std::memory_order_acquire))
        servertask::FinishRun(false); // no answer came back through the callback
    return true;
}

void CRsyncUploadTask::UploadAndDownloadCallback(int result, const SyncFileRsp& reply)
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::UploadAndDownloadCallback");
    auto* task = static_cast<CRsyncUploadTask*>(reply.pUser);
    if (result != 0) {
        // Written to the row itself; CommitCurrentTask keeps it unless the task's fail detail
        // holds an error, which takes precedence.
        m_CurTaskRow.SYS_FAIL_REASON = TaskFailDetail::ReasonOf(result);
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadFileCallBack ret = %d", result);
        servertask::FinishRun(false);
        return;
    }
    if (reply.rspList.empty()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadFileCallBack: no entry for %s",
                       m_CurTaskRow.REL_DIR.c_str());
        servertask::FinishRun(false);
        return;
    }
    const SyncUlDlRsp& item = reply.rspList.front();
    // Built anew from the current row, because the check just before the request may have followed
    // a rename that Run's own copy of the path does not show.
    const std::string path = GetSyncDir(m_CurTaskRow.REL_DIR);
    // Compared with the id the task was queued for, not the one sent, which came from the lookup
    // by name. If another cloud item holds the name by now, a delta against it is not attempted.
    if (item.contentID != m_CurTaskRow.FILE_ID) {
        rsynctask::HandOverToFullTransfer(UPLOAD, GetFileSize64(path));
        return;
    }
    // The delta replaces the version the cloud signed. Another device may have saved the file since the
    // check before the run: that version was never seen here, and both are kept.
    if (IsUnseenCloudVersion(item.contentID, item.fileVersion)) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "云端文件%s在上传前有了未同步的版本 %s，上传改为冲突处理",
                       m_CurTaskRow.REL_DIR.c_str(), item.fileVersion.c_str());
        HandOverToConflict(m_CurTaskRow);
        // Set before FinishRun, as a waiter may read the row as soon as the run is marked
        // finished.
        m_CurTaskRow.STATE = TASK_FAILED;
        return servertask::FinishRun(false);
    }
    task->DeltaUpload(item, path);
}

void CRsyncUploadTask::DeltaUpload(const SyncUlDlRsp& item, const std::string& path)
{
    rsynctask::CTempFile document("outfile.txt");
    // Size, time and MD5 are recorded before the comparison, and the cloud's version is later held
    // against them. If 5000 bytes are recorded and the file grows to 5200 before Diff2V reads it,
    // the cloud reports 5200, the check fails and the content is sent whole.
    tagTaskResult& result = m_TaskResult;
    result.strFileId = item.contentID;
    // Version and tag are those of the copy the cloud signed; CheckNewVersion puts the new ones in
    // their place.
    result.strFileVersion = item.fileVersion;
    result.strEtag = item.fileEtag;
    result.nSize = GetFileSize64(path);
    result.strModifyTime = GetFileModifyTime(path);
    result.strMd5 = rsynctask::LocalMd5(m_CurTaskRow.REL_DIR, path);

    int64_t serverSize = 0;
    int64_t blockSize = 0;
    if (!rsynctask::ReadDeltaSize(item.fileSize, serverSize) ||
        !rsynctask::ReadDeltaSize(item.chunkSize, blockSize)) {
        // Tells a cloud copy that is too large, which can still go whole, from a number that
        // cannot be used. serverSize starts at 0, so a size that was never written ends the run.
        if (!item.fileSize.empty() && serverSize >= kDeltaSizeLimit)
            return rsynctask::HandOverToFullTransfer(UPLOAD, result.nSize);
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadFile: size %s, block %s", item.fileSize.c_str(),
                       item.chunkSize.c_str());
        return servertask::FinishRun(false);
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_UPLOAD_TASK]差异比较开始 %s", path.c_str());
    // The block size must be the server's own: its checksums cover blocks of that length, and
    // another length would match none of them properly.
    const int diff = plat::Diff2V(0, item.localPath, serverSize, path, m_blocks, blockSize);
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_UPLOAD_TASK]差异比较结束 %s", path.c_str());
    if (diff != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadServlet Diff2V iRet = %d", diff);
        return servertask::FinishRun(false);
    }
    if (const int rc = CreateUploadXmlFile(m_blocks, path, document.Path()); rc != DELTA_OK) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadServlet CreateUploadXmlFile iRet = %d", rc);
        if (rc == DELTA_ERR_TOO_LARGE)
            return rsynctask::HandOverToFullTransfer(UPLOAD, result.nSize);
        return servertask::FinishRun(false);
    }
    const long long literal = SumLiteralBytes(m_blocks);
    // The boundary announced here has to be the one that separates the parts inside the document,
    // or the server cannot split it.
    const SyncUploadServletPara request{item.redirectionUrl, DELTA_BOUNDARY, document.Path(), true};
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_UPLOAD_TASK]差异上传开始 %s %lld", path.c_str(), literal);
    const int rc = SyncUploadServlet(request, reinterpret_cast<void*>(&SyncUploadServletCallback), this);
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_UPLOAD_TASK]差异上传结束 %s %lld", path.c_str(), literal);
    if (rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadServlet iRet = %d", rc);
        // The callback may have ended the run already, perhaps with a hand-over, and that outcome
        // must not be overwritten. If the request returns 0 without any callback, the check at the
        // end of Run closes the run.
        if (!m_bRunFinished.load(std::memory_order_acquire))
            servertask::FinishRun(false);
    }
}

void CRsyncUploadTask::SyncUploadServletCallback(int result, const SyncUploadServletRsp& reply)
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncUploadTask::SyncUploadServletCallback");
    auto* task = static_cast<CRsyncUploadTask*>(reply.pUser);
    if (result != 0) {
        m_CurTaskRow.SYS_FAIL_REASON = TaskFailDetail::ReasonOf(result);
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncUploadServletCallback iRet = %d", result);
        return servertask::FinishRun(false);
    }
    // The size recorded before the comparison, not a fresh one: a save made since would make a
    // correct upload look wrong.
    const int64_t size = m_TaskResult.nSize;
    switch (task->CheckNewVersion(size)) {
    case 1:
        return servertask::FinishRun(true);
    case 0:
        // The cloud built something else than the local file: its content is sent whole.
        TANSY_SYNC_LOG(misc::LOG_ERROR, "增量上传后云端文件与本地不一致 %s", m_CurTaskRow.REL_DIR.c_str());
        return rsynctask::HandOverToFullTransfer(UPLOAD, size);
    default:
        // The cloud could not be asked, so the new version is neither taken as good nor replaced
        // by a full upload.
        return servertask::FinishRun(false);
    }
}

int CRsyncUploadTask::CheckNewVersion(int64_t size)
{
    tagGetContentInfoParam request;
    request.contentID = m_TaskResult.strFileId;
    request.ownerMSISDN = TheApp().CurrentAccount();
    tagGetContentInfoRet reply;
    if (const int rc = SyncGetFile(request, reply); rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncGetFile iRet = %d", rc);
        return -1;
    }
    const tagContentInfo& info = reply.contentInfo;
    // Sizes are compared as text, so 1048576 matches only "1048576". A local file without an MD5
    // counts as different, since nothing then proves the content equal. The digests are hex text
    // whose letter case may differ between the two sides.
    if (info.tombstoned == "1" || info.contentSize != std::to_string(size) || m_TaskResult.strMd5.empty() ||
        strcasecmp(info.digest.c_str(), m_TaskResult.strMd5.c_str()) != 0)
        return 0;
    // An empty version or tag in the answer leaves the value from the checksum reply standing.
    if (!info.fileVersion.empty())
        m_TaskResult.strFileVersion = info.fileVersion;
    if (!info.fileEtag.empty())
        m_TaskResult.strEtag = info.fileEtag;
    return 1;
}
