// The invalid-task filter of the runner (RunTask.h): before a row is stored and queued it is dropped
// when it would do nothing, repeat or fight a pending task, or name an item that cannot be synced, and
// it is rewritten when another kind fits better (a second download into a local rename or move, an
// upload of a file the cloud holds in another version into an incremental upload and back, a conflict
// with a cloud file being deleted from here into an upload of a new file). The rules run in a fixed
// order; the first that drops or rewrites the row ends the filter unless said otherwise.
#include "engine/Task/RunTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/SyncLimits.h"
#include "engine/TansyiApp.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/Task.h"
#include "engine/TaskFailDetail.h"
#include "platform/core/PlainName.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <ctime>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/stat.h>

namespace {

// The name a task gives an item on the cloud: a creation's or upload's own, a rename's or move's new one;
// empty for a task that gives none.
std::string NameGoingUp(const tagTaskTableRow& row)
{
    switch (row.TYPE) {
    case UPLOAD:
    case INCUPLOAD:
    case SER_DCREATE:
        return GetFileName(row.REL_DIR, true);
    case SER_FRENAMED:
    case SER_FMOVED:
    case SER_DRENAMED:
    case SER_DMOVED:
        return GetFileName(row.NEW_DIR, true);
    default:
        return {};
    }
}

// A name the cloud's listing would hand back as no local name (a control character in it): the item is
// not sent up. The refusal is told once per place and run, with its reason, and never tried again.
bool RefuseNameGoingUp(tagTaskTableRow& row)
{
    const std::string name = NameGoingUp(row);
    if (name.empty() || plat::IsPlainName(name))
        return false;
    static std::mutex lock;
    static std::set<std::string> told;
    const std::string place = row.NEW_DIR.empty() ? row.REL_DIR : row.NEW_DIR;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!told.insert(place).second)
            return true;
    }
    TANSY_SYNC_LOG(misc::LOG_WARN, "Not synced, the name holds a control character: %s", place.c_str());
    row.STATE = TASK_FAILED;
    row.SYS_FAIL_REASON = TFR_NAME_NOT_ALLOWED;
    row.BEGIN_TIME = row.END_TIME = static_cast<int64_t>(std::time(nullptr));
    int reason = TFR_NAME_NOT_ALLOWED;
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_FAIL, &row, &reason);
    return true;
}

// Items this deep below the bound folder, or deeper, are not synced.
constexpr int kMaxCatalogNum = 9;
constexpr size_t kMaxNameBytes = 256;

bool IsLive(int state)
{
    return state == TASK_STOPPED || state == TASK_SYNCING || state == TASK_EXCEPTION || state == TASK_WAITING;
}

