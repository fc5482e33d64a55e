// Folder creation with contents and folder merge (AnalyzeTask.h): a cloud folder renamed or moved
// while no local folder is left at either place is created with everything below it; one moved onto a
// place where a local folder exists is reconciled item by item, local work that exists only in the old
// folder is carried over, and the old folder goes to the Trash.
//
// Nothing local is given up on a failure: a file in the way is moved aside without replacing anything,
// copies never overwrite (a local-only file whose name is taken at the new place comes over beside the
// file there under a backup name), and when any move-aside, backup or copy fails the old folder stays where
// it is (logged), released from the cloud's folder to go up as new items. A Trash move that fails is
// retried on a timer thread, not on the analysis's thread.
#include "engine/AnalyzeTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/AnalyzeRows.h"
#include "engine/ConflictName.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/PathUtil.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/Task.h"
#include "engine/TrackFilter.h"
#include "platform/core/FileOps.h"
#include "platform/core/TimerQueue.h"
#include "platform/misc/TextLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace analyze;

namespace {

constexpr size_t npos = CAnalyzeList<tagLocalRow>::npos;
// A Trash move that failed is tried again every second, this many times.
constexpr int kTrashTries = 240;
constexpr int kTrashRetryMs = 1000;

int Depth(const std::string& path)
{
    return static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

// The cloud items below a folder, each folder before what lies in it.
std::vector<tagRemoteRow> RemoteBelow(CUserDB& db, const std::string& folder)
{
    std::vector<tagRemoteRow> rows;
    db.CRemoteT::SelectByPathLike(rows, folder);
    std::stable_sort(rows.begin(), rows.end(), [](const tagRemoteRow& a, const tagRemoteRow& b) {
        return Depth(a.REMOTE_PATH) < Depth(b.REMOTE_PATH);
    });
    return rows;
}

// The sync base's rows of files below a folder that a rename or move still to go up takes out of it
// (the user moved them out before the folder was merged away): the move's commit keeps the version
// synced from them, which a save of the file made here since is weighed against.
std::vector<tagBaseRow> MovingOutBelow(CUserDB& db, const std::string& folder)
{
    std::vector<tagTaskTableRow> live;
    std::set<std::string> movingOut;
    if (db.SelectUnfinishedTasksWithLocal(live)) {
        for (const tagTaskTableRow& task : live) {
            if ((task.TYPE == SER_FRENAMED || task.TYPE == SER_FMOVED) && !task.FILE_ID.empty() &&
                task.REL_DIR.starts_with(folder + "/") && !task.NEW_DIR.starts_with(folder + "/"))
                movingOut.insert(task.FILE_ID);
        }
    }
    std::vector<tagBaseRow> files;
    std::vector<tagBaseRow> moving;
    if (movingOut.empty() || !db.CBaseT::SelectFilesByPathLike(folder, files))
        return moving;
    for (const tagBaseRow& file : files) {
        if (movingOut.count(file.FILE_ID) != 0)
            moving.push_back(file);
    }
    return moving;
}

// A merge that keeps the old folder leaves it the user's own: the base's row of the cloud folder's id
// names the new place, so the old folder, kept with that id, would read as a rename here of the cloud's
// folder back to the old name (taking along what went up into it). The old folder and what it holds
// lose their ids and the synced rows below it go (but for files a move still to go up takes out of it),
// as they would have with the folder: the next comparison takes what is left there as new items of
// this side and sends them up, so nothing kept in it is lost.
bool ReleaseOldFolder(CUserDB& db, const std::string& folder, const tagLocalRow& source)
{
    std::set<std::string> moving;
    for (const tagBaseRow& file : MovingOutBelow(db, folder))
        moving.insert(file.FILE_ID);
    std::vector<tagLocalRow> locals;
    std::vector<tagBaseRow> bases;
    if (!db.CLocalT::SelectByPathLike(locals, folder) || !db.CBaseT::SelectDirsByPathLike(folder, bases) ||
        !db.CBaseT::SelectFilesByPathLike(folder, bases))
        return false;
    locals.push_back(source);
    CTransaction tx(db);
    if (!tx.IsActive())
        return false;
    for (tagLocalRow& row : locals) {
        if (row.FILE_ID.empty())
            continue;
        row.FILE_ID.clear();
        if (!db.UpdateLocalTable(row))
            return false;
    }
    for (const tagBaseRow& row : bases) {
        if (moving.count(row.FILE_ID) == 0 && !db.DeleteBaseTable(row))
            return false;
    }
    return tx.Commit();
}

// The cloud folder and the cloud folders below it: id to item path.
std::map<std::string, std::string> CloudFoldersOf(CUserDB& db, const std::string& folder)
{
    std::map<std::string, std::string> folders;
    tagRemoteRow top;
    top.REMOTE_PATH = GetFileDir(folder);
    top.REMOTE_NAME = GetFileName(folder, true);
    if (db.SelectByNameAndPath(top))
        folders[top.REMOTE_ID] = folder;
    for (const tagRemoteRow& item : RemoteBelow(db, folder)) {
        if (item.REMOTE_TYPE == "D")
            folders[item.REMOTE_ID] = ItemPath(item);
    }
    return folders;
}

// A path below `from` moved below `to` (only the leading folder is replaced).
std::string Rebase(const std::string& path, const std::string& from, const std::string& to)
{
    return path.starts_with(from) ? to + path.substr(from.size()) : path;
}

// The name under which a local file that differs from the cloud item is kept beside it.
std::string ConflictBackupPath(const tagRemoteRow& item)
{
    return item.REMOTE_PATH + ConflictCopyFileName(GetFileName(ItemPath(item), false) + GetFileExt(item.REMOTE_NAME));
}

tagTaskTableRow ItemRow(int type, const tagRemoteRow& item)
{
    tagTaskTableRow row;
    row.TYPE = type;
    row.FILE_ID = item.REMOTE_ID;
    row.REL_DIR = ItemPath(item);
    row.STATE = TASK_WAITING;
    row.TOTAL_SIZE = item.REMOTE_SIZE;
    return row;
}

// Copies one local-only file of the old folder to its place in the new one. A file of the name there
// (the user made one in each folder) is never replaced: the old folder's file comes over beside it under
// a backup name, unless the two hold the same. False when the file could not be carried over.
bool CopyLocalFile(const std::string& source, const std::string& target,
                   const std::filesystem::file_status& status)
{
    int rc = std::filesystem::is_regular_file(status) ? plat::CopyFileNoReplace(source, target) : ENOTSUP;
    std::string dest = target;
    if (rc == EEXIST && SameKnownDigest(Md5Of(source), Md5Of(target))) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Local file already at the new dest. source : %s, dest: %s",
                       source.c_str(), target.c_str());
        return true;
    }
    if (rc == EEXIST) {
        dest = ConflictCopyPath(target, false);
        rc = dest.empty() ? EEXIST : plat::CopyFileNoReplace(source, dest);
    }
    if (rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Copy local file to new dest failed. source : %s, dest: %s, %s",
                       source.c_str(), dest.c_str(), std::strerror(rc));
        return false;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "Copy local file to new dest succeed. source : %s, dest: %s",
                   source.c_str(), dest.c_str());
    return true;
}

