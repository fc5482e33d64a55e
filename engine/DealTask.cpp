// Changes into tasks (TansyiEventProcesser.h): the tracker's notices of a bound folder become task
// rows that push each change to the cloud; DealTask completes a row from the sync tables and queues it
// with the runner, or drops it (paused, empty file, the engine's own download finishing).
#include "Logger/XLog.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/ConflictName.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/FolderTask.h"
#include "engine/PathUtil.h"
#include "engine/RefilledPlaces.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/Task.h"
#include "engine/TrackFilter.h"
#include "engine/tansyi.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Seconds after the engine's own download of a path during which an upload change of it is its echo.
constexpr int64_t kOwnDownloadEchoSeconds = 3;

// A file name without its conflict-copy stamp: "b(冲突备份 <stamp>).txt" and "b.txt" both give "b.txt".
std::string Unstamped(const std::string& name)
{
    static const std::string kMarker = "(冲突备份";
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    if (const size_t mark = stem.find(kMarker); mark != std::string::npos)
        stem.resize(mark);
    return hasExtension ? stem + name.substr(dot) : stem;
}

// The conflict copy newName was made of a file called oldName.
bool SteppedAside(const std::string& oldName, const std::string& newName)
{
    return Unstamped(oldName) == Unstamped(newName);
}

// A conflict copy renamed to another copy's name of the same file is a copy moved aside from its own
// name only when the cloud's version of it takes that name: a file stands there again, or a task that
// brings it (a download, a conflict) has not ended. Otherwise the user renamed the copy onto its first
// name and a download moved it aside from there at once, both told as one rename.
bool CopyMovedAsideFromItsName(const std::string& oldName, const std::string& path, const std::string& stored)
{
    if (Unstamped(oldName) == oldName)
        return true;
    struct stat st = {};
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    CUserDB* db = OpenUserDB();
    tagTaskTableRow live;
    live.REL_DIR = stored;
    return db && db->SelectLiveTaskByRelDir(live);
}

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

const char* ChangeName(int type)
{
    static const char* const names[] = {"CHG_NON",   "FCHG_NEW",  "DCHG_NEW",   "FCHG_DEL",
                                        "DCHG_DEL",  "FCHG_MOD1", "FCHG_MOD2",  "FCHG_MOD3",
                                        "DCHG_MOD1", "DCHG_MOD2", "FCHG_RNAME", "DCHG_RNAME"};
    return type >= CHG_NON && type <= DCHG_RNAME ? names[type] : "CHG_UNKNOWN";
}

struct tagLostNotice
{
    unsigned code;
    int notify;
    const char* text;
    int number;
};

// The tracker's losses: what the GUI is told and what is logged.
const tagLostNotice kLostNotices[] = {
    {TRACK_NOTICE_NOMEMORY, TANSYI_NOTIFY_TRACK_NOMEMORY, "内存不足,无法监视该目标目录! Error code:%d", 1},
    {TRACK_NOTICE_NOACCESS, TANSYI_NOTIFY_TRACK_NOACCESS,
     "无法跟踪目标目录，目录可能被删除或无权访问! Error code:%d", 1},
    {TRACK_NOTICE_NOMIRROR, TANSYI_NOTIFY_TRACK_NOMIRROR, "无法创建跟踪目录镜像框架! Error code:%d", 4},
    {TRACK_NOTICE_DELETED, TANSYI_NOTIFY_TRACK_DELETED, "跟踪目录已被删除! Error code:%d", 5},
    {TRACK_NOTICE_HIDDEN, TANSYI_NOTIFY_TRACK_HIDDEN, "跟踪目录已被隐藏! Error code:%d", 2076},
    {TRACK_NOTICE_RENAMED, TANSYI_NOTIFY_TRACK_RENAMED, "跟踪目录被改名! Error code:%d", 7},
    {TRACK_NOTICE_IOPORT, TANSYI_NOTIFY_TRACK_IOPORT, "关联Io端口失败! Error code:%d", 2078},
    {TRACK_NOTICE_READFAIL, TANSYI_NOTIFY_TRACK_READFAIL,
     "调用ReadDirectoryChangesW失败（除了跟踪目录已被删除）其它失败! Error code:%d", 2079},
};

// The size of a file that can still be read; false when it cannot.
bool FileSize(const std::string& path, int64_t& size)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    size = static_cast<int64_t>(st.st_size);
    return true;
}

// Whether the local table records another item than cloudId at relDir (into `here`; none when it
// records no item there) and records cloudId at another place: the cloud's item came to relDir on the
// cloud only, its move here still to run.
bool CloudMovedAnotherItemHere(CUserDB& db, const std::string& cloudId, const std::string& relDir,
                               tagLocalRow& here)
{
    if (!LocalRowAt(db, relDir, here))
        here = tagLocalRow();
    if (here.FILE_ID == cloudId)
        return false;
    tagLocalRow cloudItem;
    cloudItem.FILE_ID = cloudId;
    return db.CLocalT::SelectByFileId(cloudItem) && cloudItem.LOCAL_RELPATH + cloudItem.LOCAL_NAME != relDir;
}

tagTaskTableRow NewRow(int type, const std::string& relDir, int64_t tick)
{
    tagTaskTableRow row;
    row.TYPE = type;
    row.STATE = TASK_WAITING;
    row.REL_DIR = relDir;
    row.CHANGE_TICK = tick;
    return row;
}

// Whether the task still to run at the item's place `there` leaves the item where it is: the upload of
// an edit made there (newer still than the engine's putting it there), or the local deletion of another
// folder, one the cloud deleted that stood at the place before (it takes only its own items away). A
// rename or move of the item, here or from the cloud, may take it away yet.
bool QueuedThereLeavesIt(CUserDB& db, const std::string& id, const std::string& there)
{
    tagTaskTableRow pending;
    pending.REL_DIR = there;
    if (!db.SelectLiveTaskByRelDir(pending))
        return false;
    const bool itsEdit = pending.TYPE == UPLOAD || pending.TYPE == INCUPLOAD;
    const bool anotherFoldersDeletion =
        pending.TYPE == DDEL && !pending.FILE_ID.empty() && pending.FILE_ID != id;
    if (!itsEdit && !anotherFoldersDeletion)
        return false;
    for (const int type :
         {SER_FRENAMED, SER_FMOVED, SER_DRENAMED, SER_DMOVED, FRENAMED, FMOVED, DRENAMED, DMOVED}) {
        tagTaskTableRow moving;
        moving.FILE_ID = id;
        moving.TYPE = type;
        if (db.SelectLiveTaskByFileIdAndType(moving))
            return false;
    }
    return true;
}