bool Exists(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The live cloud item at a stored path (folder and name of relPath).
bool RemoteAt(CUserDB& db, const std::string& relPath, tagRemoteRow& remote)
{
    remote = tagRemoteRow();
    remote.REMOTE_PATH = GetFileDir(relPath);
    remote.REMOTE_NAME = GetFileName(relPath, true);
    return db.SelectByNameAndPath(remote);
}

// A task of the row's REL_DIR and the given type that is still to run.
bool PendingOfType(CUserDB& db, const std::string& relDir, int type)
{
    tagTaskTableRow probe;
    probe.REL_DIR = relDir;
    probe.TYPE = type;
    return db.SelectTaskByRelDirAndType(probe) && IsLive(probe.STATE);
}

// A cloud rename or move of this very item (a file or a folder) away from relDir that is still to run:
// the item the path named is on its way to another name, whatever lies at relDir now.
bool LeavingByRenameOrMove(CUserDB& db, const std::string& relDir, const std::string& fileId)
{
    tagTaskTableRow probe;
    probe.REL_DIR = relDir;
    probe.FILE_ID = fileId;
    return !fileId.empty() && db.SelectLiveMoveAwayOf(probe);
}

// A cloud deletion from here of the file fileId that is still to run, at whatever path the user deleted
// it: the cloud's item is on its way to the recycle bin, wherever the cloud has renamed it meanwhile.
bool DeletionFromHerePending(CUserDB& db, const std::string& fileId)
{
    tagTaskTableRow probe;
    probe.FILE_ID = fileId;
    probe.TYPE = SER_FDEL;
    return !fileId.empty() && db.SelectLiveTaskByFileIdAndType(probe);
}

// A cloud rename or move of a folder above relDir away from its place, still to run: the user renamed
// or moved the folder the base records there, and the item at relDir goes along with it.
bool FolderAboveLeaving(CUserDB& db, const std::string& relDir)
{
    for (size_t end = relDir.rfind('/'); end != std::string::npos && end > 0;
         end = relDir.rfind('/', end - 1)) {
        const std::string folder = relDir.substr(0, end);
        tagBaseRow base;
        base.BASE_RELPATH = GetFileDir(folder);
        base.BASE_NAME = GetFileName(folder, true);
        if (db.CBaseT::SelectByPathAndName(base) && LeavingByRenameOrMove(db, folder, base.FILE_ID))
            return true;
    }
    return false;
}

// A cloud deletion of the folder at relDir, or of a folder above it, that is still to run: the cloud's
// item at relDir is on its way to the recycle bin with it, and what stands here now (the user made the
// folder again) must be made there anew.
bool FolderDeletionPending(CUserDB& db, const std::string& relDir)
{
    for (size_t end = relDir.size(); end != std::string::npos && end > 0; end = relDir.rfind('/', end - 1)) {
        if (PendingOfType(db, relDir.substr(0, end), SER_DDEL))
            return true;
    }
    return false;
}

// A cloud deletion from here, still to run, of a cloud folder holding the item fileId, found by the
// listing's parent ids: it finds the folder wherever the cloud has it now (the cloud renamed it after
// the user deleted it here), where the paths of the deletion name its place here.
bool CloudFolderDeletionPending(CUserDB& db, const std::string& fileId)
{
    std::set<std::string> seen; // a damaged chain of parents must not loop
    tagRemoteRow item;
    item.REMOTE_ID = fileId;
    while (!item.REMOTE_ID.empty() && seen.insert(item.REMOTE_ID).second &&
           db.CRemoteT::SelectByRemoteId(item)) {
        tagTaskTableRow deleting;
        deleting.FILE_ID = item.REMOTE_PARENTID;
        deleting.TYPE = SER_DDEL;
        if (!deleting.FILE_ID.empty() && db.SelectLiveTaskByFileIdAndType(deleting))
            return true;
        const std::string parent = item.REMOTE_PARENTID;
        item = tagRemoteRow();
        item.REMOTE_ID = parent;
    }
    return false;
}

// Where relDir was before a cloud rename or move still to run brings the nearest folder above it to its
// place here from another; empty when no such move waits.
std::string PlaceBeforeAFolderMove(CUserDB& db, const std::string& relDir)
{
    for (size_t slash = relDir.rfind('/'); slash != std::string::npos && slash > 0;
         slash = relDir.rfind('/', slash - 1)) {
        tagTaskTableRow arriving;
        arriving.NEW_DIR = relDir.substr(0, slash);
        if (db.SelectLiveFolderMoveTo(arriving) && !arriving.REL_DIR.empty())
            return arriving.REL_DIR + relDir.substr(slash);
    }
    return {};
}

// A folder above relDir that such a move brings here, below which the cloud lists the item relDir names
// now: the rename carries it there. So too when the cloud lists that item deleted and the sync base still
// holds it there: the cloud's deletion is carried out where the rename takes it. Made there anew on the
// cloud, it would bring back what the cloud deleted, and the files it held would stay here alone. Not
// when that item leaves the place by a rename or move of its own, still to run: what stands there now is
// another item, made there since.
bool CarriedByAFolderMove(CUserDB& db, const std::string& relDir)
{
    const std::string before = PlaceBeforeAFolderMove(db, relDir);
    tagRemoteRow listed;
    if (before.empty())
        return false;
    if (RemoteAt(db, before, listed))
        return !LeavingByRenameOrMove(db, relDir, listed.REMOTE_ID) &&
               !LeavingByRenameOrMove(db, before, listed.REMOTE_ID);
    tagBaseRow synced;
    synced.BASE_RELPATH = GetFileDir(before);
    synced.BASE_NAME = GetFileName(before, true);
    if (!db.CBaseT::SelectByPathAndName(synced) || synced.FILE_ID.empty())
        return false;
    listed.REMOTE_ID = synced.FILE_ID;
    return db.CRemoteT::SelectByRemoteId(listed) && listed.TOMBSTONED == "1";
}

bool IsCloudSideOperation(int type)
{
    return type >= SER_FDEL && type <= SER_DMOVED;
}

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// Rule 3: a second download of a file that is downloading under another path becomes a local rename or
// move of the pending one. 1 keep (rewritten), 0 drop, -1 go on.
int SameFileDownloading(CUserDB& db, tagTaskTableRow& row)
{
    if (row.FILE_ID.empty() || row.TYPE != DOWNLOAD)
        return -1;
    tagTaskTableRow found;
    found.FILE_ID = row.FILE_ID;
    found.TYPE = row.TYPE;
    if (!db.SelectLiveTaskByFileIdAndType(found))
        return -1;
    const bool sameFolder = GetFileDir(found.REL_DIR) == GetFileDir(row.REL_DIR);
    const bool sameName = GetFileName(found.REL_DIR, true) == GetFileName(row.REL_DIR, true);
    if (sameFolder && sameName) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Exist the same download task：%s", row.REL_DIR.c_str());
        return 0;
    }
    // The row names the pending download's place as the cloud's (the cloud renamed or moved the file's
    // folder, and the row stays at the base's place here): that download brings the file where the cloud
    // holds it already. Made a move to the row's place, it would take the file away from there, into a
    // folder the user may have deleted meanwhile.
    if (!row.NEW_DIR.empty() && row.NEW_DIR == found.REL_DIR) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "The download at the cloud's place waits already: %s -> %s",
                       row.REL_DIR.c_str(), row.NEW_DIR.c_str());
        return 0;
    }
    // The file at the waiting download's place goes up as the user's own (its upload waits or runs): the
    // download has put nothing there yet. Made a rename, it would take the user's file to the cloud's
    // place before the download came; this download brings the cloud's file there itself, and the
    // waiting one gives way to it.
    if (PendingOfType(db, found.REL_DIR, UPLOAD) || PendingOfType(db, found.REL_DIR, INCUPLOAD)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "The user's file goes up where the other download waits: %s, %s",
                       found.REL_DIR.c_str(), row.REL_DIR.c_str());
        return -1;
    }
    if (sameFolder) {
        tagTaskTableRow rename;
        rename.FILE_ID = row.FILE_ID;
        rename.TYPE = FRENAMED;
        const bool renaming = db.SelectLiveTaskByFileIdAndType(rename) && !rename.NEW_DIR.empty();
        row.TYPE = FRENAMED;
        row.NEW_DIR = row.REL_DIR;
        row.REL_DIR = renaming ? rename.NEW_DIR : found.REL_DIR;
        return 1;
    }
    if (sameName) {
        row.TYPE = FMOVED;
        row.NEW_DIR = row.REL_DIR;
        row.REL_DIR = found.REL_DIR;
        return 1;
    }
    return -1;
}

