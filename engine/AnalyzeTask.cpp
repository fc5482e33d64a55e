// The three-table analysis (AnalyzeTask.h): loading, the comparison of each base item with both sides,
// the combination of the two sides into task rows, the final pass over items without a base, and
// adoption. The folder merge lives in AnalyzeMerge.cpp.
#include "engine/AnalyzeTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/PathPrefix.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/AnalyzeRows.h"
#include "engine/EngineDatabases.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/Task/CloudPlace.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RunTask.h"
#include "engine/tansyi.h"
#include "platform/core/TimerQueue.h"
#include "platform/misc/TextLog.h"

#include <algorithm>
#include <malloc.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace analyze;

namespace {

// Whether the stored local row holds every column the update by id writes.
bool SameLocalColumns(const tagLocalRow& stored, const tagLocalRow& row)
{
    return std::tie(stored.LOCAL_PARENTID, stored.LOCAL_NAME, stored.LOCAL_TYPE, stored.LOCAL_SIZE,
                    stored.LOCAL_RELPATH, stored.LOCAL_TIME, stored.LOCAL_ETAG, stored.LOCAL_FILEVERSION,
                    stored.LOCAL_MODIFIED, stored.LOCAL_STATE, stored.CATALOG_NUM, stored.MD5,
                    stored.SYNCSTATE) ==
           std::tie(row.LOCAL_PARENTID, row.LOCAL_NAME, row.LOCAL_TYPE, row.LOCAL_SIZE, row.LOCAL_RELPATH,
                    row.LOCAL_TIME, row.LOCAL_ETAG, row.LOCAL_FILEVERSION, row.LOCAL_MODIFIED,
                    row.LOCAL_STATE, row.CATALOG_NUM, row.MD5, row.SYNCSTATE);
}

// Whether the stored base row holds every column the update by id writes.
bool SameBaseColumns(const tagBaseRow& stored, const tagBaseRow& row)
{
    return std::tie(stored.BASE_PARENTID, stored.BASE_NAME, stored.BASE_TYPE, stored.BASE_SIZE,
                    stored.BASE_RELPATH, stored.BASE_TIME, stored.BASE_ETAG, stored.BASE_FILEVERSION) ==
           std::tie(row.BASE_PARENTID, row.BASE_NAME, row.BASE_TYPE, row.BASE_SIZE, row.BASE_RELPATH,
                    row.BASE_TIME, row.BASE_ETAG, row.BASE_FILEVERSION);
}

constexpr size_t npos = CAnalyzeList<tagLocalRow>::npos;

std::string LocalId(const tagLocalRow& row)
{
    return row.FILE_ID;
}

std::string RemoteId(const tagRemoteRow& row)
{
    return row.REMOTE_ID;
}

// The binding id a stored path begins with ("/" + id + "/..."); empty for a path without one.
std::string BindingOf(const std::string& path)
{
    if (path.size() < 2 || path[0] != '/')
        return {};
    const size_t end = path.find('/', 1);
    return end == std::string::npos ? std::string() : path.substr(1, end - 1);
}

bool IsReadableFolder(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), R_OK | X_OK) == 0;
}

// Whether the item's folder is still recorded in the base at the place the item's base row names (or
// the item lies in the bound folder itself): a rename or move of that folder is still to come here, and
// carries the item along.
bool FolderStillRecordedAt(const tagBaseRow& base)
{
    if (base.BASE_RELPATH == "/" + base.BASE_PARENTID + "/")
        return true;
    CUserDB* db = OpenUserDB();
    tagBaseRow folder;
    folder.FILE_ID = base.BASE_PARENTID;
    return !db || (db->CBaseT::SelectByFileId(folder) &&
                   folder.BASE_RELPATH + folder.BASE_NAME + "/" == base.BASE_RELPATH);
}

// Whether a cloud rename or move of the item, made here, is still to run.
bool OwnMovePending(const tagBaseRow& base)
{
    CUserDB* db = OpenUserDB();
    tagTaskTableRow moving;
    moving.FILE_ID = base.FILE_ID;
    return !db || (!base.FILE_ID.empty() && db->SelectLiveFileMoveOf(moving));
}

// Whether this side's own cloud rename or move of the item away from its base place is still to run.
bool OwnMoveAwayPending(const tagBaseRow& base)
{
    CUserDB* db = OpenUserDB();
    tagTaskTableRow moving;
    moving.FILE_ID = base.FILE_ID;
    moving.REL_DIR = ItemPath(base);
    return db && !base.FILE_ID.empty() && db->SelectLiveMoveAwayOf(moving);
}

bool IsMove(int type)
{
    return type == SER_FMOVED || type == SER_DMOVED;
}

