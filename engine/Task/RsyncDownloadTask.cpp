// The incremental download (RsyncDownloadTask.h).
#include "engine/Task/RsyncDownloadTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/DeltaDocument.h"
#include "engine/DeltaPatcher.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RsyncTaskShared.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/TrackFilter.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

CRsyncDownloadTask::CRsyncDownloadTask()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncDownloadTask::CRsyncDownloadTask");
}

CRsyncDownloadTask::~CRsyncDownloadTask()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncDownloadTask::~CRsyncDownloadTask");
}

CTask* CRsyncDownloadTask::Make()
{
    return new CRsyncDownloadTask();
}

bool CRsyncDownloadTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncDownloadTask::Stop");
    return true;
}

bool CRsyncDownloadTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncDownloadTask::Run");
    // The file's folder was renamed or moved here since the task was queued, and the rows followed it:
    // the file is caught up where it stands now. At the old place the cloud's row is found no more.
    if (const std::string followed = PlaceInFollowedFolder(m_CurTaskRow.REL_DIR, m_CurTaskRow.FILE_ID);
        !followed.empty()) {
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "[SYNC_DOWNLOAD_TASK]Folder moved on here, the file follows it: %s -> %s",
                       m_CurTaskRow.REL_DIR.c_str(), followed.c_str());
        WriteAtFollowedPlace(m_CurTaskRow.REL_DIR, followed);
        m_CurTaskRow.REL_DIR = followed;
        SetTaskRow(m_CurTaskRow);
    }
    const tagTaskTableRow row = m_CurTaskRow;
    m_localPath = GetSyncDir(row.REL_DIR);
    if (m_localPath.empty()) {
        // Not bound, or a path that would leave the bound folder: nothing is written anywhere.
        TANSY_SYNC_LOG(misc::LOG_ERROR, "[SYNC_DOWNLOAD_TASK]下载路径无效 %s", row.REL_DIR.c_str());
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        servertask::FinishRun(false);
        return false;
    }
    rsynctask::CTempFile checksum("checksum.txt");
    rsynctask::CTempFile answer("outfile.txt");
    m_answerPath = answer.Path();

    CUserDB* db = OpenUserDB();
    tagRemoteRow remote;
    remote.REMOTE_NAME = GetFileName(row.REL_DIR, true);
    remote.REMOTE_PATH = GetFileDir(row.REL_DIR);
    if (!db || !db->SelectByNameAndPath(remote)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]云端文件已删除 %s", row.REL_DIR.c_str());
        servertask::FinishRun(false);
        return false;
    }
    m_TaskResult.strFileId = remote.REMOTE_ID;
    m_TaskResult.strFileVersion = remote.REMOTE_FILEVERSION;
    m_TaskResult.strEtag = remote.REMOTE_ETAG;
    m_expectedMd5 = remote.MD5;
    m_remoteSize = remote.REMOTE_SIZE;
    // Taken before the comparison, so that a save from here on is seen when the rebuilt file is placed.
    const bool stated = ::lstat(m_localPath.c_str(), &m_localState) == 0;
    // Renamed or moved here, and the cloud's rename or move of it still to run (queued after this
    // task): the item is on its way to its new place, where the comparison after the rename brings the
    // cloud's content. A full download here would bring it back under the name it left.
    tagTaskTableRow leaving;
    leaving.FILE_ID = row.FILE_ID;
    if (!stated && !row.FILE_ID.empty() && db->SelectLiveFileMoveOf(leaving)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]文件正在改名或移动，不下载 %s", row.REL_DIR.c_str());
        m_TaskResult.bSettled = true;
        servertask::FinishRun(true);
        return true;
    }
    if (!stated || ChangedSinceBase(row, m_localPath) == true) {
        // Saved here since the last sync, and not seen yet: a rebuild would replace the save. The full
        // download keeps it as a conflict backup beside the cloud's version.
        TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]本地文件已修改 %s", row.REL_DIR.c_str());
        rsynctask::HandOverToFullTransfer(DOWNLOAD, remote.REMOTE_SIZE);
        return false;
    }
    if (remote.REMOTE_SIZE >= kDeltaSizeLimit || GetFileSize64(m_localPath) >= kDeltaSizeLimit) {
        // The server's delta side counts in 32-bit offsets.
        rsynctask::HandOverToFullTransfer(DOWNLOAD, remote.REMOTE_SIZE);
        return false;
    }

    SyncDownloadFilePara request;
    request.account = TheApp().CurrentAccount();
    request.downloadFileInfoList = {{row.FILE_ID, remote.REMOTE_FILEVERSION}};
    request.ignoreEvent = true;
    request.localPaths = {checksum.Path()};
    const int rc = SyncDownloadFile(request, reinterpret_cast<void*>(&SyncFileCallback), this);
    if (rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncDownloadFile iRet = %d", rc);
        m_failDetail.SetTaskFailReason(TaskFailDetail::ReasonOf(rc));
        servertask::FinishRun(false);
        return false;
    }
    if (!m_bRunFinished.load(std::memory_order_acquire))
        servertask::FinishRun(false); // no answer came back through the callback
    return true;
}

