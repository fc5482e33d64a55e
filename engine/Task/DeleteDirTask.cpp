// The local folder deletion (DeleteDirTask.h).
#include "engine/Task/DeleteDirTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/TempFiles.h"
#include "platform/misc/TextLog.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of the row's full local path, or empty when the row's path names nothing below its bound
// folder: such a row is skipped.
std::string LocalFolderOf(const tagLocalRow& row)
{
    const std::string full = TaskLocalPath(row.LOCAL_RELPATH + row.LOCAL_NAME);
    return full.empty() ? std::string() : GetFileDir(full);
}

} // namespace

bool LessCatalogNum(const tagLocalRow& a, const tagLocalRow& b)
{
    return a.CATALOG_NUM < b.CATALOG_NUM;
}

CDeleteDirTask::CDeleteDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteDirTask::CDeleteDirTask");
}

CDeleteDirTask::~CDeleteDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteDirTask::~CDeleteDirTask");
}

CTask* CDeleteDirTask::Make()
{
    return new CDeleteDirTask();
}

bool CDeleteDirTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteDirTask::PrepareRun");
    if (DeletionOlderThanItsPlace(m_CurTaskRow, true)) {
        m_TaskResult.bSettled = true;
        m_bRunSuccess = true;
        return false;
    }
    m_CurTaskRow.REL_DIR = DeletionTarget(m_CurTaskRow.REL_DIR, m_CurTaskRow.FILE_ID);
    const std::string full = TaskLocalPath(m_CurTaskRow.REL_DIR);
    if (full.empty())
        return false;
    if (!LocalItemExists(full)) {
        m_failDetail.SetTaskFailReason(TFR_LOCAL_SYNCDIR_MISSING);
        // Gone with the folder that held it, renamed or moved here before the tracker told: the folder
        // stands at its new place with what it holds, and its rows stay for the comparison that follows
        // the rename, which deletes it there.
        m_bRunSuccess = !GoneWithItsFolder(m_CurTaskRow.REL_DIR);
        m_bRunFinished.store(true, std::memory_order_release);
        return false;
    }
    // The tracker still holds a change of the folder's place (the user deleted the folder and renamed
    // or made another at its name): the folder standing there may be the user's other one, which would
    // go, empty as it is. Nothing goes; the binding is scanned again, the held changes told first.
    if (!FolderSourceAsTold(m_CurTaskRow.REL_DIR))
        return false;
    m_placeTaken = PlaceTakenByAnotherFolder();
    return true;
}

bool CDeleteDirTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteDirTask::Run");
    ClearFoldersFilesVec();
    PrepareFilesDone();
    PrepareFoldersDone();
    bool outcome = true;

    TANSY_SYNC_LOG(misc::LOG_INFO, "DDEL，即将删除的文件个数：%d", static_cast<int>(m_vecLocalFiles.size()));
    for (const tagLocalRow& file : m_vecLocalFiles) {
        if (file.LOCAL_RELPATH.empty() || DelFile(file))
            continue;
        m_failDetail.SetTaskFailReason(TFR_DELETE_FILE);
        outcome = false;
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete file Error! %s", file.LOCAL_RELPATH.c_str());
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "DDEL，即将删除的文件夹个数：%d",
                   static_cast<int>(m_vecLocalFolders.size()));
    for (auto folder = m_vecLocalFolders.rbegin(); folder != m_vecLocalFolders.rend(); ++folder) {
        if (folder->LOCAL_RELPATH.empty() || DelDir(folder->LOCAL_RELPATH + folder->LOCAL_NAME))
            continue;
        m_failDetail.SetTaskFailReason(TFR_DELETE_LOCAL_DIR);
        outcome = false;
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete directory Error! %s", folder->LOCAL_RELPATH.c_str());
    }
    if (m_placeTaken) {
        // The folder here is the other one's now, and so are the rows at its place.
        const bool keptSome =
            std::any_of(m_vecBaseFiles.begin(), m_vecBaseFiles.end(), [](const tagBaseRow& file) {
                const std::string path = TaskLocalPath(file.BASE_RELPATH + file.BASE_NAME);
                return !path.empty() && LocalItemExists(path);
            });
        ForgetOwnRows(keptSome);
        m_bRunSuccess = outcome;
        m_bRunFinished.store(true, std::memory_order_release);
        return outcome;
    }
    const std::string full = TaskLocalPath(m_CurTaskRow.REL_DIR);
    if (!DelDir(full)) {
        m_failDetail.SetTaskFailReason(TFR_DELETE_LOCAL_DIR);
        outcome = false;
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete directory Error! %s", full.c_str());
    }
    m_bRunSuccess = outcome;
    m_bRunFinished.store(true, std::memory_order_release);
    return outcome;
}