// Rule 5: another task pending on the path. False drops; `pending` receives it (type 0: none).
bool OtherTaskPending(CUserDB& db, const tagTaskTableRow& row, tagTaskTableRow& pending)
{
    tagTaskTableRow found;
    found.REL_DIR = row.REL_DIR;
    pending = tagTaskTableRow();
    pending.TYPE = 0;
    if (!db.SelectLiveTaskByRelDir(found))
        return true;
    const int e = found.TYPE;
    const int n = row.TYPE;
    pending = found;
    if (e == n) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Exist the same task2：%s", row.REL_DIR.c_str());
        return false;
    }
    if ((e == DOWNLOAD || e == DOWNLOAD_VERSION) && (n == CLASH || n == INCUPLOAD)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "避免未完成下载，会造成下次比较三表产生冲突任务：%s",
                       row.REL_DIR.c_str());
        return false;
    }
    if (e == INCUPLOAD && n == CLASH) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s增量上传任务，无需生成冲突任务！", row.REL_DIR.c_str());
        return false;
    }
    if (e == INCDOWNLOAD && n == DOWNLOAD) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s增量下载任务，无需生成下载任务！", row.REL_DIR.c_str());
        return false;
    }
    return true;
}

bool FilterIncUpload(CUserDB& db, tagTaskTableRow& row)
{
    if (row.TOTAL_SIZE == 0) {
        // An empty file is never synced; a truncation or an editor caught mid-save must not delete the
        // cloud's copy.
        TANSY_SYNC_LOG(misc::LOG_INFO, "Local file '%s' size is zero, can't build INCUPLOAD task!",
                       row.REL_DIR.c_str());
        return false;
    }
    tagRemoteRow remote;
    bool known = RemoteAt(db, row.REL_DIR, remote);
    if (known && (LeavingByRenameOrMove(db, row.REL_DIR, remote.REMOTE_ID) ||
                  DeletionFromHerePending(db, remote.REMOTE_ID))) {
        // The cloud's item of this path is being renamed or moved away, or deleted from here: the file
        // here now is a new one.
        known = false;
        row.FILE_ID.clear();
    }
    if (SameDigest(Md5Of(CTask::GetSyncDir(row.REL_DIR)), known ? remote.MD5 : std::string())) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "本地MD5与服务端Md5一样，不生成 INCUPLOAD 任务：%s",
                       row.REL_DIR.c_str());
        return false;
    }
    // The cloud's file of this path was never synced here (made there anew, its download not run or
    // given up): the file here is no edit of it, and goes by the upload's rules, which keep both.
    tagBaseRow base;
    base.FILE_ID = remote.REMOTE_ID;
    if (known && !row.IS_DISPLACE && !remote.REMOTE_ID.empty() && !db.CBaseT::SelectByFileId(base)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud's file of %s was never synced here: no edit of it",
                       row.REL_DIR.c_str());
        known = false;
        row.FILE_ID.clear();
    }
    if (!known || row.IS_DISPLACE) {
        row.TYPE = UPLOAD;
        if (PendingOfType(db, row.REL_DIR, UPLOAD)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "任务已存在'%s'上传任务,无需重新生成！", row.REL_DIR.c_str());
            return false;
        }
    }
    return true;
}

