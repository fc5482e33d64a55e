// The cloud-side folder move task (ServerDirMoveTask.h).
#include "engine/Task/ServerDirMoveTask.h"

#include "Logger/XLog.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

namespace {

// Moves a folder on the cloud disk in two steps that share the static task state of CTask. Run
// looks up the destination folder, keeps its id in m_TaskResult and sends the move.
// DirMoveCallback then judges the answer code, builds the result from the kept id and ends the run
// as done or failed. Run does not check the row's fields again, so PrepareRun has to come first.
constexpr int kLevelLimit = 9465;

} // namespace

CServerDirMoveTask::CServerDirMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirMoveTask::CServerDirMoveTask");
}

CServerDirMoveTask::~CServerDirMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirMoveTask::~CServerDirMoveTask");
}

CTask* CServerDirMoveTask::Make()
{
    return new CServerDirMoveTask();
}

bool CServerDirMoveTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirMoveTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    return !row.NEW_DIR.empty() && !row.FILE_ID.empty();
}

bool CServerDirMoveTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirMoveTask::Run");
    const tagTaskTableRow row = GetTaskRow();
    const std::string target = servertask::MoveTarget(m_failDetail, row);
    if (target.empty())
        return false;
    m_TaskResult.strParentId = target; // before the request: the callback reads it
    return servertask::SendMove(m_failDetail, row, target, true,
                                AwaitCallback<&CServerDirMoveTask::DirMoveCallback>(),
                                "Move dir failed! RetCode: %d");
}

bool CServerDirMoveTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirMoveTask::Stop");
    return true;
}

void CServerDirMoveTask::DirMoveCallback(int code, const tagMoveContentCatalogRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirMoveTask::DirMoveCallback");
    // 9457 passes as success because the folder is already where it should be. 9465 enters this
    // branch, gets its own log text and still fails the run like other codes.
    if (code != 0 && !servertask::IsCode(code, servertask::kMovedInPlace)) {
        if (servertask::IsCode(code, kLevelLimit))
            TANSY_SYNC_LOG(misc::LOG_ERROR, "MoveDir failed,The folder level cannot exceed 10!");
        else
            TANSY_SYNC_LOG(misc::LOG_ERROR, "ServerDirMove Failed. Error code : %d", code);
        return servertask::FailRun(code);
    }
    // The list is read only for code 0 and when it has an entry, since front() on an empty list is
    // undefined. A 9457 answer therefore yields an empty etag.
    const std::string etag = code == 0 && !ret.liteCatalogInfoList.empty()
                                 ? ret.liteCatalogInfoList.front().dirEtag
                                 : std::string();
    // The parent id stored by Run is passed as an argument before the assignment replaces the
    // whole result.
    CTask::m_TaskResult =
        servertask::MovedItem(CTask::m_CurTaskRow, CTask::m_TaskResult.strParentId, etag, 0);
    servertask::FinishRun(true);
}