// Whether the folder the local table records at a place a cloud folder was renamed or moved onto is
// gone from there, or the tracker holds a change of that place not told yet: the user renamed or
// deleted it (and perhaps put another item there). Merged into that row, the cloud's folder would be
// recorded where the user's folder was, and the user's change, told next, taken for one of the cloud's
// folder (its rename sent up as a rename of the cloud's folder). The binding is scanned again, which
// has the held changes told first, and the comparison after it decides with the rows as they are.
bool LocalRowsStaleAt(const std::string& place)
{
    if (TaskLocalPath(place).empty() || FolderSourceAsTold(place))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The local rows at %s are older than the disk, the cloud's folder waits",
                   place.c_str());
    return true;
}

// The cloud's row as the adoption of a scan's row of no id (a synced file, by its time and size) records
// it: the cloud's tags when it holds the version synced or the file's content, else the base's synced
// version, tags and size, so that the comparison still brings the cloud's newer version down. Recorded
// as the cloud's, the file here would pass for that version, and once a scan read its size it would look
// edited here and go up over the cloud's.
tagRemoteRow AdoptedContent(const tagRemoteRow& remote, const tagBaseRow& base, const tagLocalRow& local)
{
    if (remote.REMOTE_FILEVERSION == base.BASE_FILEVERSION || SameDigest(remote.MD5, local.MD5))
        return remote;
    tagRemoteRow synced = remote;
    synced.REMOTE_FILEVERSION = base.BASE_FILEVERSION;
    synced.REMOTE_ETAG = base.BASE_ETAG;
    synced.REMOTE_SIZE = base.BASE_SIZE;
    return synced;
}

// The cloud's row of a file whose content here is the cloud's, at the file's place here. Adopting the
// content records no rename, move or deletion: those are the cloud's task's, which finds the file's rows
// where the file stands. A deleted file's tombstone holds its last cloud place, where nothing stands here.
tagRemoteRow ContentAtPlaceHere(const tagRemoteRow& remote, const tagBaseRow& base)
{
    tagRemoteRow here = remote;
    here.REMOTE_PATH = base.BASE_RELPATH;
    here.REMOTE_NAME = base.BASE_NAME;
    here.REMOTE_PARENTID = base.BASE_PARENTID;
    return here;
}

} // namespace

CAnalyzeTask* CAnalyzeTask::GetInstance()
{
    static CAnalyzeTask* instance = new CAnalyzeTask();
    return instance;
}

CAnalyzeTask::CAnalyzeTask() : m_remote(&RemoteId, &ItemPath), m_local(&LocalId, &ItemPath) {}

CAnalyzeTask::~CAnalyzeTask() = default;

void CAnalyzeTask::SetTaskSink(TaskSink sink)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sink = std::move(sink);
}

bool CAnalyzeTask::AnalyzeTask()
{
    XLOG_FUNC_TRACE("CAnalyzeTask::AnalyzeTask");
    std::lock_guard<std::mutex> guard(m_lock);
    m_nTaskCount = 0;
    TANSY_SYNC_LOG(misc::LOG_INFO, "开始分析任务");
    const bool loaded = LoadAllData();
    if (loaded) {
        if (!m_base.empty())
            CompareTables();
        else
            CompareRemoteAndLocal();
    }
    // The working copies are only needed during the analysis; a large first sync would keep them
    // until the next one. Freed, their pages stay with the process unless handed back: three tables'
    // copies of a large tree were most of an idle engine's memory.
    ClearData();
    malloc_trim(0);
    TANSY_SYNC_LOG(misc::LOG_INFO, "结束分析任务");
    return loaded;
}

bool CAnalyzeTask::LoadAllData()
{
    XLOG_FUNC_TRACE("CAnalyzeTask::LoadAllData");
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "开始加载三表数据");
    ClearData();
    std::vector<tagRemoteRow> remote;
    std::vector<tagLocalRow> local;
    bool loaded = false;
    {
        // The three tables are read in one transaction, which holds the connection: a task's commit
        // (its item's rows in the three tables, in a transaction of its own) lands wholly before or
        // after the reads. Read half before and half after it, a renamed item would seem deleted or
        // renamed back on one side.
        CTransaction reading(*db);
        loaded = reading.IsActive() && db->SelectAllRemoteTable(remote);
        loaded = loaded && db->CLocalT::SelectAllLocalTable(local);
        loaded = loaded && db->SelectAllBaseTable(m_base);
        loaded = reading.Commit() && loaded;
    }
    SkipUnreadableBindings(m_base, remote, local);
    // A folder before what lies in it, so that a merged folder is settled before its items come up.
    // (A folder's own folder path is a prefix of its items' folder path, so it sorts first.)
    std::sort(m_base.begin(), m_base.end(), [](const tagBaseRow& a, const tagBaseRow& b) {
        return std::tie(a.BASE_RELPATH, a.BASE_NAME) < std::tie(b.BASE_RELPATH, b.BASE_NAME);
    });
    m_remote.Assign(std::move(remote));
    m_local.Assign(std::move(local));
    TANSY_SYNC_LOG(misc::LOG_INFO, "结束加载三表数据");
    return loaded;
}