bool FilterIncDownload(CUserDB& db, const tagTaskTableRow& row)
{
    tagRemoteRow remote;
    if (!RemoteAt(db, row.REL_DIR, remote))
        return true;
    tagLocalRow local;
    const bool found = LocalRowAt(db, row.REL_DIR, local);
    const std::string path = CTask::GetSyncDir(row.REL_DIR);
    std::string digest = local.MD5;
    if (!found || GetFileModifyTime(path) != local.LOCAL_TIME || digest.empty())
        digest = Md5Of(path);
    if (SameDigest(digest, remote.MD5)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "本地MD5与服务端Md5一样，不生成 INCDOWNLOAD 任务：%s",
                       row.REL_DIR.c_str());
        return false;
    }
    return true;
}

bool FilterCloudSideOperation(CUserDB& db, tagTaskTableRow& row)
{
    tagRemoteRow remote;
    const bool known = RemoteAt(db, row.REL_DIR, remote);
    if (row.FILE_ID.empty()) {
        tagLocalRow local;
        if (known)
            row.FILE_ID = remote.REMOTE_ID;
        else if (LocalRowAt(db, row.REL_DIR, local))
            row.FILE_ID = local.FILE_ID;
        if (row.FILE_ID.empty() && row.LOCAL_TYPE == "F" && row.TOTAL_SIZE == 0) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "文件大小为0，不生成任务：Type: %d，%s", row.TYPE,
                           row.REL_DIR.c_str());
            return false;
        }
        if (row.FILE_ID.empty()) {
            TANSY_SYNC_LOG(misc::LOG_ERROR, "TaskFileId为空，不生成任务：Type: %d，%s", row.TYPE,
                           row.REL_DIR.c_str());
            return false;
        }
    }
    if (row.TYPE == SER_FRENAMED || row.TYPE == SER_DRENAMED) {
        tagRemoteRow target;
        if (RemoteAt(db, row.NEW_DIR, target) && target.REMOTE_ID == row.FILE_ID) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "云端已存在，不生成 SER_FRENAMED、SER_DRENAMED 任务：%s",
                           row.NEW_DIR.c_str());
            return false;
        }
    }
    if ((row.TYPE == SER_FDEL || row.TYPE == SER_DDEL) &&
        LeavingByRenameOrMove(db, row.REL_DIR, row.FILE_ID)) {
        // The file deleted here came after the one renamed away (a download put the cloud's version
        // back, or a new file took the name), or a scan found the item gone from the place it is being
        // renamed away from: deleting the id would delete the renamed item.
        TANSY_SYNC_LOG(misc::LOG_INFO, "云端文件正在改名或移动，不生成 SER_FDEL 任务：%s",
                       row.REL_DIR.c_str());
        return false;
    }
    if ((row.TYPE == SER_FDEL || row.TYPE == SER_DDEL) && FolderAboveLeaving(db, row.REL_DIR)) {
        // A scan walked the folder at its new place before its rename or move ran, and found the item
        // gone from the old one: deleting its id would delete it where the rename takes it.
        TANSY_SYNC_LOG(misc::LOG_INFO, "Its folder is being renamed or moved away, no cloud deletion: %s",
                       row.REL_DIR.c_str());
        return false;
    }
    if (row.TYPE == SER_FDEL || row.TYPE == SER_DDEL) {
        tagBaseRow base;
        base.BASE_RELPATH = GetFileDir(row.REL_DIR);
        base.BASE_NAME = GetFileName(row.REL_DIR, true);
        tagTaskTableRow arriving;
        arriving.NEW_DIR = row.REL_DIR;
        arriving.FILE_ID = row.FILE_ID;
        // Renamed here and deleted before the rename reached the cloud: the deletion follows it there.
        const bool renamedHere = row.TYPE == SER_FDEL && db.SelectLiveFileMoveTo(arriving);
        // An item whose folder was renamed here and not yet on the cloud is known there by its id.
        tagRemoteRow byId;
        byId.REMOTE_ID = row.FILE_ID;
        tagBaseRow baseById;
        baseById.FILE_ID = row.FILE_ID;
        const bool knownById = !known && db.CRemoteT::SelectByRemoteId(byId) && byId.TOMBSTONED != "1" &&
                               db.CBaseT::SelectByFileId(baseById);
        if (!renamedHere && !knownById && (!known || !db.CBaseT::SelectByPathAndName(base))) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "服务器端不存在该文件或目录，不生成 SER_DDEL, SER_FDEL ：任务：%s",
                           row.REL_DIR.c_str());
            return false;
        }
    }
    return true;
}

