// The download task (DownloadFileTask.h).
#include "engine/Task/DownloadFileTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/PlaceDownload.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/TransferFailure.h"
#include "engine/TempFiles.h"
#include "engine/TrackFilter.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Held while a transfer record is destroyed: one lock for all download tasks.
std::mutex g_recordLock;
// Progress is reported, and a failed transfer noticed, at most once a second.
constexpr int64_t kQueryIntervalMs = 1000;
constexpr unsigned kFailedBits = STATUS_FAILED | STATUS_ABORTED | STATUS_SIZE_CHANGED;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Exists(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// What the temporary file's bytes belong to: the cloud's digest of the content when it names one, else
// its version and entity tag.
std::string ContentMark(const tagRemoteRow& remote)
{
    std::string mark = remote.MD5;
    if (mark.empty())
        return remote.REMOTE_FILEVERSION + "/" + remote.REMOTE_ETAG;
    std::transform(mark.begin(), mark.end(), mark.begin(), [](unsigned char c) { return std::toupper(c); });
    return mark;
}

void StoreRow(const tagTaskTableRow& row)
{
    if (CUserDB* db = OpenUserDB())
        db->UpdateTaskTable(row);
}

bool ReadRemote(const std::string& fileId, tagRemoteRow& remote)
{
    CUserDB* db = OpenUserDB();
    remote.REMOTE_ID = fileId;
    return db && !fileId.empty() && db->CRemoteT::SelectByRemoteId(remote);
}

// Whether the cloud lists the file at another place than the row's (renamed or moved there since the
// download was queued) and the file's download to that place waits or runs, or has brought it there.
bool BroughtWhereTheCloudListsIt(const tagTaskTableRow& row, const tagRemoteRow& remote)
{
    const std::string listed = remote.REMOTE_PATH + remote.REMOTE_NAME;
    CUserDB* db = OpenUserDB();
    if (row.FILE_ID.empty() || remote.REMOTE_NAME.empty() || listed == row.REL_DIR || !db)
        return false;
    tagTaskTableRow there;
    there.REL_DIR = listed;
    there.TYPE = DOWNLOAD;
    if (db->SelectTaskByRelDirAndType(there) && there.FILE_ID == row.FILE_ID &&
        (there.STATE == TASK_WAITING || there.STATE == TASK_SYNCING))
        return true;
    tagLocalRow local;
    return LocalRowAt(*db, listed, local) && local.FILE_ID == row.FILE_ID;
}

// The last sync left this very version of the cloud's file at the row's place (another download of it,
// queued while this one waited, has brought it): there is nothing to bring. What stands there now, if it
// differs, is the user's edit since, which goes up as such; put over, it would be set aside as a
// conflict copy and the older content put in its place.
bool SyncedHereAlready(const tagTaskTableRow& row, const tagRemoteRow& remote)
{
    CUserDB* db = OpenUserDB();
    if (!db || row.FILE_ID.empty() || remote.REMOTE_FILEVERSION.empty() || !Exists(CTask::GetSyncDir(row.REL_DIR)))
        return false;
    tagBaseRow base;
    base.BASE_RELPATH = GetFileDir(row.REL_DIR);
    base.BASE_NAME = GetFileName(row.REL_DIR, true);
    return db->CBaseT::SelectByPathAndName(base) && base.FILE_ID == remote.REMOTE_ID &&
           base.BASE_FILEVERSION == remote.REMOTE_FILEVERSION && base.BASE_ETAG == remote.REMOTE_ETAG;
}

// A remote row without the cloud's digest cannot tell a whole download from one cut short, and its size
// may be of an older version: the cloud is asked what the file holds now, and the row records the answer
// (the settling reads it again). False when the cloud cannot answer or has deleted the file.
bool AskCloudForContent(tagRemoteRow& remote)
{
    tagContentInfo info;
    if (const int rc = servertask::AskCloudFile(remote.REMOTE_ID, info); rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "[DOWNLOAD_TASK]查询云端文件失败 %s: %d", remote.REMOTE_NAME.c_str(),
                       rc);
        return false;
    }
    char* end = nullptr;
    const long long size = std::strtoll(info.contentSize.c_str(), &end, 10);
    if (info.tombstoned == "1" || info.digest.empty() || end == info.contentSize.c_str() || *end || size < 0)
        return false;
    remote.MD5 = info.digest;
    remote.REMOTE_SIZE = size;
    if (!info.fileVersion.empty())
        remote.REMOTE_FILEVERSION = info.fileVersion;
    if (!info.fileEtag.empty())
        remote.REMOTE_ETAG = info.fileEtag;
    CUserDB* db = OpenUserDB();
    return db && db->UpdateRemoteTable(remote);
}

} // namespace