// Copies what exists only in the old folder on disk into the new one. `skip` holds the paths below
// the folder that are settled otherwise (cloud items, and items the cloud knew but no longer has).
// False when anything could not be read, made or copied.
bool CopyLocalOnly(const std::string& oldRoot, const std::string& newRoot, const std::set<std::string>& skip)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(oldRoot, ec)))
        return true; // nothing left there to carry over
    bool complete = true;
    fs::recursive_directory_iterator it(oldRoot, ec), end;
    if (ec)
        return false;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return false;
        const std::string source = it->path().string();
        const std::string below = source.substr(oldRoot.size());
        const std::string target = newRoot + below;
        const fs::file_status status = it->symlink_status(ec);
        if (skip.count(below) || ec) {
            complete = complete && !ec;
            continue;
        }
        if (fs::is_directory(status)) {
            if (fs::create_directories(target, ec)) {
                TANSY_SYNC_LOG(misc::LOG_INFO, "Create New folder succeed. %s", target.c_str());
            } else if (!fs::is_directory(target)) {
                TANSY_SYNC_LOG(misc::LOG_WARN, "Create New folder failed. %s", target.c_str());
                complete = false;
            }
            continue;
        }
        fs::create_directories(fs::path(target).parent_path(), ec);
        if (!CopyLocalFile(source, target, status))
            complete = false;
    }
    return complete;
}

} // namespace

