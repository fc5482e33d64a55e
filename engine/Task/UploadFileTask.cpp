// The upload task (UploadFileTask.h).
#include "engine/Task/UploadFileTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/Task/TransferFailure.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/PendingRename.h"
#include "engine/Task/UnseenCloudVersion.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The upload requests of all upload tasks run one after another (digest, request, start of transfer).
std::mutex g_fullUploadLock;
// Held while an old transfer record is destroyed.
std::mutex g_recordLock;

// Progress is reported, and a failed transfer looked into, at most once a second.
constexpr int64_t kQueryIntervalMs = 1000;
// Tries that found the file's cloud folder not made yet and were not counted as failures.
constexpr int kMaxFolderWaits = 10;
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
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int64_t Decimal(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The first file entry of the first listed task; null when there is none.
const tagFileUploadInfo* FirstFile(const std::vector<tagUploadTaskInfo>& tasks)
{
    return tasks.empty() || tasks.front().fileUploadInfos.empty() ? nullptr
                                                                  : &tasks.front().fileUploadInfos.front();
}

void StoreRow(const tagTaskTableRow& row)
{
    if (CUserDB* db = OpenUserDB())
        db->UpdateTaskTable(row);
}

// Whether the cloud's file holds exactly the bytes of that digest.
bool CloudFileHolds(const std::string& contentId, const std::string& digest)
{
    tagGetContentInfoParam request;
    request.contentID = contentId;
    request.ownerMSISDN = TheApp().CurrentAccount();
    tagGetContentInfoRet reply;
    const tagContentInfo& info = reply.contentInfo;
    return SyncGetFile(request, reply) == 0 && info.tombstoned != "1" && SameKnownDigest(digest, info.digest);
}

// The path a finished upload is committed under: the one the file was renamed to meanwhile.
void FollowRename(tagTaskTableRow& row)
{
    if (!row.NEW_DIR.empty())
        row.REL_DIR = row.NEW_DIR;
}

// Whether the file at relDir is an item this side synced there (its local and base rows there carry its
// id) that the cloud lists at another place, with nothing of the cloud's at relDir: another device moved
// it since, and its move is still to be carried out here.
bool CloudMovedItsItemAway(CUserDB& db, const std::string& relDir)
{
    tagRemoteRow there;
    there.REMOTE_NAME = GetFileName(relDir, true);
    there.REMOTE_PATH = GetFileDir(relDir);
    if (db.SelectByNameAndPath(there) && !there.REMOTE_ID.empty() && there.TOMBSTONED != "1")
        return false;
    tagLocalRow local;
    local.LOCAL_NAME = there.REMOTE_NAME;
    local.LOCAL_RELPATH = there.REMOTE_PATH;
    if (!db.CLocalT::SelectByPathAndName(local) || local.FILE_ID.empty())
        return false;
    tagBaseRow base;
    base.FILE_ID = local.FILE_ID;
    tagRemoteRow remote;
    remote.REMOTE_ID = local.FILE_ID;
    return db.CBaseT::SelectByFileId(base) && base.BASE_RELPATH + base.BASE_NAME == relDir &&
           db.CRemoteT::SelectByRemoteId(remote) && remote.TOMBSTONED != "1" &&
           remote.REMOTE_PATH + remote.REMOTE_NAME != relDir;
}

// The upload request of one file of the given content into the folder parentId.
tagPcUploadFileRequestParam UploadRequest(const std::string& account, const std::string& parentId,
                                          const tagUploadContentInfo& content)
{
    tagPcUploadFileRequestParam request;
    request.ownerMSISDN = account;
    request.fileCount = "1";
    request.totalSize = content.contentSize;
    request.uploadContentList.push_back(content);
    request.parentCatalogID = parentId;
    request.operation = 0;
    request.ignoreEvent = true;
    return request;
}

} // namespace

CUploadFileTask::CUploadFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::CUploadFileTask");
}

CUploadFileTask::~CUploadFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::~CUploadFileTask");
    if (m_pTaskInfo && m_pTaskInfo->CanDelete()) {
        std::lock_guard<std::mutex> guard(g_recordLock);
        delete m_pTaskInfo;
    }
    m_pTaskInfo = nullptr;
}

CTask* CUploadFileTask::Make()
{
    return new CUploadFileTask();
}