CDownloadFileTask::CDownloadFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::CDownloadFileTask");
}

CDownloadFileTask::~CDownloadFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::~CDownloadFileTask");
    ReleaseTransferRecord();
}

CTask* CDownloadFileTask::Make()
{
    return new CDownloadFileTask();
}

std::string CDownloadFileTask::TempPath(const std::string& target)
{
    return target.empty() ? std::string()
                          : GetFileDir(target) + TempStem(GetFileName(target, true)) + kTempEnding;
}

bool CDownloadFileTask::CloudListsAnotherVersion(const tagTaskTableRow& row)
{
    tagRemoteRow remote;
    return !row.FILE_VERSION.empty() && ReadRemote(row.FILE_ID, remote) && remote.TOMBSTONED != "1" &&
           ContentMark(remote) != row.FILE_VERSION;
}

bool CDownloadFileTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::Run");
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "[DOWNLOAD_TASK]文件全量下载开始 %s", GetTaskRow().REL_DIR.c_str());
    m_bRunSuspend = false;
    m_bRunSuccess = false;
    m_bRunFinished = false;
    m_bTransferStarted = false;
    Download();
    m_nLastQueryMs = NowMs();
    return true;
}

void CDownloadFileTask::Finish(bool success)
{
    m_bRunSuccess = success;
    m_bRunFinished.store(true, std::memory_order_release);
}

void CDownloadFileTask::FillResult(const tagRemoteRow& remote)
{
    m_TransferResult = tagTaskResult();
    m_TransferResult.strFileId = remote.REMOTE_ID;
    m_TransferResult.strParentId = remote.REMOTE_PARENTID;
    m_TransferResult.strName = remote.REMOTE_NAME;
    m_TransferResult.strEtag = remote.REMOTE_ETAG;
    m_TransferResult.strFileVersion = remote.REMOTE_FILEVERSION;
    m_TransferResult.strMd5 = remote.MD5;
    m_TransferResult.nSize = remote.REMOTE_SIZE;
}