void CAnalyzeTask::DownloadDirAndMergeLocal(const tagBaseRow& base, tagTaskTableRow& remoteTask, int type)
{
    XLOG_FUNC_TRACE("CAnalyzeTask::DownloadDirAndMergeLocal");
    CUserDB* db = OpenUserDB();
    if (!db || (type != DCREATE && type != kMergeDir))
        return;
    if (type == DCREATE) {
        AddTaskItem(remoteTask);
        for (const tagRemoteRow& item : RemoteBelow(*db, remoteTask.REL_DIR)) {
            remoteTask.TYPE = item.REMOTE_TYPE == "D" ? DCREATE : DOWNLOAD;
            remoteTask.FILE_ID = item.REMOTE_ID;
            remoteTask.REL_DIR = ItemPath(item);
            remoteTask.STATE = TASK_WAITING;
            remoteTask.TOTAL_SIZE = item.REMOTE_SIZE;
            AddTaskItem(remoteTask);
        }
        m_remote.UnlistUnder(remoteTask.NEW_DIR); // queued: the final pass must not queue them again
        return;
    }

    const tagTaskTableRow& merge = remoteTask;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Merge Folder %s", merge.NEW_DIR.c_str());
    if (const size_t idEnd = merge.NEW_DIR.find('/', 1); idEnd != std::string::npos)
        m_strMergedDirId = merge.NEW_DIR.substr(1, idEnd - 1);
    m_mergedFolders.push_back(merge.REL_DIR);

    tagLocalRow source;
    source.LOCAL_RELPATH = base.BASE_RELPATH;
    source.LOCAL_NAME = base.BASE_NAME;
    const bool sourcePresent = db->CLocalT::SelectByPathAndName(source);

    bool keepOldFolder = false;
    for (const tagRemoteRow& item : RemoteBelow(*db, merge.NEW_DIR))
        MergeRemoteItem(item, merge, keepOldFolder);

    if (sourcePresent) {
        if (!CarryOverLocalWork(merge))
            keepOldFolder = true;
        if (!keepOldFolder) {
            RecycleOldFolder(merge, source);
        } else {
            TANSY_SYNC_LOG(misc::LOG_WARN, "目录合并未完成，保留原目录: %s",
                           CTask::GetSyncDir(merge.REL_DIR).c_str());
            if (!ReleaseOldFolder(*db, merge.REL_DIR, source))
                TANSY_SYNC_LOG(misc::LOG_WARN, "Release rows of kept folder %s failed",
                               merge.REL_DIR.c_str());
        }
        m_local.UnlistUnder(merge.REL_DIR);
        m_local.Unlist(m_local.FindByPath(ItemPath(source), true));
    }

    m_remote.UnlistUnder(merge.NEW_DIR);
    m_local.Unlist(m_local.FindByPath(merge.NEW_DIR, true));
    m_local.UnlistUnder(merge.NEW_DIR);

    tagRemoteRow folder;
    folder.REMOTE_PATH = GetFileDir(merge.NEW_DIR);
    folder.REMOTE_NAME = GetFileName(merge.NEW_DIR, true);
    if (db->SelectByNameAndPath(folder)) {
        tagLocalRow local;
        local.LOCAL_RELPATH = folder.REMOTE_PATH;
        local.LOCAL_NAME = folder.REMOTE_NAME;
        db->CLocalT::SelectByPathAndName(local);
        SyncThreeTable(folder, local);
    }
    m_bMerged = true;
}

