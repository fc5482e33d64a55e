// The task base (Task.h): the runner-thread run, the commit into the sync tables, the item's sync
// state, and the relative-path helpers.
#include "engine/Task/Task.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/FolderTask.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/CloudPlace.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/RunTask.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

CRunFlag CTask::m_bRunFinished;
std::atomic<bool> CTask::m_bRunSuccess{false};
std::atomic<bool> CTask::m_bRunSuspend{false};
std::atomic<int64_t> CTask::s_lastRunProgress{0};
tagTaskTableRow CTask::m_CurTaskRow;
tagTaskResult CTask::m_TaskResult;

namespace {

// The tries a task gets before it ends failed.
constexpr int kMaxTries = 3;
// How long the runner waits before it looks again for a task whose answer is being handled (the run
// wakes it sooner when it finishes).
constexpr auto kFinishPoll = std::chrono::milliseconds(100);
// How long the runner waits for a task's SDK callback: the transport gives up on a request that stalls
// for 60 s and calls back with its failure, so a callback missing well beyond that is lost, and waiting
// on would hold every later task.
std::atomic<int64_t> g_callbackLimitMs{90000};

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool Exists(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Group A: the local side is the source of the commit.
bool LocalIsSource(int type)
{
    switch (type) {
    case UPLOAD:
    case FDEL:
    case SER_FRENAMED:
    case SER_FMOVED:
    case SER_DRENAMED:
    case SER_DMOVED:
    case INCUPLOAD:
    case SER_DCREATE:
        return true;
    default:
        return false;
    }
}

// A task's state as it changes: a debug line, but for a failure.
void LogState(const char* prefix, const tagTaskTableRow& row)
{
    TANSY_SYNC_LOG(row.STATE == TASK_FAILED ? misc::LOG_INFO : misc::LOG_DEBUG,
                   "%s type:%d iID:%d TaskState:%d fileId:%s oldName:%s newName:%s", prefix, row.TYPE, row.ID,
                   row.STATE, row.FILE_ID.c_str(), row.REL_DIR.c_str(), row.NEW_DIR.c_str());
}

void Overwrite(std::string& field, const std::string& value)
{
    if (!value.empty())
        field = value;
}

// A file renamed or moved here whose own row a scan took away before the commit (the file gone from its
// old place), the scan's row at the new place having no id: a rename carries no content, and the item
// keeps the version the base records and the digest the scan read of the file. Recorded without them,
// the next listing of the item would look like a new version from the cloud, downloaded over the file
// (or back into its place after the user deleted it, the deletion not told yet).
void KeepSyncedContent(CUserDB& db, const tagTaskTableRow& row, tagLocalRow& local)
{
    if (row.TYPE != SER_FRENAMED && row.TYPE != SER_FMOVED)
        return;
    tagBaseRow synced;
    synced.FILE_ID = local.FILE_ID;
    if (local.LOCAL_FILEVERSION.empty() && db.CBaseT::SelectByFileId(synced))
        local.LOCAL_FILEVERSION = synced.BASE_FILEVERSION;
    tagLocalRow scanned;
    scanned.LOCAL_RELPATH = local.LOCAL_RELPATH;
    scanned.LOCAL_NAME = local.LOCAL_NAME;
    if (local.MD5.empty() && db.CLocalT::SelectByPathAndName(scanned) && scanned.FILE_ID.empty())
        local.MD5 = scanned.MD5;
}

// Group A: the local row from the table or from the result; false when neither names the item.
bool LocalFromSource(CUserDB& db, const tagTaskTableRow& row, const tagTaskResult& result, tagLocalRow& local)
{
    local.LOCAL_NAME = GetFileName(row.REL_DIR, true);
    local.LOCAL_RELPATH = GetFileDir(row.REL_DIR);
    if (db.CLocalT::SelectByPathAndName(local)) {
        Overwrite(local.LOCAL_NAME, result.strName);
        Overwrite(local.LOCAL_RELPATH, result.strFolderPath);
        Overwrite(local.LOCAL_PARENTID, result.strParentId);
        Overwrite(local.FILE_ID, result.strFileId);
        Overwrite(local.LOCAL_FILEVERSION, result.strFileVersion);
        Overwrite(local.LOCAL_ETAG, result.strEtag);
        Overwrite(local.LOCAL_TIME, result.strModifyTime);
        if (result.nSize != -1 && result.nSize != 0)
            local.LOCAL_SIZE = result.nSize;
        if (local.FILE_ID.empty())
            local.FILE_ID = row.FILE_ID;
        return true;
    }
    if (result.strFileId.empty())
        return false;
    local.FILE_ID = result.strFileId;
    const bool ownRow = db.CLocalT::SelectByFileId(local);
    local.LOCAL_NAME = result.strName;
    Overwrite(local.LOCAL_PARENTID, result.strParentId);
    Overwrite(local.LOCAL_RELPATH, result.strFolderPath);
    Overwrite(local.LOCAL_ETAG, result.strEtag);
    Overwrite(local.LOCAL_FILEVERSION, result.strFileVersion);
    if (!ownRow)
        KeepSyncedContent(db, row, local);
    if (row.TYPE == SER_DCREATE) {
        local.LOCAL_TYPE = "D";
        local.LOCAL_SIZE = 0;
    } else if (row.TYPE == UPLOAD) {
        local.LOCAL_TYPE = "F";
        local.LOCAL_SIZE = result.nSize;
    }
    const std::string path = CTask::GetSyncDir(local.LOCAL_RELPATH + local.LOCAL_NAME);
    local.LOCAL_SIZE = result.nSize != -1 ? result.nSize : GetFileSize64(path);
    local.LOCAL_TIME = result.strModifyTime.empty() ? GetFileModifyTime(path) : result.strModifyTime;
    return true;
}

// A download puts the file where its row says, a local rename or move at its new place; the cloud may
// have renamed or moved the item again since the task was queued (its remote row names that place). The
// local and base rows then record the file where it was put, so that the comparison finds the cloud's
// rename or move and carries it out here: recorded at the cloud's place, the file would stand here under
// a name that no row knows. True when the place differs from the cloud's.
bool RecordWherePut(const tagTaskTableRow& row, tagBaseRow& base, tagLocalRow& local)
{
    const std::string& put = row.TYPE == DOWNLOAD ? row.REL_DIR : row.NEW_DIR;
    const std::string name = GetFileName(put, true);
    const std::string folder = GetFileDir(put);
    if (name.empty() || folder.empty() || (name == local.LOCAL_NAME && folder == local.LOCAL_RELPATH))
        return false;
    local.LOCAL_NAME = base.BASE_NAME = name;
    local.LOCAL_RELPATH = base.BASE_RELPATH = folder;
    if (const std::string parent = CTask::GetParentId(put); !parent.empty())
        local.LOCAL_PARENTID = base.BASE_PARENTID = parent;
    local.LOCAL_TIME = base.BASE_TIME = GetFileModifyTime(CTask::GetSyncDir(put));
    return true;
}

// The cloud's row of the item as the listings left it, and the row of it as last synced: false when
// either is missing.
bool ListedAndSynced(CUserDB& db, const std::string& id, tagRemoteRow& listed, tagBaseRow& synced)
{
    listed.REMOTE_ID = id;
    synced.FILE_ID = id;
    return db.CRemoteT::SelectByRemoteId(listed) && db.CBaseT::SelectByFileId(synced);
}

// The cloud's row takes the content a listing names: version, tags, size and digest.
void TakeListedContent(tagRemoteRow& remote, const tagRemoteRow& listed)
{
    remote.REMOTE_FILEVERSION = listed.REMOTE_FILEVERSION;
    remote.REMOTE_ETAG = listed.REMOTE_ETAG;
    remote.REMOTE_SIZE = listed.REMOTE_SIZE;
    remote.MD5 = listed.MD5;
}

// A rename or an upload of changes acts on the cloud's file by its id, in whatever folder the cloud
// holds it. Another device may have moved it there meanwhile, its listing come before this commit: the
// remote row keeps that folder, so that the comparison, finding the cloud's newest tags in the base
// too, still sees the move and carries it out here. Only for a file this side left in its folder since
// the last sync: a move of its own is on its way up and commits the cloud's place itself.
bool KeepCloudFolder(CUserDB& db, const tagTaskTableRow& row, const tagBaseRow& base, tagRemoteRow& remote)
{
    if ((row.TYPE != SER_FRENAMED && row.TYPE != INCUPLOAD) || remote.REMOTE_ID.empty())
        return false;
    tagRemoteRow listed;
    tagBaseRow synced;
    if (!ListedAndSynced(db, remote.REMOTE_ID, listed, synced) || synced.BASE_PARENTID != base.BASE_PARENTID)
        return false;
    tagBaseRow placed = base;
    if (placed.BASE_TYPE.empty())
        placed.BASE_TYPE = synced.BASE_TYPE;
    if (!CloudHoldsFileInOtherFolder(placed, listed))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud holds %s in another folder (%s), its move comes here next",
                   row.REL_DIR.c_str(), listed.REMOTE_PATH.c_str());
    remote.REMOTE_PATH = listed.REMOTE_PATH;
    remote.REMOTE_PARENTID = listed.REMOTE_PARENTID;
    return true;
}

// A move acts on the cloud's file by its id and leaves its name as the cloud has it. Another device may
// have renamed the file since the last sync, its listing come before this commit: the remote row keeps
// that name, so that the comparison sees the cloud's rename and carries it out here (a local rename the
// listing queued found the file gone, moved here meanwhile). Written with the name here, the rows would
// agree and the two sides keep two names for good. Only for a file this side left under its synced name.
// True when the name was kept: no listing names the rename again, and the comparison runs after the commit.
bool KeepCloudName(CUserDB& db, const tagTaskTableRow& row, tagRemoteRow& remote)
{
    if (row.TYPE != SER_FMOVED || remote.REMOTE_ID.empty())
        return false;
    tagRemoteRow listed;
    tagBaseRow synced;
    if (!ListedAndSynced(db, remote.REMOTE_ID, listed, synced) || listed.TOMBSTONED == "1" ||
        listed.REMOTE_NAME.empty() || listed.REMOTE_NAME == synced.BASE_NAME ||
        synced.BASE_NAME != GetFileName(row.REL_DIR, true))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud names %s %s, its rename comes here next", row.REL_DIR.c_str(),
                   listed.REMOTE_NAME.c_str());
    remote.REMOTE_NAME = listed.REMOTE_NAME;
    return true;
}