void CDownloadFileTask::Download()
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::Download");
    tagTaskTableRow row = GetTaskRow();
    m_TransferResult = tagTaskResult();
    if (GetSyncDir(row.REL_DIR).empty()) {
        // Not bound, or a path that would leave the bound folder: nothing is written anywhere.
        TANSY_SYNC_LOG(misc::LOG_ERROR, "[DOWNLOAD_TASK]下载路径无效 %s", row.REL_DIR.c_str());
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        Finish(false);
        return;
    }
    tagRemoteRow remote;
    if (!ReadRemote(row.FILE_ID, remote) || remote.TOMBSTONED == "1") {
        DeleteTempFile();
        TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]文件全量下载结束[云端文件已删除] %s ",
                       row.REL_DIR.c_str());
        Finish(false);
        return;
    }
    if (remote.MD5.empty() && !AskCloudForContent(remote)) {
        Finish(false);
        return;
    }
    // The cloud renamed or moved the file since this download was queued, and another download brings
    // it where the cloud has it: put here too, it would stand twice, and what the user keeps at this
    // name (the user's own file, gone up as new meanwhile) would be moved aside for it.
    if (BroughtWhereTheCloudListsIt(row, remote)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]Brought where the cloud lists it, not here: %s -> %s",
                       row.REL_DIR.c_str(), (remote.REMOTE_PATH + remote.REMOTE_NAME).c_str());
        DeleteTempFile();
        m_TransferResult = tagTaskResult();
        m_TransferResult.bSettled = true;
        Finish(true);
        return;
    }
    if (SyncedHereAlready(row, remote)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]This version is here already: %s", row.REL_DIR.c_str());
        DeleteTempFile();
        m_TransferResult = tagTaskResult();
        m_TransferResult.bSettled = true;
        Finish(true);
        return;
    }
    if (const std::string followed = PlaceInFollowedFolder(row.REL_DIR, row.FILE_ID); !followed.empty()) {
        FollowFolder(row, followed);
    } else if (FolderGoneHere(row.REL_DIR, remote.REMOTE_PARENTID)) {
        LeaveForTheFoldersChange(row);
        return;
    }
    FillResult(remote);
    CUserDB* db = OpenUserDB();
    tagLocalRow local;
    local.MD5 = remote.MD5;
    if (!remote.MD5.empty() && db && db->SelectFileByMd5(local)) {
        const std::string source = GetSyncDir(local.LOCAL_RELPATH + local.LOCAL_NAME);
        // A stored digest is trusted only while the file's time and size are those it was taken at.
        const bool unchanged =
            GetFileModifyTime(source) == local.LOCAL_TIME && GetFileSize64(source) == local.LOCAL_SIZE;
        const std::string digest = unchanged ? local.MD5 : Md5Of(source);
        if (SameKnownDigest(digest, remote.MD5)) {
            const ECopy copy = CopyLocalFile(local, row, remote.MD5);
            if (copy != ECopy::Differs) {
                if (copy == ECopy::Copied)
                    DeleteTempFile();
                TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]文件全量下载结束 %s", row.REL_DIR.c_str());
                Finish(copy == ECopy::Copied);
                return;
            }
        }
    }
    DownloadFile(remote);
}

void CDownloadFileTask::FollowFolder(tagTaskTableRow& row, const std::string& relPath)
{
    TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]Folder gone here, the file follows it: %s -> %s",
                   row.REL_DIR.c_str(), relPath.c_str());
    WriteAtFollowedPlace(row.REL_DIR, relPath);
    row.REL_DIR = relPath;
    SetTaskRow(row);
    StoreRow(row);
}

void CDownloadFileTask::LeaveForTheFoldersChange(const tagTaskTableRow& row)
{
    TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]Folder gone here, not made again for the file: %s",
                   row.REL_DIR.c_str());
    RescanBindingOf(row.REL_DIR);
    m_TransferResult = tagTaskResult();
    m_TransferResult.bSettled = true;
    Finish(true);
}

