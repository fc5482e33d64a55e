// The cloud-side folder deletion task (DeleteServerDirTask.h).
#include "engine/Task/DeleteServerDirTask.h"

#include "Logger/XLog.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/misc/TextLog.h"

CDeleteServerDirTask::CDeleteServerDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerDirTask::CDeleteServerDirTask");
}

CDeleteServerDirTask::~CDeleteServerDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerDirTask::~CDeleteServerDirTask");
}

CTask* CDeleteServerDirTask::Make()
{
    return new CDeleteServerDirTask();
}

bool CDeleteServerDirTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerDirTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    if (row.FILE_ID.empty()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "PrepareRun failed, FileId is empty!");
        return false;
    }
    // The folder's own rename or move from here committed after a comparison read the tables, which
    // found it gone from its old place: deleted by its id, the folder would leave the cloud where the
    // rename took it.
    if (servertask::StandsInStepElsewhere(row, true)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion older than the folder's place here, nothing deleted: %s",
                       row.REL_DIR.c_str());
        m_TaskResult.bSettled = true;
        m_bRunSuccess.store(true);
        return false;
    }
    return true;
}

bool CDeleteServerDirTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerDirTask::Run");
    return DeleteServerDir();
}

bool CDeleteServerDirTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerDirTask::Stop");
    return true;
}

bool CDeleteServerDirTask::DeleteServerDir()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerDirTask::DeleteServerDir");
    return servertask::SendToRecycleBin(m_failDetail, GetTaskRow(), true,
                                        AwaitCallback<&CDeleteServerDirTask::RemoveCallBack>(),
                                        "DeleteServerDirTask failed, errCode: %d");
}

void CDeleteServerDirTask::RemoveCallBack(int code, const MgtVirDirInfoRsp&)
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerDirTask::RemoveCallBack");
    if (code == 0 || code == servertask::kBadRequest || servertask::IsCode(code, servertask::kItemGone))
        return servertask::FinishRun(true);
    TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete server dir failed! errCode: %d", code);
    servertask::FailRun(code);
}