// A rename or move acts on the cloud's file by its id, whatever version it holds now. Another device may
// have saved the file since the last sync, its listing come before this commit: the remote row keeps
// that version, and the base the one synced, so that the comparison still sees the cloud's change and
// brings it down. Written over with the synced content, the newer version would look synced, and no
// listing would name it again. True when the listed version was kept: the comparison of that listing
// may have run while the rename waited and left the download to it (a download of a file renamed away is
// dropped), so the binding is compared again once the rows are committed.
bool KeepListedContent(CUserDB& db, const tagTaskTableRow& row, tagBaseRow& base, tagRemoteRow& remote)
{
    if ((row.TYPE != SER_FRENAMED && row.TYPE != SER_FMOVED) || remote.REMOTE_ID.empty())
        return false;
    tagRemoteRow listed;
    tagBaseRow synced;
    if (!ListedAndSynced(db, remote.REMOTE_ID, listed, synced) || listed.TOMBSTONED == "1" ||
        listed.REMOTE_FILEVERSION.empty() || synced.BASE_FILEVERSION.empty() ||
        listed.REMOTE_FILEVERSION == synced.BASE_FILEVERSION)
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud holds version %s of %s, synced %s: kept for the comparison",
                   listed.REMOTE_FILEVERSION.c_str(), row.REL_DIR.c_str(), synced.BASE_FILEVERSION.c_str());
    TakeListedContent(remote, listed);
    base.BASE_FILEVERSION = synced.BASE_FILEVERSION;
    base.BASE_ETAG = synced.BASE_ETAG;
    base.BASE_SIZE = synced.BASE_SIZE;
    return true;
}

// A rename or move changes none of the cloud's content: the cloud's row keeps the digest and size the
// listing gave the item. The row here may hold a save made since the last sync and not yet gone up (a
// scan recorded it at the new place); written into the cloud's row, it would tell the comparison that
// the cloud holds the save already, and the save would be taken for synced and never go up.
void KeepListedDigest(CUserDB& db, const tagTaskTableRow& row, tagRemoteRow& remote)
{
    if ((row.TYPE != SER_FRENAMED && row.TYPE != SER_FMOVED) || remote.REMOTE_ID.empty())
        return;
    tagRemoteRow listed;
    listed.REMOTE_ID = remote.REMOTE_ID;
    if (!db.CRemoteT::SelectByRemoteId(listed) || listed.TOMBSTONED == "1" || listed.MD5.empty())
        return;
    remote.MD5 = listed.MD5;
    remote.REMOTE_SIZE = listed.REMOTE_SIZE;
}

// A download fetches the version the cloud's row named when it began. Another device may have saved the
// file again meanwhile, its listing come before this commit: the remote row keeps that version, its tags,
// digest and size, and the base and the local row the one fetched, so that the comparison still sees the
// cloud's change and brings it down. Written over with the fetched content, the newer version would look
// synced under the fetched digest, and a later download would check the cloud's bytes against that digest
// and fail for good. True when the listed version was kept: the binding is compared again.
bool KeepNewerListing(const tagTaskTableRow& row, const tagTaskResult& result, const tagRemoteRow& listed,
                      tagRemoteRow& remote)
{
    if ((row.TYPE != DOWNLOAD && row.TYPE != INCDOWNLOAD) || result.strFileVersion.empty() ||
        listed.REMOTE_FILEVERSION.empty() || listed.REMOTE_FILEVERSION == result.strFileVersion ||
        listed.TOMBSTONED == "1")
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud holds version %s of %s, fetched %s: kept for the comparison",
                   listed.REMOTE_FILEVERSION.c_str(), row.REL_DIR.c_str(), result.strFileVersion.c_str());
    TakeListedContent(remote, listed);
    return true;
}

// A cloud rename or move committed after a comparison settled the item elsewhere: no row here names it
// any more (the one at the old place swept by a scan that met the item gone, none at the new place, no
// base row) and nothing stands at the new place on disk. A folder merge carried it into another folder
// here and queued it to come down there. Rows written at the new place would tell the next comparison
// that the item was deleted here, and it would be deleted on the cloud.
bool SettledElsewhere(CUserDB& db, const tagTaskTableRow& row, const tagLocalRow& local)
{
    if (row.TYPE != SER_FRENAMED && row.TYPE != SER_FMOVED && row.TYPE != SER_DRENAMED &&
        row.TYPE != SER_DMOVED)
        return false;
    const std::string fileId = row.FILE_ID.empty() ? local.FILE_ID : row.FILE_ID;
    tagLocalRow byId;
    byId.FILE_ID = fileId;
    tagBaseRow base;
    base.FILE_ID = fileId;
    tagLocalRow atOld;
    atOld.LOCAL_RELPATH = GetFileDir(row.REL_DIR);
    atOld.LOCAL_NAME = GetFileName(row.REL_DIR, true);
    tagLocalRow atNew;
    atNew.LOCAL_RELPATH = local.LOCAL_RELPATH;
    atNew.LOCAL_NAME = local.LOCAL_NAME;
    if (fileId.empty() || db.CLocalT::SelectByFileId(byId) || db.CBaseT::SelectByFileId(base) ||
        db.CLocalT::SelectByPathAndName(atOld) || db.CLocalT::SelectByPathAndName(atNew))
        return false;
    const std::string newPlace = CTask::GetSyncDir(local.LOCAL_RELPATH + local.LOCAL_NAME);
    return !newPlace.empty() && !Exists(newPlace);
}

// A download writes its item's local row where it put the file. When the row recorded the item at
// another place that still holds a file (the user changed it there while the cloud moved the item away,
// and the move here found no folder to go to), that file is left without a row, and no change of it
// will be told again: a scan of the binding shows it to the comparison, which sends it up as its own.
// So for a file rename or move sent up that finds the row at a third place (a download put the cloud's
// renamed version there while the user moved the file on here): the move, by the item's id, takes the
// row to the new place, and the downloaded file stays behind.
bool LeavesAFileWithoutARow(CUserDB& db, const tagTaskTableRow& row)
{
    const bool cloudMove = row.TYPE == SER_FRENAMED || row.TYPE == SER_FMOVED;
    if ((row.TYPE != DOWNLOAD && row.TYPE != INCDOWNLOAD && !cloudMove) || row.FILE_ID.empty())
        return false;
    tagLocalRow recorded;
    recorded.FILE_ID = row.FILE_ID;
    if (!db.CLocalT::SelectByFileId(recorded) || recorded.LOCAL_NAME.empty())
        return false;
    const std::string place = recorded.LOCAL_RELPATH + recorded.LOCAL_NAME;
    if (place == row.REL_DIR || (cloudMove && place == row.NEW_DIR))
        return false;
    const std::string path = CTask::GetSyncDir(place);
    return !path.empty() && Exists(path);
}