bool CUploadFileTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::PrepareRun");
    tagTaskTableRow row = GetTaskRow();
    const std::string path = GetSyncDir(row.REL_DIR);
    if (Exists(path)) {
        if (GetFileSize64(path) <= 0)
            return false;
    } else {
        // The file may have been renamed or moved on the cloud's behalf while the upload waited.
        if (FollowPendingRename(row))
            SetTaskRow(row);
        if (!Exists(GetSyncDir(row.REL_DIR))) {
            RescanWhenGoneWithItsFolder(row.REL_DIR);
            m_failDetail.SetTaskFailReason(TFR_FILE_GONE);
            return false;
        }
    }
    // The file is the cloud's item, moved to another place on the cloud (a rename of it committed there
    // after this upload was queued): sent up, it would stand twice on the cloud. The comparison carries the
    // cloud's move out here, and the move leaves a file changed since in place, to go up as its own.
    if (CUserDB* db = OpenUserDB();
        db && !row.IS_DISPLACE && row.TASK_ID.empty() && CloudMovedItsItemAway(*db, row.REL_DIR)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud moved the item of %s away, its move comes here first",
                       row.REL_DIR.c_str());
        m_TransferResult = tagTaskResult();
        m_TransferResult.bSettled = true;
        m_bRunSuccess = true;
        RescanBindingOf(row.REL_DIR);
        return false;
    }
    return true;
}

bool CUploadFileTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::Run");
    tagTaskTableRow row = GetTaskRow();
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "[UPLOAD_TASK]文件全量上传开始 %s", row.REL_DIR.c_str());
    m_bRunSuspend = false;
    m_bRunSuccess = false;
    m_bRunFinished = false;
    CUserDB* db = OpenUserDB();
    if (db && !row.IS_DISPLACE) {
        tagRemoteRow remote;
        remote.REMOTE_NAME = GetFileName(row.REL_DIR, true);
        remote.REMOTE_PATH = GetFileDir(row.REL_DIR);
        if (db->SelectByNameAndPath(remote) && !remote.REMOTE_ID.empty()) {
            row.IS_DISPLACE = true;
            SetTaskRow(row);
        }
    }
    bool result = false;
    ProbeNameBeforeLock();
    {
        std::lock_guard<std::mutex> guard(g_fullUploadLock);
        result = UploadFileRequest();
    }
    m_nLastQueryMs = NowMs();
    return result;
}

void CUploadFileTask::RecordCloudVersion()
{
    // The upload reply names no version for bytes still to be sent: the cloud is asked for the version
    // they made, so that the base records what this side saw last.
    if (!m_TransferResult.strFileVersion.empty() || m_TransferResult.strFileId.empty())
        return;
    tagGetContentInfoParam request;
    request.contentID = m_TransferResult.strFileId;
    request.ownerMSISDN = TheApp().CurrentAccount();
    tagGetContentInfoRet reply;
    const tagContentInfo& info = reply.contentInfo;
    if (SyncGetFile(request, reply) == 0 && info.tombstoned != "1" && SameKnownDigest(m_TransferResult.strMd5, info.digest)) {
        m_TransferResult.strFileVersion = info.fileVersion;
        if (!info.fileEtag.empty())
            m_TransferResult.strEtag = info.fileEtag;
    }
}

void CUploadFileTask::Finish(bool success)
{
    if (success)
        RecordCloudVersion();
    m_bRunSuccess = success;
    if (success)
        m_bRunSuspend = false;
    m_bRunFinished.store(true, std::memory_order_release);
}

void CUploadFileTask::Fail(tagTaskTableRow& row, int result, const char* text)
{
    TANSY_SYNC_LOG(misc::LOG_ERROR, text, result);
    m_failDetail.SetTaskFailReason(TaskFailDetail::ReasonOf(result));
    SetTaskRow(row);
    Finish(false);
}

