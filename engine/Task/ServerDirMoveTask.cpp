// The cloud-side folder move task (ServerDirMoveTask.h).
#include "engine/Task/ServerDirMoveTask.h"

#include "Logger/XLog.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

namespace {

constexpr int kLevelLimit = 9465;

} // namespace

CServerDirMoveTask::CServerDirMoveTask()
{
    XLOG_FUNC_TRACE("CServerDirMoveTask::CServerDirMoveTask");
}

CServerDirMoveTask::~CServerDirMoveTask()
{
    XLOG_FUNC_TRACE("CServerDirMoveTask::~CServerDirMoveTask");
}

CTask* CServerDirMoveTask::Make()
{
    return new CServerDirMoveTask();
}

bool CServerDirMoveTask::PrepareRun()
{
    XLOG_FUNC_TRACE("CServerDirMoveTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    return !row.NEW_DIR.empty() && !row.FILE_ID.empty();
}

bool CServerDirMoveTask::Run()
{
    XLOG_FUNC_TRACE("CServerDirMoveTask::Run");
    const tagTaskTableRow row = GetTaskRow();
    const std::string target = GetParentId(row.NEW_DIR);
    if (target.empty()) {
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        servertask::FinishRun(false);
        return false;
    }
    m_TaskResult.strParentId = target;
    tagMoveContentCatalogParam param;
    param.msisdn = servertask::Account();
    param.newCatalogID = target;
    param.catalogInfoList.push_back(row.FILE_ID);
    param.ignoreEvent = true;
    const int rc = move(param, reinterpret_cast<void*>(&CServerDirMoveTask::DirMoveCallback));
    if (rc != 0)
        servertask::NotSent(m_failDetail, rc, "Move dir failed! RetCode: %d");
    return rc == 0;
}

bool CServerDirMoveTask::Stop()
{
    XLOG_FUNC_TRACE("CServerDirMoveTask::Stop");
    return true;
}

void CServerDirMoveTask::DirMoveCallback(int code, const tagMoveContentCatalogRet& ret)
{
    XLOG_FUNC_TRACE("CServerDirMoveTask::DirMoveCallback");
    if (code != 0 && !servertask::IsCode(code, servertask::kMovedInPlace)) {
        if (servertask::IsCode(code, kLevelLimit))
            TANSY_SYNC_LOG(misc::LOG_ERROR, "MoveDir failed,The folder level cannot exceed 10!");
        else
            TANSY_SYNC_LOG(misc::LOG_ERROR, "ServerDirMove Failed. Error code : %d", code);
        return servertask::FailRun(code);
    }
    const std::string etag = code == 0 && !ret.liteCatalogInfoList.empty()
                                 ? ret.liteCatalogInfoList.front().dirEtag
                                 : std::string();
    CTask::m_TaskResult =
        servertask::MovedItem(CTask::m_CurTaskRow, CTask::m_TaskResult.strParentId, etag, 0);
    servertask::FinishRun(true);
}
