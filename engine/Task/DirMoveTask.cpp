// The local folder move (DirMoveTask.h).
#include "engine/Task/DirMoveTask.h"

#include "Logger/XLog.h"
#include "engine/Task/LocalTaskUtil.h"
#include "platform/misc/TextLog.h"

// Refuses a folder move in PrepareRun unless FolderSourceAsTold accepts REL_DIR; otherwise Run
// hands the whole task row to MoveLocalDir, and a result of 0 is the one that counts as success.
CDirMoveTask::CDirMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDirMoveTask::CDirMoveTask");
}

CDirMoveTask::~CDirMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDirMoveTask::~CDirMoveTask");
}

CTask* CDirMoveTask::Make()
{
    return new CDirMoveTask();
}

bool CDirMoveTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CDirMoveTask::PrepareRun");
    return FolderSourceAsTold(m_CurTaskRow.REL_DIR);
}

bool CDirMoveTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDirMoveTask::Run");
    const int error = MoveLocalDir(m_CurTaskRow);
    if (error != 0)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Move dir Error! Error code:%d", error);
    m_bRunSuccess = error == 0;
    // Stored after m_bRunSuccess and with release order, so a thread that reads it with acquire
    // order sees the outcome too.
    m_bRunFinished.store(true, std::memory_order_release);
    return error == 0;
}

bool CDirMoveTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CDirMoveTask::Stop");
    return true;
}