void CUploadFileTask::ProbeNameBeforeLock()
{
    m_probedPath.clear();
    m_probeTaskId.clear();
    m_probeOverridden.clear();
    const tagTaskTableRow row = GetTaskRow();
    CUserDB* db = OpenUserDB();
    if (m_bRunSuccess || m_bRunFinished || !row.TASK_ID.empty() || !db)
        return;
    const std::string parentId = GetParentId(row.REL_DIR);
    const std::string path = GetSyncDir(row.REL_DIR);
    const int64_t size = GetFileSize64(path);
    if (parentId.empty() || size <= 0)
        return;
    // Only where the question does not hang on the digest: no cloud file the bytes replace, and none
    // listed at the name (the request under the lock judges those with the bytes as they are then).
    if (row.IS_DISPLACE && !row.FILE_ID.empty()) {
        tagRemoteRow replaced;
        replaced.REMOTE_ID = row.FILE_ID;
        if (db->CRemoteT::SelectByRemoteId(replaced) && replaced.TOMBSTONED != "1")
            return;
    }
    tagRemoteRow known;
    known.REMOTE_NAME = GetFileName(row.REL_DIR, true);
    known.REMOTE_PATH = GetFileDir(row.REL_DIR);
    if (db->SelectByNameAndPath(known) && !known.REMOTE_ID.empty())
        return;
    tagUploadContentInfo content;
    content.contentName = known.REMOTE_NAME;
    content.contentSize = std::to_string(size);
    tagPcUploadFileRequestRet probed;
    const std::string account = TheApp().CurrentAccount();
    // A failed question is asked again under the lock, where its failure ends the try.
    if (SyncUploadFileRequest(UploadRequest(account, parentId, content), probed) != 0)
        return;
    for (const tagNewContent& entry : probed.newContentIDList)
        if (entry.overridenFlag == "1" && !entry.contentID.empty())
            m_probeOverridden.push_back(entry.contentID);
    m_probeTaskId = probed.uploadTaskID;
    if (m_probeOverridden.empty()) {
        // Nothing of the name there: the server's upload task of the question goes at once.
        SyncDelUploadTask(account.c_str(), m_probeTaskId.c_str(), content.contentName.c_str(), "");
        m_probeTaskId.clear();
    }
    m_probedPath = row.REL_DIR;
}