// Whether the item id stands, in step, at another place here than relDir, where the cloud lists it
// too: the engine put it there (a download, or a folder made, after the cloud renamed it), so a deletion
// of its former name is older than that and must not take the item from the cloud.
bool ItemStandsElsewhere(CUserDB& db, const std::string& id, const std::string& relDir,
                         std::string* place = nullptr)
{
    tagLocalRow local;
    local.FILE_ID = id;
    tagRemoteRow remote;
    remote.REMOTE_ID = id;
    if (id.empty() || !db.CLocalT::SelectByFileId(local) || !db.CRemoteT::SelectByRemoteId(remote))
        return false;
    const std::string there = local.LOCAL_RELPATH + local.LOCAL_NAME;
    if (there == relDir || remote.REMOTE_PATH + remote.REMOTE_NAME != there)
        return false;
    if (local.SYNCSTATE != TASK_FINISHED && !QueuedThereLeavesIt(db, id, there))
        return false;
    if (place)
        *place = there;
    struct stat st;
    return ::stat(CTask::GetSyncDir(there).c_str(), &st) == 0 &&
           (local.LOCAL_TYPE == "D" ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// Whether no table here records the item id any more (nor a cloud listing it but as a tombstone): it
// was deleted, here or on the cloud, and its rows went with it.
bool ItemRecordedNowhere(CUserDB& db, const std::string& id)
{
    tagLocalRow local;
    local.FILE_ID = id;
    tagRemoteRow remote;
    remote.REMOTE_ID = id;
    return !id.empty() && !db.CLocalT::SelectByFileId(local) &&
           (!db.CRemoteT::SelectByRemoteId(remote) || remote.TOMBSTONED == "1");
}

// A stored rename or move whose destination is relDir. Not one that has ended while its item has gone
// on since, in step, to another place (renamed again, by the cloud or here), or been deleted since:
// the item left relDir, and whatever is there now (a folder the user made under that name since, a file
// the cloud wrote under the name and the user renamed in turn) is another. Credited to a deleted item,
// its rename would be refused for good and what went by that name lost to the cloud. Nor one the engine
// gave up carrying over here for the cloud (a local rename or move that failed, its item gone from the
// old place): it brought nothing to relDir.
bool TaskMovedHere(CUserDB& db, const std::string& relDir, tagTaskTableRow& found)
{
    found = tagTaskTableRow();
    found.NEW_DIR = relDir;
    if (!db.SelectTaskByNewDir(found) || (found.STATE == TASK_FAILED && !IsCloudRenameOrMove(found.TYPE)))
        return false;
    const bool ended = found.STATE == TASK_FINISHED || found.STATE == TASK_FAILED;
    return !ended ||
           (!ItemStandsElsewhere(db, found.FILE_ID, relDir) && !ItemRecordedNowhere(db, found.FILE_ID));
}

// The cloud's row of an item whose folder, or a folder above it, was renamed or moved here by a task
// that has not finished: the cloud still lists the item at its old place. False when there is none, or
// when this side never synced that item (another device made it there since): a change of the name
// here is of the user's own item.
bool RemoteBelowAFolderMovedHere(CUserDB& db, const std::string& relDir, tagRemoteRow& remote)
{
    for (size_t slash = relDir.rfind('/'); slash != std::string::npos && slash > 0;
         slash = relDir.rfind('/', slash - 1)) {
        tagTaskTableRow moved;
        if (!TaskMovedHere(db, relDir.substr(0, slash), moved))
            continue;
        if ((moved.TYPE != SER_DRENAMED && moved.TYPE != SER_DMOVED) || moved.STATE == TASK_FINISHED ||
            moved.STATE == TASK_FAILED)
            return false;
        const std::string before = moved.REL_DIR + relDir.substr(slash);
        remote.REMOTE_PATH = GetFileDir(before);
        remote.REMOTE_NAME = GetFileName(before, true);
        if (!db.SelectByNameAndPath(remote) || remote.REMOTE_ID.empty())
            return false;
        tagBaseRow synced;
        synced.FILE_ID = remote.REMOTE_ID;
        return db.CBaseT::SelectByFileId(synced);
    }
    return false;
}

// The cloud's row of an item deleted here whose folder, or a folder above it, the engine has since
// renamed or moved for the cloud: the tracker tells of the deletion at the folder's old place, while the
// tables know the item at the new one. Only while the item is gone from the new place too (a folder made
// again under the old name holds items of its own, and the user may have made one there since the
// deletion), and while the cloud lists the folder where the engine put it (renamed back since, the folder
// is at the old name again, and the new place holds another folder's items). False when there is none.
bool RemoteBelowAFolderTheEngineMoved(CUserDB& db, const std::string& relDir, tagRemoteRow& remote)
{
    for (size_t slash = relDir.rfind('/'); slash != std::string::npos && slash > 0;
         slash = relDir.rfind('/', slash - 1)) {
        tagTaskTableRow moved;
        moved.REL_DIR = relDir.substr(0, slash);
        if (!db.SelectFinishedFolderMoveFrom(moved) || moved.NEW_DIR.empty())
            continue;
        tagRemoteRow folder;
        folder.REMOTE_ID = moved.FILE_ID;
        if (moved.FILE_ID.empty() || !db.CRemoteT::SelectByRemoteId(folder) ||
            folder.REMOTE_PATH + folder.REMOTE_NAME != moved.NEW_DIR)
            return false;
        struct stat st = {};
        const std::string after = moved.NEW_DIR + relDir.substr(slash);
        if (::lstat(CTask::GetSyncDir(after).c_str(), &st) == 0)
            return false;
        remote.REMOTE_PATH = GetFileDir(after);
        remote.REMOTE_NAME = GetFileName(after, true);
        return db.SelectByNameAndPath(remote) && !remote.REMOTE_ID.empty();
    }
    return false;
}

bool RemoteIdExists(CUserDB& db, const std::string& id)
{
    tagRemoteRow remote;
    remote.REMOTE_ID = id;
    return !id.empty() && db.CRemoteT::SelectByRemoteId(remote);
}

// Whether a file stands at relDir now.
bool FileStandsAt(const std::string& relDir)
{
    struct stat st;
    return ::stat(CTask::GetSyncDir(relDir).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the cloud's item at relDir is not what the last sync left there: another item than the one
// synced at that place (the cloud deleted that one and made a new file of the name), or a version of it
// written since. False when no sync of the place is on record, or either version is unknown.
bool CloudChangedSinceSync(CUserDB& db, const std::string& relDir)
{
    tagRemoteRow remote;
    remote.REMOTE_NAME = GetFileName(relDir, true);
    remote.REMOTE_PATH = GetFileDir(relDir);
    tagBaseRow synced;
    synced.BASE_NAME = remote.REMOTE_NAME;
    synced.BASE_RELPATH = remote.REMOTE_PATH;
    if (!db.SelectByNameAndPath(remote) || remote.REMOTE_ID.empty() ||
        !db.CBaseT::SelectByPathAndName(synced))
        return false;
    if (synced.FILE_ID != remote.REMOTE_ID)
        return true;
    return !synced.BASE_FILEVERSION.empty() && !remote.REMOTE_FILEVERSION.empty() &&
           synced.BASE_FILEVERSION != remote.REMOTE_FILEVERSION;
}

// Whether the file at relDir holds other bytes than the engine last synced there (the digest its local
// row stores, which a download's commit sets): false when the row or its digest is unknown.
bool ChangedSinceSynced(CUserDB& db, const std::string& relDir)
{
    tagLocalRow local;
    if (!LocalRowAt(db, relDir, local) || local.MD5.empty())
        return false;
    const std::string digest = Md5Of(CTask::GetSyncDir(relDir));
    return !digest.empty() && !SameDigest(digest, local.MD5);
}

// Whether the tables hold the item at relDir in step with the cloud: its local row (read into local)
// names the id the cloud's row of that place does, and its last task finished.
bool InStepRowThere(CUserDB& db, const std::string& relDir, tagLocalRow& local)
{
    local.LOCAL_RELPATH = GetFileDir(relDir);
    local.LOCAL_NAME = GetFileName(relDir, true);
    tagRemoteRow remote;
    remote.REMOTE_PATH = local.LOCAL_RELPATH;
    remote.REMOTE_NAME = local.LOCAL_NAME;
    return db.CLocalT::SelectByPathAndName(local) && db.SelectByNameAndPath(remote) &&
           !local.FILE_ID.empty() && local.FILE_ID == remote.REMOTE_ID && local.SYNCSTATE == TASK_FINISHED;
}

// Whether the file at relDir (on disk at path) is one this side has synced there already: its local row
// is in step with the cloud's row of that place, and the file on disk is the one the row describes (its
// size, time and digest). A rename onto it that comes only now is older than that sync (a scan met the
// file there first, and the item the rename named may no longer be where it was). A folder has no
// content to tell it by: a folder renamed over an empty one here is not told from a late rename.
bool SyncedThereAlready(CUserDB& db, const std::string& relDir, const std::string& path)
{
    tagLocalRow local;
    return InStepRowThere(db, relDir, local) && RowDescribesFile(local, path);
}

// Whether the sync base records the item of the local row at relDir at that very place, and the file on
// disk is the one the row describes: a task here committed it there (a conflict's upload of its copy),
// wherever the cloud has renamed the item since. A rename onto it told only now is older than that.
bool BaseRecordsThere(CUserDB& db, const std::string& relDir, const std::string& path)
{
    tagLocalRow local;
    if (!LocalRowAt(db, relDir, local) || local.FILE_ID.empty())
        return false;
    tagBaseRow base;
    base.FILE_ID = local.FILE_ID;
    return db.CBaseT::SelectByFileId(base) && base.BASE_RELPATH == local.LOCAL_RELPATH &&
           base.BASE_NAME == local.LOCAL_NAME && RowDescribesFile(local, path);
}

// Whether the item the local table records at relDir is on its way from there: a rename or move of it
// away from relDir waits or runs. Whatever stands at relDir now came after it left, even when the row
// describes that file (a scan met it there before the rename onto the name was told, and wrote what it
// read into the leaving item's row).
bool RecordedItemLeaving(CUserDB& db, const std::string& relDir)
{
    tagLocalRow local;
    if (!LocalRowAt(db, relDir, local) || local.FILE_ID.empty())
        return false;
    tagTaskTableRow moving;
    moving.REL_DIR = relDir;
    moving.FILE_ID = local.FILE_ID;
    return db.SelectLiveMoveAwayOf(moving);
}

// Whether the file at relDir (on disk at path) is recorded as synced: its local row names an item the
// sync base knows, its last task finished, and the file is the one the row describes. A creation told of
// it only now is older than that sync (a scan met the file first), wherever the cloud holds the item by
// now: another device may have moved it on, and a folder made anew under the old name.
bool RecordedAsSynced(CUserDB& db, const std::string& relDir, const std::string& path)
{
    tagLocalRow local;
    tagBaseRow base;
    if (!LocalRowAt(db, relDir, local) || local.FILE_ID.empty() || local.SYNCSTATE != TASK_FINISHED)
        return false;
    base.FILE_ID = local.FILE_ID;
    return db.CBaseT::SelectByFileId(base) && RowDescribesFile(local, path);
}

// Whether the file at relDir (on disk at path) is one the engine put there: its write of the path is
// under way, or ended just before and left what stands there; or the tables record the file as synced
// there. A file the user renamed or made onto the name, whose change is not told yet, is neither.
bool EnginesFileThere(CUserDB& db, const std::string& relDir, const std::string& path)
{
    return TrackFilter::HoldsEngineWrite(path, TrackFilter::GetChgsTickCount()) ||
           SyncedThereAlready(db, relDir, path);
}

// Whether the cloud's item of relDir is still to come here: its folder creation or download is queued
// and has not begun, or has begun and put nothing at the place yet.
bool CloudItemToCome(CUserDB& db, const std::string& relDir)
{
    for (const int type : {DCREATE, DOWNLOAD}) {
        tagTaskTableRow task;
        task.REL_DIR = relDir;
        task.TYPE = type;
        if (!db.SelectTaskByRelDirAndType(task))
            continue;
        if (task.STATE == TASK_WAITING)
            return true;
        struct stat st = {};
        if (task.STATE == TASK_SYNCING && ::lstat(CTask::GetSyncDir(relDir).c_str(), &st) != 0)
            return true;
    }
    return false;
}

// Whether the tables hold the file at relDir in step with the cloud.
bool InStepThere(CUserDB& db, const std::string& relDir)
{
    tagLocalRow local;
    return InStepRowThere(db, relDir, local) && local.LOCAL_TYPE != "D";
}

// Whether anything stands at the path on disk.
bool Stands(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Whether the cloud lists an item at the stored path.
bool CloudListsAt(const std::string& relDir)
{
    CUserDB* db = OpenUserDB();
    tagRemoteRow remote;
    remote.REMOTE_PATH = GetFileDir(relDir);
    remote.REMOTE_NAME = GetFileName(relDir, true);
    return db && db->SelectByNameAndPath(remote);
}

// Whether a place is taken: something stands there on disk, or the cloud lists an item there.
bool Taken(const std::string& path, const std::string& relDir)
{
    return Stands(path) || CloudListsAt(relDir);
}

// The order in which a batch's changes are handled: as told, but for an item made at a place that a
// later rename of the batch leaves, which comes right after that rename. The rename happened first (a
// rename folded with a later one, the engine moving the file aside, is told at the later one's time):
// the item the tables hold there is the one renamed, and what was made is an item of its own, to reach
// the cloud after the rename has taken the cloud's item of that name away. So does an item made inside
// a folder that a later rename of the batch brings to its place (made before the folder's rename, it is
// told where it is now): the cloud has that folder there only once the rename has run. So does an item
// renamed or moved away from inside such a folder, told from the folder's new place as well (renamed
// before the folder, or the folder renamed again since, its chain told at the last step). So does a file
// renamed onto a name that a later file rename of the batch leaves: had it come after that one, the two
// would have been folded into one rename of the same item. So does a file edited inside such a folder
// (the edit goes along with the folder's rename and keeps its earlier turn): handled first, it names no
// item the cloud knows there and goes up as a new file, beside the one the rename carries. So does an
// item renamed inside such a folder and then deleted, told deleted under its first name at the folder's
// new place. A deletion told at a folder's old place (made before the folder left) keeps its turn: it is
// of the item the cloud knows there, whatever folder a rename brings to that place next.
std::vector<size_t> HandlingOrder(const TrackChangeBatch& batch)
{
    std::vector<std::vector<size_t>> after(batch.size());
    std::vector<bool> deferred(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        const TrackChange& made = batch[i];
        const bool renamedAway = made.type == FCHG_RNAME || made.type == DCHG_RNAME;
        const bool edited = made.type == FCHG_MOD1 || made.type == FCHG_MOD3;
        const bool deleted = made.type == FCHG_DEL || made.type == DCHG_DEL;
        if (made.type != FCHG_NEW && made.type != DCHG_NEW && !renamedAway && !edited && !deleted)
            continue;
        // The folder the item is told in: where it was made or edited, or where a rename or a deletion
        // took it from.
        const std::string toldIn = (renamedAway || edited || deleted ? made.Parent : made.NewParent) + "/";
        for (size_t j = i + 1; j < batch.size(); ++j) {
            const TrackChange& renamed = batch[j];
            const std::string arrival = renamed.NewParent + "/" + renamed.NewName + "/";
            const std::string departure = renamed.Parent + "/" + renamed.OldName + "/";
            if (deleted && renamed.type == DCHG_RNAME && toldIn.starts_with(departure))
                break;
            const bool inside = renamed.type == DCHG_RNAME && toldIn.starts_with(arrival);
            const bool renameKindFits = made.type == FCHG_RNAME ? renamed.type == FCHG_RNAME
                                                                : renamed.type == FCHG_RNAME || renamed.type == DCHG_RNAME;
            const bool leftByIt = made.type != DCHG_RNAME && !edited && !deleted && renameKindFits &&
                                  renamed.Parent == made.NewParent && renamed.OldName == made.NewName;
            if (leftByIt || inside) {
                after[j].push_back(i);
                deferred[i] = true;
                break;
            }
        }
    }
    std::vector<size_t> order;
    order.reserve(batch.size());
    // A change put after another that is itself put after a third follows it there.
    const auto place = [&](size_t j, const auto& self) -> void {
        order.push_back(j);
        for (const size_t i : after[j])
            self(i, self);
    };
    for (size_t j = 0; j < batch.size(); ++j) {
        if (!deferred[j])
            place(j, place);
    }
    return order;
}

bool Queue(const tagTaskTableRow& row)
{
    CRunTask::GetInstance()->AddRunTaskItem(row, true);
    return true;
}

// A file the cloud never knew, told where nothing stands any more: no task can follow it. Its binding
// is scanned again once the batch is handled; the comparison after the walk finds it where it stands.
void ScanBindingAgain(CTansyiEventProcesser& processor, const std::string& relDir)
{
    const size_t idEnd = relDir.find('/', 1);
    if (idEnd == std::string::npos)
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Nothing where the file was told, binding scanned again: %s",
                   relDir.c_str());
    processor.AddBindDirId(relDir.substr(1, idEnd - 1));
    TANSYI_StartSync(4);
}

// The local rows a scan wrote for a folder the cloud never knew, at the place the user renamed it away
// from (and below it): nothing stands there any more, and left behind they would take in a folder the
// cloud makes at that name later (the comparison adopts a cloud item into the local row at its place),
// which would then never be made here. The folder's creation at its new place writes its own rows.
void ForgetFolderLeftUnknown(CUserDB& db, const tagLocalRow& folder)
{
    const std::string path = folder.LOCAL_RELPATH + folder.LOCAL_NAME;
    std::vector<tagLocalRow> below;
    CTransaction forgetting(db);
    if (!forgetting.IsActive() || !db.CLocalT::SelectByPathLike(below, path))
        return;
    bool done = db.CLocalT::DeleteLocalTable(folder);
    for (const tagLocalRow& row : below)
        done = done && db.CLocalT::DeleteLocalTable(row);
    if (done && forgetting.Commit())
        TANSY_SYNC_LOG(misc::LOG_INFO, "Rows of the folder's old place dropped: %s", path.c_str());
}

} // namespace

void CTansyiEventProcesser::OnTrackNotify(const TrackNotice* notice, const TrackChangeBatch* batch)
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::OnTrackNotify");
    if (!notice)
        return;
    tagSyncDirRow binding;
    binding.LOCAL_PATH = notice->path;
    CUserDB* db = OpenUserDB();
    if (!db || !db->SelectByLocalPath(binding) || binding.REMOTE_ID.empty())
        return;
    const std::string prefix = "/" + binding.REMOTE_ID;
    switch (notice->code) {
    case TRACK_NOTICE_CHANGES:
        if (batch)
            DealChanges(prefix, notice->path, *batch);
        return;
    case TRACK_NOTICE_RESCAN:
        // Changes may have gone unseen: the binding is scanned and compared again.
        AddScanDir(binding);
        StartScanThread();
        return;
    default:
        break;
    }
    for (const tagLostNotice& lost : kLostNotices) {
        if (lost.code != notice->code)
            continue;
        TheApp().SendNotify(lost.notify, nullptr, nullptr);
        TANSY_SYNC_LOG(misc::LOG_ERROR, lost.text, lost.number);
    }
}

void CTansyiEventProcesser::DealChanges(const std::string& prefix, const std::string& root,
                                        const TrackChangeBatch& batch)
{
    // What later changes do at each change's places, judged before any of the batch is handled (a
    // change handled first queues a task that moves the tables on).
    std::vector<tagLaterInBatch> facts(batch.size());
    CUserDB* const db = OpenUserDB();
    for (size_t i = 0; i < batch.size(); ++i) {
        const TrackChange& change = batch[i];
        const auto after = batch.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        facts[i].placed =
            change.type == FCHG_DEL && std::any_of(after, batch.end(), [&](const TrackChange& next) {
                return (next.type == FCHG_RNAME || next.type == FCHG_NEW) &&
                       next.NewParent == change.Parent && next.NewName == change.OldName;
            });
        const auto before = batch.begin() + static_cast<std::ptrdiff_t>(i);
        facts[i].walkedBefore =
            change.type == FCHG_DEL && std::any_of(batch.begin(), before, [&](const TrackChange& made) {
                const std::string folder = made.NewParent + "/" + made.NewName + "/";
                return made.type == DCHG_NEW && (change.Parent + "/").starts_with(folder);
            });
        // An edit left at a renamed file's old name is of a file that came there after the rename (the
        // coalescer moves an earlier edit along with the file), wherever the batch tells it: a rename
        // folded with a later one comes after it.
        const auto atOldPlace = [&](const TrackChange& other) {
            return other.Parent == change.Parent && other.OldName == change.OldName;
        };
        const bool oldPlaceChanged = change.type == FCHG_RNAME &&
                                     (std::any_of(after, batch.end(),
                                                  [&](const TrackChange& next) {
                                                      return next.type == FCHG_DEL && atOldPlace(next);
                                                  }) ||
                                      std::any_of(batch.begin(), batch.end(), [&](const TrackChange& other) {
                                          return other.type == FCHG_MOD3 && atOldPlace(other);
                                      }));
        // A file renamed onto a name another file rename of the batch leaves, or away from a name another
        // one brings a file to: what stands at that name is the user's file, brought there by the batch,
        // whatever bytes it holds. Either may be told first (a rename folded with a later one is told at
        // the later one's time; HandlingOrder puts the one leaving the name first).
        const auto otherRename = [&](const TrackChange& other) {
            return other.type == FCHG_RNAME && &other != &change;
        };
        facts[i].newPlaceVacated =
            change.type == FCHG_RNAME && std::any_of(batch.begin(), batch.end(), [&](const TrackChange& other) {
                return otherRename(other) && other.Parent == change.NewParent && other.OldName == change.NewName;
            });
        facts[i].oldPlaceRefilled =
            change.type == FCHG_RNAME && std::any_of(batch.begin(), batch.end(), [&](const TrackChange& other) {
                return otherRename(other) && other.NewParent == change.Parent && other.NewName == change.OldName;
            });
        facts[i].newFolderDeleted =
            (change.type == FCHG_RNAME || change.type == DCHG_RNAME) &&
            std::any_of(after, batch.end(), [&](const TrackChange& next) {
                return next.type == DCHG_DEL &&
                       (change.NewParent + "/").starts_with(next.Parent + "/" + next.OldName + "/");
            });
        const std::string oldPath = change.Parent + "/" + change.OldName;
        facts[i].oldPlaceChangedInStep = oldPlaceChanged && db &&
                                         oldPath.compare(0, root.size(), root) == 0 &&
                                         InStepThere(*db, prefix + oldPath.substr(root.size()));
    }
    m_walkedInBatch.clear();
    std::vector<std::string> refilled;
    for (size_t i = 0; i < batch.size(); ++i) {
        const std::string oldPath = batch[i].Parent + "/" + batch[i].OldName;
        if (facts[i].oldPlaceRefilled && oldPath.compare(0, root.size(), root) == 0)
            refilled.push_back(prefix + oldPath.substr(root.size()));
    }
    RefilledPlaces::Hold(std::move(refilled));
    for (const size_t i : HandlingOrder(batch)) {
        const TrackChange& change = batch[i];
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "OnTrackNotify(%s, Tick: %e, NewParent: %s,Parent: %s, OldName: %s, NewName: %s)",
                       ChangeName(change.type), static_cast<double>(change.tick), change.NewParent.c_str(),
                       change.Parent.c_str(), change.OldName.c_str(), change.NewName.c_str());
        DealChange(prefix, root, change, facts[i]);
    }
    RefilledPlaces::Release();
}

void CTansyiEventProcesser::DealChange(const std::string& prefix, const std::string& root,
                                       const TrackChange& change, const tagLaterInBatch& later)
{
    // Every path lies inside the tracked folder; its stored form replaces the folder by the prefix.
    const auto stored = [&](const std::string& path) {
        return path.compare(0, root.size(), root) == 0 ? prefix + path.substr(root.size()) : std::string();
    };
    const std::string oldPath = change.Parent + "/" + change.OldName;
    const std::string newPath = change.NewParent + "/" + change.NewName;
    const std::string midPath = change.Parent + "/" + change.NewName;
    const bool sameParent = change.Parent == change.NewParent;
    const bool sameName = change.OldName == change.NewName;
    int64_t size = 0;

    // A rename or a move is one row; both at once are two, the move keeping the id DealTask found for
    // the rename. A folder renamed onto its own name goes the two-row way as well.
    // A folder rename DealTask turned into the folder's creation (the cloud never knew it): made where
    // it is now, with what it holds.
    const auto madeInstead = [&](const tagTaskTableRow& row) {
        if (row.TYPE != SER_DCREATE)
            return false;
        if (row.REL_DIR != stored(newPath)) {
            tagTaskTableRow made = NewRow(SER_DCREATE, stored(newPath), change.tick);
            DealTask(made);
        }
        WalkNewFolder(prefix, newPath, root);
        return true;
    };
    // What a rename delivered is reported as made where it is now instead: a folder with what it holds,
    // a file as an upload.
    const auto madeAtNewPlace = [&](bool folder) {
        if (folder) {
            tagTaskTableRow made = NewRow(SER_DCREATE, stored(newPath), change.tick);
            DealTask(made);
            WalkNewFolder(prefix, newPath, root);
        } else if (FileSize(newPath, size)) {
            tagTaskTableRow made = NewRow(UPLOAD, stored(newPath), change.tick);
            made.TOTAL_SIZE = size;
            DealTask(made);
        }
    };
    const auto renameOrMove = [&](int renamed, int moved) {
        // Renamed into a folder the user deleted since, with it: the item is gone, and its rename would
        // wait for good on a folder the cloud never gets. It is deleted where the cloud has it.
        if (struct stat st = {}; later.newFolderDeleted && ::lstat(newPath.c_str(), &st) != 0) {
            TrackChange deleted = change;
            deleted.type = renamed == SER_FRENAMED ? FCHG_DEL : DCHG_DEL;
            deleted.NewParent.clear();
            deleted.NewName.clear();
            TANSY_SYNC_LOG(misc::LOG_INFO, "Renamed into a folder deleted since, deleted: %s",
                           stored(oldPath).c_str());
            DealChange(prefix, root, deleted, tagLaterInBatch());
            return;
        }
        // Not so when another rename of the batch took the item synced there away from it, or a rename of
        // an earlier batch still takes it away: the file there now is the one renamed, alike as it may be.
        if (CUserDB* db = OpenUserDB(); db && !later.newPlaceVacated &&
                                        (SyncedThereAlready(*db, stored(newPath), newPath) ||
                                         BaseRecordsThere(*db, stored(newPath), newPath)) &&
                                        !RecordedItemLeaving(*db, stored(newPath))) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Rename onto an item synced there already, dropped: %s -> %s",
                           stored(oldPath).c_str(), stored(newPath).c_str());
            // The scan sent the file up anew at its new place; the item the tables record at the old
            // place, where nothing stands any more, is gone here, and no change tells that again. The
            // comparison after a scan deletes it on the cloud.
            if (tagLocalRow left; !LocalItemExists(oldPath) && LocalRowAt(*db, stored(oldPath), left) &&
                                  !left.FILE_ID.empty())
                ScanBindingAgain(*this, stored(oldPath));
            return;
        }
        // The cloud's item of the old place is still to come here (its creation or download waits to
        // run, queued after the user's item left the place): the item renamed is the user's own, never
        // known to the cloud, and is made where it is now. So it is when that creation or download has
        // put the cloud's item there since the rename was stamped (the tracker's filter passed the rename
        // while the task still waited).
        if (CUserDB* db = OpenUserDB();
            db && (CloudItemToCome(*db, stored(oldPath)) || TrackFilter::PlacedSince(oldPath, change.tick))) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Rename away from a place the cloud's item is still to come to, made anew: %s",
                           stored(newPath).c_str());
            madeAtNewPlace(renamed == SER_DRENAMED);
            return;
        }
        // The engine has put the cloud's file back at the old name since (a download after the rename):
        // the rename is older than that and would take it away from there. What was renamed is a file
        // of its own now, made where it is. So it is when the batch edits or deletes a file at the old
        // name the tables held in step with the cloud: that file came after the rename, and its edit or
        // deletion is the cloud item's. A download that began after the rename and has put its file
        // there is such a file too, before its task ends and the tables hold it. A file a later rename
        // of the batch brings to the old name is the user's, even one alike the file synced there.
        if (CUserDB* db = OpenUserDB();
            db && renamed == SER_FRENAMED &&
            ((!later.oldPlaceRefilled && SyncedThereAlready(*db, stored(oldPath), oldPath)) ||
             later.oldPlaceChangedInStep ||
             TrackFilter::PlacedSince(oldPath, change.tick))) {
            TANSY_SYNC_LOG(misc::LOG_INFO,
                           "Rename older than the file synced at its old name, uploaded anew: %s",
                           stored(newPath).c_str());
            madeAtNewPlace(false);
            return;
        }
        // A file renamed into a folder made and walked earlier in the batch, from a place outside it:
        // the walk sent the file up from where it stands now as an item of its own, so the cloud's
        // item of the old place goes (moved there, it would meet the walk's item at the name).
        if (renamed == SER_FRENAMED && WalkedInBatch(change.NewParent) && !WalkedInBatch(change.Parent) &&
            FileStandsAt(stored(newPath))) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Renamed into a walked folder, old place deleted: %s -> %s",
                           stored(oldPath).c_str(), stored(newPath).c_str());
            tagTaskTableRow gone = NewRow(SER_FDEL, stored(oldPath), change.tick);
            DealTask(gone);
            return;
        }
        tagTaskTableRow row = NewRow(renamed, stored(oldPath), change.tick);
        if (sameParent && (renamed == SER_FRENAMED || !sameName)) {
            // Only a file stepping aside from its own name: a file renamed onto a name and moved aside
            // from there (a download took that name) is the cloud's item under its first name.
            if (IsConflictName(change.NewName) &&
                (renamed != SER_FRENAMED ||
                 (SteppedAside(change.OldName, change.NewName) &&
                  CopyMovedAsideFromItsName(change.OldName, oldPath, stored(oldPath))))) {
                // A file stepping aside as a conflict copy is a new file for the cloud: a download
                // put the cloud's version in its place. (The conflict task queues the same upload;
                // the runner drops the second.)
                if (renamed == SER_FRENAMED && FileSize(newPath, size)) {
                    tagTaskTableRow copy = NewRow(UPLOAD, stored(newPath), change.tick);
                    copy.TOTAL_SIZE = size;
                    DealTask(copy);
                }
                return;
            }
            row.NEW_DIR = stored(newPath);
            DealTask(row);
            madeInstead(row);
            return;
        }
        if (!sameParent && sameName) {
            row.TYPE = moved;
            row.NEW_DIR = stored(newPath);
            DealTask(row);
            madeInstead(row);
            return;
        }
        // Renamed in its folder first, then moved; unless another file has the new name in the old
        // folder (here or on the cloud), where the rename would fail and the move take the file away under
        // its old name: then moved first under its old name, and renamed in the new folder.
        const std::string movedPath = change.NewParent + "/" + change.OldName;
        // The next step of the chain, on the item the first step found: from one place to another.
        const auto thenStep = [&](int type, const std::string& from, const std::string& to) {
            row.TYPE = type;
            row.STATE = TASK_WAITING;
            row.DEALED_SIZE = row.TOTAL_SIZE = row.BEGIN_TIME = row.END_TIME = 0;
            row.REL_DIR = stored(from);
            row.NEW_DIR = stored(to);
            DealTask(row);
        };
        if (renamed == SER_FRENAMED && Taken(midPath, stored(midPath)) &&
            !Taken(movedPath, stored(movedPath))) {
            row.TYPE = moved;
            row.NEW_DIR = stored(movedPath);
            DealTask(row);
            thenStep(renamed, movedPath, newPath);
            return;
        }
        // Both ways blocked (the new name taken in the old folder, the old name in the new one): through
        // a conflict-copy name free in both, renamed, moved and renamed again. Renamed first under the new
        // name, the refused rename would step the file aside in the folder it has left. (A file the cloud
        // does not list at its old place goes the usual way: it may go up as new at its new place.)
        if (const std::string aside = GetFileDir(oldPath) + ConflictCopyFileName(GetFileName(newPath, true));
            renamed == SER_FRENAMED && CloudListsAt(stored(oldPath)) && Taken(midPath, stored(midPath)) &&
            !Taken(aside, stored(aside))) {
            const std::string asideThere = change.NewParent + "/" + GetFileName(aside, true);
            if (!Taken(asideThere, stored(asideThere))) {
                row.NEW_DIR = stored(aside);
                DealTask(row);
                thenStep(moved, aside, asideThere);
                thenStep(renamed, asideThere, newPath);
                return;
            }
        }
        row.NEW_DIR = stored(midPath);
        DealTask(row);
        if (madeInstead(row))
            return;
        thenStep(moved, oldPath, newPath);
    };

    switch (change.type) {
    case FCHG_NEW:
        if (CUserDB* db = OpenUserDB(); db && RecordedAsSynced(*db, stored(newPath), newPath)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Creation of a file synced there already, dropped: %s",
                           stored(newPath).c_str());
            break;
        }
        if (FileSize(newPath, size)) {
            tagTaskTableRow row = NewRow(UPLOAD, stored(newPath), change.tick);
            row.TOTAL_SIZE = size;
            DealTask(row);
        } else if (!Stands(change.NewParent)) {
            // Its folder was renamed or moved on before the batch came (a rename into it told as a
            // creation, the engine having put the cloud's item back at the old place): nothing else
            // names the file where it stands. One merely made and renamed is told by its rename.
            ScanBindingAgain(*this, stored(newPath));
        }
        break;
    case DCHG_NEW: {
        // A folder gone again (made and renamed at once) makes no row, as a file that cannot be read.
        struct stat st = {};
        if (::stat(newPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            break;
        tagTaskTableRow row = NewRow(SER_DCREATE, stored(newPath), change.tick);
        DealTask(row);
        WalkNewFolder(prefix, newPath, root);
        break;
    }
    case FCHG_DEL:
    case FCHG_MOD2: {
        // A file stands at the deleted name again: the engine put the cloud's version there after the
        // deletion (a save of the user's would have come as a change of its own). The deletion is of
        // content gone before that version came, and must not delete it on the cloud. Unless a change
        // of the user's put the file there (renamed or made onto the name), told later in this batch or
        // not yet (the file is not the engine's): then the deletion is of the item the cloud knows
        // there, and must go first to make way for it.
        // Nor when the walk of a folder made earlier in the batch has sent up the file standing there
        // (a file renamed away and another onto the name, both inside the new folder): the deletion,
        // told after that, would take what the walk sent.
        if (CUserDB* db = OpenUserDB();
            FileStandsAt(stored(oldPath)) &&
            (later.walkedBefore || (!later.placed && db && EnginesFileThere(*db, stored(oldPath), oldPath)))) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion of a file that stands here again, dropped: %s",
                           stored(oldPath).c_str());
            break;
        }
        // The file the batch puts at the name is synced there already (the engine's deletion of the item
        // for the cloud found it changed since the sync, kept it and sent it up as new): the tables hold
        // it there in step, and the rename or creation that brought it is dropped as older than that
        // sync. The deletion is of the item gone before, and would take the file that stands here from
        // the cloud.
        if (CUserDB* db = OpenUserDB(); later.placed && db && FileStandsAt(stored(oldPath)) &&
                                        SyncedThereAlready(*db, stored(oldPath), oldPath) &&
                                        !RecordedItemLeaving(*db, stored(oldPath))) {
            TANSY_SYNC_LOG(misc::LOG_INFO,
                           "Deletion of a name whose new file is synced there already, dropped: %s",
                           stored(oldPath).c_str());
            break;
        }
        // The cloud changed what it holds there since the last sync (a scan listed it before the tracker
        // told): the deletion is of what was synced, and the cloud's newer content comes down instead.
        if (CUserDB* db = OpenUserDB(); db && CloudChangedSinceSync(*db, stored(oldPath))) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion of a file the cloud changed since the sync, dropped: %s",
                           stored(oldPath).c_str());
            break;
        }
        tagTaskTableRow row = NewRow(SER_FDEL, stored(oldPath), change.tick);
        DealTask(row);
        break;
    }
    case DCHG_DEL:
    case DCHG_MOD2: {
        tagTaskTableRow row = NewRow(SER_DDEL, stored(oldPath), change.tick);
        DealTask(row);
        break;
    }
    case FCHG_MOD1:
    case FCHG_MOD3:
        if (FileSize(oldPath, size)) {
            tagTaskTableRow row =
                NewRow(change.type == FCHG_MOD1 ? UPLOAD : INCUPLOAD, stored(oldPath), change.tick);
            row.TOTAL_SIZE = size;
            DealTask(row);
        } else if (!Stands(oldPath)) {
            // The file went on from where the edit was told before the batch came (it, or its folder,
            // renamed since; the rename comes in a later batch and carries the cloud's item as it was).
            // No task can follow the edit there: the binding is scanned again, and the comparison sends
            // the edit up where the file stands.
            ScanBindingAgain(*this, stored(oldPath));
        }
        break;
    case DCHG_MOD1: {
        tagTaskTableRow row = NewRow(UPLOAD, stored(oldPath), change.tick);
        DealTask(row);
        break;
    }
    case FCHG_RNAME:
        renameOrMove(SER_FRENAMED, SER_FMOVED);
        break;
    case DCHG_RNAME:
        renameOrMove(SER_DRENAMED, SER_DMOVED);
        break;
    default:
        break;
    }
}