void CAnalyzeTask::ClearData()
{
    m_base.clear();
    m_base.shrink_to_fit();
    m_mergedFolders.clear();
    m_vacated.clear();
    m_remote.Clear();
    m_local.Clear();
}

void CAnalyzeTask::SkipUnreadableBindings(std::vector<tagBaseRow>& base, std::vector<tagRemoteRow>& remote,
                                          std::vector<tagLocalRow>& local)
{
    CUserDB* db = OpenUserDB();
    std::vector<tagSyncDirRow> bindings;
    if (!db || !db->SelectAllBound(bindings))
        return;
    std::vector<std::string> skipped;
    for (const tagSyncDirRow& binding : bindings) {
        if (IsReadableFolder(binding.LOCAL_PATH))
            continue;
        TANSY_SYNC_LOG(misc::LOG_WARN, "同步目录不可访问，跳过分析: %s", binding.LOCAL_PATH.c_str());
        skipped.push_back(binding.REMOTE_ID);
    }
    if (skipped.empty())
        return;
    const auto unreadable = [&](const std::string& path) {
        return std::find(skipped.begin(), skipped.end(), BindingOf(path)) != skipped.end();
    };
    std::erase_if(base, [&](const tagBaseRow& row) { return unreadable(row.BASE_RELPATH); });
    std::erase_if(remote, [&](const tagRemoteRow& row) { return unreadable(row.REMOTE_PATH); });
    std::erase_if(local, [&](const tagLocalRow& row) { return unreadable(row.LOCAL_RELPATH); });
}

void CAnalyzeTask::CompareTables()
{
    XLOG_FUNC_TRACE("CAnalyzeTask::CompareTables");
    std::vector<const tagBaseRow*> waiting;
    for (const tagBaseRow& base : m_base) {
        if (UnderMergedFolder(base))
            continue;
        if (WaitsForItsPlace(base))
            waiting.push_back(&base);
        else
            CompareBase(base);
    }
    for (const tagBaseRow* base : waiting) {
        if (!UnderMergedFolder(*base))
            CompareBase(*base);
    }
    CompareRemoteAndLocal();
    if (!m_bMerged)
        return;
    m_bMerged = false;
    if (CTansyiEventProcesser* commands = TheApp().CommandThread())
        commands->AddBindDirId(m_strMergedDirId);
    TANSYI_StartSync(4);
    TANSY_SYNC_LOG(misc::LOG_INFO, "目录合并需重新启动一次同步, SyncDir: %s", m_strMergedDirId.c_str());
    m_strMergedDirId.clear();
}

void CAnalyzeTask::CompareBase(const tagBaseRow& base)
{
    tagTaskTableRow remoteTask;
    tagTaskTableRow localTask;
    CompareBaseAndRemote(remoteTask, base);
    CompareBaseAndLocal(localTask, base);
    CompareToAddTaskItem(localTask, remoteTask, base);
}

bool CAnalyzeTask::WaitsForItsPlace(const tagBaseRow& base) const
{
    if (base.BASE_TYPE != "D")
        return false;
    const size_t remoteAt = m_remote.FindById(base.FILE_ID, false);
    if (remoteAt == npos || m_remote.At(remoteAt).TOMBSTONED == "1")
        return false;
    const std::string place = ItemPath(m_remote.At(remoteAt));
    const size_t occupantAt = m_local.FindByPath(place, false);
    if (place == ItemPath(base) || occupantAt == npos)
        return false;
    const std::string& occupant = m_local.At(occupantAt).FILE_ID;
    if (occupant.empty() || occupant == base.FILE_ID)
        return false;
    const size_t leaving = m_remote.FindById(occupant, false);
    return leaving != npos && m_remote.At(leaving).TOMBSTONED != "1" &&
           ItemPath(m_remote.At(leaving)) != place;
}

bool CAnalyzeTask::UnderMergedFolder(const tagBaseRow& base) const
{
    if (m_mergedFolders.empty())
        return false;
    const std::string path = ItemPath(base);
    return std::any_of(m_mergedFolders.begin(), m_mergedFolders.end(), [&](const std::string& folder) {
        return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
    });
}

