// The local folder rename (DirRenameTask.h).
#include "engine/Task/DirRenameTask.h"

#include "Logger/XLog.h"
#include "engine/Task/LocalTaskUtil.h"
#include "platform/misc/TextLog.h"

// Carries out a folder rename with the same helpers as a move: FolderSourceAsTold decides in
// PrepareRun whether the task may go on, then Run lets MoveLocalDir do the work and turns its
// error code into the outcome flags.
CDirRenameTask::CDirRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDirRenameTask::CDirRenameTask");
}

CDirRenameTask::~CDirRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CDirRenameTask::~CDirRenameTask");
}

CTask* CDirRenameTask::Make()
{
    return new CDirRenameTask();
}

bool CDirRenameTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CDirRenameTask::PrepareRun");
    return FolderSourceAsTold(m_CurTaskRow.REL_DIR);
}

bool CDirRenameTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CDirRenameTask::Run");
    const int error = MoveLocalDir(m_CurTaskRow);
    if (error != 0)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Rename dir Error! Error code:%d", error);
    m_bRunSuccess = error == 0;
    // The outcome must be set before this flag: the release store makes it visible to a thread
    // that acquires the flag.
    m_bRunFinished.store(true, std::memory_order_release);
    return error == 0;
}

bool CDirRenameTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CDirRenameTask::Stop");
    return true;
}