// A file rename or move sent up records the item with the time the sync base holds
// (servertask::MovedItem). A file at the new place written since (a save told before the rename, whose
// upload found the file already gone from its old name) is then not what the rows record, and no change
// of it is told again: the binding is compared again, whose scan reads the file afresh and sends the
// save up.
bool WrittenSinceRecorded(const tagTaskTableRow& row, const tagLocalRow& local)
{
    if ((row.TYPE != SER_FRENAMED && row.TYPE != SER_FMOVED) || local.LOCAL_TIME.empty())
        return false;
    const std::string path = CTask::GetSyncDir(local.LOCAL_RELPATH + local.LOCAL_NAME);
    struct stat st = {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        GetFileModifyTime(path) == local.LOCAL_TIME)
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Written since its recorded time, compared again: %s", path.c_str());
    return true;
}

// A scan walked the folder at its new place before its rename or move went up: what it recorded there
// that the rename did not bring along (a row of no id) waited for the rename (a file the rename carries
// is not sent up as new, and the cloud may have renamed it meanwhile). No listing tells of it again.
bool ScanRowsLeftBelow(CUserDB& db, const tagTaskTableRow& row)
{
    if ((row.TYPE != SER_DRENAMED && row.TYPE != SER_DMOVED) || row.NEW_DIR.empty())
        return false;
    std::vector<tagLocalRow> below;
    db.CLocalT::SelectByPathLike(below, row.NEW_DIR);
    return std::any_of(below.begin(), below.end(),
                       [](const tagLocalRow& item) { return item.FILE_ID.empty(); });
}

// A folder made on the cloud that is gone from here when its creation commits: the user renamed, moved
// or deleted it while the creation ran, and the tracker's change, handled meanwhile, found no cloud id
// for it (a renamed folder is made anew at its new place). No local row records it, and nothing stands
// at its place. Its commit records the cloud's folder in the base and the remote table, not here, and
// the comparison that follows deletes it on the cloud: a local row would tell of a folder in step, and
// the cloud would keep it for good.
bool MadeButGoneHere(CUserDB& db, const tagTaskTableRow& row)
{
    if (row.TYPE != SER_DCREATE)
        return false;
    tagLocalRow here;
    if (LocalRowAt(db, row.REL_DIR, here))
        return false;
    const std::string path = TaskLocalPath(row.REL_DIR);
    return !path.empty() && !LocalItemExists(path);
}

// Writes the item's local row; `stored` receives the row as it was before (empty when new).
// Whether the cloud's listing has the item id as deleted.
bool CloudDeleted(CUserDB& db, const std::string& id)
{
    tagRemoteRow remote;
    remote.REMOTE_ID = id;
    return db.CRemoteT::SelectByRemoteId(remote) && remote.TOMBSTONED == "1";
}

// Two items swapped their names here (through a third name) and each rename goes up on its own: the
// first to commit finds its new place still recorded for the other, whose rename is queued to the place
// the first one left. The disk already holds that other item there, so its row goes there now (through a
// name of no item, the two places being taken by each other), and the first row can take its place. Left
// where it was, neither row could move and each would record the other's content from then on.
void PartnerTakesThePlaceLeft(CUserDB& db, tagLocalRow partner, tagLocalRow moving)
{
    tagTaskTableRow leaving;
    leaving.FILE_ID = partner.FILE_ID;
    leaving.REL_DIR = partner.LOCAL_RELPATH + partner.LOCAL_NAME;
    const std::string left = moving.LOCAL_RELPATH + moving.LOCAL_NAME;
    if (partner.LOCAL_TYPE == "D" || !db.SelectLiveMoveAwayOf(leaving) || leaving.NEW_DIR != left)
        return;
    const std::string onDisk = CTask::GetSyncDir(left);
    if (onDisk.empty() || !Exists(onDisk))
        return;
    moving.LOCAL_NAME += ".swap-" + moving.FILE_ID;
    if (!db.UpdateLocalTableByLocalId(moving))
        return;
    partner.LOCAL_RELPATH = GetFileDir(left);
    partner.LOCAL_NAME = GetFileName(left, true);
    TANSY_SYNC_LOG(misc::LOG_INFO, "Swap: %s takes the place %s left", leaving.REL_DIR.c_str(), left.c_str());
    db.UpdateLocalTableByLocalId(partner);
}

void WriteLocal(CUserDB& db, const tagTaskTableRow& row, const tagLocalRow& local, tagLocalRow& stored)
{
    stored.FILE_ID = row.FILE_ID;
    stored.LOCAL_NAME = GetFileName(row.REL_DIR, true);
    stored.LOCAL_RELPATH = GetFileDir(row.REL_DIR);
    const bool found = (!row.FILE_ID.empty() && db.CLocalT::SelectByFileId(stored)) ||
                       db.CLocalT::SelectByPathAndName(stored);
    if (!found) {
        // A scan met the item at its new place before this commit, and took its row at the old place
        // away: the scan's row there, of no id, is the item's and takes its id (and keeps what the scan
        // saw of its kind when the commit knows nothing of it). Inserted beside it, the row is refused.
        tagLocalRow there;
        there.LOCAL_RELPATH = local.LOCAL_RELPATH;
        there.LOCAL_NAME = local.LOCAL_NAME;
        if (local.FILE_ID.empty() || !db.CLocalT::SelectByPathAndName(there)) {
            db.InsertLocalTable(local);
            return;
        }
        // The scan's row there names an item the cloud has deleted (the user deleted it here too and
        // renamed this one onto its name): the scan recorded this item in it by its place, and a
        // deletion of that other item would take this one.
        if (!there.FILE_ID.empty() && (!IsCloudRenameOrMove(row.TYPE) || !CloudDeleted(db, there.FILE_ID))) {
            db.InsertLocalTable(local);
            return;
        }
        tagLocalRow merged = local;
        if (merged.LOCAL_TYPE.empty()) {
            merged.LOCAL_TYPE = there.LOCAL_TYPE;
            merged.CATALOG_NUM = there.CATALOG_NUM;
        }
        db.UpdateLocalTable(merged);
    } else if (!local.FILE_ID.empty() && local.FILE_ID == stored.FILE_ID) {
        // The item moves to a place where a row of no id waits (the sync state of a task queued there
        // before this one was committed): that row gives way, or the item's row could not move and would
        // stay at its old place, telling the next comparison of a rename back.
        tagLocalRow there;
        there.LOCAL_RELPATH = local.LOCAL_RELPATH;
        there.LOCAL_NAME = local.LOCAL_NAME;
        if ((stored.LOCAL_RELPATH != local.LOCAL_RELPATH || stored.LOCAL_NAME != local.LOCAL_NAME) &&
            db.CLocalT::SelectByPathAndName(there)) {
            if (there.FILE_ID.empty())
                db.DeleteLocalTable(there);
            else if (there.FILE_ID != local.FILE_ID)
                PartnerTakesThePlaceLeft(db, there, stored);
        }
        db.UpdateLocalTableByLocalId(local);
    } else {
        db.UpdateLocalTable(local);
    }
}

void WriteBase(CUserDB& db, const std::string& fileId, const tagLocalRow& local, const tagBaseRow& base)
{
    tagBaseRow key;
    key.FILE_ID = fileId;
    key.BASE_NAME = local.LOCAL_NAME;
    key.BASE_RELPATH = local.LOCAL_RELPATH;
    if (db.CBaseT::SelectByFileId(key))
        db.UpdateBaseTable(base);
    else if (db.CBaseT::SelectByPathAndName(key))
        db.UpdateBaseTableByPathAndName(base);
    else
        db.InsertBaseTable(base);
}

