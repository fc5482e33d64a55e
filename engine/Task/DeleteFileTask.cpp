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

CDeleteFileTask::CDeleteFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteFileTask::CDeleteFileTask");
}

CDeleteFileTask::~CDeleteFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteFileTask::~CDeleteFileTask");
}

CTask* CDeleteFileTask::Make()
{
    return new CDeleteFileTask();
}

bool CDeleteFileTask::PrepareRun()
{
    if (!DeletionOlderThanItsPlace(GetTaskRow(), false))
        return true;
    m_TaskResult.bSettled = true;
    m_bRunSuccess = true;
    return false;
}

bool CDeleteFileTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteFileTask::Run");
    m_CurTaskRow.REL_DIR = DeletionTarget(m_CurTaskRow.REL_DIR, m_CurTaskRow.FILE_ID);
    const tagTaskTableRow& row = m_CurTaskRow;
    const std::string full = TaskLocalPath(row.REL_DIR);
    if (full.empty()) {
        m_bRunSuccess = false;
    } else if (!LocalItemExists(full)) {
        // Gone already; unless it went with its folder, renamed or moved here before the tracker told:
        // the file stands at the folder's new place, and its rows stay for the comparison that follows
        // the rename, which deletes it there.
        m_bRunSuccess = !GoneWithItsFolder(row.REL_DIR);
    } else if (ChangedSinceBase(row, full) != false) {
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
    XLOG_FUNC_TRACE_DETAIL("CDeleteFileTask::Stop");
    return true;
}