bool CAnalyzeTask::ReplacedOnCloud(const tagBaseRow& base) const
{
    const size_t at = m_remote.FindByPath(ItemPath(base), true);
    return at != npos && m_remote.At(at).REMOTE_ID != base.FILE_ID && m_remote.At(at).TOMBSTONED != "1";
}

size_t CAnalyzeTask::LocalOfBase(const tagBaseRow& base) const
{
    size_t found = m_local.FindById(base.FILE_ID, false);
    if (found == npos)
        found = m_local.FindByPath(ItemPath(base), false);
    return found;
}

void CAnalyzeTask::CompareBaseAndRemote(tagTaskTableRow& remoteTask, const tagBaseRow& base)
{
    const size_t found = m_remote.FindById(base.FILE_ID, false);
    if (found == npos) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "RemoteId[%s] not exist !", base.FILE_ID.c_str());
        return;
    }
    const tagRemoteRow remote = m_remote.At(found);
    const std::string basePath = ItemPath(base);
    const std::string remotePath = ItemPath(remote);
    const bool sameName = base.BASE_NAME == remote.REMOTE_NAME;
    const bool sameVersion = base.BASE_FILEVERSION == remote.REMOTE_FILEVERSION;
    tagTaskTableRow& task = remoteTask;

    if (remote.TOMBSTONED == "1") {
        task.TYPE = base.BASE_TYPE == "D" ? DDEL : FDEL;
        task.TOTAL_SIZE = base.BASE_SIZE;
    } else if (base.BASE_ETAG == remote.REMOTE_ETAG && sameVersion) {
        // A new parent under an equal name and equal tags is not a change: an ancestor moved, and its
        // rename or move carries the item along here. Unless nothing of it is left here and the folder
        // stands at its new place already (its rename failed, the folder was made anew there): the
        // item then stays listed, and the final pass brings it down where the cloud holds it.
        // A file the cloud moved itself into another folder is moved here, though a task here took its
        // newest tags (a rename or an upload by its id, while another device moved it), unless this
        // side's own move or rename of it is still to go up.
        const bool movedItself = sameName && CloudHoldsFileInOtherFolder(base, remote) && !OwnMovePending(base);
        if (sameName && !movedItself) {
            if (basePath == remotePath || LocalOfBase(base) != npos || FolderStillRecordedAt(base))
                m_remote.Unlist(found);
            return;
        }
        task.TYPE = movedItself ? FMOVED : remote.REMOTE_TYPE == "D" ? DRENAMED : FRENAMED;
        task.TOTAL_SIZE = remote.REMOTE_SIZE;
    } else {
        tagLocalRow local;
        if (const size_t at = LocalOfBase(base); at != npos)
            local = m_local.At(at);
        const bool sameParent = base.BASE_PARENTID == remote.REMOTE_PARENTID;
        const bool file = base.BASE_TYPE == "F";
        const bool folder = base.BASE_TYPE == "D";
        if (sameParent && sameName && file) {
            if (local.MD5.empty() && !sameVersion) {
                task.TYPE = DOWNLOAD;
            } else if (!SameDigest(local.MD5, remote.MD5)) {
                if (sameVersion) {
                    m_remote.Unlist(found);
                    return;
                }
                task.TYPE = INCDOWNLOAD;
            } else {
                SyncThreeTable(remote, local);
                m_remote.Unlist(found);
                return;
            }
        } else if (sameParent && !sameName && file) {
            task.TYPE = FRENAMED;
        } else if (!sameParent && file) {
            task.TYPE = FMOVED;
        } else if (sameParent && sameName && folder && remote.TOMBSTONED == "0") {
            m_remote.Unlist(found);
            return;
        } else if (sameParent && !sameName && folder) {
            task.TYPE = DRENAMED;
            if (base.BASE_RELPATH != remote.REMOTE_PATH) {
                task.REL_DIR = remote.REMOTE_PATH + base.BASE_NAME;
                task.NEW_DIR = remotePath;
            }
        } else if (!sameParent && folder) {
            task.TYPE = DMOVED;
        } else {
            return;
        }
        task.TOTAL_SIZE = remote.REMOTE_SIZE;
    }

    // The user renamed or moved the item here too, and that rename is still to go up: it takes the
    // cloud's item to where the user put it. Neither is the item brought to the cloud's place here nor
    // made there anew (a scan that met it at its new place before the rename ran holds it without its
    // id, and its old place is empty).
    if ((task.TYPE == FRENAMED || task.TYPE == FMOVED || task.TYPE == DRENAMED || task.TYPE == DMOVED) &&
        OwnMoveAwayPending(base)) {
        task.TYPE = kNoTask;
        m_remote.Unlist(found);
        return;
    }
    if (task.TYPE == FRENAMED || task.TYPE == FMOVED) {
        const size_t source = m_local.FindByPath(basePath, false);
        if (source == npos) {
            task.TYPE = kNoTask;
            return;
        }
        const tagLocalRow& old = m_local.At(source);
        bool deleteOld = m_local.FindByPath(remotePath, false) != npos && SameDigest(old.MD5, remote.MD5);
        if (!deleteOld && !sameVersion) {
            if (old.LOCAL_TIME != base.BASE_TIME || old.LOCAL_SIZE != base.BASE_SIZE) {
                task.TYPE = kNoTask; // changed locally: the final pass uploads it
                return;
            }
            deleteOld = true; // the new content comes down as a new item in the final pass
        }
        if (deleteOld) {
            task.TYPE = FDEL;
            task.FILE_ID = base.FILE_ID;
            task.REL_DIR = basePath;
            task.TOTAL_SIZE = base.BASE_SIZE;
            task.STATE = TASK_WAITING;
            m_local.Unlist(source);
            return;
        }
    }
    if (task.TYPE == DRENAMED || task.TYPE == DMOVED) {
        // A folder whose rename away from the new place is queued already leaves it before this one
        // arrives: the place is free, and there is nothing to merge with.
        const bool occupied = m_local.FindByPath(remotePath, false) != npos && !m_vacated.count(remotePath);
        if (occupied && LocalRowsStaleAt(remotePath)) {
            task.TYPE = kNoTask;
            m_remote.Unlist(found);
            return;
        }
        if (occupied) {
            task.TYPE = kMergeDir;
            task.FILE_ID = base.FILE_ID;
            task.REL_DIR = basePath;
            task.NEW_DIR = remotePath;
            task.STATE = TASK_WAITING;
            m_remote.Unlist(found);
            return;
        }
        if (m_local.FindByPath(basePath, false) == npos) {
            task.TYPE = DCREATE;
            task.REL_DIR = remotePath;
        }
    }
    m_remote.Unlist(found);
    task.FILE_ID = base.FILE_ID;
    if (task.REL_DIR.empty())
        task.REL_DIR = basePath;
    if (task.NEW_DIR.empty())
        task.NEW_DIR = remotePath;
    task.STATE = TASK_WAITING;
}