void CDownloadFileTask::DownloadFile(const tagRemoteRow& remote)
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::DownloadFile");
    tagTaskTableRow row = GetTaskRow();
    const std::string temp = TempPath(GetSyncDir(row.REL_DIR));
    const std::string mark = ContentMark(remote);
    // The cloud's size: the range asked for and the size the transfer must reach.
    row.TOTAL_SIZE = remote.REMOTE_SIZE;
    row.DEALED_SIZE = 0;
    if (Exists(temp)) {
        if (row.FILE_VERSION != mark) {
            TANSY_SYNC_LOG(misc::LOG_WARN, "[DOWNLOAD_TASK]临时文件属于其他版本，重新下载 %s",
                           row.REL_DIR.c_str());
            DeleteTempFile();
        } else {
            row.DEALED_SIZE = GetFileSize64(temp);
        }
    }
    if (row.DEALED_SIZE > 0 && row.DEALED_SIZE >= row.TOTAL_SIZE) {
        // An earlier transfer is complete: used only when it holds exactly the cloud's content.
        const std::string digest = Md5Of(temp);
        if (row.DEALED_SIZE == row.TOTAL_SIZE &&
            (remote.MD5.empty() || SameKnownDigest(digest, remote.MD5))) {
            SetTaskRow(row);
            Finish(MoveDownloadFile(digest));
            TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]文件全量下载结束 %s ", row.REL_DIR.c_str());
            return;
        }
        TANSY_SYNC_LOG(misc::LOG_WARN, "[DOWNLOAD_TASK]临时文件内容错误，重新下载 %s", row.REL_DIR.c_str());
        DeleteTempFile();
        row.DEALED_SIZE = 0;
    }
    ReleaseTransferRecord();
    m_bTransferStarted = true;

    DOWNLOADPARA request;
    request.MSISDN = TheApp().CurrentAccount();
    request.contentID = remote.REMOTE_ID;
    request.operation = 0;
    // The version the row names, whose size the range asks for and whose digest the bytes must have:
    // the current one may be another by now (saved again since the listing), and its bytes, cut to the
    // listed size, would be neither version.
    request.fileVersion = remote.REMOTE_FILEVERSION.empty() ? "-1" : remote.REMOTE_FILEVERSION;
    m_fetched = remote;
    request.ignoreEvent = true;
    tagMakeDownloadFileHttpHeaderParam headerParam;
    headerParam.rangeStart = std::to_string(row.DEALED_SIZE);
    headerParam.rangeEnd = std::to_string(row.TOTAL_SIZE - 1);
    tagMakeDownloadFileHttpHeaderRet header;
    makeDownloadFileHttpHeader(headerParam, header);
    m_llLastDealedSize = row.DEALED_SIZE;
    CreateParentDir(temp);

    // Stored before the first byte comes, so that any later run knows what the temporary file holds.
    row.FILE_VERSION = mark;
    SetTaskRow(row);
    StoreRow(row);
    m_pTaskInfo = new tagTaskInfo(temp, 0, 0, 0);
    m_pTaskInfo->strHeader = header.header;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pTaskInfo->csProgress);
        m_pTaskInfo->ullDoneSize = static_cast<uint64_t>(row.DEALED_SIZE);
        m_pTaskInfo->ullTotalSize = static_cast<uint64_t>(row.TOTAL_SIZE);
    }
    if (const int rc = pcDownloadFileRequest(request, m_pTaskInfo); rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "pcDownloadFileRequest failed! RetCode: %d", rc);
        m_failDetail.SetTaskFailReason(TaskFailDetail::ReasonOf(rc));
        Finish(false);
    }
}