bool CUploadFileTask::UploadFileRequest()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::UploadFileRequest");
    tagTaskTableRow row = GetTaskRow();
    // The question asked before the lock, if any; its server task is dropped on every way out that does
    // not come to use it.
    const bool probedBefore = !m_probedPath.empty() && m_probedPath == row.REL_DIR;
    std::string probeTaskId = probedBefore ? m_probeTaskId : std::string();
    std::vector<std::string> overridden = probedBefore ? m_probeOverridden : std::vector<std::string>();
    m_probedPath.clear();
    m_probeTaskId.clear();
    m_probeOverridden.clear();
    struct SProbeDrop {
        std::string& taskId;
        const std::string name;
        ~SProbeDrop()
        {
            if (!taskId.empty())
                SyncDelUploadTask(TheApp().CurrentAccount().c_str(), taskId.c_str(), name.c_str(), "");
        }
    } dropProbe{probeTaskId, GetFileName(row.REL_DIR, true)};
    if (m_bRunSuccess) {
        row.STATE = TASK_FINISHED;
        SetTaskRow(row);
        return true;
    }
    if (m_bRunFinished)
        return true;
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "文件全量上传 %s", row.REL_DIR.c_str());
    if (!row.TASK_ID.empty()) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "断点续传~~~%s", row.REL_DIR.c_str());
        ResumeUploadFile("0");
        return true;
    }
    const std::string path = GetSyncDir(row.REL_DIR);
    if (const int64_t size = GetFileSize64(path); size != 0)
        row.TOTAL_SIZE = size;
    const std::string sizeText = std::to_string(row.TOTAL_SIZE);
    const std::string parentId = GetParentId(row.REL_DIR);
    m_bNoFolderId = parentId.empty();
    if (parentId.empty()) {
        ++m_nFolderWaits;
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        SetTaskRow(row);
        Finish(false);
        return false;
    }
    // A file that cannot be read (no permission, held by another program) is not announced: the try
    // fails with the reason, and a later one finds it readable.
    if (const TaskFailReason unreadable = LocalFileFailure(path, false); unreadable != TFR_NONE) {
        m_failDetail.SetTaskFailReason(unreadable);
        SetTaskRow(row);
        Finish(false);
        return false;
    }
    // The digest of the bytes as they are now: a stored one may be stale (times have a resolution of a
    // second), and the server would then keep old content for this file.
    m_strDigest = Md5Of(path);

    const std::string account = TheApp().CurrentAccount();
    tagUploadContentInfo content;
    content.contentName = GetFileName(row.REL_DIR, true);
    content.contentSize = sizeText;
    content.digest = m_strDigest;
    CUserDB* db = OpenUserDB();
    if (row.IS_DISPLACE) {
        tagRemoteRow replaced;
        replaced.REMOTE_ID = row.FILE_ID;
        if (db && !row.FILE_ID.empty() && db->CRemoteT::SelectByRemoteId(replaced) &&
            replaced.TOMBSTONED != "1") {
            content.updateContentID = row.FILE_ID;
            content.fileVersion = "-1";
        } else {
            row.FILE_ID.clear();
        }
    }
    // Whether this side has synced the cloud file at the path, which the upload is meant to replace: the
    // file the cloud's listing names there may be one another device made after the base's file was
    // deleted, and listed here before this side ever agreed with it. Or one this side synced at another
    // place, which the cloud moved or renamed onto the name before its move reached this side: the file
    // here is not that one, whose content would go.
    tagRemoteRow known;
    known.REMOTE_NAME = content.contentName;
    known.REMOTE_PATH = GetFileDir(row.REL_DIR);
    const bool listed = db && db->SelectByNameAndPath(known) && !known.REMOTE_ID.empty();
    const auto syncedHere = [&](const std::string& id) {
        tagBaseRow base;
        base.FILE_ID = id;
        return db && db->CBaseT::SelectByFileId(base) && base.BASE_RELPATH + base.BASE_NAME == row.REL_DIR;
    };
    const bool knowsCloudFile = !content.updateContentID.empty() ||
                                (listed && (syncedHere(known.REMOTE_ID) ||
                                            SameKnownDigest(known.MD5, m_strDigest)));
    const tagPcUploadFileRequestParam request = UploadRequest(account, parentId, content);
    const auto requestUpload = [&](const tagPcUploadFileRequestParam& param, tagPcUploadFileRequestRet& ret) {
        const int rc = SyncUploadFileRequest(param, ret);
        if (rc == TFR_SERVER_SPACE_FULL) {
            TANSY_SYNC_LOG(misc::LOG_ERROR, "Space is full, cannot upload!");
            TheApp().SendNotify(TANSYI_NOTIFY_SPACE_FULL, nullptr, nullptr);
        }
        if (rc != 0)
            Fail(row, rc, "CUploadFileTask::UploadFileRequest failed! RetCode: %d");
        return rc == 0;
    };
    // The cloud holds a file of that name this side never knew of (made on another device, its push not
    // come yet): the bytes would become its next version and drop its content unseen. The server's
    // upload is dropped and both versions are kept, as a conflict.
    const auto handOver = [&](const std::string& taskId, const std::string& theirs) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "云端已有未同步的同名文件%s，上传改为冲突处理", row.REL_DIR.c_str());
        SyncDelUploadTask(account.c_str(), taskId.c_str(), content.contentName.c_str(), "");
        tagTaskTableRow conflict = row;
        conflict.FILE_ID = theirs;
        HandOverToConflict(conflict);
        row.STATE = TASK_FAILED;
        SetTaskRow(row);
        Finish(false);
        return false;
    };
    // A version another device saved since the base's is not replaced: both are kept. The cloud is asked
    // here, under the upload lock and just before the request, not when the task was taken: a save made
    // while the upload waited for the lock would become the version its bytes replace, unseen. (An
    // upload already under way on the server is finished as it was begun: it never comes here.)
    if (ReplacesUnseenCloudVersion(row)) {
        HandOverToConflict(row);
        row.STATE = TASK_FAILED;
        SetTaskRow(row);
        Finish(false);
        return false;
    }
    // Content the server holds already is made into the file by the request itself, over a file of that
    // name: before a name this side never synced is uploaded, the server is asked without the digest,
    // which makes nothing, whether a file of that name is there.
    // The question may have been asked before the lock (ProbeNameBeforeLock): its answer stands here.
    if (!knowsCloudFile) {
        if (!probedBefore) {
            tagPcUploadFileRequestParam probe = request;
            probe.uploadContentList.front().digest.clear();
            tagPcUploadFileRequestRet probed;
            if (!requestUpload(probe, probed))
                return false;
            probeTaskId = probed.uploadTaskID;
            overridden.clear();
            for (const tagNewContent& entry : probed.newContentIDList)
                if (entry.overridenFlag == "1" && !entry.contentID.empty())
                    overridden.push_back(entry.contentID);
        }
        for (const std::string& theirs : overridden)
            if (!CloudFileHolds(theirs, m_strDigest)) {
                const std::string taskId = std::exchange(probeTaskId, std::string());
                return handOver(taskId, theirs);
            }
        if (!probeTaskId.empty())
            SyncDelUploadTask(account.c_str(), probeTaskId.c_str(), content.contentName.c_str(), "");
        probeTaskId.clear();
    }
    tagPcUploadFileRequestRet reply;
    if (!requestUpload(request, reply))
        return false;
    // The file the bytes are meant to become the next version of. The server puts them over whatever
    // file has the name now: when that is another one (the meant one was deleted or renamed there while
    // the listing here still names it at this place), both are kept.
    const std::string meant = !content.updateContentID.empty() ? content.updateContentID
                              : listed                         ? known.REMOTE_ID
                                                               : std::string();
    for (const tagNewContent& entry : reply.newContentIDList) {
        if (entry.overridenFlag == "1" && entry.isNeedUpload && !entry.contentID.empty() &&
            (!knowsCloudFile || entry.contentID != meant))
            return handOver(reply.uploadTaskID, entry.contentID);
        m_TransferResult.strFileId = entry.contentID;
        m_TransferResult.strFolderPath = GetFileDir(row.REL_DIR);
        m_TransferResult.strName = GetFileName(row.REL_DIR, true);
        m_TransferResult.nSize = row.TOTAL_SIZE;
        m_TransferResult.strParentId = parentId;
        m_TransferResult.strEtag = entry.fileEtag;
        m_TransferResult.strFileVersion = entry.fileVersion;
        m_TransferResult.strModifyTime = GetFileModifyTime(path);
        m_TransferResult.strMd5 = m_strDigest;
        row.FILE_ID = entry.contentID;
        if (entry.contentID.empty())
            TANSY_SYNC_LOG(misc::LOG_INFO, "文件'%s'，服务端没有返回id!", row.REL_DIR.c_str());
        SaveLocalInfo(m_TransferResult);
        if (!entry.isNeedUpload) {
            FollowRename(row);
            SetTaskRow(row);
            TANSY_SYNC_LOG(misc::LOG_WARN, "秒传~~[UPLOAD_TASK]文件全量上传结束 %s", row.REL_DIR.c_str());
            Finish(true);
            continue;
        }
        tagMakeUploadFileHttpHeaderParam headerParam;
        headerParam.account = account;
        headerParam.name = GetFileName(row.REL_DIR, true);
        headerParam.rangeType = "0";
        headerParam.rangeStart = std::to_string(row.DEALED_SIZE);
        headerParam.rangeEnd = std::to_string(row.TOTAL_SIZE - 1);
        headerParam.contentSize = sizeText;
        headerParam.uploadTaskID = reply.uploadTaskID;
        headerParam.contentLength = sizeText;
        tagMakeUploadFileHttpHeaderRet header;
        makeUploadFileHttpHeader(headerParam, header);
        m_llLastDealedSize = row.DEALED_SIZE;
        ReleaseTransferRecord("全量上传%s~~删除m_pTaskInfo成功%#lx", row);
        row.TASK_ID = reply.uploadTaskID;
        row.URL = reply.redirectionUrl;
        // Stored before the first byte goes, so that any later run resumes this upload.
        StoreRow(row);
        if (!StartTransfer(row, header.header, 0))
            return false;
    }
    SetTaskRow(row);
    return true;
}