void WriteRemote(CUserDB& db, const std::string& fileId, const tagLocalRow& local, const tagRemoteRow& remote)
{
    tagRemoteRow key;
    key.REMOTE_ID = fileId;
    key.REMOTE_NAME = local.LOCAL_NAME;
    key.REMOTE_PATH = local.LOCAL_RELPATH;
    if (db.CRemoteT::SelectByRemoteId(key))
        db.UpdateRemoteTable(remote);
    else if (db.SelectByNameAndPath(key))
        db.UpdateRemoteTableByPathAndName(remote);
    else
        db.InsertRemoteTable(remote);
}

// The cloud may hold a folder deleted from here at another place than here (renamed or moved there
// before the deletion went up), and the listing its rows below at that place: they went with it.
// An item of them that the base records outside the deleted folder came down here into another folder
// standing at that place (the user's own folder of the name): its row stays, tombstoned, and the
// comparison carries the deletion out here (or keeps the item, changed here since, and sends it up
// anew). Without a row of the cloud's it would stand here for good, never to reach the cloud again.
// False when such a row was kept.
bool ForgetCloudRowsBelow(CUserDB& db, const tagTaskTableRow& row)
{
    tagRemoteRow folder;
    folder.REMOTE_ID = row.FILE_ID;
    if (row.FILE_ID.empty() || !db.CRemoteT::SelectByRemoteId(folder) || folder.REMOTE_NAME.empty())
        return true;
    const std::string place = folder.REMOTE_PATH + folder.REMOTE_NAME;
    if (place == row.REL_DIR)
        return true; // swept with the rows here
    std::vector<tagRemoteRow> below;
    db.CRemoteT::SelectByPathLike(below, place);
    const std::string deleted = row.REL_DIR + "/";
    bool none = true;
    for (tagRemoteRow item : below) {
        tagBaseRow synced;
        synced.FILE_ID = item.REMOTE_ID;
        if (item.REMOTE_ID.empty() || !db.CBaseT::SelectByFileId(synced) ||
            (synced.BASE_RELPATH + synced.BASE_NAME).starts_with(deleted)) {
            db.DeleteRemoteTable(item);
            continue;
        }
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "Came down into another folder at the deleted one's place, deleted with it: %s%s",
                       item.REMOTE_PATH.c_str(), item.REMOTE_NAME.c_str());
        item.TOMBSTONED = "1";
        db.UpdateRemoteTable(item);
        none = false;
    }
    return none;
}

// The files the cloud's listing holds below the folder at relDir that the base records at a place
// outside it: another device moved them in, and the move has not come here yet.
std::vector<tagRemoteRow> FilesMovedInUnseen(CUserDB& db, const std::string& relDir)
{
    std::vector<tagRemoteRow> below;
    std::vector<tagRemoteRow> moved;
    db.CRemoteT::SelectAllUnder(below, relDir);
    const std::string prefix = relDir + "/";
    for (const tagRemoteRow& item : below) {
        tagBaseRow base;
        base.FILE_ID = item.REMOTE_ID;
        if (item.REMOTE_TYPE == "F" && !item.REMOTE_ID.empty() && db.CBaseT::SelectByFileId(base) &&
            !(base.BASE_RELPATH + base.BASE_NAME).starts_with(prefix))
            moved.push_back(item);
    }
    return moved;
}

// The cloud's rows below the place of a folder the cloud deleted that lie in another folder it lists
// at that place now (renamed or moved onto the name; made here anew once the deleted one's rows are
// gone): that folder's items, not the deleted one's, kept for what brings them here.
std::vector<tagRemoteRow> AnotherFoldersRowsBelow(CUserDB& db, const tagTaskTableRow& row)
{
    std::vector<tagRemoteRow> below;
    db.CRemoteT::SelectByPathLike(below, row.REL_DIR);
    std::map<std::string, const tagRemoteRow*> byId;
    for (const tagRemoteRow& item : below)
        byId[item.REMOTE_ID] = &item;
    const std::string inPlace = row.REL_DIR + "/";
    std::vector<tagRemoteRow> kept;
    for (const tagRemoteRow& item : below) {
        // Up to the item that lies directly in the place; its parent is the folder standing there.
        const tagRemoteRow* top = &item;
        for (size_t steps = 0;
             top->REMOTE_PATH != inPlace && byId.count(top->REMOTE_PARENTID) && steps < below.size(); ++steps)
            top = byId.at(top->REMOTE_PARENTID);
        if (top->REMOTE_PATH != inPlace || top->REMOTE_PARENTID.empty() ||
            top->REMOTE_PARENTID == row.FILE_ID)
            continue;
        tagRemoteRow folder;
        folder.REMOTE_ID = top->REMOTE_PARENTID;
        if (db.CRemoteT::SelectByRemoteId(folder) && folder.TOMBSTONED != "1" && folder.REMOTE_TYPE == "D" &&
            folder.REMOTE_PATH + folder.REMOTE_NAME == row.REL_DIR)
            kept.push_back(item);
    }
    return kept;
}

// The cloud's rows of what the folder it deleted held, alive where its listing left them: the folder's
// deletion keeps them below its place here, but a rename of a folder above it, listed with the deletion
// or after it, carries them to that folder's new name while the place here stays at the old one (the
// rename not carried out here). They go by the folder's id, wherever they are; left alive, they would
// come down as items the cloud no longer has. Tombstones among them stay for the comparison (what the
// cloud moved into the folder before deleting it, unseen here, goes at its place here).
void ForgetHeldRowsListedElsewhere(CUserDB& db, const std::string& folderId)
{
    std::vector<std::string> folders = {folderId};
    std::set<std::string> seen = {folderId};
    while (!folders.empty()) {
        std::vector<tagRemoteRow> held;
        db.CRemoteT::SelectChildren(held, folders.back());
        folders.pop_back();
        for (const tagRemoteRow& item : held) {
            if (item.REMOTE_TYPE == "D" && seen.insert(item.REMOTE_ID).second)
                folders.push_back(item.REMOTE_ID);
            if (item.TOMBSTONED == "1")
                continue;
            TANSY_SYNC_LOG(misc::LOG_INFO, "Held by the folder deleted on the cloud, listed elsewhere: %s%s",
                           item.REMOTE_PATH.c_str(), item.REMOTE_NAME.c_str());
            db.DeleteRemoteTable(item);
        }
    }
}

// False when a file the cloud moved into the deleted folder, unseen here, went with it, or an item that
// came down into another folder at the deleted one's place on the cloud: its remote row stays,
// tombstoned, and the comparison carries the deletion out at the item's place here (or keeps it, when
// it was changed here since).
bool CommitDeletion(CUserDB& db, const tagTaskTableRow& row, const tagBaseRow& base,
                    const tagRemoteRow& remote, const tagLocalRow& local)
{
    std::vector<tagRemoteRow> movedIn;
    const std::vector<tagRemoteRow> anotherFolders =
        row.TYPE == DDEL ? AnotherFoldersRowsBelow(db, row) : std::vector<tagRemoteRow>();
    bool cameDownElsewhere = false;
    if (row.TYPE == SER_DDEL) {
        movedIn = FilesMovedInUnseen(db, row.REL_DIR);
        cameDownElsewhere = !ForgetCloudRowsBelow(db, row);
    }
    if (base.BASE_NAME.empty() && base.BASE_RELPATH.empty())
        db.DeleteBaseTable(base);
    else
        db.DeleteBaseTableByPathAndName(base);
    if (row.TYPE == SER_FDEL || row.TYPE == SER_DDEL)
        db.DeleteRemoteTable(remote);
    if (local.LOCAL_RELPATH.empty() && local.LOCAL_NAME.empty())
        db.DeleteLocalTableByFileId(local);
    else
        db.DeleteLocalTable(local);
    if ((row.TYPE == FDEL || row.TYPE == DDEL) && !row.FILE_ID.empty()) {
        // The rows above follow the cloud's row, whose place may be another when the cloud renamed or
        // moved the item before deleting it: the item's own rows here go by its id, wherever they are.
        tagBaseRow ownBase;
        ownBase.FILE_ID = row.FILE_ID;
        db.DeleteBaseTable(ownBase);
        tagLocalRow ownLocal;
        ownLocal.FILE_ID = row.FILE_ID;
        db.DeleteLocalTableByFileId(ownLocal);
    }
    if (row.TYPE == DDEL || row.TYPE == SER_DDEL)
        CTask::DeleteChildDirFile(row.REL_DIR + "/");
    if (row.TYPE == DDEL && !row.FILE_ID.empty())
        ForgetHeldRowsListedElsewhere(db, row.FILE_ID);
    for (const tagRemoteRow& theirs : anotherFolders)
        db.InsertRemoteTable(theirs);
    for (tagRemoteRow& gone : movedIn) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Moved into the deleted folder on the cloud, deleted with it: %s%s",
                       gone.REMOTE_PATH.c_str(), gone.REMOTE_NAME.c_str());
        gone.TOMBSTONED = "1";
        db.InsertRemoteTable(gone);
    }
    db.FinishTasksByRelDir(row);
    return movedIn.empty() && !cameDownElsewhere;
}