bool CDeleteDirTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteDirTask::Stop");
    return true;
}

void CDeleteDirTask::ClearFoldersFilesVec()
{
    m_vecBaseFolders.clear();
    m_vecBaseFiles.clear();
    m_vecLocalFolders.clear();
    m_vecLocalFiles.clear();
}

void CDeleteDirTask::PrepareFilesDone()
{
    GetFoldersFilesFromBase();
    SelectFilesFromBaseToDel();
    ChangeLocalFilesPath();
}

void CDeleteDirTask::PrepareFoldersDone()
{
    SelectFoldersFromBaseToDel();
    SortFolderLocalByCatalogNum();
    ChangeLocalFoldersPath();
}

void CDeleteDirTask::GetFoldersFilesFromBase()
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return;
    db->CBaseT::SelectDirsByPathLike(m_CurTaskRow.REL_DIR, m_vecBaseFolders);
    db->CBaseT::SelectFilesByPathLike(m_CurTaskRow.REL_DIR, m_vecBaseFiles);
    if (m_placeTaken)
        KeepOwnItems();
}

bool CDeleteDirTask::PlaceTakenByAnotherFolder() const
{
    CUserDB* db = OpenUserDB();
    tagLocalRow there;
    there.LOCAL_RELPATH = GetFileDir(m_CurTaskRow.REL_DIR);
    there.LOCAL_NAME = GetFileName(m_CurTaskRow.REL_DIR, true);
    return db && !m_CurTaskRow.FILE_ID.empty() && db->CLocalT::SelectByPathAndName(there) &&
           there.LOCAL_TYPE == "D" && !there.FILE_ID.empty() && there.FILE_ID != m_CurTaskRow.FILE_ID;
}

void CDeleteDirTask::KeepOwnItems()
{
    // Folders by depth, so that a folder's parent is judged before it.
    std::sort(m_vecBaseFolders.begin(), m_vecBaseFolders.end(), [](const tagBaseRow& a, const tagBaseRow& b) {
        return a.BASE_RELPATH.size() < b.BASE_RELPATH.size();
    });
    std::set<std::string> own = {m_CurTaskRow.FILE_ID};
    std::erase_if(m_vecBaseFolders, [&](const tagBaseRow& folder) {
        if (!own.count(folder.BASE_PARENTID))
            return true;
        own.insert(folder.FILE_ID);
        return false;
    });
    std::erase_if(m_vecBaseFiles, [&](const tagBaseRow& file) { return !own.count(file.BASE_PARENTID); });
    TANSY_SYNC_LOG(misc::LOG_INFO,
                   "Another folder stands at the deleted folder's place, only its own items go: %s",
                   m_CurTaskRow.REL_DIR.c_str());
}

void CDeleteDirTask::ForgetOwnRows(bool keptSome)
{
    m_TaskResult.bSettled = true;
    CUserDB* db = OpenUserDB();
    if (!db)
        return;
    {
        CTransaction transaction(*db);
        if (!transaction.IsActive())
            return;
        std::vector<std::string> ids = {m_CurTaskRow.FILE_ID};
        for (const tagBaseRow& folder : m_vecBaseFolders)
            ids.push_back(folder.FILE_ID);
        for (const tagBaseRow& file : m_vecBaseFiles)
            ids.push_back(file.FILE_ID);
        AddOwnListedUnseen(*db, ids);
        for (const std::string& id : ids) {
            tagLocalRow local;
            local.FILE_ID = id;
            db->DeleteLocalTableByFileId(local);
            tagBaseRow base;
            base.FILE_ID = id;
            db->DeleteBaseTable(base);
            if (id == m_CurTaskRow.FILE_ID)
                continue; // the folder's own cloud row, a tombstone, goes with the comparison
            tagRemoteRow remote;
            remote.REMOTE_ID = id;
            db->DeleteRemoteTable(remote);
        }
        transaction.Commit();
    }
    // What was kept (changed here since the last sync) is new to the cloud now: the scan finds it.
    if (keptSome)
        RescanBindingOf(m_CurTaskRow.REL_DIR);
}