void CAnalyzeTask::CompareBaseAndLocal(tagTaskTableRow& localTask, const tagBaseRow& base)
{
    const size_t at = LocalOfBase(base);
    const size_t remoteAt = m_remote.FindById(base.FILE_ID, false);
    const bool hasRemote = remoteAt != npos;
    tagRemoteRow remote;
    if (hasRemote)
        remote = m_remote.At(remoteAt);
    tagTaskTableRow& task = localTask;

    if (at == npos) {
        if (!base.BASE_NAME.empty() && hasRemote && remote.REMOTE_PATH == base.BASE_RELPATH &&
            remote.REMOTE_NAME == base.BASE_NAME) {
            task.TYPE = base.BASE_TYPE == "D" ? SER_DDEL : SER_FDEL;
            task.FILE_ID = base.FILE_ID;
            task.REL_DIR = ItemPath(base);
            task.STATE = TASK_WAITING;
            task.TOTAL_SIZE = base.BASE_SIZE;
        }
        return;
    }
    const tagLocalRow local = m_local.At(at);
    const bool samePath = local.LOCAL_RELPATH == base.BASE_RELPATH;
    const bool sameName = local.LOCAL_NAME == base.BASE_NAME;
    if (base.BASE_TYPE == "F") {
        if (local.LOCAL_TIME == base.BASE_TIME && local.LOCAL_SIZE == base.BASE_SIZE) {
            if (local.FILE_ID.empty() && hasRemote) {
                SyncThreeTable(AdoptedContent(remote, base, local), local);
                TANSY_SYNC_LOG(misc::LOG_INFO, "修改时间与文件大小相同，但LocalId为空，同步三表");
            }
            m_local.Unlist(at);
            return;
        }
        if (samePath && sameName) {
            if (remote.MD5.empty())
                return;
            if (SameDigest(remote.MD5, local.MD5)) {
                SyncThreeTable(ContentAtPlaceHere(remote, base), local);
                m_local.Unlist(at);
                return;
            }
            task.TYPE = INCUPLOAD;
        } else {
            if (samePath)
                task.TYPE = SER_FRENAMED;
            else if (sameName)
                task.TYPE = SER_FMOVED;
            else
                return;
            // Content other than the cloud's: the final pass uploads it as a new item.
            if (!remote.REMOTE_NAME.empty() && !SameDigest(remote.MD5, local.MD5)) {
                task.TYPE = kNoTask;
                return;
            }
        }
    } else {
        if (samePath && sameName) {
            if (local.FILE_ID.empty() && hasRemote) {
                SyncThreeTable(remote, local);
                TANSY_SYNC_LOG(misc::LOG_INFO, "目录没有改变，但LocalId为空，同步三表");
            }
            m_local.Unlist(at);
            return;
        }
        if (samePath)
            task.TYPE = SER_DRENAMED;
        else if (sameName)
            task.TYPE = SER_DMOVED;
        else
            return;
    }
    if (IsMove(task.TYPE) && hasRemote && remote.REMOTE_PATH == local.LOCAL_RELPATH) {
        // Moved the same way on both sides.
        task.TYPE = kNoTask;
        SyncThreeTable(remote, local);
        m_local.Unlist(at);
        return;
    }
    m_local.Unlist(at);
    task.FILE_ID = base.FILE_ID;
    task.REL_DIR = ItemPath(base);
    task.NEW_DIR = ItemPath(local);
    task.STATE = TASK_WAITING;
    task.TOTAL_SIZE = local.LOCAL_SIZE;
    task.CATALOG_NUM = local.CATALOG_NUM;
}