void CDownloadFileTask::QueryProcess()
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::QueryProcess");
    tagTaskTableRow row = GetTaskRow();
    if (!m_bTransferStarted) {
        TANSY_SYNC_LOG(misc::LOG_INFO, " 本地已存在相同内容文件，无需下载：%s", row.REL_DIR.c_str());
        return;
    }
    if (!m_pTaskInfo) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "下载文件错误，m_pTaskInfo为空,%s", row.REL_DIR.c_str());
        Finish(false);
        return;
    }
    if (row.STATE == TASK_STOPPED) {
        m_pTaskInfo->SetStatus(STATUS_PAUSE);
        TANSY_SYNC_LOG(misc::LOG_INFO, "下载任务查询中,%s，状态以SYNSTOP退出", row.REL_DIR.c_str());
        m_bRunSuspend = true;
        m_bRunSuccess = false;
        return;
    }
    const unsigned status = m_pTaskInfo->GetTaskState();
    if (status & STATUS_SUCC) {
        SettleTransfer(row);
        return;
    }
    if (status & STATUS_DISK_FULL) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "下载文件错误，磁盘空间满,%s", row.REL_DIR.c_str());
        TheApp().SendNotify(TANSYI_NOTIFY_DISK_FULL, nullptr, nullptr);
        m_failDetail.SetTaskFailReason(TFR_DISK_FULL);
        Finish(false);
        return;
    }
    const int64_t now = NowMs();
    if (now - m_nLastQueryMs < kQueryIntervalMs)
        return;
    int64_t done = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pTaskInfo->csProgress);
        done = static_cast<int64_t>(m_pTaskInfo->ullDoneSize);
    }
    if (m_llLastDealedSize == 0)
        m_llLastDealedSize = row.DEALED_SIZE;
    row.DEALED_SIZE = done;
    row.SPEED_BYTES += done - m_llLastDealedSize;
    if (done < m_llLastDealedSize)
        TANSY_SYNC_LOG(misc::LOG_WARN, "下载任务当前进度发生溢出：当前处理大小%lld，上次已处理大小%lld\n",
                       static_cast<long long>(done), static_cast<long long>(m_llLastDealedSize));
    m_llLastDealedSize = done;
    CalculateSpeed(row);
    SetTaskRow(row);
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_PROGRESS, &row, nullptr);
    if (status & kFailedBits) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "下载文件错误，sdk报错，%s，错误值:%d", row.REL_DIR.c_str(),
                       static_cast<int>(status));
        m_failDetail.SetTaskFailReason(TransferFailure(*m_pTaskInfo, TempPath(GetSyncDir(row.REL_DIR)), true));
        FetchCurrentVersionNextTime();
        Finish(false);
        return;
    }
    m_nLastQueryMs = now;
}

void CDownloadFileTask::FetchCurrentVersionNextTime()
{
    // A version the cloud no longer keeps cannot be fetched again: the row is brought to the file's
    // current version, which the next try fetches. Nothing changes while the cloud cannot be asked.
    tagContentInfo info;
    if (m_fetched.REMOTE_FILEVERSION.empty() || m_fetched.REMOTE_ID.empty() ||
        servertask::AskCloudFile(m_fetched.REMOTE_ID, info) != 0 || info.tombstoned == "1" ||
        info.fileVersion.empty() || info.fileVersion == m_fetched.REMOTE_FILEVERSION)
        return;
    tagRemoteRow remote;
    if (!ReadRemote(m_fetched.REMOTE_ID, remote) || remote.REMOTE_FILEVERSION != m_fetched.REMOTE_FILEVERSION)
        return; // listed anew meanwhile
    TANSY_SYNC_LOG(misc::LOG_INFO, "[DOWNLOAD_TASK]Version %s not fetched, the next try fetches %s: %s",
                   m_fetched.REMOTE_FILEVERSION.c_str(), info.fileVersion.c_str(), GetTaskRow().REL_DIR.c_str());
    AskCloudForContent(remote);
}

void CDownloadFileTask::SettleTransfer(tagTaskTableRow& row)
{
    tagRemoteRow listed;
    if (!ReadRemote(row.FILE_ID, listed)) {
        // Deleted on the cloud meanwhile: nothing is put in place.
        TANSY_SYNC_LOG(misc::LOG_INFO, "下载文件成功~~~~,%s", row.REL_DIR.c_str());
        m_bRunSuspend = false;
        Finish(false);
        return;
    }
    // The bytes are of the version fetched; a newer one listed since is kept by the commit and comes
    // down after it.
    const tagRemoteRow& remote = m_fetched.REMOTE_FILEVERSION.empty() ? listed : m_fetched;
    const std::string temp = TempPath(GetSyncDir(row.REL_DIR));
    row.DEALED_SIZE = GetFileSize64(temp);
    SetTaskRow(row);
    bool success = false;
    if (row.DEALED_SIZE == remote.REMOTE_SIZE) {
        const std::string digest = Md5Of(temp);
        if (remote.MD5.empty() || SameKnownDigest(digest, remote.MD5)) {
            // The commit records the content that was checked.
            FillResult(remote);
            success = MoveDownloadFile(digest);
            if (success)
                TANSY_SYNC_LOG(misc::LOG_DEBUG, "下载文件成功,%s", row.REL_DIR.c_str());
        } else {
            // Not the cloud's content (damaged on the way, or bytes of two versions): the next try
            // fetches the whole file again.
            TANSY_SYNC_LOG(misc::LOG_ERROR, "下载文件校验失败,%s，%s≠%s", row.REL_DIR.c_str(), digest.c_str(),
                           remote.MD5.c_str());
            DeleteTempFile();
            row.DEALED_SIZE = 0;
            SetTaskRow(row);
        }
    }
    m_bRunSuspend = false;
    Finish(success);
}

