// The local folder creation (CreateDirTask.h).
#include "engine/Task/CreateDirTask.h"

#include "Logger/XLog.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/LocalTaskUtil.h"
#include "platform/misc/TextLog.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// 0 when the folder was made, else an errno value; a file or link in the way is EEXIST.
int MakeDir(const std::string& full)
{
    if (LocalItemExists(full))
        return EEXIST;
    const std::string folder = GetFileDir(full);
    if (!IsLocalDir(folder))
        CreateDirectoryRecursive(folder);
    return ::mkdir(full.c_str(), 0777) == 0 ? 0 : errno;
}

} // namespace

CCreateDirTask::CCreateDirTask()
{
    XLOG_FUNC_TRACE("CCreateDirTask::CCreateDirTask");
}

CCreateDirTask::~CCreateDirTask()
{
    XLOG_FUNC_TRACE("CCreateDirTask::~CCreateDirTask");
}

CTask* CCreateDirTask::Make()
{
    return new CCreateDirTask();
}

bool CCreateDirTask::PrepareRun()
{
    XLOG_FUNC_TRACE("CCreateDirTask::PrepareRun");
    if (!RecordedParentGone(m_CurTaskRow.REL_DIR))
        return true;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Parent gone here, not made again: %s", m_CurTaskRow.REL_DIR.c_str());
    RescanBindingOf(m_CurTaskRow.REL_DIR);
    return false;
}

bool CCreateDirTask::Run()
{
    XLOG_FUNC_TRACE("CCreateDirTask::Run");
    const std::string full = TaskLocalPath(m_CurTaskRow.REL_DIR);
    int error = EINVAL;
    if (!full.empty())
        error = IsLocalDir(full) ? 0 : MakeDir(full); // a folder there already is success
    if (error != 0)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "CreateDirectory Error! Error code:%d", error);
    m_bRunSuccess = error == 0;
    m_bRunFinished.store(true, std::memory_order_release);
    return error == 0;
}

bool CCreateDirTask::Stop()
{
    XLOG_FUNC_TRACE("CCreateDirTask::Stop");
    return true;
}
