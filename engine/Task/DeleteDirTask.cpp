// The local folder deletion (DeleteDirTask.h).
#include "engine/Task/DeleteDirTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/LocalTaskUtil.h"
#include "platform/misc/TextLog.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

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
    XLOG_FUNC_TRACE("CDeleteDirTask::CDeleteDirTask");
}

CDeleteDirTask::~CDeleteDirTask()
{
    XLOG_FUNC_TRACE("CDeleteDirTask::~CDeleteDirTask");
}

CTask* CDeleteDirTask::Make()
{
    return new CDeleteDirTask();
}

bool CDeleteDirTask::PrepareRun()
{
    XLOG_FUNC_TRACE("CDeleteDirTask::PrepareRun");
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
    return true;
}

bool CDeleteDirTask::Run()
{
    XLOG_FUNC_TRACE("CDeleteDirTask::Run");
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
    XLOG_FUNC_TRACE("CDeleteDirTask::Stop");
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
    if (!LocalItemExists(path) || !IsEmptyDir(path))
        return true;
    return Recycle(path) == 0;
}

bool CDeleteDirTask::IsEmptyDir(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}