bool CUploadFileTask::ResumeUploadFile(const std::string& rangeType)
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::ResumeUploadFile");
    tagTaskTableRow row = GetTaskRow();
    std::vector<tagUploadTaskInfo> tasks;
    if (const int rc = QueryTaskInfo(tasks); rc != 0) {
        Fail(row, rc, "UploadFile failed! getUploadTaskInfoN RetCode: %d");
        return true;
    }
    // What the commit records when this run only finishes an upload an earlier run began.
    if (m_TransferResult.strFileId.empty()) {
        const std::string path = GetSyncDir(row.REL_DIR);
        m_strDigest = Md5Of(path);
        m_TransferResult.strFileId = row.FILE_ID;
        m_TransferResult.strFolderPath = GetFileDir(row.REL_DIR);
        m_TransferResult.strName = GetFileName(row.REL_DIR, true);
        m_TransferResult.nSize = row.TOTAL_SIZE;
        m_TransferResult.strParentId = GetParentId(row.REL_DIR);
        m_TransferResult.strModifyTime = GetFileModifyTime(path);
        m_TransferResult.strMd5 = m_strDigest;
    }
    const tagFileUploadInfo* file = FirstFile(tasks);
    if (!file) {
        if (!ServerHoldsFile(row)) {
            // The server forgot the upload without the file: it starts afresh.
            TANSY_SYNC_LOG(misc::LOG_WARN, "上传任务已不存在，文件不在服务端，重新上传：%s",
                           row.REL_DIR.c_str());
            row.TASK_ID.clear();
            row.URL.clear();
            row.DEALED_SIZE = 0;
            SetTaskRow(row);
            StoreRow(row);
            return UploadFileRequest();
        }
        FollowRename(row);
        row.STATE = TASK_FINISHED;
        UpdateSyncState(row);
        SetTaskRow(row);
        Finish(true);
        return true;
    }
    if (m_bRunSuccess || m_bRunFinished)
        return true;
    const int64_t held = Decimal(file->pgs);
    TANSY_SYNC_LOG(misc::LOG_INFO, "恢复任务%s：当前处理大小%lld\n", row.REL_DIR.c_str(),
                   static_cast<long long>(held));
    m_llLastDealedSize = held;
    row.DEALED_SIZE = held;
    if (held == row.TOTAL_SIZE) {
        row.STATE = TASK_FINISHED;
        TANSY_SYNC_LOG(misc::LOG_WARN, "断点续传文件完成啊~~%s", row.REL_DIR.c_str());
        SetTaskRow(row);
        Finish(true);
        return true;
    }
    tagMakeUploadFileHttpHeaderParam headerParam;
    headerParam.account = TheApp().CurrentAccount();
    headerParam.name = GetFileName(row.NEW_DIR.empty() ? row.REL_DIR : row.NEW_DIR, true);
    headerParam.rangeType = rangeType;
    headerParam.rangeStart = file->pgs;
    headerParam.rangeEnd = std::to_string(row.TOTAL_SIZE - 1);
    headerParam.contentSize = std::to_string(row.TOTAL_SIZE);
    headerParam.uploadTaskID = row.TASK_ID;
    headerParam.contentLength = std::to_string(row.TOTAL_SIZE - held);
    tagMakeUploadFileHttpHeaderRet header;
    makeUploadFileHttpHeader(headerParam, header);
    ReleaseTransferRecord("断点上传%s~~删除m_pTaskInfo成功%#lx", row);
    row.SPEED_TEXT = "0B/S";
    row.SPEED = 0.0;
    return StartTransfer(row, header.header, held);
}