bool FilterCreateOrUpload(CUserDB& db, tagTaskTableRow& row, const tagTaskTableRow& pending)
{
    const int pendingType = pending.TYPE;
    tagRemoteRow remote;
    const bool known = RemoteAt(db, row.REL_DIR, remote) && remote.TOMBSTONED != "1";
    // The cloud's item of this path is being renamed or moved away, itself or with the folder the base
    // records above it (the user renamed that folder and made one of its name again), deleted with its
    // folder, or deleted from here (the user deleted it under the name it had before the cloud renamed
    // it to this one): a file or folder here now is a new one.
    const bool leaving = known && (((row.TYPE == UPLOAD || row.TYPE == SER_DCREATE) &&
                                    (LeavingByRenameOrMove(db, row.REL_DIR, remote.REMOTE_ID) ||
                                     FolderAboveLeaving(db, row.REL_DIR))) ||
                                   FolderDeletionPending(db, row.REL_DIR) ||
                                   (row.TYPE == UPLOAD && DeletionFromHerePending(db, remote.REMOTE_ID)));
    if (leaving)
        row.FILE_ID.clear();
    if (row.TYPE == SER_DCREATE) {
        if (known && !leaving && !remote.REMOTE_ID.empty()) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Dir '%s' exist in Remote, can't build 'SER_DCREATE' task!",
                           row.REL_DIR.c_str());
            return false;
        }
        // The folder here is the one a rename or move still to run carries to this place on the cloud
        // (a scan found it here before the task ran): made anew, it would take the name from it.
        tagTaskTableRow arriving;
        arriving.NEW_DIR = row.REL_DIR;
        if (db.SelectLiveFolderMoveTo(arriving) || CarriedByAFolderMove(db, row.REL_DIR)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Dir '%s' is being renamed or moved there, no 'SER_DCREATE' task",
                           row.REL_DIR.c_str());
            return false;
        }
        row.FILE_ID.clear();
    }
    // The file here is the one a rename or move still to run carries to this place on the cloud, as the
    // last sync left it (a scan found it here before the task ran). Uploaded, its bytes would go over
    // whatever the cloud's item holds by then, unseen; once the item is here, the comparison tells which
    // side changed it. A file changed since (a refused rename's file, stepping aside with the bytes
    // written here) goes up.
    tagTaskTableRow arriving;
    arriving.NEW_DIR = row.REL_DIR;
    if (row.TYPE == UPLOAD && !row.IS_DISPLACE && db.SelectAnyLiveFileMoveTo(arriving) &&
        ChangedSinceBase(arriving, CTask::GetSyncDir(row.REL_DIR)) == false) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "File '%s' is being renamed or moved there, no 'UPLOAD' task",
                       row.REL_DIR.c_str());
        return false;
    }
    // The same for a file its folder's rename or move carries there: the file the last sync left at the
    // folder's old place, unchanged, goes along with the folder. The cloud may have renamed the item
    // meanwhile; uploaded under the name it has here, it would stand there twice.
    tagTaskTableRow carried;
    if (row.TYPE == UPLOAD && !row.IS_DISPLACE)
        carried.REL_DIR = PlaceBeforeAFolderMove(db, row.REL_DIR);
    if (!carried.REL_DIR.empty() && ChangedSinceBase(carried, CTask::GetSyncDir(row.REL_DIR)) == false) {
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "File '%s' goes there with its folder's rename or move, no 'UPLOAD' task",
                       row.REL_DIR.c_str());
        return false;
    }
    if (!Exists(CTask::GetSyncDir(row.REL_DIR))) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Local file '%s' not exist, can't build task!", row.REL_DIR.c_str());
        // Gone together with its folder (renamed or moved by the user just after the item was told):
        // the folder's rename, told next, carries only what the cloud holds in it, and nothing tells of
        // the item where it stands. The binding is scanned again; the comparison sends it from there.
        RescanWhenGoneWithItsFolder(row.REL_DIR);
        return false;
    }
    if (row.CATALOG_NUM >= kMaxCatalogNum) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Dir '%s' level greater than 10", row.REL_DIR.c_str());
        row.LOCAL_TYPE = "D";
        row.STATE = TASK_FAILED;
        row.BEGIN_TIME = row.END_TIME = Now();
        TheApp().SendNotify(TANSYI_NOTIFY_DIR_TOO_DEEP, &row, nullptr);
        return false;
    }
    const std::string name = GetFileName(row.REL_DIR, true);
    if (name.size() > kMaxNameBytes) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "文件名 '%s' 长度>256", name.c_str());
        return false;
    }
    if (row.TYPE != UPLOAD)
        return true;
    if (row.TOTAL_SIZE == 0) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Local file '%s' size is zero, can't build upload task!",
                       row.REL_DIR.c_str());
        return false;
    }
    if (static_cast<uint64_t>(row.TOTAL_SIZE) > kMaxSyncFileSize) {
        row.BEGIN_TIME = row.END_TIME = Now();
        TheApp().SendNotify(TANSYI_NOTIFY_FILE_SIZE_INVALID, &row, nullptr);
        TANSY_SYNC_LOG(misc::LOG_INFO, "Local file '%s' size greater than 4G, can't build upload task!",
                       row.REL_DIR.c_str());
        return false;
    }
    if (pendingType == SER_FDEL || !known || leaving)
        return true;
    // The digest of the bytes on disk, not the one stored: the stored one describes the file as last
    // synced, and a change that came in the same second or was coalesced with the write before it
    // would otherwise be taken for no change at all.
    tagLocalRow local;
    const bool boundHere = LocalRowAt(db, row.REL_DIR, local) && local.FILE_ID == remote.REMOTE_ID;
    const std::string digest = Md5Of(CTask::GetSyncDir(row.REL_DIR));
    if (boundHere && SameDigest(digest, remote.MD5)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "本地MD5与服务端Md5一样，不生成 UPLOAD 任务：%s", row.REL_DIR.c_str());
        return false;
    }
    // A cloud file this side has never synced (another device made it and its download has not run
    // yet): the upload would replace a version never seen here. The same bytes need no upload; other
    // bytes make a conflict, which keeps both.
    tagBaseRow base;
    base.FILE_ID = remote.REMOTE_ID;
    if (!remote.REMOTE_ID.empty() && !db.CBaseT::SelectByFileId(base)) {
        if (SameDigest(digest, remote.MD5)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "云端已有相同内容的文件，不生成 UPLOAD 任务：%s",
                           row.REL_DIR.c_str());
            return false;
        }
        TANSY_SYNC_LOG(misc::LOG_WARN, "云端有本端未同步过的同名文件%s，上传改为冲突处理",
                       row.REL_DIR.c_str());
        // The download of this very file finds the local file in its way and keeps it aside as a
        // conflict copy. A download of another cloud file of the name (one the cloud has deleted since,
        // and this one made anew) brings nothing: the conflict is this upload's.
        if ((pendingType == DOWNLOAD || pendingType == DOWNLOAD_VERSION) && pending.FILE_ID == remote.REMOTE_ID) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s下载任务待执行，由下载保留本地文件", row.REL_DIR.c_str());
            return false;
        }
        row.TYPE = CLASH;
        row.FILE_ID = remote.REMOTE_ID;
        return true;
    }
    // The cloud holds another version: only the difference is sent.
    if (!row.IS_DISPLACE)
        row.TYPE = INCUPLOAD;
    return true;
}

} // namespace