// A folder its deletion's commit found standing here goes up anew, its creation queued at once: an
// upload into it that the tracker queued meanwhile (the file the user renamed there) waits for that
// creation instead of spending its tries before the scan's comparison queues it.
void QueueFolderMadeAgain(CUserDB& db, const std::string& relDir, const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    tagTaskTableRow made;
    made.TYPE = SER_DCREATE;
    made.STATE = TASK_WAITING;
    made.REL_DIR = relDir;
    tagLocalRow parent;
    parent.FILE_ID = CTask::GetParentId(relDir);
    made.CATALOG_NUM =
        !parent.FILE_ID.empty() && db.CLocalT::SelectByFileId(parent) ? parent.CATALOG_NUM + 1 : 1;
    CRunTask::GetInstance()->AddRunTaskItem(made, true);
}

// Where the cloud's listing puts a folder this side renames or moves on the cloud by its id; empty when
// it lists it nowhere.
std::string ListedFolderPlace(CUserDB& db, const tagTaskTableRow& row)
{
    tagRemoteRow listed;
    listed.REMOTE_ID = row.FILE_ID;
    if ((row.TYPE != SER_DRENAMED && row.TYPE != SER_DMOVED) || row.FILE_ID.empty() ||
        !db.CRemoteT::SelectByRemoteId(listed) || listed.REMOTE_NAME.empty())
        return {};
    return listed.REMOTE_PATH + listed.REMOTE_NAME;
}

// The cloud renamed or moved the folder itself before this side's rename of it went up, and the
// listing put the rows below it at that place: the rename, acting on the folder's id, took them along
// to the new place. Left at the listed place, they would tell the comparison of items there that stand
// nowhere, and of a rename of the items here into a folder the cloud no longer has.
void CarryListedRowsBelow(CUserDB& db, const std::string& listedPlace, const std::string& newPlace)
{
    std::vector<tagRemoteRow> below;
    db.CRemoteT::SelectByPathLike(below, listedPlace);
    for (tagRemoteRow item : below) {
        item.REMOTE_PATH = newPlace + item.REMOTE_PATH.substr(listedPlace.size());
        db.UpdateRemoteTable(item);
    }
}

// The cloud gave the folder's old name to another folder (renamed old to pics, then work to old), and
// its listing put that folder's items under the old name before this rename of the folder ran here:
// the items listed there under another parent, and what lies below them. They are not the folder's.
std::vector<tagRemoteRow> ListedThereForAnotherFolder(CUserDB& db, const std::string& oldPlace,
                                                      const std::string& folderId)
{
    std::vector<tagRemoteRow> below;
    std::vector<tagRemoteRow> others;
    if (folderId.empty() || !db.CRemoteT::SelectAllUnder(below, oldPlace))
        return others;
    std::vector<std::string> tops;
    for (const tagRemoteRow& item : below)
        if (item.REMOTE_PATH == oldPlace + "/" && !item.REMOTE_PARENTID.empty() &&
            item.REMOTE_PARENTID != folderId)
            tops.push_back(item.REMOTE_PATH + item.REMOTE_NAME);
    for (const tagRemoteRow& item : below) {
        const std::string place = item.REMOTE_PATH + item.REMOTE_NAME;
        if (!item.REMOTE_ID.empty() && std::any_of(tops.begin(), tops.end(), [&](const std::string& top) {
                return place == top || place.starts_with(top + "/");
            }))
            others.push_back(item);
    }
    return others;
}

// The rows below a folder renamed or moved go along to its new place, but for those the listing put
// under the old name for another folder: they stay where the cloud lists them. Carried along, they
// would stand under the renamed folder's new name, and a change of them here (the user deleting that
// other folder) would be looked for there and found nowhere.
void MoveRowsBelow(CUserDB& db, const std::string& oldPlace, const std::string& newPlace,
                   const std::string& folderId)
{
    const std::vector<tagRemoteRow> others = ListedThereForAnotherFolder(db, oldPlace, folderId);
    CTask::ModifyChildPath(oldPlace, newPlace);
    for (const tagRemoteRow& item : others)
        db.UpdateRemoteTable(item);
}

void CommitItem(CUserDB& db, const tagTaskTableRow& row, const tagBaseRow& base, const tagRemoteRow& remote,
                tagLocalRow& local)
{
    const std::string listedPlace = ListedFolderPlace(db, row);
    if (local.LOCAL_TYPE == "D") {
        tagLocalRow parent;
        parent.FILE_ID = local.LOCAL_PARENTID;
        local.CATALOG_NUM = db.CLocalT::SelectByFileId(parent) ? parent.CATALOG_NUM + 1 : 1;
    }
    tagLocalRow stored;
    WriteLocal(db, row, local, stored);
    const std::string& fileId = row.FILE_ID.empty() ? local.FILE_ID : row.FILE_ID;
    tagBaseRow typedBase = base;
    tagRemoteRow typedRemote = remote;
    if (local.LOCAL_TYPE.empty()) {
        // The commit knew nothing of the item's kind (its row at the old place gone, a scan's row at the
        // new place taken over): the base and remote rows keep the kind the local row holds now, or the
        // one they had. Left empty, a folder's later deletion would be taken for a file's.
        tagLocalRow written;
        written.FILE_ID = fileId;
        tagBaseRow knownBase;
        knownBase.FILE_ID = fileId;
        std::string kind;
        const bool writtenHere = !fileId.empty() && db.CLocalT::SelectByFileId(written);
        if (writtenHere)
            kind = written.LOCAL_TYPE;
        if (kind.empty() && !fileId.empty() && db.CBaseT::SelectByFileId(knownBase))
            kind = knownBase.BASE_TYPE;
        // Nothing here knew the item any more (the comparison settled it elsewhere and took its rows):
        // the task's own kind says it, and the local row written without one takes it too.
        if (kind.empty()) {
            kind = IsFolderTask(row) ? "D" : "F";
            if (writtenHere) {
                written.LOCAL_TYPE = kind;
                db.UpdateLocalTableByLocalId(written);
            }
        }
        typedBase.BASE_TYPE = typedRemote.REMOTE_TYPE = kind;
    }
    WriteBase(db, fileId, local, typedBase);
    WriteRemote(db, fileId, local, typedRemote);
    if (row.TYPE == DRENAMED || row.TYPE == DMOVED)
        MoveRowsBelow(db, row.REL_DIR, row.NEW_DIR, fileId);
    else if ((row.TYPE == SER_DRENAMED || row.TYPE == SER_DMOVED) && !stored.LOCAL_RELPATH.empty() &&
             !stored.LOCAL_NAME.empty())
        MoveRowsBelow(db, stored.LOCAL_RELPATH + stored.LOCAL_NAME, row.NEW_DIR, fileId); // from where it was
    if (!listedPlace.empty() && listedPlace != row.NEW_DIR && !row.NEW_DIR.empty())
        CarryListedRowsBelow(db, listedPlace, row.NEW_DIR);
}

} // namespace

const char* TaskTypeName(int type)
{
    static const char* const names[] = {
        "UNKNOWN",    "UPLOAD", "DOWNLOAD",  "FDEL",         "FRENAMED",   "FMOVED",      "DDEL",
        "DRENAMED",   "DMOVED", "SER_FDEL",  "SER_FRENAMED", "SER_FMOVED", "SER_DDEL",    "SER_DRENAMED",
        "SER_DMOVED", "CLASH",  "INCUPLOAD", "INCDOWNLOAD",  "DCREATE",    "SER_DCREATE", "DOWNLOAD_VERSION",
    };
    return type >= UPLOAD && type <= DOWNLOAD_VERSION ? names[type] : names[0];
}

CTask::CTask()
{
    XLOG_FUNC_TRACE_DETAIL("CTask::CTask");
}

CTask::~CTask() = default;