void CRsyncDownloadTask::SyncFileCallback(int result, const SyncFileRsp& reply)
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncDownloadTask::SyncFileCallback");
    if (result != 0) {
        m_CurTaskRow.SYS_FAIL_REASON = TaskFailDetail::ReasonOf(result);
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncFileCallback ret = %d", result);
        return servertask::FinishRun(false);
    }
    if (reply.rspList.empty()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncFileCallback: no entry for %s", m_CurTaskRow.REL_DIR.c_str());
        return servertask::FinishRun(false);
    }
    static_cast<CRsyncDownloadTask*>(reply.pUser)->DeltaDownload(reply.rspList.front());
}

void CRsyncDownloadTask::DeltaDownload(const SyncUlDlRsp& item)
{
    int64_t newSize = 0;
    int64_t blockSize = 0;
    if (!rsynctask::ReadDeltaSize(item.fileSize, newSize) ||
        !rsynctask::ReadDeltaSize(item.chunkSize, blockSize)) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncDownloadFile: size %s, block %s", item.fileSize.c_str(),
                       item.chunkSize.c_str());
        if (!item.fileSize.empty() && newSize >= kDeltaSizeLimit)
            return rsynctask::HandOverToFullTransfer(DOWNLOAD, m_remoteSize);
        return servertask::FinishRun(false);
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]差异比较开始 %s", m_localPath.c_str());
    const int diff = plat::Diff2V(1, item.localPath, newSize, m_localPath, m_blocks, blockSize);
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]差异比较结束 %s", m_localPath.c_str());
    if (diff != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncDownloadServlet Diff2V iRet = %d", diff);
        return servertask::FinishRun(false);
    }
    SyncDownloadServletPara request;
    if (!GetDiffRanges(m_blocks, request.diffRangeList))
        return rsynctask::HandOverToFullTransfer(DOWNLOAD, m_remoteSize);
    const long long literal = SumLiteralBytes(m_blocks);
    request.localFile = m_answerPath;
    request.url = item.redirectionUrl;
    request.completed = true;
    request.ignoreEvent = true;
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]差异下载开始 %s %lld", m_localPath.c_str(), literal);
    const int rc = SyncDownloadServlet(request, reinterpret_cast<void*>(&SyncDownloadServletCallback), this);
    TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]差异下载结束 %s %lld", m_localPath.c_str(), literal);
    if (rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncDownloadServlet iRet = %d", rc);
        if (!m_bRunFinished.load(std::memory_order_acquire))
            servertask::FinishRun(false);
    }
}

void CRsyncDownloadTask::SyncDownloadServletCallback(int result, const SyncDownloadServletRsp& reply)
{
    XLOG_FUNC_TRACE_DETAIL("CRsyncDownloadTask::SyncDownloadServletCallback");
    if (result != 0) {
        m_CurTaskRow.SYS_FAIL_REASON = TaskFailDetail::ReasonOf(result);
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncDownloadServletCallback iRet = %d", result);
        return servertask::FinishRun(false);
    }
    auto* task = static_cast<CRsyncDownloadTask*>(reply.pUser);
    task->Rebuild(task->m_answerPath);
}

void CRsyncDownloadTask::Rebuild(const std::string& answerPath)
{
    CDeltaPatcher patcher;
    patcher.RequireLocalState(m_localState);
    const int rc = patcher.ApplyDelta(m_blocks, m_localPath, answerPath, DELTA_BOUNDARY, m_expectedMd5);
    if (rc == DELTA_ERR_MD5 || rc == DELTA_ERR_TOO_LARGE || rc == DELTA_ERR_CHANGED) {
        // The ranges do not make the cloud's version (it changed again, or the server erred), or the
        // file was saved here meanwhile: the file is fetched whole and checked again there, and the full
        // download keeps a save as a conflict backup beside the cloud's version.
        TANSY_SYNC_LOG(misc::LOG_INFO, "[SYNC_DOWNLOAD_TASK]增量重建未完成 %d %s", rc, m_localPath.c_str());
        return rsynctask::HandOverToFullTransfer(DOWNLOAD, m_remoteSize);
    }
    if (rc != DELTA_OK)
        return servertask::FinishRun(false);
    TrackFilter::ItemPlaced(m_localPath);
    TANSY_SYNC_LOG(misc::LOG_INFO, "增量下载成功，状态位标识true");
    m_TaskResult.strMd5 = Md5Of(m_localPath);
    servertask::FinishRun(true);
}