void CAnalyzeTask::CompareToAddTaskItem(tagTaskTableRow& localTask, tagTaskTableRow& remoteTask,
                                        const tagBaseRow& base)
{
    const int t = remoteTask.TYPE;
    const int k = localTask.TYPE;
    const bool remoteRenamed = t == FRENAMED || t == FMOVED;
    const bool remoteFolderRenamed = t == DRENAMED || t == DMOVED;
    const bool remoteChanged = t == DOWNLOAD || t == INCDOWNLOAD;
    const bool localRenamed = k == SER_FRENAMED || k == SER_FMOVED;
    const bool localFolderRenamed = k == SER_DRENAMED || k == SER_DMOVED;

    if (t == kNoTask && k == kNoTask)
        return;
    if (t == DCREATE || t == kMergeDir) {
        DownloadDirAndMergeLocal(base, remoteTask, t);
    } else if (t == kNoTask) {
        AddTaskItem(localTask);
    } else if (k == kNoTask) {
        AddTaskItem(remoteTask);
    } else if (t == INCDOWNLOAD && k == INCUPLOAD) {
        remoteTask.TYPE = CLASH;
        AddTaskItem(remoteTask);
    } else if (remoteRenamed && k == INCUPLOAD) {
        localTask.TYPE = UPLOAD;
        AddTaskItem(localTask);
        remoteTask.TYPE = DOWNLOAD;
        remoteTask.REL_DIR = remoteTask.NEW_DIR;
        remoteTask.NEW_DIR.clear();
        AddTaskItem(remoteTask);
    } else if ((remoteRenamed && localRenamed) || (remoteFolderRenamed && localFolderRenamed) ||
               (remoteChanged && localRenamed)) {
        // Both sides moved the item (or the cloud changed what was moved locally): the conflict task
        // keeps the local item under a conflict name and brings the cloud's item to its place.
        remoteTask.REL_DIR = localTask.NEW_DIR;
        remoteTask.TYPE = CLASH;
        AddTaskItem(remoteTask);
    } else if (remoteRenamed && k == SER_FDEL) {
        remoteTask.TYPE = DOWNLOAD;
        remoteTask.REL_DIR = remoteTask.NEW_DIR;
        remoteTask.NEW_DIR.clear();
        AddTaskItem(remoteTask);
    } else if (remoteChanged && k == SER_FDEL) {
        remoteTask.TYPE = DOWNLOAD;
        remoteTask.NEW_DIR.clear();
        AddTaskItem(remoteTask);
    } else if (t == FDEL && k == INCUPLOAD) {
        if (ReplacedOnCloud(base)) {
            // The cloud's item was deleted and another took its name: an upload would land on that
            // one. The base goes, and the final pass meets both at the same place as a conflict.
            if (CUserDB* db = OpenUserDB())
                db->DeleteBaseTable(base);
            m_local.Relist(LocalOfBase(base));
            return;
        }
        localTask.TYPE = UPLOAD;
        AddTaskItem(localTask);
    } else if ((t == FDEL && k == SER_FDEL) || (t == DDEL && k == SER_DDEL)) {
        // Missing here only because the user renamed or moved a folder above it, that change still to
        // go up (a scan met the folder at its new place and swept its rows here): the item stands in the
        // folder's new place. Its rows stay and go along with the rename's commit, and the comparison
        // after it carries the cloud's deletion out there. With its base gone, the folder would go up
        // anew from there and the files the cloud deleted with it stay here alone; a deletion queued now
        // would run after the rename, find nothing at the old place and settle the rows as deleted.
        if (!GoesWithAFolderLeaving(ItemPath(base))) {
            if (CUserDB* db = OpenUserDB())
                db->DeleteBaseTable(base);
        }
    } else if (t == FDEL || t == DDEL) {
        AddTaskItem(remoteTask);
    } else if (k == SER_FDEL || k == SER_DDEL) {
        AddTaskItem(localTask);
    }
}

