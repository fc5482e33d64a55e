// The cloud-side file deletion task (DeleteServerFileTask.h).
#include "engine/Task/DeleteServerFileTask.h"

#include "Logger/XLog.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/UnseenCloudVersion.h"
#include "platform/misc/TextLog.h"

CDeleteServerFileTask::CDeleteServerFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerFileTask::CDeleteServerFileTask");
}

CDeleteServerFileTask::~CDeleteServerFileTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerFileTask::~CDeleteServerFileTask");
}

CTask* CDeleteServerFileTask::Make()
{
    return new CDeleteServerFileTask();
}

bool CDeleteServerFileTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerFileTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    if (row.FILE_ID.empty())
        return false;
    // The deletion is older than the item's place here: taken from the cloud, the item would stay here
    // only, its rows gone with the deletion's commit.
    if (servertask::StandsInStepElsewhere(row, false)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Deletion older than the item's place here, nothing deleted: %s",
                       row.REL_DIR.c_str());
        m_TaskResult.bSettled = true;
        m_bRunSuccess.store(true);
        return false;
    }
    // Another device saved the file after the last sync: the deletion here was of the version synced,
    // and must not take the newer one. Nothing is committed; the comparison of the binding brings the
    // cloud's version down.
    if (CloudHoldsUnseenVersion(row.FILE_ID)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "The cloud holds a version of %s not synced here: not deleted",
                       row.REL_DIR.c_str());
        m_TaskResult.bSettled = true;
        m_bRunSuccess.store(true);
        RescanBindingOf(row.REL_DIR);
        return false;
    }
    return true;
}

bool CDeleteServerFileTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerFileTask::Run");
    return DeleteServerFile();
}

bool CDeleteServerFileTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerFileTask::Stop");
    return true;
}

bool CDeleteServerFileTask::DeleteServerFile()
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerFileTask::DeleteServerFile");
    return servertask::SendToRecycleBin(m_failDetail, GetTaskRow(), false,
                                        AwaitCallback<&CDeleteServerFileTask::RemoveCallBack>(),
                                        "DeleteServerFileTask failed, errCode: %d");
}

void CDeleteServerFileTask::RemoveCallBack(int code, const MgtVirDirInfoRsp&)
{
    XLOG_FUNC_TRACE_DETAIL("CDeleteServerFileTask::RemoveCallBack");
    // A sync failure (9102) is no proof that the file is gone: it counts as a failed try.
    if (code == 0 || code == servertask::kBadRequest || servertask::IsCode(code, servertask::kItemGone))
        return servertask::FinishRun(true);
    TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete server file failed!");
    servertask::FailRun(code);
}
