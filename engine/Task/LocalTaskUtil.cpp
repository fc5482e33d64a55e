// Shared helpers of the local-side tasks (LocalTaskUtil.h).
#include "engine/Task/LocalTaskUtil.h"

#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/ChangesInHand.h"
#include "engine/ConflictName.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileSystemTracker.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/Task.h"
#include "engine/TrackFilter.h"
#include "engine/tansyi.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>

std::string TaskLocalPath(const std::string& relPath)
{
    std::string path = CTask::GetSyncDir(relPath);
    if (path.empty()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "No local path for '%s'", relPath.c_str());
        return {};
    }
    if (path.size() >= PATH_MAX) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Local path too long: '%s'", relPath.c_str());
        return {};
    }
    return path;
}

bool LocalItemExists(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool PlaceChangeUntold(const std::string& path)
{
    CFileSystemTracker_Local* tracker = CFileSystemTracker_Local::GetInstance();
    return (tracker && tracker->HoldsChangeOfPlace(path)) || ChangesInHand::CoverPlace(path);
}

void RescanBindingOf(const std::string& relPath)
{
    const size_t end = relPath.find('/', 1);
    if (relPath.size() < 2 || relPath[0] != '/' || end == std::string::npos)
        return;
    const std::string remoteId = relPath.substr(1, end - 1);
    TANSY_SYNC_LOG(misc::LOG_INFO, "Item gone locally, binding %s scanned again: %s", remoteId.c_str(),
                   relPath.c_str());
    if (CTansyiEventProcesser* commands = TheApp().CommandThread())
        commands->AddBindDirId(remoteId);
    TANSYI_StartSync(4);
}

void RescanWhenGoneWithItsFolder(const std::string& relPath)
{
    std::string folderRel = GetFileDir(relPath);
    if (folderRel.size() < 2)
        return;
    folderRel.pop_back();
    const std::string folder = TaskLocalPath(folderRel);
    const std::string item = TaskLocalPath(relPath);
    if (folder.empty() || item.empty() || LocalItemExists(item) || LocalItemExists(folder))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Item to send gone with its folder: %s", relPath.c_str());
    RescanBindingOf(relPath);
}

namespace {

// A cloud folder rename or move away from the stored folder path, or from a folder above it (up to the
// bound folder), that is still to run.
bool LeavingWithAFolder(CUserDB& db, const std::string& folderStored)
{
    const size_t rootEnd = folderStored.find('/', 1);
    for (std::string folder = folderStored; rootEnd != std::string::npos && folder.size() > rootEnd;
         folder = folder.substr(0, folder.rfind('/'))) {
        tagTaskTableRow leaving;
        leaving.REL_DIR = folder;
        if (db.SelectLiveFolderMoveFrom(leaving))
            return true;
    }
    return false;
}

// A cloud rename or move of the folder itself (by its id), told here and still to run: the user put the
// folder elsewhere, and the cloud, which has renamed it too meanwhile, gets it there by that change. A
// scan may have swept the folder's rows here already.
bool CloudFolderLeavesForTheUsersPlace(CUserDB& db, const std::string& folderId)
{
    tagTaskTableRow leaving;
    leaving.FILE_ID = folderId;
    return db.SelectLiveFolderMoveOf(leaving);
}

// The cloud's listing still names the queued folder for the item, but this side's own rename or move
// of that folder has committed since: the local and base rows record the cloud's folder of the item,
// by its id, at another place, where it stands here, and nothing stands at the queued one. The item's
// place in that folder; empty otherwise.
std::string PlaceInFolderRenamedFromHere(CUserDB& db, const tagRemoteRow& remote,
                                         const std::string& queuedFolder)
{
    tagLocalRow folder;
    folder.FILE_ID = remote.REMOTE_PARENTID;
    if (folder.FILE_ID.empty() || !db.CLocalT::SelectByFileId(folder) || folder.LOCAL_TYPE != "D")
        return {};
    const std::string place = folder.LOCAL_RELPATH + folder.LOCAL_NAME + "/";
    tagBaseRow base;
    base.FILE_ID = folder.FILE_ID;
    if (place == queuedFolder || !db.CBaseT::SelectByFileId(base) ||
        base.BASE_RELPATH + base.BASE_NAME + "/" != place || LocalItemExists(CTask::GetSyncDir(queuedFolder)))
        return {};
    const std::string there = CTask::GetSyncDir(place);
    if (there.size() < 2 || !IsLocalDir(there.substr(0, there.size() - 1)))
        return {};
    return place + remote.REMOTE_NAME;
}

// A change of the folder's place, or of a folder above it, is still to be told.
bool PlaceChangeStillHeld(const std::string& folder)
{
    if (!PlaceChangeUntold(folder))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "A change of the folder's place is still to be told here: %s",
                   folder.c_str());
    return true;
}

// The sync base records the cloud's folder at the stored folder place (folderRel ends in "/") and the
// local table records it nowhere: the folder was synced here, and a scan swept its rows after the user
// deleted or renamed it, the tracker not having told yet.
bool SyncedThereRowsSwept(CUserDB& db, const std::string& folderRel, const std::string& folderId)
{
    tagBaseRow base;
    base.FILE_ID = folderId;
    if (!db.CBaseT::SelectByFileId(base) || base.BASE_TYPE != "D" ||
        base.BASE_RELPATH + base.BASE_NAME + "/" != folderRel)
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The folder synced here is gone, its rows swept: %s", folderRel.c_str());
    return true;
}

} // namespace