void CAnalyzeTask::CompareRemoteAndLocal()
{
    XLOG_FUNC_TRACE("CAnalyzeTask::CompareRemoteAndLocal");
    CUserDB* db = OpenUserDB();
    if (!db)
        return;
    // Local items without a settled base, folders first and shallow ones first (the list's order).
    for (size_t i = 0; i < m_local.Size(); ++i) {
        if (!m_local.IsListed(i))
            continue;
        m_local.Unlist(i);
        tagLocalRow local = m_local.At(i);
        const std::string path = ItemPath(local);
        size_t remoteAt = m_remote.FindByPath(path, true);
        while (remoteAt != npos && m_remote.At(remoteAt).TOMBSTONED == "1") {
            db->DeleteRemoteTableByIdAndTombstoned(m_remote.At(remoteAt));
            m_remote.Erase(remoteAt);
            remoteAt = m_remote.FindByPath(path, true);
        }
        tagTaskTableRow task;
        if (remoteAt != npos) {
            const tagRemoteRow remote = m_remote.At(remoteAt);
            m_remote.Unlist(remoteAt);
            if (local.LOCAL_TYPE != "F" || SameDigest(local.MD5, remote.MD5)) {
                SyncThreeTable(remote, local);
                continue;
            }
            task.TYPE = CLASH;
            local.FILE_ID = remote.REMOTE_ID;
            m_local.Replace(i, local);
        } else {
            task.TYPE = local.LOCAL_TYPE == "D" ? SER_DCREATE : UPLOAD;
        }
        task.FILE_ID = local.FILE_ID;
        task.REL_DIR = path;
        task.STATE = TASK_WAITING;
        task.TOTAL_SIZE = local.LOCAL_SIZE;
        task.CATALOG_NUM = local.CATALOG_NUM;
        AddTaskItem(task);
    }
    // Cloud items without a settled base and without a local twin.
    for (size_t i = 0; i < m_remote.Size(); ++i) {
        if (!m_remote.IsListed(i))
            continue;
        m_remote.Unlist(i);
        const tagRemoteRow remote = m_remote.At(i);
        if (remote.REMOTE_PARENTID.empty())
            continue; // a bound folder's own row
        if (remote.TOMBSTONED == "1") {
            db->DeleteRemoteTableByIdAndTombstoned(remote);
            m_remote.Erase(i);
            continue;
        }
        tagTaskTableRow task;
        const size_t localAt = m_local.FindByPath(ItemPath(remote), true);
        if (localAt == npos) {
            task.TYPE = remote.REMOTE_TYPE == "D" ? DCREATE : DOWNLOAD;
        } else {
            m_local.Unlist(localAt);
            const tagLocalRow local = m_local.At(localAt);
            if (remote.REMOTE_TYPE != "F" || SameDigest(remote.MD5, local.MD5)) {
                SyncThreeTable(remote, local);
                continue;
            }
            task.TYPE = CLASH;
        }
        task.FILE_ID = remote.REMOTE_ID;
        task.REL_DIR = ItemPath(remote);
        task.STATE = TASK_WAITING;
        task.TOTAL_SIZE = remote.REMOTE_SIZE;
        AddTaskItem(task);
    }
}