bool CRunTask::FilterInvalidTask(tagTaskTableRow& row)
{
    XLOG_FUNC_TRACE_DETAIL("CRunTask::FilterInvalidTask");
    CUserDB* db = EngineDatabases().pUserDB;
    if (!db || !db->IsOpen())
        return false;
    if (row.REL_DIR.empty()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "RelDir为空，无需生成任务！");
        return false;
    }
    if (RefuseNameGoingUp(row))
        return false;
    if (row.TYPE != DOWNLOAD_VERSION && row.REL_DIR.size() > 1) {
        const size_t idEnd = row.REL_DIR.find('/', 1);
        tagSyncDirRow binding;
        binding.REMOTE_ID = row.REL_DIR.substr(1, idEnd == std::string::npos ? std::string::npos : idEnd - 1);
        if (!db->CSyncDirT::SelectByRemoteId(binding)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s已解绑，无需生成任务！", row.REL_DIR.c_str());
            return false;
        }
    }
    // The cloud's item is on its way to the place it was renamed or moved to here (a scan found it gone
    // from here, changed on the cloud or renamed there, before the task ran): downloaded, it would come
    // back under a name it left. Once it is there, the comparison brings the cloud's content to it.
    tagTaskTableRow moving;
    moving.FILE_ID = row.FILE_ID;
    if ((row.TYPE == DOWNLOAD || row.TYPE == INCDOWNLOAD) && !row.FILE_ID.empty() &&
        db->SelectLiveFileMoveOf(moving)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "File '%s' is being renamed or moved away, no download task",
                       row.REL_DIR.c_str());
        return false;
    }
    // So too a folder the user renamed or moved here, whose rename is still to reach the cloud: made
    // under the cloud's name, it would stand twice here once the rename has renamed the cloud's one.
    if (row.TYPE == DCREATE && !row.FILE_ID.empty() && db->SelectLiveFolderMoveOf(moving)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Folder '%s' is being renamed or moved away, no local folder creation",
                       row.REL_DIR.c_str());
        return false;
    }
    // Nor a folder the user deleted here, whose deletion is still to reach the cloud (a listing came
    // before it, the cloud having renamed the folder meanwhile): made here, it would stand alone once the
    // deletion has taken the cloud's folder.
    tagTaskTableRow deleting;
    deleting.FILE_ID = row.FILE_ID;
    deleting.TYPE = SER_DDEL;
    if (row.TYPE == DCREATE && !row.FILE_ID.empty() && db->SelectLiveTaskByFileIdAndType(deleting)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Folder '%s' is being deleted on the cloud, no local folder creation",
                       row.REL_DIR.c_str());
        return false;
    }
    // Nor a folder inside one whose deletion from here is still to reach the cloud: the cloud's folder
    // goes to the recycle bin with it, and made here it would stand alone in a folder made again.
    if (const size_t slash = row.REL_DIR.rfind('/');
        row.TYPE == DCREATE && slash != std::string::npos && slash > 0 &&
        FolderDeletionPending(*db, row.REL_DIR.substr(0, slash))) {
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "A folder above '%s' is being deleted on the cloud, no local folder creation",
                       row.REL_DIR.c_str());
        return false;
    }
    // Nor anything the cloud holds inside such a folder where the cloud has it now, renamed after the
    // user deleted it here (the comparison makes a renamed folder whose old place is empty here with
    // everything in it): made here, it would stand alone once the deletion has taken the cloud's folder.
    if ((row.TYPE == DCREATE || row.TYPE == DOWNLOAD) && !row.FILE_ID.empty() &&
        CloudFolderDeletionPending(*db, row.FILE_ID)) {
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "The cloud folder holding '%s' is being deleted there, nothing made here",
                       row.REL_DIR.c_str());
        return false;
    }
    // A conflict with a cloud file whose deletion from here waits: the user deleted that file under the
    // name it had before the cloud renamed it to this place, and the file here is a new one. Kept as a
    // conflict, it would set the user's file aside and bring back the file being deleted.
    if (row.TYPE == CLASH && DeletionFromHerePending(*db, row.FILE_ID)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud's file is being deleted from here, '%s' goes up as new",
                       row.REL_DIR.c_str());
        row.TYPE = UPLOAD;
        row.FILE_ID.clear();
        row.TOTAL_SIZE = GetFileSize64(CTask::GetSyncDir(row.REL_DIR));
    }
    if (const int rewritten = SameFileDownloading(*db, row); rewritten >= 0)
        return rewritten == 1;
    if (PendingOfType(*db, row.REL_DIR, row.TYPE)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Exist the same task1：%s", row.REL_DIR.c_str());
        return false;
    }
    // The user deleted the item here and the engine is deleting the cloud's (or the folder above it):
    // a scan that finds it gone on the cloud meanwhile sees that deletion, not one the cloud made, and
    // what stands at the path now was made here again.
    if ((row.TYPE == DDEL || row.TYPE == FDEL) &&
        (FolderDeletionPending(*db, row.REL_DIR) ||
         (row.TYPE == FDEL && PendingOfType(*db, row.REL_DIR, SER_FDEL)))) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Its cloud deletion is pending, no local deletion: %s",
                       row.REL_DIR.c_str());
        return false;
    }
    // The cloud's file is to come down here (the conflict task moved the local one aside and queued
    // it): a scan that finds the file gone meanwhile sees the engine's doing, and a deletion by the user
    // is older than the cloud's content that comes down instead.
    if (row.TYPE == SER_FDEL && PendingOfType(*db, row.REL_DIR, DOWNLOAD)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Its download is pending, no cloud deletion: %s", row.REL_DIR.c_str());
        return false;
    }
    tagTaskTableRow pending;
    if (!OtherTaskPending(*db, row, pending))
        return false;
    if (row.TYPE == INCUPLOAD) {
        if (!FilterIncUpload(*db, row))
            return false;
        // An edit of a file the cloud lists nothing for at its place goes up whole: it is an upload, and
        // the upload's rules hold for it (the file a waiting folder rename carries there, as the last
        // sync left it, goes with the folder).
        if (row.TYPE != UPLOAD || row.IS_DISPLACE)
            return true;
    }
    if (row.TYPE == INCDOWNLOAD)
        return FilterIncDownload(*db, row);
    if (IsCloudSideOperation(row.TYPE))
        return FilterCloudSideOperation(*db, row);
    if (row.TYPE == SER_DCREATE || row.TYPE == UPLOAD)
        return FilterCreateOrUpload(*db, row, pending);
    return true;
}