bool RecordedParentGone(const std::string& relPath)
{
    const std::string parentRel = GetFileDir(relPath);
    if (parentRel.size() < 2)
        return false;
    const std::string parentStored = parentRel.substr(0, parentRel.size() - 1);
    const std::string parent = TaskLocalPath(parentStored);
    CUserDB* db = EngineDatabases().pUserDB;
    if (parent.empty() || !db || !db->IsOpen())
        return false;
    // A folder made anew at the place the user renamed or moved the cloud's folder away from: what the
    // cloud has in its folder goes along with that change, not into this one. So too while that change
    // is still held by the tracker, not told: the folder standing there may be the user's new one.
    if (LocalItemExists(parent))
        return LeavingWithAFolder(*db, parentStored) || PlaceChangeStillHeld(parent);
    tagLocalRow recorded;
    recorded.LOCAL_RELPATH = GetFileDir(parentStored);
    recorded.LOCAL_NAME = GetFileName(parentStored, true);
    if (db->CLocalT::SelectByPathAndName(recorded))
        return true;
    // Not recorded: a folder new from the cloud too, its own creation still to come. Or a scan swept its
    // rows after the user renamed or moved it, or a folder above it, away from here: that change, told
    // and still to reach the cloud, says the folder was here.
    return LeavingWithAFolder(*db, parentStored);
}

bool FolderGoneHere(const std::string& relPath, const std::string& folderId)
{
    if (RecordedParentGone(relPath))
        return true;
    const std::string folderRel = GetFileDir(relPath);
    CUserDB* db = EngineDatabases().pUserDB;
    if (folderId.empty() || folderRel.size() < 2 || !db || !db->IsOpen())
        return false;
    const std::string folder = TaskLocalPath(folderRel.substr(0, folderRel.size() - 1));
    if (folder.empty() || LocalItemExists(folder))
        return false;
    if (CloudFolderLeavesForTheUsersPlace(*db, folderId))
        return true;
    tagLocalRow recorded;
    recorded.FILE_ID = folderId;
    if (!db->CLocalT::SelectByFileId(recorded))
        return SyncedThereRowsSwept(*db, folderRel, folderId);
    if (recorded.LOCAL_TYPE != "D")
        return false;
    const std::string there = TaskLocalPath(recorded.LOCAL_RELPATH + recorded.LOCAL_NAME);
    return !there.empty() && !LocalItemExists(there);
}

bool GoesWithAFolderLeaving(const std::string& relPath)
{
    std::string folderRel = GetFileDir(relPath);
    CUserDB* db = EngineDatabases().pUserDB;
    if (folderRel.size() < 2 || !db || !db->IsOpen())
        return false;
    folderRel.pop_back();
    return LeavingWithAFolder(*db, folderRel);
}

bool GoneWithItsFolder(const std::string& relPath)
{
    if (!RecordedParentGone(relPath))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Gone with its folder here, deletion waits for the folder's change: %s",
                   relPath.c_str());
    return true;
}

std::string DeletionTarget(const std::string& relPath, const std::string& fileId)
{
    if (LocalItemExists(TaskLocalPath(relPath)))
        return relPath;
    const std::string recorded = RecordedLocalPath(fileId);
    if (recorded.empty() || recorded == relPath || !LocalItemExists(TaskLocalPath(recorded)))
        return relPath;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion follows the item to its recorded place: %s -> %s",
                   relPath.c_str(), recorded.c_str());
    return recorded;
}

bool DeletionOlderThanItsPlace(const tagTaskTableRow& row, bool folder)
{
    const std::string told = TaskLocalPath(row.REL_DIR);
    if (told.empty() || LocalItemExists(told) || !servertask::StandsInStepElsewhere(row, folder))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud lists the item at its place here now, nothing deleted: %s",
                   row.REL_DIR.c_str());
    return true;
}