void CAnalyzeTask::SyncThreeTable(const tagRemoteRow& remote, const tagLocalRow& local)
{
    XLOG_FUNC_TRACE("CAnalyzeTask::SyncThreeTable");
    CUserDB* db = OpenUserDB();
    if (!db)
        return;
    std::lock_guard<std::recursive_mutex> guard(TheApp().ThreeTableLock());
    if (const std::string id = BindingOf(remote.REMOTE_PATH); !id.empty()) {
        tagSyncDirRow binding;
        binding.REMOTE_ID = id;
        if (!db->CSyncDirT::SelectByRemoteId(binding)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s%s已解绑，无需同步三表数据！", remote.REMOTE_PATH.c_str(),
                           remote.REMOTE_NAME.c_str());
            return;
        }
    }
    tagLocalRow row = local;
    row.FILE_ID = remote.REMOTE_ID;
    row.LOCAL_NAME = remote.REMOTE_NAME;
    row.LOCAL_RELPATH = remote.REMOTE_PATH;
    row.LOCAL_PARENTID = remote.REMOTE_PARENTID;
    row.LOCAL_TYPE = remote.REMOTE_TYPE;
    row.LOCAL_FILEVERSION = remote.REMOTE_FILEVERSION;
    row.LOCAL_ETAG = remote.REMOTE_ETAG;
    row.LOCAL_SIZE = remote.REMOTE_SIZE;
    row.SYNCSTATE = TASK_FINISHED;
    tagBaseRow base;
    base.FILE_ID = remote.REMOTE_ID;
    base.BASE_NAME = remote.REMOTE_NAME;
    base.BASE_RELPATH = remote.REMOTE_PATH;
    base.BASE_PARENTID = remote.REMOTE_PARENTID;
    base.BASE_TYPE = remote.REMOTE_TYPE;
    base.BASE_FILEVERSION = remote.REMOTE_FILEVERSION;
    base.BASE_ETAG = remote.REMOTE_ETAG;
    base.BASE_SIZE = remote.REMOTE_SIZE;
    base.BASE_TIME = local.LOCAL_TIME;

    // Rows that hold all this already are left as they are: a start on a synced tree finds every item
    // in step, and rewriting each one cost a commit apiece. What does change goes in one transaction
    // (taken under the three-table lock, the order the unbinding takes them in).
    enum class EWrite { None, ById, ByPlace, Insert };
    tagLocalRow stored;
    stored.FILE_ID = row.FILE_ID;
    EWrite localWrite = EWrite::Insert;
    if (!stored.FILE_ID.empty() && db->CLocalT::SelectByFileId(stored)) {
        localWrite = SameLocalColumns(stored, row) ? EWrite::None : EWrite::ById;
    } else {
        stored = tagLocalRow();
        stored.LOCAL_RELPATH = row.LOCAL_RELPATH;
        stored.LOCAL_NAME = row.LOCAL_NAME;
        if (db->CLocalT::SelectByPathAndName(stored))
            localWrite = EWrite::ByPlace;
    }
    tagBaseRow key;
    key.FILE_ID = base.FILE_ID;
    key.BASE_RELPATH = base.BASE_RELPATH;
    key.BASE_NAME = base.BASE_NAME;
    EWrite based = EWrite::Insert;
    if (db->CBaseT::SelectByFileId(key))
        based = SameBaseColumns(key, base) ? EWrite::None : EWrite::ById;
    else if (db->CBaseT::SelectByPathAndName(key))
        based = EWrite::ByPlace;
    StoredLocal(row);
    if (localWrite == EWrite::None && based == EWrite::None)
        return;

    CTransaction tx(*db);
    if (localWrite == EWrite::ById)
        db->UpdateLocalTableByLocalId(row);
    else if (localWrite == EWrite::ByPlace)
        db->UpdateLocalTable(row);
    else if (localWrite == EWrite::Insert)
        db->InsertLocalTable(row);
    if (based == EWrite::ById)
        db->UpdateBaseTable(base);
    else if (based == EWrite::ByPlace)
        db->UpdateBaseTableByPathAndName(base);
    else if (based == EWrite::Insert)
        db->InsertBaseTable(base);
    tx.Commit();
    if (localWrite != EWrite::None)
        TheApp().UpdataItemState();
}

void CAnalyzeTask::StoredLocal(const tagLocalRow& row)
{
    size_t at = m_local.FindById(row.FILE_ID, false);
    if (at == npos)
        at = m_local.FindByPath(ItemPath(row), false);
    if (at == npos)
        m_local.Append(row, false);
    else
        m_local.Replace(at, row);
}

void CAnalyzeTask::DeleteLocalRow(const tagLocalRow& row)
{
    if (CUserDB* db = OpenUserDB())
        db->DeleteLocalTable(row);
    m_local.Erase(m_local.FindByPath(ItemPath(row), false));
}

bool CAnalyzeTask::AddTaskItem(const tagTaskTableRow& row)
{
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "分析新增任务:%d oldName:%s newName:%s", row.TYPE, row.REL_DIR.c_str(),
                   row.NEW_DIR.c_str());
    ++m_nTaskCount;
    if (row.TYPE == DRENAMED || row.TYPE == DMOVED || row.TYPE == FRENAMED || row.TYPE == FMOVED)
        m_vacated.insert(row.REL_DIR);
    return m_sink ? m_sink(row) : CRunTask::GetInstance()->AddRunTaskItem(row, true);
}
