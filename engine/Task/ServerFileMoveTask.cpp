// The cloud-side file move task (ServerFileMoveTask.h).
#include "engine/Task/ServerFileMoveTask.h"

#include "Logger/XLog.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

CServerFileMoveTask::CServerFileMoveTask()
{
    XLOG_FUNC_TRACE("CServerFileMoveTask::CServerFileMoveTask");
}

CServerFileMoveTask::~CServerFileMoveTask()
{
    XLOG_FUNC_TRACE("CServerFileMoveTask::~CServerFileMoveTask");
}

CTask* CServerFileMoveTask::Make()
{
    return new CServerFileMoveTask();
}

bool CServerFileMoveTask::PrepareRun()
{
    XLOG_FUNC_TRACE("CServerFileMoveTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    return !row.NEW_DIR.empty() && !row.FILE_ID.empty();
}

bool CServerFileMoveTask::Run()
{
    XLOG_FUNC_TRACE("CServerFileMoveTask::Run");
    const tagTaskTableRow row = GetTaskRow();
    const std::string target = GetParentId(row.NEW_DIR);
    if (target.empty()) {
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        servertask::FinishRun(false);
        return false;
    }
    m_CurTaskRow.REMARK = target;
    tagMoveContentCatalogParam param;
    param.msisdn = servertask::Account();
    param.newCatalogID = target;
    param.contentInfoList.push_back(row.FILE_ID);
    param.ignoreEvent = true;
    const int rc = move(param, reinterpret_cast<void*>(&CServerFileMoveTask::FileMoveCallback));
    if (rc != 0)
        servertask::NotSent(m_failDetail, rc, "Move file failed! RetCode: %d");
    return rc == 0;
}

bool CServerFileMoveTask::Stop()
{
    XLOG_FUNC_TRACE("CServerFileMoveTask::Stop");
    return true;
}

void CServerFileMoveTask::FileMoveCallback(int code, const tagMoveContentCatalogRet& ret)
{
    XLOG_FUNC_TRACE("CServerFileMoveTask::FileMoveCallback");
    if (code != 0 && !servertask::IsCode(code, servertask::kMovedInPlace)) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "ServerFileMove failed. ErrorCode : %d", code);
        return servertask::FailRun(code);
    }
    const tagTaskTableRow& row = CTask::m_CurTaskRow;
    const std::string etag = code == 0 && !ret.liteContentInfoList.empty()
                                 ? ret.liteContentInfoList.front().fileEtag
                                 : std::string();
    CTask::m_TaskResult = servertask::MovedItem(row, row.REMARK, etag, row.TOTAL_SIZE);
    servertask::FinishRun(true);
}