void CTask::SetTaskRow(const tagTaskTableRow& row)
{
    std::lock_guard<std::mutex> guard(m_rowLock);
    m_taskRow = row;
}

tagTaskTableRow CTask::GetTaskRow() const
{
    std::lock_guard<std::mutex> guard(m_rowLock);
    return m_taskRow;
}

TaskFailDetail CTask::GetTaskFailDetail() const
{
    return m_failDetail;
}

void CTask::GetTaskResult(tagTaskResult& result)
{
    result = m_TaskResult;
}

void CTask::GetJobResult(tagTaskResult&) {}

void CTask::MarkRowPaused()
{
    tagTaskTableRow row = GetTaskRow();
    row.SPEED_TEXT = "0B/S";
    row.SPEED = 0.0;
    row.STATE = TASK_STOPPED;
    SetTaskRow(row);
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_PROGRESS, &row, nullptr);
}

void CTask::MarkRowResumed()
{
    tagTaskTableRow row = GetTaskRow();
    if (row.STATE != TASK_FINISHED)
        row.STATE = TASK_SYNCING;
    const int64_t now = Now();
    if (row.BEGIN_TIME == 0)
        row.BEGIN_TIME = now;
    row.SPEED_START = now;
    row.SPEED_BYTES = 0;
    UpdateSyncState(row);
    SetTaskRow(row);
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_STATE, &row, nullptr);
}

namespace {

// The live or given-up cloud creation of the folder holding relDir, and that folder's stored path.
bool CreationOfItsFolder(CUserDB& db, const std::string& relDir, std::string& folder,
                         tagTaskTableRow& creation)
{
    folder = GetFileDir(relDir);
    if (folder.size() < 2) {
        folder.clear();
        return false;
    }
    folder.pop_back();
    creation.REL_DIR = folder;
    creation.TYPE = SER_DCREATE;
    return db.SelectTaskByRelDirAndType(creation);
}

} // namespace

bool CTask::FolderCreationGivenUp(const std::string& relDir)
{
    CUserDB* db = OpenUserDB();
    std::string folder;
    tagTaskTableRow creation;
    return db && CreationOfItsFolder(*db, relDir, folder, creation) && creation.STATE == TASK_FAILED;
}

bool CTask::FolderBeingMade(const std::string& relDir)
{
    CUserDB* db = OpenUserDB();
    std::string folder;
    tagTaskTableRow probe;
    if (!db)
        return false;
    if (CreationOfItsFolder(*db, relDir, folder, probe) &&
        (probe.STATE == TASK_WAITING || probe.STATE == TASK_SYNCING || probe.STATE == TASK_EXCEPTION))
        return true;
    if (folder.empty())
        return false;
    // The user renamed or moved the folder, or one above it, and that change is still to reach the
    // cloud: the cloud has the folder at this place once it has run.
    for (size_t end = folder.size(); end != std::string::npos && end > 0; end = folder.rfind('/', end - 1)) {
        tagTaskTableRow arriving;
        arriving.NEW_DIR = folder.substr(0, end);
        if (db->SelectLiveFolderMoveTo(arriving))
            return true;
    }
    return false;
}

void CTask::WaitUntilDone(bool start)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::WaitUntilDone");
    if (start) {
        CCallbackSlots::NewRun();
        // A task resuming after a pause keeps what it had found out.
        if (!m_bRunSuspend.load())
            m_TaskResult = tagTaskResult();
        m_bRunFinished.store(false);
        m_bRunSuccess.store(false);
        m_bRunSuspend.store(false);
        tagTaskTableRow row = GetTaskRow();
        row.STATE = TASK_SYNCING;
        // The reason of an earlier try is not this one's.
        TaskFailDetail::AssignInitError(row);
        const int64_t now = Now();
        if (row.BEGIN_TIME == 0)
            row.BEGIN_TIME = now;
        row.SPEED_START = now;
        row.SPEED_BYTES = 0;
        SetTaskRow(row);
        m_CurTaskRow = row;
        UpdateSyncState(m_CurTaskRow);
        LogState("CRunTask::TANSYI_NOTIFY_TASK_STATE", m_CurTaskRow);
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_STATE, &m_CurTaskRow, nullptr);
        TANSY_SYNC_LOG(misc::LOG_DEBUG, "%s运行前检查！", m_CurTaskRow.REL_DIR.c_str());
        m_bPassedCheck = PrepareRun();
        if (!m_bPassedCheck) {
            m_CurTaskRow.STATE = m_bRunSuccess.load() ? TASK_FINISHED : TASK_FAILED;
            m_bRunFinished.store(true, std::memory_order_release);
        } else {
            TANSY_SYNC_LOG(misc::LOG_DEBUG, "%s开始运行！", m_CurTaskRow.REL_DIR.c_str());
            Run();
        }
    }
    // Woken by the run's end; the time limit counts from the run's last progress.
    const auto limit = CallbackTimeLimit();
    const auto begun = std::chrono::steady_clock::now();
    auto deadline = begun + limit;
    while (!m_bRunFinished.WaitUntil(deadline)) {
        const std::chrono::steady_clock::time_point progress{
            std::chrono::steady_clock::duration(s_lastRunProgress.load())};
        if (progress > begun && progress + limit > deadline) {
            deadline = progress + limit;
            continue;
        }
        // An answer claimed already is being handled: the run finishes in a moment.
        if (CCallbackSlots::Abandon()) {
            TANSY_SYNC_LOG(misc::LOG_ERROR, "%s: no answer to the request in time",
                           m_CurTaskRow.REL_DIR.c_str());
            m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
            m_bRunSuccess.store(false);
            break;
        }
        deadline = std::chrono::steady_clock::now() + kFinishPoll;
    }

    tagTaskTableRow& row = m_CurTaskRow;
    if (row.STATE == TASK_SYNCING) {
        const bool success = m_bRunSuccess.load();
        const bool suspend = m_bRunSuspend.load();
        TANSY_SYNC_LOG(misc::LOG_DEBUG, "m_bRunSuccess = %d, m_bRunSuspend = %d, m_bRunFinished = %d",
                       success, suspend, 1);
        if (suspend) {
            row.STATE = TASK_STOPPED;
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s线程挂起， TaskState = %d", row.REL_DIR.c_str(), row.STATE);
        } else if (success) {
            row.STATE = TASK_FINISHED;
            TANSY_SYNC_LOG(misc::LOG_DEBUG, "%s运行成功！TaskState = %d", row.REL_DIR.c_str(), row.STATE);
        } else if (TaskFailDetail::Passes(m_failDetail.HasError() ? m_failDetail.GetTaskFailReason()
                                                                  : row.SYS_FAIL_REASON)) {
            // The network, a full disk, a file not readable for now: tried again after a pause, until
            // the reason has passed.
            row.STATE = TASK_EXCEPTION;
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s: failed for a reason that passes, tried again later",
                           row.REL_DIR.c_str());
        } else if (WaitsForFolder() && FolderBeingMade(row.REL_DIR)) {
            // The item's cloud folder is not made yet, and the engine makes it: the try does not count
            // (the folder was deleted on the cloud and is made again from here, say).
            row.STATE = TASK_EXCEPTION;
            TANSY_SYNC_LOG(misc::LOG_INFO, "Cloud folder still to be made, tried again later: %s",
                           row.REL_DIR.c_str());
        } else if (++row.TRYTIMES < kMaxTries) {
            row.STATE = TASK_EXCEPTION;
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s运行失败！", row.REL_DIR.c_str());
        } else {
            row.STATE = TASK_FAILED;
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s任务无效！", row.REL_DIR.c_str());
        }
    }
    row.END_TIME = Now();
    if (m_failDetail.HasError()) {
        row.SYS_FAIL_REASON = m_failDetail.GetTaskFailReason();
        m_failDetail.ReSet();
    }
    // A row is stored with its type's init error, which a successful run leaves in place: only a run
    // that did not finish is reported as a failure.
    if (row.SYS_FAIL_REASON != 0 && row.STATE != TASK_FINISHED) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Task failed (%s): %s (%d: %s)",
                       row.STATE == TASK_FAILED ? "given up" : "tried again", row.REL_DIR.c_str(),
                       row.SYS_FAIL_REASON, ErrorCodeDesMap::FailureText(row.SYS_FAIL_REASON, row.TYPE).c_str());
        int reason = TaskFailDetail::Transfer(row.SYS_FAIL_REASON);
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_FAIL, &row, &reason);
    }
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "更新 %s Local表状态, Taskstate = %d", row.REL_DIR.c_str(), row.STATE);
    UpdateSyncState(row);
    LogState("CRunTask::TANSYI_NOTIFY_TASK_STATE", row);
    TheApp().SendNotify(TANSYI_NOTIFY_TASK_STATE, &row, nullptr);
    SetTaskRow(row);
}