std::optional<bool> ChangedSinceBase(const tagTaskTableRow& row, const std::string& path)
{
    CUserDB* db = EngineDatabases().pUserDB;
    if (!db || !db->IsOpen())
        return std::nullopt;
    tagBaseRow base;
    base.FILE_ID = row.FILE_ID;
    base.BASE_NAME = GetFileName(row.REL_DIR, true);
    base.BASE_RELPATH = GetFileDir(row.REL_DIR);
    const bool known =
        (!base.FILE_ID.empty() && db->CBaseT::SelectByFileId(base)) || db->CBaseT::SelectByPathAndName(base);
    if (!known)
        return std::nullopt;
    struct stat st = {};
    const bool regular = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string time = regular ? GetFileModifyTime(path) : std::string();
    if (!regular || st.st_size != base.BASE_SIZE || time != base.BASE_TIME) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Changed since the base: %s (size %lld/%lld, time %s/%s)", path.c_str(),
                       static_cast<long long>(st.st_size), static_cast<long long>(base.BASE_SIZE), time.c_str(),
                       base.BASE_TIME.c_str());
        return true;
    }
    // Another file of the same size and time stands there (the user swapped two files through a third
    // name): its bytes tell, against the digest recorded for the item synced.
    tagLocalRow local;
    local.FILE_ID = base.FILE_ID;
    if (!base.FILE_ID.empty() && db->CLocalT::SelectByFileId(local) && !local.MD5.empty()) {
        const std::string digest = Md5Of(path);
        if (SameKnownDigest(digest, local.MD5))
            return false;
        TANSY_SYNC_LOG(misc::LOG_INFO, "Changed since the base: %s (digest %s, recorded %s for %s)", path.c_str(),
                       digest.c_str(), local.MD5.c_str(), base.FILE_ID.c_str());
        return true;
    }
    return false;
}

bool LocalRowAt(CUserDB& db, const std::string& relPath, tagLocalRow& local)
{
    local = tagLocalRow();
    local.LOCAL_RELPATH = GetFileDir(relPath);
    local.LOCAL_NAME = GetFileName(relPath, true);
    return db.CLocalT::SelectByPathAndName(local);
}

bool RowDescribesFile(const tagLocalRow& local, const std::string& path)
{
    struct stat st = {};
    if (local.LOCAL_TYPE == "D" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != local.LOCAL_SIZE || GetFileModifyTime(path) != local.LOCAL_TIME)
        return false;
    return SameKnownDigest(Md5Of(path), local.MD5);
}

bool LeftChangedFileInPlace(const tagTaskTableRow& row, tagTaskResult& result)
{
    const std::string from = TaskLocalPath(row.REL_DIR);
    const std::string to = TaskLocalPath(row.NEW_DIR);
    CUserDB* db = EngineDatabases().pUserDB;
    if (from.empty() || to.empty() || !db || !db->IsOpen() || ChangedSinceBase(row, from) != true)
        return false;
    tagRemoteRow remote;
    remote.REMOTE_ID = row.FILE_ID;
    const bool listed = !row.FILE_ID.empty() && db->CRemoteT::SelectByRemoteId(remote);
    // Touched, or saved with the same bytes: still the cloud's content, which may go along.
    if (listed && SameKnownDigest(Md5Of(from), remote.MD5))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Changed here since the last sync, left in place: %s (cloud: %s)",
                   row.REL_DIR.c_str(), row.NEW_DIR.c_str());
    result.bSettled = true;
    TrackFilter::DropFileFilterPath(from);
    TrackFilter::DropFileFilterPath(to);
    {
        CTransaction transaction(*db);
        if (!transaction.IsActive())
            return true;
        tagBaseRow base;
        base.FILE_ID = row.FILE_ID;
        if (!row.FILE_ID.empty())
            db->DeleteBaseTable(base);
        tagLocalRow local;
        local.LOCAL_RELPATH = GetFileDir(row.REL_DIR);
        local.LOCAL_NAME = GetFileName(row.REL_DIR, true);
        if (db->CLocalT::SelectByPathAndName(local) && local.FILE_ID == row.FILE_ID) {
            local.FILE_ID.clear();
            local.LOCAL_ETAG.clear();
            local.LOCAL_FILEVERSION.clear();
            db->UpdateLocalTable(local);
        }
        if (!transaction.Commit())
            return true;
    }
    CRunTask& runner = *CRunTask::GetInstance();
    runner.QueueWaitingTask(UPLOAD, row.REL_DIR, std::string(), GetFileSize64(from));
    if (listed)
        runner.QueueWaitingTask(DOWNLOAD, row.NEW_DIR, row.FILE_ID, remote.REMOTE_SIZE);
    return true;
}

bool LocalSourcePresent(const std::string& relPath, bool& missing)
{
    const std::string path = TaskLocalPath(relPath);
    missing = !path.empty() && !LocalItemExists(path);
    return !path.empty() && !missing;
}

