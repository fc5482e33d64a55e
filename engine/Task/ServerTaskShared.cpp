// Shared steps of the cloud-side operation tasks (ServerTaskShared.h).
#include "engine/Task/ServerTaskShared.h"

#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/ScanRemote.h"
#include "engine/TansyiApp.h"
#include "engine/Task/LocalTaskUtil.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <sys/stat.h>

namespace servertask {

namespace {

// The server's codes of the disk family are 2040xxxxx; their last five digits carry the reason.
constexpr int kDiskFamilyLow = 204000000;
constexpr int kDiskFamilyHigh = 204999999;
constexpr int kReasonModulus = 100000;

// The local row of the base's item: by its id, or else a row of no id at the base's place that a scan
// wrote for the item (of its kind; a file as the last sync left it). The scan met the item there before
// this side's rename of a folder above it committed, and swept its row at the old place: the commit
// carried the base's and the cloud's rows below the folder along, not the scan's.
bool LocalRowOfItem(CUserDB& db, const tagBaseRow& base, tagLocalRow& local)
{
    local.FILE_ID = base.FILE_ID;
    if (db.CLocalT::SelectByFileId(local))
        return true;
    tagLocalRow scanned;
    scanned.LOCAL_RELPATH = base.BASE_RELPATH;
    scanned.LOCAL_NAME = base.BASE_NAME;
    if (!db.CLocalT::SelectByPathAndName(scanned) || !scanned.FILE_ID.empty() ||
        scanned.LOCAL_TYPE != base.BASE_TYPE)
        return false;
    if (base.BASE_TYPE != "D" &&
        (scanned.LOCAL_SIZE != base.BASE_SIZE || scanned.LOCAL_TIME != base.BASE_TIME))
        return false;
    local = scanned;
    return true;
}

} // namespace

std::string Account()
{
    return TheApp().CurrentAccount();
}

int ShortCode(int code)
{
    return code >= kDiskFamilyLow && code <= kDiskFamilyHigh ? code % kReasonModulus : code;
}

bool IsCode(int code, int shortCode)
{
    return ShortCode(code) == shortCode;
}

int AskCloudFile(const std::string& fileId, tagContentInfo& info)
{
    tagGetContentInfoParam request;
    request.contentID = fileId;
    request.ownerMSISDN = Account();
    tagGetContentInfoRet reply;
    const int rc = SyncGetFile(request, reply);
    if (rc == 0)
        info = reply.contentInfo;
    return rc;
}

bool AnswerSaysLost(int code, const tagContentInfo& info)
{
    if (code != 0)
        return IsCode(code, kNoSuchContent) || IsCode(code, kItemGone);
    return info.tombstoned == "1";
}

bool CloudLostFile(const std::string& fileId)
{
    if (fileId.empty())
        return false;
    tagContentInfo info;
    return AnswerSaysLost(AskCloudFile(fileId, info), info);
}

bool StandsInStepElsewhere(const tagTaskTableRow& row, bool folder)
{
    CUserDB* db = OpenUserDB();
    tagLocalRow local;
    tagBaseRow base;
    base.FILE_ID = row.FILE_ID;
    tagRemoteRow remote;
    remote.REMOTE_ID = row.FILE_ID;
    if (!db || row.FILE_ID.empty() || !db->CBaseT::SelectByFileId(base) ||
        !LocalRowOfItem(*db, base, local) || !db->CRemoteT::SelectByRemoteId(remote) ||
        remote.TOMBSTONED == "1")
        return false;
    const std::string place = local.LOCAL_RELPATH + local.LOCAL_NAME;
    if (place == row.REL_DIR || base.BASE_RELPATH + base.BASE_NAME != place ||
        remote.REMOTE_PATH + remote.REMOTE_NAME != place)
        return false;
    struct stat st = {};
    const std::string path = TaskLocalPath(place);
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 &&
           (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

void FinishRun(bool success)
{
    if (success)
        CScanRemote::NoteOwnCloudChange();
    CTask::m_bRunSuccess.store(success);
    CTask::m_bRunFinished.store(true, std::memory_order_release);
}

void FailRun(int code)
{
    CTask::m_CurTaskRow.SYS_FAIL_REASON = TaskFailDetail::ReasonOf(ShortCode(code));
    FinishRun(false);
}

void NotSent(TaskFailDetail& detail, int code, const char* format)
{
    TANSY_SYNC_LOG(misc::LOG_ERROR, format, code);
    detail.SetTaskFailReason(TaskFailDetail::ReasonOf(ShortCode(code)));
    FinishRun(false);
}

bool SendToRecycleBin(TaskFailDetail& detail, const tagTaskTableRow& row, bool folder, void* callback,
                      const char* notSentFormat)
{
    MgtVirDirInfoReq req;
    req.account = Account();
    req.virCatalogID = kRecycleBin;
    (folder ? req.catalogIDList : req.contentIDList).push_back(row.FILE_ID);
    req.opr = kOprIntoRecycleBin;
    req.ignoreEvent = true;
    const int rc = MgtVirDirInfo(req, callback, nullptr);
    if (rc != 0)
        NotSent(detail, rc, notSentFormat);
    return rc == 0;
}

std::string MoveTarget(TaskFailDetail& detail, const tagTaskTableRow& row)
{
    std::string target = CTask::GetParentId(row.NEW_DIR);
    if (target.empty()) {
        detail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        FinishRun(false);
    }
    return target;
}

bool SendMove(TaskFailDetail& detail, const tagTaskTableRow& row, const std::string& target, bool folder,
              void* callback, const char* notSentFormat)
{
    tagMoveContentCatalogParam param;
    param.msisdn = Account();
    param.newCatalogID = target;
    (folder ? param.catalogInfoList : param.contentInfoList).push_back(row.FILE_ID);
    param.ignoreEvent = true;
    const int rc = move(param, callback);
    if (rc != 0)
        NotSent(detail, rc, notSentFormat);
    return rc == 0;
}

tagTaskResult MovedItem(const tagTaskTableRow& row, const std::string& parentId, const std::string& etag,
                        int64_t size)
{
    tagTaskResult result;
    result.strFileId = row.FILE_ID;
    result.strParentId = parentId;
    result.strName = GetFileName(row.NEW_DIR, true);
    result.strFolderPath = GetFileDir(row.NEW_DIR);
    result.strEtag = etag;
    // A rename or move changes no modification time: the item keeps the one the sync base records with
    // the synced content. The file's time now may be of a save made since the last sync and not yet
    // told; recorded as synced, it would make that save look synced, and a download of the cloud's next
    // version replace it. Only an item the base does not know takes the file's time.
    tagBaseRow synced;
    synced.FILE_ID = row.FILE_ID;
    CUserDB* db = OpenUserDB();
    const bool recorded = db && !row.FILE_ID.empty() && db->CBaseT::SelectByFileId(synced) &&
                          !synced.BASE_TIME.empty();
    result.strModifyTime =
        recorded ? synced.BASE_TIME : GetFileModifyTime(CTask::GetSyncDir(row.NEW_DIR));
    result.nSize = size;
    return result;
}

} // namespace servertask