void CTask::NoteRunProgress()
{
    s_lastRunProgress.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::chrono::milliseconds CTask::CallbackTimeLimit()
{
    return std::chrono::milliseconds(g_callbackLimitMs.load());
}

void CTask::SetCallbackTimeLimit(std::chrono::milliseconds limit)
{
    g_callbackLimitMs.store(limit.count());
}

bool CTask::CommitTask(const tagTaskTableRow& row, const tagTaskResult& result)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::CommitTask");
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    if (row.TYPE == CLASH || row.TYPE == DOWNLOAD_VERSION || result.bSettled)
        return true;

    tagLocalRow local;
    tagRemoteRow remote;
    tagBaseRow base;
    bool movedOnCloud = false;
    bool newerOnCloud = false;
    if (LocalIsSource(row.TYPE)) {
        if (!LocalFromSource(*db, row, result, local))
            return false;
        if (SettledElsewhere(*db, row, local)) {
            // The cloud's listing, compared again, names the item where the cloud has it now.
            TANSY_SYNC_LOG(misc::LOG_INFO, "Settled elsewhere here meanwhile, nothing committed: %s",
                           row.REL_DIR.c_str());
            RescanBindingOf(row.REL_DIR);
            return true;
        }
        SyncThreeTable(base, 2, remote, local);
        KeepListedDigest(*db, row, remote);
        newerOnCloud = KeepListedContent(*db, row, base, remote);
        movedOnCloud = KeepCloudFolder(*db, row, base, remote);
        movedOnCloud = KeepCloudName(*db, row, remote) || movedOnCloud;
    } else {
        remote.REMOTE_ID = row.FILE_ID;
        if (db->CRemoteT::SelectByRemoteId(remote)) {
            const tagRemoteRow listed = remote;
            Overwrite(remote.REMOTE_ID, result.strFileId);
            Overwrite(remote.REMOTE_FILEVERSION, result.strFileVersion);
            Overwrite(remote.REMOTE_ETAG, result.strEtag);
            Overwrite(remote.MD5, result.strMd5);
            SyncThreeTable(base, 1, remote, local);
            if (row.TYPE == DOWNLOAD || row.TYPE == FRENAMED || row.TYPE == FMOVED)
                movedOnCloud = RecordWherePut(row, base, local);
            newerOnCloud = KeepNewerListing(row, result, listed, remote);
        } else {
            local.FILE_ID = row.FILE_ID;
            db->CLocalT::SelectByFileId(local);
            Overwrite(local.FILE_ID, result.strFileId);
            Overwrite(local.LOCAL_FILEVERSION, result.strFileVersion);
            Overwrite(local.LOCAL_ETAG, result.strEtag);
            Overwrite(local.LOCAL_PARENTID, result.strParentId);
            Overwrite(local.MD5, result.strMd5);
            SyncThreeTable(base, 2, remote, local);
        }
    }
    if (!result.strMd5.empty()) {
        local.MD5 = result.strMd5;
        if (!newerOnCloud)
            remote.MD5 = result.strMd5;
    }
    local.SYNCSTATE = row.STATE;
    if (remote.REMOTE_NAME.empty())
        return false;

    const bool leavesAFile = LeavesAFileWithoutARow(*db, row);
    const bool writtenSince = WrittenSinceRecorded(row, local);
    // One item's three rows (and what lies under a folder) change together or not at all.
    CTransaction transaction(*db);
    if (!transaction.IsActive())
        return false;
    bool compareAgain = movedOnCloud || newerOnCloud || leavesAFile || writtenSince;
    if (row.TYPE == FDEL || row.TYPE == DDEL || row.TYPE == SER_FDEL || row.TYPE == SER_DDEL) {
        compareAgain = !CommitDeletion(*db, row, base, remote, local) || compareAgain;
    } else if (MadeButGoneHere(*db, row)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Made on the cloud, gone here meanwhile: %s", row.REL_DIR.c_str());
        WriteBase(*db, local.FILE_ID, local, base);
        WriteRemote(*db, local.FILE_ID, local, remote);
        compareAgain = true;
    } else {
        CommitItem(*db, row, base, remote, local);
    }
    compareAgain = ScanRowsLeftBelow(*db, row) || compareAgain;
    if (!transaction.Commit())
        return false;
    // No listing of the cloud's move or newer version (or of the deletion of what it moved) comes
    // again, nor a change of a file a download left without a row or a rename carried written since, nor
    // of what a scan found in a folder before its rename went up: the comparison runs now.
    if (compareAgain)
        RescanBindingOf(row.REL_DIR);
    // A folder deleted on the cloud stays here when it holds what was made or changed since the last
    // sync. Its rows are gone now, and nothing else would tell the comparison about what was kept: the
    // binding is scanned again, so that the folder and what it holds go up anew. So too for a folder
    // deleted here whose deletion went up after something made it here again (a download into it
    // before the deletion was told, or the user): what stands here now has lost its rows with it.
    if (row.TYPE == DDEL || row.TYPE == SER_DDEL) {
        const std::string folder = TaskLocalPath(row.REL_DIR);
        if (!folder.empty() && LocalItemExists(folder)) {
            QueueFolderMadeAgain(*db, row.REL_DIR, folder);
            RescanBindingOf(row.REL_DIR);
        }
    }
    return true;
}

void CTask::SyncThreeTable(tagBaseRow& base, int mode, tagRemoteRow& remote, tagLocalRow& local)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::SyncThreeTable");
    if (mode == 1) {
        local.FILE_ID = remote.REMOTE_ID;
        local.LOCAL_NAME = remote.REMOTE_NAME;
        local.LOCAL_RELPATH = remote.REMOTE_PATH;
        local.LOCAL_PARENTID = remote.REMOTE_PARENTID;
        local.LOCAL_TYPE = remote.REMOTE_TYPE;
        local.LOCAL_FILEVERSION = remote.REMOTE_FILEVERSION;
        local.LOCAL_ETAG = remote.REMOTE_ETAG;
        local.LOCAL_SIZE = remote.REMOTE_SIZE;
        local.MD5 = remote.MD5;
        local.LOCAL_TIME = GetFileModifyTime(GetSyncDir(local.LOCAL_RELPATH + local.LOCAL_NAME));
        base.FILE_ID = remote.REMOTE_ID;
        base.BASE_NAME = remote.REMOTE_NAME;
        base.BASE_RELPATH = remote.REMOTE_PATH;
        base.BASE_PARENTID = remote.REMOTE_PARENTID;
        base.BASE_TYPE = remote.REMOTE_TYPE;
        base.BASE_FILEVERSION = remote.REMOTE_FILEVERSION;
        base.BASE_ETAG = remote.REMOTE_ETAG;
        base.BASE_SIZE = remote.REMOTE_SIZE;
        base.BASE_TIME = local.LOCAL_TIME;
        return;
    }
    remote.REMOTE_ID = local.FILE_ID;
    remote.REMOTE_NAME = local.LOCAL_NAME;
    remote.REMOTE_PATH = local.LOCAL_RELPATH;
    remote.REMOTE_PARENTID = local.LOCAL_PARENTID;
    remote.REMOTE_TYPE = local.LOCAL_TYPE;
    remote.REMOTE_FILEVERSION = local.LOCAL_FILEVERSION;
    remote.REMOTE_ETAG = local.LOCAL_ETAG;
    remote.REMOTE_SIZE = local.LOCAL_SIZE;
    remote.MD5 = local.MD5;
    remote.TOMBSTONED = "0";
    base.FILE_ID = local.FILE_ID;
    base.BASE_NAME = local.LOCAL_NAME;
    base.BASE_RELPATH = local.LOCAL_RELPATH;
    base.BASE_PARENTID = local.LOCAL_PARENTID;
    base.BASE_TYPE = local.LOCAL_TYPE;
    base.BASE_FILEVERSION = local.LOCAL_FILEVERSION;
    base.BASE_ETAG = local.LOCAL_ETAG;
    base.BASE_TIME = local.LOCAL_TIME;
    base.BASE_SIZE = local.LOCAL_SIZE;
}