bool CUploadFileTask::StartTransfer(tagTaskTableRow& row, const std::string& header, int64_t offset)
{
    const std::string path = GetSyncDir(row.REL_DIR);
    // Gone since the check (renamed, moved or deleted here, perhaps with its folder): nothing to send,
    // and the folder is not made again, where it would stand beside the renamed one.
    if (!Exists(path)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "[UPLOAD_TASK]File gone before its transfer: %s", row.REL_DIR.c_str());
        StoreRow(row);
        m_failDetail.SetTaskFailReason(TFR_FILE_GONE);
        SetTaskRow(row);
        Finish(false);
        return false;
    }
    m_pTaskInfo = new tagTaskInfo(path, 0, 1, 0);
    m_pTaskInfo->strHeader = header;
    m_pTaskInfo->strUrl = row.URL;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pTaskInfo->csProgress);
        m_pTaskInfo->ullDoneSize = static_cast<uint64_t>(offset);
        // The size the server was told: a file saved to another size since is not sent as that one.
        m_pTaskInfo->ullTotalSize = static_cast<uint64_t>(row.TOTAL_SIZE);
    }
    SetTaskRow(row);
    if (const int rc = uploadFile(m_pTaskInfo); rc != 0) {
        StoreRow(row);
        Fail(row, rc, "UploadFile failed! RetCode: %d");
        return false;
    }
    return true;
}

