// The local file deletion (DeleteFileTask.h).
#include "engine/Task/DeleteFileTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/LocalTaskUtil.h"
#include "platform/misc/TextLog.h"

#include <sys/stat.h>

namespace {

// Whether the file is still as the last sync recorded it. A file the base does not know, or something
// other than a plain file, is never taken for it.
bool UnchangedSinceBase(const tagTaskTableRow& row, const std::string& path)
{
    CUserDB* db = EngineDatabases().pUserDB;
    if (!db || !db->IsOpen())
        return false;
    tagBaseRow base;
    base.FILE_ID = row.FILE_ID;
    base.BASE_NAME = GetFileName(row.REL_DIR, true);
    base.BASE_RELPATH = GetFileDir(row.REL_DIR);
    const bool known =
        (!base.FILE_ID.empty() && db->CBaseT::SelectByFileId(base)) || db->CBaseT::SelectByPathAndName(base);
    if (!known)
        return false;
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == base.BASE_SIZE &&
           GetFileModifyTime(path) == base.BASE_TIME;
}

} // namespace

CDeleteFileTask::CDeleteFileTask()
{
    XLOG_FUNC_TRACE("CDeleteFileTask::CDeleteFileTask");
}

CDeleteFileTask::~CDeleteFileTask()
{
    XLOG_FUNC_TRACE("CDeleteFileTask::~CDeleteFileTask");
}

CTask* CDeleteFileTask::Make()
{
    return new CDeleteFileTask();
}

bool CDeleteFileTask::Run()
{
    XLOG_FUNC_TRACE("CDeleteFileTask::Run");
    const tagTaskTableRow& row = m_CurTaskRow;
    const std::string full = TaskLocalPath(row.REL_DIR);
    if (full.empty()) {
        m_bRunSuccess = false;
    } else if (!LocalItemExists(full)) {
        m_bRunSuccess = true; // gone already
    } else if (!UnchangedSinceBase(row, full)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Changed since the last sync, kept: %s", full.c_str());
        m_bRunSuccess = true;
    } else if (const int error = Recycle(full); error != 0) {
        m_failDetail.SetTaskFailReason(TFR_DELETE_FILE);
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete file Error! %s (%d)", full.c_str(), error);
        m_bRunSuccess = false;
    } else {
        m_bRunSuccess = true;
    }
    m_TaskResult.strFolderPath = GetFileDir(row.REL_DIR);
    m_TaskResult.strName = GetFileName(row.REL_DIR, true);
    m_TaskResult.strFileId = row.FILE_ID;
    m_bRunFinished.store(true, std::memory_order_release);
    return true;
}

bool CDeleteFileTask::Stop()
{
    XLOG_FUNC_TRACE("CDeleteFileTask::Stop");
    return true;
}