bool CTask::UpdateSyncState(tagTaskTableRow& row)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::UpdateSyncState");
    if (row.TYPE == DOWNLOAD_VERSION)
        return false;
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    tagLocalRow local;
    local.FILE_ID = row.FILE_ID;
    local.LOCAL_NAME = GetFileName(row.REL_DIR, true);
    local.LOCAL_RELPATH = GetFileDir(row.REL_DIR);
    const bool found = (!row.FILE_ID.empty() && db->CLocalT::SelectByFileId(local)) ||
                       db->CLocalT::SelectByPathAndName(local);
    local.SYNCSTATE = row.STATE;
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "%s任务状态：%d，线程ID为:%d", row.REL_DIR.c_str(), row.STATE,
                   static_cast<int>(gettid()));
    std::string path = GetSyncDir(row.REL_DIR);
    // The item's row stands at another place, and the task's place is recorded for another item (the
    // two were swapped on the cloud, and the item comes down to where the other stood): the file there
    // is the other item's, and the row is read from the item's own place.
    if (found && !row.FILE_ID.empty() && local.FILE_ID == row.FILE_ID &&
        local.LOCAL_RELPATH + local.LOCAL_NAME != row.REL_DIR) {
        tagLocalRow there;
        if (LocalRowAt(*db, row.REL_DIR, there) && !there.FILE_ID.empty() && there.FILE_ID != row.FILE_ID)
            path = GetSyncDir(local.LOCAL_RELPATH + local.LOCAL_NAME);
    }
    const bool folder = IsFolderTask(row);
    bool result = false;
    // A cloud deletion's item is gone from here: a file standing at its place now is another (the user's
    // new one), and the row keeps what was synced, which tells that file's upload from an echo. So is a
    // file renamed or moved here, whose rename or move goes up: it stands at its new place, and a file at
    // the old one is another the user put there (read into the item's row, it looked like the cloud's
    // file put back at the name, and the rename was dropped).
    const bool itemGone =
        row.TYPE == SER_FDEL || row.TYPE == SER_DDEL || row.TYPE == SER_FRENAMED || row.TYPE == SER_FMOVED;
    if (found) {
        if (!itemGone) {
            const int64_t size = GetFileSize64(path);
            local.LOCAL_SIZE = size != 0 ? size : row.TOTAL_SIZE;
        }
        if (!folder && !itemGone) {
            // A file gone from the place (renamed or moved on since the task was queued) tells nothing of
            // the item's time: the row keeps the one it records. Cleared, a later commit would take the
            // time of the file wherever it stands now, and a save made there would look synced.
            const std::string time = GetFileModifyTime(path);
            std::string digest;
            if (!time.empty() && time != local.LOCAL_TIME) {
                local.LOCAL_TIME = time;
                digest = Md5Of(path);
            } else if (local.MD5.empty()) {
                digest = Md5Of(path);
            }
            Overwrite(local.MD5, digest);
        }
        if (!local.FILE_ID.empty() && local.FILE_ID == row.FILE_ID) {
            TANSY_SYNC_LOG(misc::LOG_DEBUG, "%s任务状态为：%d", local.LOCAL_NAME.c_str(), local.SYNCSTATE);
            result = db->UpdateLocalTableByLocalId(local);
        } else {
            result = db->UpdateLocalTable(local);
        }
        row.CATALOG_NUM = local.CATALOG_NUM;
    } else if (!itemGone && Exists(path)) {
        local.LOCAL_TYPE = folder ? "D" : "F";
        local.LOCAL_SIZE = folder ? 0 : GetFileSize64(path);
        if (!folder)
            local.MD5 = Md5Of(path);
        local.LOCAL_TIME = GetFileModifyTime(path);
        if (local.LOCAL_RELPATH == "/" && local.LOCAL_NAME.empty())
            return false;
        if (local.LOCAL_TYPE == "F" && local.LOCAL_SIZE > 0) {
            TANSY_SYNC_LOG(misc::LOG_DEBUG, "插入数据库~~~%s任务状态：%d，线程ID为:%d", row.REL_DIR.c_str(),
                           row.STATE, static_cast<int>(gettid()));
            result = db->InsertLocalTable(local);
        }
    }
    TheApp().UpdataItemState();
    return result;
}

bool CTask::UpdateTaskRow(const tagTaskTableRow& row)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::UpdateTaskRow");
    LogState("CTask::UpdateTaskRow", row);
    CUserDB* db = OpenUserDB();
    if (!db) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "UpdateTaskRow:: theApp.m_pUserDB为空返回");
        return false;
    }
    return db->UpdateTaskTable(row);
}

std::string CTask::GetSyncDir(const std::string& relPath)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::GetSyncDir");
    CUserDB* db = OpenUserDB();
    if (!db || relPath.size() < 2)
        return {};
    const size_t idEnd = relPath.find('/', 1);
    if (idEnd == std::string::npos)
        return {};
    const std::string rest = relPath.substr(idEnd);
    // The rest is joined to the bound folder: no component may step out of it.
    for (size_t start = 1; start <= rest.size();) {
        const size_t end = std::min(rest.find('/', start), rest.size());
        const std::string component = rest.substr(start, end - start);
        if (component == "." || component == "..")
            return {};
        start = end + 1;
    }
    tagSyncDirRow binding;
    binding.REMOTE_ID = relPath.substr(1, idEnd - 1);
    if (!db->CSyncDirT::SelectByRemoteId(binding) || binding.LOCAL_PATH.empty())
        return {};
    return binding.LOCAL_PATH + rest;
}

std::string CTask::GetParentId(const std::string& relPath)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::GetParentId");
    CUserDB* db = OpenUserDB();
    if (!db || relPath.size() < 2)
        return {};
    const size_t idEnd = relPath.find('/', 1);
    const std::string root = relPath.substr(1, idEnd == std::string::npos ? std::string::npos : idEnd - 1);
    const std::string rootPrefix = "/" + root + "/";
    const std::string parent = GetFileDir(relPath);
    tagRemoteRow probe;
    if (parent == rootPrefix) {
        probe.REMOTE_PATH = rootPrefix;
    } else {
        const std::string parentPath = parent.substr(0, parent.empty() ? 0 : parent.size() - 1);
        probe.REMOTE_NAME = GetFileName(parentPath, true);
        probe.REMOTE_PATH = GetFileDir(parentPath);
    }
    db->SelectByNameAndPath(probe);
    if (probe.REMOTE_ID.empty() && parent == rootPrefix)
        return root;
    return probe.REMOTE_ID;
}

bool CTask::DeleteChildDirFile(const std::string& prefix)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::DeleteChildDirFile");
    CUserDB* db = OpenUserDB();
    return db && db->DeleteByPathPrefix(prefix);
}

bool CTask::ModifyChildPath(const tagTaskTableRow& row)
{
    return ModifyChildPath(row.REL_DIR, row.NEW_DIR);
}

bool CTask::ModifyChildPath(const std::string& oldPath, const std::string& newPath)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::ModifyChildPath");
    CUserDB* db = OpenUserDB();
    return db && db->RenamePathPrefix(oldPath + "/", newPath + "/");
}

int CTask::Recycle(const std::string& path)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::Recycle");
    return plat::MoveToTrash(path);
}

void CTask::CalculateSpeed(tagTaskTableRow& row, int64_t now)
{
    XLOG_FUNC_TRACE_DETAIL("CTask::CalculateSpeed");
    const uint64_t elapsed = static_cast<uint64_t>(now - row.SPEED_START);
    const uint64_t bytes = static_cast<uint64_t>(row.SPEED_BYTES);
    if (elapsed == 0 || bytes / elapsed < 1) {
        row.SPEED_TEXT = "0B/S";
        row.SPEED = 0;
        return;
    }
    const double speed = static_cast<double>(bytes) / static_cast<double>(elapsed);
    static const struct
    {
        double scale;
        const char* unit;
    } units[] = {{1.0, "B/S"}, {1024.0, "KB/S"}, {1048576.0, "MB/S"}, {1073741824.0, "GB/S"}};
    size_t unit = 0;
    while (unit + 1 < std::size(units) && speed >= units[unit + 1].scale)
        ++unit;
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", speed / units[unit].scale);
    std::string text = number;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    row.SPEED_TEXT = text + units[unit].unit;
    row.SPEED = speed;
}