void CAnalyzeTask::MergeRemoteItem(const tagRemoteRow& item, const tagTaskTableRow& merge,
                                   bool& keepOldFolder)
{
    CUserDB* db = OpenUserDB();
    const std::string itemPath = ItemPath(item);
    const size_t atNew = m_local.FindByPath(itemPath, true);
    if (item.REMOTE_TYPE == "D") {
        if (atNew == npos) {
            AddTaskItem(ItemRow(DCREATE, item));
            return;
        }
        m_local.Unlist(atNew);
        SyncThreeTable(item, tagLocalRow(m_local.At(atNew)));
        return;
    }
    if (atNew != npos) {
        const tagLocalRow there = m_local.At(atNew);
        m_local.Unlist(atNew);
        if (analyze::SameDigest(there.MD5, item.MD5)) {
            SyncThreeTable(item, there);
            return;
        }
        // Another file is in the way: move it aside before the cloud's copy comes down.
        const std::string from = CTask::GetSyncDir(itemPath);
        const std::string to = CTask::GetSyncDir(ConflictBackupPath(item));
        const int rc = from.empty() || to.empty() ? ENOENT : plat::RenameNoReplace(from, to);
        if (rc != 0) {
            TANSY_SYNC_LOG(misc::LOG_WARN, "Rename %s to %s failed: %s", from.c_str(), to.c_str(),
                           std::strerror(rc));
            keepOldFolder = true;
            return; // the download would land on the file; the next sync sees both sides again
        }
        DeleteLocalRow(there);
    }

    const size_t atOld = m_local.FindByPath(Rebase(itemPath, merge.NEW_DIR, merge.REL_DIR), true);
    if (atOld == npos) {
        AddTaskItem(ItemRow(DOWNLOAD, item));
        return;
    }
    const tagLocalRow old = m_local.At(atOld);
    m_local.Unlist(atOld);
    tagBaseRow agreed;
    agreed.FILE_ID = old.FILE_ID;
    if (!db || old.FILE_ID.empty() || !db->CBaseT::SelectByFileId(agreed) ||
        (old.LOCAL_TIME == agreed.BASE_TIME && old.LOCAL_SIZE == agreed.BASE_SIZE)) {
        AddTaskItem(ItemRow(DOWNLOAD, item));
        return;
    }
    const std::string from = CTask::GetSyncDir(ItemPath(old));
    if (item.REMOTE_FILEVERSION == agreed.BASE_FILEVERSION) {
        // Changed only locally: the edit moves to the new place and goes up from there.
        const std::string to = CTask::GetSyncDir(itemPath);
        const int rc = from.empty() || to.empty() ? ENOENT : plat::CopyFileNoReplace(from, to);
        if (rc == 0) {
            tagTaskTableRow row = ItemRow(INCUPLOAD, item);
            row.TOTAL_SIZE = old.LOCAL_SIZE;
            AddTaskItem(row);
            DeleteLocalRow(old);
            tagLocalRow moved = old;
            moved.LOCAL_RELPATH = item.REMOTE_PATH;
            db->InsertLocalTable(moved);
            StoredLocal(moved);
            return;
        }
        TANSY_SYNC_LOG(misc::LOG_WARN, "Copy %s to %s failed: %s", from.c_str(), to.c_str(),
                       std::strerror(rc));
        keepOldFolder = true;
        AddTaskItem(ItemRow(DOWNLOAD, item));
        return;
    }
    // Changed on both sides: the local edit is kept at the new place under a conflict-backup name.
    const std::string backup = CTask::GetSyncDir(ConflictBackupPath(item));
    const int rc = from.empty() || backup.empty() ? ENOENT : plat::CopyFileNoReplace(from, backup);
    if (rc == 0) {
        DeleteLocalRow(old);
    } else {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Copy %s to %s failed: %s", from.c_str(), backup.c_str(),
                       std::strerror(rc));
        keepOldFolder = true;
    }
    AddTaskItem(ItemRow(DOWNLOAD, item));
}

bool CAnalyzeTask::CarryOverLocalWork(const tagTaskTableRow& merge)
{
    CUserDB* db = OpenUserDB();
    const std::string oldRoot = CTask::GetSyncDir(merge.REL_DIR);
    const std::string newRoot = CTask::GetSyncDir(merge.NEW_DIR);
    if (!db || oldRoot.empty() || newRoot.empty())
        return false;
    // Settled otherwise: the cloud's items (by their old place) and what the cloud knew and dropped.
    std::set<std::string> skip;
    for (const tagRemoteRow& item : RemoteBelow(*db, merge.NEW_DIR))
        skip.insert(ItemPath(item).substr(merge.NEW_DIR.size()));
    std::vector<tagLocalRow> known;
    if (!db->CLocalT::SelectByPathLike(known, merge.REL_DIR))
        return false;
    const std::map<std::string, std::string> folders = CloudFoldersOf(*db, merge.NEW_DIR);
    bool complete = true;
    for (const tagLocalRow& row : known) {
        if (row.FILE_ID.empty())
            continue;
        skip.insert(ItemPath(row).substr(merge.REL_DIR.size()));
        // A file the cloud still holds in the merged folder, its row not at its place there yet (an
        // upload committed at the old place while the cloud moved its folder), is the cloud's item.
        tagRemoteRow live;
        live.REMOTE_ID = row.FILE_ID;
        if (row.LOCAL_TYPE != "F" || !db->CRemoteT::SelectByRemoteId(live) || live.TOMBSTONED == "1" ||
            ItemPath(live).starts_with(merge.NEW_DIR + "/"))
            continue;
        if (const auto folder = folders.find(live.REMOTE_PARENTID); folder != folders.end())
            complete = CarryOverCloudFile(row, live, folder->second) && complete;
    }
    return CopyLocalOnly(oldRoot, newRoot, skip) && complete;
}