bool CDownloadFileTask::MoveDownloadFile(const std::string& tempMd5)
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::MoveDownloadFile");
    const std::string target = GetSyncDir(GetTaskRow().REL_DIR);
    return PlaceDownloadedFile(TempPath(target), target, tempMd5);
}

CDownloadFileTask::ECopy CDownloadFileTask::CopyLocalFile(const tagLocalRow& local,
                                                          const tagTaskTableRow& row, const std::string& md5)
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::CopyLocalFile");
    const std::string source = GetSyncDir(local.LOCAL_RELPATH + local.LOCAL_NAME);
    const std::string target = GetSyncDir(row.REL_DIR);
    if (source == target) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "下载任务Copy文件时发现原路径与目的路径相同！");
        // Nothing to copy: the file counts only while it holds the cloud's content.
        return SameKnownDigest(Md5Of(target), md5) ? ECopy::Copied : ECopy::Differs;
    }
    CreateParentDir(target); // a folder of the cloud's not made here yet, as for a transfer
    if (const int rc = plat::CopyFileNoReplace(source, target); rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Copy file Error! Error code:%d", rc);
        return ECopy::Failed;
    }
    // The source may have changed since its digest was taken: only the cloud's content is kept.
    if (SameKnownDigest(Md5Of(target), md5)) {
        TrackFilter::ItemPlaced(target);
        return ECopy::Copied;
    }
    TANSY_SYNC_LOG(misc::LOG_WARN, "下载任务Copy的文件内容与云端不同，改为下载 %s", row.REL_DIR.c_str());
    ::unlink(target.c_str());
    TrackFilter::ItemPlaced(target); // the copy's coming and going is the engine's
    return ECopy::Differs;
}

bool CDownloadFileTask::DeleteTempFile()
{
    const std::string temp = TempPath(GetSyncDir(GetTaskRow().REL_DIR));
    if (temp.empty() || ::unlink(temp.c_str()) == 0 || errno == ENOENT)
        return true;
    TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete download file Error! Error code:%d", errno);
    return false;
}

void CDownloadFileTask::ReleaseTransferRecord()
{
    if (!m_pTaskInfo || !m_pTaskInfo->CanDelete())
        return; // a record whose transfer has not ended may still be used by its thread
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "m_pTaskInfo->CanDelete()成功返回，准备释放 %s",
                   GetTaskRow().REL_DIR.c_str());
    std::lock_guard<std::mutex> guard(g_recordLock);
    delete m_pTaskInfo;
    m_pTaskInfo = nullptr;
}

bool CDownloadFileTask::Pause()
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::Pause");
    if (m_bRunSuccess || m_bRunFinished)
        return true;
    m_bRunSuspend = true;
    if (m_pTaskInfo)
        m_pTaskInfo->SetStatus(STATUS_PAUSE);
    MarkRowPaused();
    return true;
}

bool CDownloadFileTask::Resume()
{
    XLOG_FUNC_TRACE_DETAIL("CDownloadFileTask::Resume");
    m_bRunSuspend = false;
    MarkRowResumed();
    // The whole decision again: a transfer resumes from the temporary file's size.
    return Run();
}

void CDownloadFileTask::GetJobResult(tagTaskResult& result)
{
    result = m_TransferResult;
}
