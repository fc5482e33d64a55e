// The local file rename (FileRenameTask.h).
#include "engine/Task/FileRenameTask.h"

#include "Logger/XLog.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/TrackFilter.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"

#include <cerrno>

CFileRenameTask::CFileRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CFileRenameTask::CFileRenameTask");
}

CFileRenameTask::~CFileRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CFileRenameTask::~CFileRenameTask");
}

CTask* CFileRenameTask::Make()
{
    return new CFileRenameTask();
}

bool CFileRenameTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CFileRenameTask::PrepareRun");
    bool missing = false;
    if (LocalSourcePresent(m_CurTaskRow.REL_DIR, missing))
        return true;
    if (missing) {
        m_failDetail.SetTaskFailReason(TFR_FILE_GONE);
        RescanBindingOf(m_CurTaskRow.REL_DIR);
    }
    return false;
}

bool CFileRenameTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CFileRenameTask::Run");
    const std::string from = TaskLocalPath(m_CurTaskRow.REL_DIR);
    const std::string to = TaskLocalPath(m_CurTaskRow.NEW_DIR);
    int error = EINVAL;
    if (LeftChangedFileInPlace(m_CurTaskRow, m_TaskResult)) {
        error = 0;
    } else if (!from.empty() && !to.empty()) {
        SetAsideWhatStandsAt(to);
        error = plat::RenameNoReplace(from, to);
        // The item stands at its new place as the engine leaves it: a change of it from now on, before
        // the task ends (the user's rename or deletion of it at once), is the user's.
        if (error == 0)
            TrackFilter::ItemPlaced(to);
    }
    m_bRunSuccess = error == 0;
    m_bRunFinished.store(true, std::memory_order_release);
    return error == 0;
}

bool CFileRenameTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CFileRenameTask::Stop");
    return true;
}