bool CAnalyzeTask::CarryOverCloudFile(const tagLocalRow& row, tagRemoteRow live, const std::string& folder)
{
    CUserDB& db = *OpenUserDB();
    const std::string path = folder + "/";
    const std::string from = CTask::GetSyncDir(ItemPath(row));
    const std::string to = CTask::GetSyncDir(path + live.REMOTE_NAME);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
    int rc = from.empty() || to.empty() ? ENOENT : plat::CopyFileNoReplace(from, to);
    if (rc == EEXIST && SameKnownDigest(Md5Of(from), Md5Of(to)))
        rc = 0;
    if (rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Copy %s to %s failed: %s", from.c_str(), to.c_str(),
                       std::strerror(rc));
        return false;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "Cloud file carried over with its rows: %s", to.c_str());
    m_remote.Unlist(m_remote.FindById(live.REMOTE_ID, true));
    tagLocalRow moved = row;
    moved.LOCAL_RELPATH = path;
    moved.LOCAL_PARENTID = live.REMOTE_PARENTID;
    live.REMOTE_PATH = path;
    tagBaseRow base;
    base.FILE_ID = row.FILE_ID;
    const bool based = db.CBaseT::SelectByFileId(base);
    base.BASE_RELPATH = path;
    base.BASE_PARENTID = live.REMOTE_PARENTID;
    CTransaction tx(db);
    if (!tx.IsActive() || !db.UpdateLocalTableByLocalId(moved) || !db.UpdateRemoteTable(live) ||
        (based && !db.UpdateBaseTable(base)) || !tx.Commit()) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Move rows of %s to %s failed", ItemPath(row).c_str(), path.c_str());
        return false;
    }
    StoredLocal(moved);
    return true;
}

void CAnalyzeTask::RecycleOldFolder(const tagTaskTableRow& merge, const tagLocalRow& source)
{
    const std::string path = CTask::GetSyncDir(merge.REL_DIR);
    if (path.empty())
        return;
    const std::string folder = merge.REL_DIR;
    const auto trashed = [path, folder, source]() {
        // The removal is the engine's own, as a local deletion's is: told by the tracker as the user's,
        // it would delete on the cloud the folder this one was merged into, by an id a task stored for
        // the old name.
        TrackFilter::AddRemovalFilterPath(path);
        const int rc = plat::MoveToTrash(path);
        if (rc != 0 && rc != ENOENT) {
            TrackFilter::UndoFileFilterPath(path);
            TANSY_SYNC_LOG(misc::LOG_DEBUG, "Remove Folder %s Failed. Will try again later.", path.c_str());
            return false;
        }
        TrackFilter::RemoveFileFilterPath(path);
        TANSY_SYNC_LOG(misc::LOG_INFO, "Remove Folder %s Succeed.", path.c_str());
        CUserDB* db = OpenUserDB();
        const std::vector<tagBaseRow> moving = db ? MovingOutBelow(*db, folder) : std::vector<tagBaseRow>();
        if (db)
            db->DeleteLocalTable(source);
        CTask::DeleteChildDirFile(folder + "/");
        for (const tagBaseRow& file : moving)
            db->InsertBaseTable(file);
        return true;
    };
    if (trashed())
        return;
    // Retried off the analysis's thread, which must not wait for it.
    if (!m_pRetries)
        m_pRetries = std::make_unique<plat::TimerQueue>();
    plat::TimerQueue* retries = m_pRetries.get();
    auto id = std::make_shared<plat::TimerQueue::Id>(0);
    auto tries = std::make_shared<int>(1);
    *id = retries->Add([retries, id, tries, trashed, path]() {
        if (trashed())
            retries->Remove(*id);
        else if (++*tries >= kTrashTries) {
            TANSY_SYNC_LOG(misc::LOG_WARN, "Remove Folder %s Failed, kept.", path.c_str());
            retries->Remove(*id);
        }
    });
    retries->Set(*id, kTrashRetryMs, kTrashRetryMs);
}