bool CUploadFileTask::ReleaseTransferRecord(const char* logText, const tagTaskTableRow& row)
{
    if (!m_pTaskInfo)
        return true;
    if (!m_pTaskInfo->CanDelete())
        return false; // its transfer thread may still use it
    TANSY_SYNC_LOG(misc::LOG_WARN, logText, row.REL_DIR.c_str(),
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pTaskInfo)));
    std::lock_guard<std::mutex> guard(g_recordLock);
    delete m_pTaskInfo;
    m_pTaskInfo = nullptr;
    return true;
}

int CUploadFileTask::QueryTaskInfo(std::vector<tagUploadTaskInfo>& tasks)
{
    const tagTaskTableRow row = GetTaskRow();
    tagSyncUploadTaskInfoPara request;
    request.account = TheApp().CurrentAccount();
    tagLiteTaskInfo lite;
    lite.taskID = row.TASK_ID;
    lite.contentID = row.FILE_ID;
    request.taskList.push_back(lite);
    request.ignoreEvent = true;
    return getUploadTaskInfoN(request, tasks, nullptr);
}

bool CUploadFileTask::ServerHoldsFile(const tagTaskTableRow& row)
{
    if (row.FILE_ID.empty())
        return false;
    tagGetContentInfoParam request;
    request.contentID = row.FILE_ID;
    request.ownerMSISDN = TheApp().CurrentAccount();
    tagGetContentInfoRet reply;
    if (SyncGetFile(request, reply) != 0)
        return false;
    const tagContentInfo& info = reply.contentInfo;
    const std::string digest = m_strDigest.empty() ? Md5Of(GetSyncDir(row.REL_DIR)) : m_strDigest;
    return info.tombstoned != "1" && Decimal(info.contentSize) == row.TOTAL_SIZE &&
           SameKnownDigest(digest, info.digest);
}

bool CUploadFileTask::SaveLocalInfo(const tagTaskResult& result)
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    tagLocalRow local;
    local.LOCAL_RELPATH = result.strFolderPath;
    local.LOCAL_NAME = result.strName;
    if (!db->CLocalT::SelectByPathAndName(local))
        return false;
    local.FILE_ID = result.strFileId;
    local.LOCAL_PARENTID = result.strParentId;
    local.LOCAL_ETAG = result.strEtag;
    local.LOCAL_FILEVERSION = result.strFileVersion;
    return db->UpdateLocalTable(local);
}