void CDeleteDirTask::AddOwnListedUnseen(CUserDB& db, std::vector<std::string>& ids) const
{
    std::vector<tagRemoteRow> below;
    db.CRemoteT::SelectAllUnder(below, m_CurTaskRow.REL_DIR);
    // Parents before their items: a folder's place is shorter than that of anything in it.
    std::sort(below.begin(), below.end(), [](const tagRemoteRow& a, const tagRemoteRow& b) {
        return a.REMOTE_PATH.size() < b.REMOTE_PATH.size();
    });
    std::set<std::string> own(ids.begin(), ids.end());
    for (const tagRemoteRow& item : below) {
        if (item.REMOTE_ID.empty() || !own.count(item.REMOTE_PARENTID) || !own.insert(item.REMOTE_ID).second)
            continue;
        ids.push_back(item.REMOTE_ID);
    }
}

void CDeleteDirTask::SelectFilesFromBaseToDel()
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return;
    for (const tagBaseRow& base : m_vecBaseFiles) {
        tagLocalRow local;
        local.LOCAL_RELPATH = base.BASE_RELPATH;
        local.LOCAL_NAME = base.BASE_NAME;
        tagRemoteRow remote;
        remote.REMOTE_ID = base.FILE_ID;
        if (!db->CLocalT::SelectByPathAndName(local) || !db->CRemoteT::SelectByRemoteId(remote))
            continue;
        // The other folder's file of the same name, which the place holds now, stays.
        if (m_placeTaken && !local.FILE_ID.empty() && local.FILE_ID != base.FILE_ID)
            continue;
        // The hex digits of the server's and the local digest may differ in case.
        if (SameKnownDigest(local.MD5, remote.MD5))
            m_vecLocalFiles.push_back(local);
    }
}

void CDeleteDirTask::SelectFoldersFromBaseToDel()
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return;
    for (const tagBaseRow& base : m_vecBaseFolders) {
        tagLocalRow local;
        local.LOCAL_RELPATH = base.BASE_RELPATH;
        local.LOCAL_NAME = base.BASE_NAME;
        if (db->CLocalT::SelectByPathAndName(local))
            m_vecLocalFolders.push_back(local);
    }
}

void CDeleteDirTask::ChangeLocalFilesPath()
{
    for (tagLocalRow& file : m_vecLocalFiles)
        file.LOCAL_RELPATH = LocalFolderOf(file);
}

void CDeleteDirTask::ChangeLocalFoldersPath()
{
    for (tagLocalRow& folder : m_vecLocalFolders)
        folder.LOCAL_RELPATH = LocalFolderOf(folder);
}

void CDeleteDirTask::SortFolderLocalByCatalogNum()
{
    std::sort(m_vecLocalFolders.begin(), m_vecLocalFolders.end(), LessCatalogNum);
}

bool CDeleteDirTask::DelFile(const tagLocalRow& file)
{
    const std::string path = file.LOCAL_RELPATH + file.LOCAL_NAME;
    if (!LocalItemExists(path))
        return true;
    // The digests compared are those recorded with this size and time: a file written since keeps its
    // content, and the next comparison uploads it.
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != file.LOCAL_SIZE ||
        GetFileModifyTime(path) != file.LOCAL_TIME) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Changed since the last scan, kept: %s", path.c_str());
        return true;
    }
    return Recycle(path) == 0;
}

bool CDeleteDirTask::DelDir(const std::string& path)
{
    std::vector<std::string> temps;
    if (!LocalItemExists(path) || !IsEmptyDir(path, temps))
        return true;
    // A download's temporary file: what it was to hold went with the folder on the cloud.
    for (const std::string& temp : temps)
        ::unlink(temp.c_str());
    return Recycle(path) == 0;
}

bool CDeleteDirTask::IsEmptyDir(const std::string& path, std::vector<std::string>& temps)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st = {};
        if (IsEngineTempName(name) && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            temps.push_back(path + "/" + name);
            continue;
        }
        empty = false;
        break;
    }
    ::closedir(dir);
    return empty;
}