bool CTansyiEventProcesser::WalkedInBatch(const std::string& folder) const
{
    const std::string inside = folder + "/";
    return std::any_of(m_walkedInBatch.begin(), m_walkedInBatch.end(),
                       [&](const std::string& walked) { return inside.starts_with(walked + "/"); });
}

int CTansyiEventProcesser::WalkNewFolder(const std::string& prefix, const std::string& folder,
                                         const std::string& root)
{
    m_walkedInBatch.push_back(folder);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return errno == EACCES ? 0 : errno;
    int result = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (!TrackFilter::IsFilterFile(path)) {
            tagTaskTableRow row =
                NewRow(isFolder ? SER_DCREATE : UPLOAD, prefix + path.substr(root.size()), 0);
            row.TOTAL_SIZE = isFolder ? 0 : static_cast<int64_t>(st.st_size);
            DealTask(row);
        }
        if (isFolder && (result = WalkNewFolder(prefix, path, root)) != 0)
            break;
    }
    ::closedir(dir);
    return result;
}

bool CTansyiEventProcesser::DealTask(tagTaskTableRow& row)
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::DealTask");
    if (IsPauseSync()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "同步盘处于暂停状态，过滤文件监控上抛任务，%s", row.REL_DIR.c_str());
        return true;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "DealTask :: 任务名称%s,类型 ,%d", row.REL_DIR.c_str(), row.TYPE);
    CUserDB* const db = OpenUserDB();
    if (!db)
        return true;
    const std::string folder = GetFileDir(row.REL_DIR);
    const std::string name = GetFileName(row.REL_DIR, true);
    tagRemoteRow remote;
    remote.REMOTE_NAME = name;
    remote.REMOTE_PATH = folder;
    const bool remoteFound = db->SelectByNameAndPath(remote);
    // The cloud's row names what stood here before a file the user renamed or moved onto the name,
    // whose cloud rename or move is still to run: that item was deleted or replaced here since, and a
    // change of what stands here now is of the file the task brings.
    // Not so for a rename onto the very place that rename comes from: the two swap their names through a
    // third (p -> t, q -> p, t -> q, the chain told first as p -> q), and this one is of the cloud's item.
    tagTaskTableRow arriving;
    arriving.NEW_DIR = row.REL_DIR;
    const bool broughtHere = remoteFound && row.TYPE != UPLOAD && row.TYPE != INCUPLOAD &&
                             db->SelectAnyLiveFileMoveTo(arriving) && !arriving.FILE_ID.empty() &&
                             arriving.FILE_ID != remote.REMOTE_ID &&
                             !(IsCloudRenameOrMove(row.TYPE) && arriving.REL_DIR == row.NEW_DIR);
    if (broughtHere)
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "Of the file a waiting rename brings here, not the cloud's item there: %s",
                       row.REL_DIR.c_str());
    if (remoteFound)
        row.FILE_ID = broughtHere ? arriving.FILE_ID : remote.REMOTE_ID;
    // The cloud moved another item to the place (renamed a folder onto a name whose folder it deleted,
    // say), and that item's own rename here is still to come: the local table records it elsewhere. A
    // rename or move from here is of the item the local table records at the place, or of one the cloud
    // never knew when it records none (the user made it there); credited to the cloud's, it would
    // rename that item on the cloud.
    bool cloudsItemElsewhere = false;
    if (tagLocalRow here; remoteFound && !broughtHere && IsCloudRenameOrMove(row.TYPE) &&
                          CloudMovedAnotherItemHere(*db, remote.REMOTE_ID, row.REL_DIR, here)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Of the item recorded here, not the cloud's item moved here: %s",
                       row.REL_DIR.c_str());
        row.FILE_ID = here.FILE_ID;
        cloudsItemElsewhere = true;
    }
    tagTaskTableRow moved;
    if ((!remoteFound || (cloudsItemElsewhere && row.FILE_ID.empty())) && row.TYPE != UPLOAD &&
        row.TYPE != INCUPLOAD) {
        const bool movedHere = TaskMovedHere(*db, row.REL_DIR, moved);
        if (movedHere) {
            row.FILE_ID = moved.FILE_ID;
            TANSY_SYNC_LOG(misc::LOG_INFO, "从任务表中获取FileID，");
        }
        // A folder rename still to run brings its item here: that one stands at the place now, not the
        // item of a task of the place that ended before (gone on from there since).
        const bool endedThere = movedHere && (moved.STATE == TASK_FINISHED || moved.STATE == TASK_FAILED);
        if (tagRemoteRow before;
            (row.FILE_ID.empty() || endedThere) && RemoteBelowAFolderMovedHere(*db, row.REL_DIR, before)) {
            row.FILE_ID = before.REMOTE_ID;
            if (row.TYPE == SER_FDEL && row.TOTAL_SIZE == 0)
                row.TOTAL_SIZE = before.REMOTE_SIZE;
        }
        if (tagRemoteRow now; row.FILE_ID.empty() && (row.TYPE == SER_FDEL || row.TYPE == SER_DDEL) &&
                              RemoteBelowAFolderTheEngineMoved(*db, row.REL_DIR, now)) {
            TANSY_SYNC_LOG(misc::LOG_INFO,
                           "Deletion told after the engine moved its folder, follows it: %s -> %s",
                           row.REL_DIR.c_str(), (now.REMOTE_PATH + now.REMOTE_NAME).c_str());
            row.FILE_ID = now.REMOTE_ID;
            row.REL_DIR = now.REMOTE_PATH + now.REMOTE_NAME;
            if (row.TYPE == SER_FDEL && row.TOTAL_SIZE == 0)
                row.TOTAL_SIZE = now.REMOTE_SIZE;
        }
        tagLocalRow local;
        local.LOCAL_RELPATH = folder;
        local.LOCAL_NAME = name;
        if ((row.TYPE == SER_DRENAMED || row.TYPE == SER_DMOVED) && row.FILE_ID.empty()) {
            const bool recorded = db->CLocalT::SelectByPathAndName(local);
            row.FILE_ID = local.FILE_ID;
            tagRemoteRow there;
            there.REMOTE_PATH = GetFileDir(row.NEW_DIR);
            there.REMOTE_NAME = GetFileName(row.NEW_DIR, true);
            if (row.FILE_ID.empty() && !db->SelectByNameAndPath(there)) {
                // The cloud never knew the folder by its old name (made and renamed at once) and has none
                // at the new place: it is made there; DealChange walks it for what it holds.
                row.TYPE = SER_DCREATE;
                row.REL_DIR = row.NEW_DIR;
                row.NEW_DIR.clear();
                TANSY_SYNC_LOG(misc::LOG_INFO, "Folder unknown to the cloud, made at its new place: %s",
                               row.REL_DIR.c_str());
                if (recorded)
                    ForgetFolderLeftUnknown(*db, local);
            } else if (row.FILE_ID.empty()) {
                // Nor known by its old name, and the cloud holds a folder at the new place (made there,
                // come down onto this one): no task follows the rename, and no change tells of what the
                // folder holds. The comparison after a scan sends up what the cloud lacks.
                TANSY_SYNC_LOG(misc::LOG_INFO, "Folder renamed onto the cloud's folder of the name: %s",
                               row.NEW_DIR.c_str());
                ScanBindingAgain(*this, row.NEW_DIR);
                return true;
            }
        }
        if ((row.TYPE == SER_FRENAMED || row.TYPE == SER_FMOVED) && row.FILE_ID.empty()) {
            const bool recorded = db->CLocalT::SelectByPathAndName(local);
            row.FILE_ID = local.FILE_ID;
            if (row.FILE_ID.empty()) {
                // The file never reached the cloud, or was never known by its old name (made and renamed
                // at once): its new name is uploaded.
                row.TYPE = UPLOAD;
                row.REL_DIR = row.NEW_DIR;
                row.NEW_DIR.clear();
                row.TOTAL_SIZE = recorded ? local.LOCAL_SIZE : GetFileSize64(CTask::GetSyncDir(row.REL_DIR));
                TANSY_SYNC_LOG(misc::LOG_INFO, "从Local表中获取的FileID为空，将SER_FRENAMED更改为UPLOAD，%s",
                               row.REL_DIR.c_str());
            }
        }
    }
    if (row.TOTAL_SIZE == 0 && (row.TYPE == SER_FDEL || row.TYPE == SER_FRENAMED || row.TYPE == SER_FMOVED)) {
        row.TOTAL_SIZE = GetFileSize64(CTask::GetSyncDir(row.NEW_DIR));
        if (row.TOTAL_SIZE == 0 && remoteFound && !broughtHere && remote.REMOTE_SIZE > 0) {
            row.TOTAL_SIZE = remote.REMOTE_SIZE;
        } else if (row.TOTAL_SIZE == 0 && TaskMovedHere(*db, row.REL_DIR, moved) && moved.TOTAL_SIZE > 0) {
            row.TOTAL_SIZE = moved.TOTAL_SIZE;
            row.FILE_ID = moved.FILE_ID;
        }
        // The cloud lists the item elsewhere by now (it moved it itself), and nothing stands at the new
        // name here (a split rename and move's midway name): its size is the cloud's, not an empty file's.
        if (tagRemoteRow listed;
            row.TOTAL_SIZE == 0 && row.TYPE != SER_FDEL && !row.FILE_ID.empty() && !broughtHere) {
            listed.REMOTE_ID = row.FILE_ID;
            if (db->CRemoteT::SelectByRemoteId(listed) && listed.TOMBSTONED != "1")
                row.TOTAL_SIZE = listed.REMOTE_SIZE;
        }
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "监控新增任务:%d oldName:%s newName:%s", row.TYPE, row.REL_DIR.c_str(),
                   row.NEW_DIR.c_str());

    // A file rename whose item the engine has since put, in step with the cloud, at a third place here
    // (the cloud renamed it meanwhile, and it came down there): the rename is older than that, and what
    // was renamed is a file of its own now. Sent up as the rename, it would take the cloud's item away
    // from where both sides hold it.
    if (std::string place; (row.TYPE == SER_FRENAMED || row.TYPE == SER_FMOVED) &&
                           ItemStandsElsewhere(*db, row.FILE_ID, row.REL_DIR, &place) &&
                           place != row.NEW_DIR) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Rename older than the item's place %s here, uploaded anew: %s",
                       place.c_str(), row.NEW_DIR.c_str());
        tagTaskTableRow made = NewRow(UPLOAD, row.NEW_DIR, row.CHANGE_TICK);
        made.TOTAL_SIZE = GetFileSize64(CTask::GetSyncDir(made.REL_DIR));
        return DealTask(made);
    }
    if (IsFolderTask(row)) {
        if ((row.TYPE == SER_DDEL || row.TYPE == SER_DMOVED) && row.FILE_ID.empty()) {
            if (!TaskMovedHere(*db, row.REL_DIR, moved) || !RemoteIdExists(*db, moved.FILE_ID))
                return true;
            row.FILE_ID = moved.FILE_ID;
        } else if (row.TYPE == SER_DCREATE) {
            tagLocalRow parent;
            parent.FILE_ID = CTask::GetParentId(row.REL_DIR);
            row.CATALOG_NUM =
                !parent.FILE_ID.empty() && db->CLocalT::SelectByFileId(parent) ? parent.CATALOG_NUM + 1 : 1;
        }
        if (row.TYPE == SER_DDEL && ItemStandsElsewhere(*db, row.FILE_ID, row.REL_DIR)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion older than the folder's place here, dropped: %s",
                           row.REL_DIR.c_str());
            return true;
        }
        return Queue(row);
    }
    if (row.TOTAL_SIZE > 0) {
        if (row.TYPE == SER_FDEL && !RemoteIdExists(*db, row.FILE_ID))
            return true;
        if (row.TYPE == SER_FDEL && ItemStandsElsewhere(*db, row.FILE_ID, row.REL_DIR)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion older than the item's place here, dropped: %s",
                           row.REL_DIR.c_str());
            return true;
        }
        if (row.TYPE == UPLOAD || row.TYPE == INCUPLOAD) {
            tagTaskTableRow probe;
            probe.REL_DIR = row.REL_DIR;
            db->SelectLastEndTime(probe);
            TANSY_SYNC_LOG(misc::LOG_INFO, "上传任务查出的时间%d,任务路径%s",
                           static_cast<int>(probe.END_TIME), row.REL_DIR.c_str());
            const int64_t since = Now() - probe.END_TIME;
            // A file made after the engine deleted the downloaded one (for the cloud's deletion) is no
            // echo of the download either: the download's file is gone, and with it its record.
            tagTaskTableRow deleted;
            deleted.REL_DIR = row.REL_DIR;
            deleted.TYPE = FDEL;
            const bool deletedSince = db->SelectLastEndTimeOfType(deleted) && deleted.END_TIME != 0 &&
                                      deleted.END_TIME >= probe.END_TIME;
            // A save made right after the download is no echo of it: its bytes are not the download's.
            if (since >= 0 && since < kOwnDownloadEchoSeconds && !deletedSince &&
                !ChangedSinceSynced(*db, row.REL_DIR)) {
                TANSY_SYNC_LOG(misc::LOG_INFO, "当前时间和完成时间小于3秒的间隔,任务%s被过滤掉!",
                               row.REL_DIR.c_str());
                return true;
            }
        }
        return Queue(row);
    }
    if (row.TYPE == SER_FDEL || row.TYPE == SER_FMOVED) {
        if (row.FILE_ID.empty() && TaskMovedHere(*db, row.REL_DIR, moved)) {
            row.FILE_ID = moved.FILE_ID;
            return Queue(row);
        }
        if (row.FILE_ID.empty())
            return true;
    }
    // Nothing stands where the file was told (moved into a folder that a later change of the batch
    // renames, told at the folder's old name): it is no empty file, and no task can follow a file the
    // cloud never knew. The binding is scanned again once the batch is handled; the comparison after
    // the walk finds the file where it stands.
    if (row.TYPE == UPLOAD && row.FILE_ID.empty() && !Stands(CTask::GetSyncDir(row.REL_DIR))) {
        ScanBindingAgain(*this, row.REL_DIR);
        return true;
    }
    // Empty files are not synced; the GUI is told about the change.
    tagTaskTableRow notice;
    notice.REL_DIR = row.REL_DIR;
    notice.NEW_DIR = row.NEW_DIR;
    notice.TOTAL_SIZE = row.TOTAL_SIZE;
    notice.TYPE = row.TYPE;
    notice.BEGIN_TIME = notice.END_TIME = Now();
    notice.LOCAL_TYPE = "F";
    TheApp().SendNotify(TANSYI_NOTIFY_LOCAL_CHANGE, &notice, nullptr);
    TANSY_SYNC_LOG(misc::LOG_INFO, "文件大小为0，不生成任务！:%d oldName:%s newName:%s", row.TYPE,
                   row.REL_DIR.c_str(), row.NEW_DIR.c_str());
    return true;
}