void CUploadFileTask::QueryProcess()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::QueryProcess");
    tagTaskTableRow row = GetTaskRow();
    if (!m_pTaskInfo) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "m_pTaskInfo为空报错,上传文件报错:%s\n", row.REL_DIR.c_str());
        m_bRunFinished.store(true, std::memory_order_release);
        return;
    }
    if (row.STATE == TASK_STOPPED) {
        m_pTaskInfo->SetStatus(STATUS_PAUSE);
        m_bRunSuccess = false;
        m_bRunSuspend = true;
        TANSY_SYNC_LOG(misc::LOG_INFO, "上传任务查询中，%s状态以SYNSTOP返回\n", row.REL_DIR.c_str());
        return;
    }
    const unsigned status = m_pTaskInfo->GetTaskState();
    int64_t done = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pTaskInfo->csProgress);
        done = static_cast<int64_t>(m_pTaskInfo->ullDoneSize);
    }
    row.SPEED_BYTES += done - m_llLastDealedSize;
    if (done < m_llLastDealedSize)
        TANSY_SYNC_LOG(misc::LOG_WARN, "任务进度发生溢出%s：当前处理大小%lld，上次已处理大小%lld\n",
                       row.REL_DIR.c_str(), static_cast<long long>(done),
                       static_cast<long long>(m_llLastDealedSize));
    m_llLastDealedSize = done;
    row.DEALED_SIZE = done;
    CalculateSpeed(row);

    if (status & STATUS_SUCC) {
        FollowRename(row);
        TANSY_SYNC_LOG(misc::LOG_DEBUG, "上传任务成功完成:%s\n", row.REL_DIR.c_str());
        SetTaskRow(row);
        Finish(true);
        return;
    }
    const int64_t now = NowMs();
    if (now - m_nLastQueryMs < kQueryIntervalMs) {
        SetTaskRow(row);
        return;
    }
    m_nLastQueryMs = now;
    if (!(status & kFailedBits)) {
        SetTaskRow(row);
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_PROGRESS, &row, nullptr);
        return;
    }
    if (status & STATUS_SIZE_CHANGED) {
        // Saved to another size since the server was told of the file: the server's upload is let go,
        // and the next try tells it of the file as it is now (its bytes sent as the size announced, the
        // server took them for a part and the file never came to be).
        TANSY_SYNC_LOG(misc::LOG_WARN, "[UPLOAD_TASK]File changed size since the upload began: %s",
                       row.REL_DIR.c_str());
        SyncDelUploadTask(TheApp().CurrentAccount().c_str(), row.TASK_ID.c_str(),
                          GetFileName(row.REL_DIR, true).c_str(), "");
        row.TASK_ID.clear();
        row.URL.clear();
        row.DEALED_SIZE = 0;
        StoreRow(row);
        SetTaskRow(row);
        Finish(false);
        return;
    }
    // The transfer failed on this side; the server's account of the upload decides.
    std::vector<tagUploadTaskInfo> tasks;
    const int rc = QueryTaskInfo(tasks);
    FollowRename(row);
    if (rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "SDK报错,QueryTaskInfo错误，上传文件错误====:%s\n",
                       row.REL_DIR.c_str());
        m_bRunSuccess = false;
        SetTaskRow(row);
        return; // asked again a second later
    }
    bool success = false;
    if (const tagFileUploadInfo* file = FirstFile(tasks)) {
        success = Decimal(file->pgs) == row.TOTAL_SIZE;
        if (success)
            TANSY_SYNC_LOG(misc::LOG_INFO,
                           "SDK报错,但上传任务成功完成,上传大小和文件大小一样:%s，状态值为:%d",
                           row.REL_DIR.c_str(), static_cast<int>(status));
        else
            TANSY_SYNC_LOG(misc::LOG_INFO, "SDK报错,上传文件错误:%s，状态值为:%d\n", row.REL_DIR.c_str(),
                           static_cast<int>(status));
    } else {
        success = ServerHoldsFile(row);
        if (success) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "SDK报错,但上传任务成功完成,:%s\n", row.REL_DIR.c_str());
        } else {
            // Forgotten without the file: the next try starts a new upload.
            row.TASK_ID.clear();
            row.URL.clear();
            row.DEALED_SIZE = 0;
        }
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "SDK报错,上传文件错误~~~~:%s，状态值为:%d\n", row.REL_DIR.c_str(),
                   static_cast<int>(status));
    if (!success)
        m_failDetail.SetTaskFailReason(TransferFailure(*m_pTaskInfo, GetSyncDir(row.REL_DIR), false));
    SetTaskRow(row);
    Finish(success);
}

bool CUploadFileTask::Pause()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::Pause");
    if (m_bRunFinished || m_bRunSuccess)
        return true;
    tagTaskTableRow row = GetTaskRow();
    TANSY_SYNC_LOG(misc::LOG_WARN, "暂停~~ %s ~~当前已处理大小:%lld ~~~线程ID:%d", row.REL_DIR.c_str(),
                   static_cast<long long>(m_llLastDealedSize), static_cast<int>(gettid()));
    m_bRunSuspend = true;
    if (m_pTaskInfo)
        m_pTaskInfo->SetStatus(STATUS_PAUSE);
    MarkRowPaused();
    return true;
}

bool CUploadFileTask::Resume()
{
    XLOG_FUNC_TRACE_DETAIL("CUploadFileTask::Resume");
    if (m_bRunFinished || m_bRunSuccess)
        return true;
    m_bRunSuspend = false;
    MarkRowResumed();
    if (PrepareRun()) {
        Run();
        return true;
    }
    tagTaskTableRow row = GetTaskRow();
    row.STATE = m_bRunSuccess ? TASK_FINISHED : TASK_FAILED;
    SetTaskRow(row);
    m_bRunFinished.store(true, std::memory_order_release);
    return true;
}

void CUploadFileTask::GetJobResult(tagTaskResult& result)
{
    result = m_TransferResult;
}

void CUploadFileTask::InitServerRspMember()
{
    m_TransferResult = tagTaskResult();
}

void CUploadFileTask::ResetRunFlags()
{
    m_bRunSuspend = false;
    m_bRunSuccess = false;
    m_bRunFinished = false;
    m_bNoFolderId = false;
}

bool CUploadFileTask::WaitsForFolder() const
{
    return m_bNoFolderId.load() && m_nFolderWaits.load() <= kMaxFolderWaits;
}