bool FolderSourceAsTold(const std::string& relPath)
{
    bool missing = false;
    const bool present = LocalSourcePresent(relPath, missing);
    if (present) {
        if (!PlaceChangeUntold(TaskLocalPath(relPath)))
            return true;
        TANSY_SYNC_LOG(misc::LOG_INFO, "A change of the folder's place is still to be told here: %s",
                       relPath.c_str());
    }
    if (present || missing)
        RescanBindingOf(relPath);
    return false;
}

bool IsLocalDir(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PlaceInFollowedFolder(const std::string& relPath, const std::string& fileId)
{
    CUserDB* db = EngineDatabases().pUserDB;
    const size_t idEnd = relPath.find('/', 1);
    if (fileId.empty() || idEnd == std::string::npos || !db || !db->IsOpen())
        return {};
    tagRemoteRow remote;
    remote.REMOTE_ID = fileId;
    const std::string queuedFolder = GetFileDir(relPath);
    if (!db->CRemoteT::SelectByRemoteId(remote) || remote.TOMBSTONED == "1" || remote.REMOTE_NAME.empty())
        return {};
    if (remote.REMOTE_PATH == queuedFolder)
        return PlaceInFolderRenamedFromHere(*db, remote, queuedFolder);
    const std::string rootPrefix = relPath.substr(0, idEnd + 1);
    if (remote.REMOTE_PATH.rfind(rootPrefix, 0) != 0 || LocalItemExists(CTask::GetSyncDir(queuedFolder)))
        return {};
    const std::string folder = CTask::GetSyncDir(remote.REMOTE_PATH);
    if (folder.size() < 2 || !IsLocalDir(folder.substr(0, folder.size() - 1)))
        return {};
    if (remote.REMOTE_PATH != rootPrefix) {
        tagLocalRow parent;
        parent.FILE_ID = remote.REMOTE_PARENTID;
        if (parent.FILE_ID.empty() || !db->CLocalT::SelectByFileId(parent) ||
            parent.LOCAL_RELPATH + parent.LOCAL_NAME + "/" != remote.REMOTE_PATH)
            return {};
    }
    return remote.REMOTE_PATH + remote.REMOTE_NAME;
}

void WriteAtFollowedPlace(const std::string& oldRelPath, const std::string& newRelPath)
{
    TrackFilter::UndoFileFilterPath(CTask::GetSyncDir(oldRelPath));
    TrackFilter::AddFileFilterPath(CTask::GetSyncDir(newRelPath));
}

std::string RecordedLocalPath(const std::string& fileId)
{
    CUserDB* db = EngineDatabases().pUserDB;
    if (fileId.empty() || !db || !db->IsOpen())
        return {};
    tagLocalRow item;
    item.FILE_ID = fileId;
    if (!db->CLocalT::SelectByFileId(item))
        return {};
    tagLocalRow parent;
    parent.FILE_ID = item.LOCAL_PARENTID;
    if (parent.FILE_ID.empty() || !db->CLocalT::SelectByFileId(parent))
        return {};
    return parent.LOCAL_RELPATH + parent.LOCAL_NAME + "/" + item.LOCAL_NAME;
}

int MoveLocalDir(const tagTaskTableRow& row)
{
    std::string from = TaskLocalPath(row.REL_DIR);
    const std::string to = TaskLocalPath(row.NEW_DIR);
    if (!from.empty() && !LocalItemExists(from)) {
        // It vanished since the check before the run: perhaps moved by a task of its own.
        const std::string recorded = RecordedLocalPath(row.FILE_ID);
        if (!recorded.empty())
            from = TaskLocalPath(recorded);
    }
    if (from.empty() || to.empty())
        return EINVAL;
    return plat::RenameNoReplace(from, to);
}

std::string ConflictCopyPath(const std::string& path, bool folder)
{
    // Only the item's own name is marked: a marker in a folder above it is not the item's.
    if (folder) {
        const std::string name = GetFileName(path, false);
        const std::string marked = MakeConflictName(name);
        return marked == name ? std::string() : GetFileDir(path) + marked + GetFileExt(path);
    }
    const std::string name = GetFileName(path, true);
    const std::string marked = ConflictCopyFileName(name);
    return marked == name ? std::string() : GetFileDir(path) + marked;
}

void SetAsideWhatStandsAt(const std::string& to)
{
    if (!LocalItemExists(to))
        return;
    const std::string aside = ConflictCopyPath(to, false);
    const int error = aside.empty() ? EEXIST : plat::RenameNoReplace(to, aside);
    if (error != 0)
        TANSY_SYNC_LOG(misc::LOG_WARN, "Cannot move '%s' aside (%d)", to.c_str(), error);
}
