// The local folder creation (CreateDirTask.h).
#include "engine/Task/CreateDirTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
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
    const std::string& relDir = m_CurTaskRow.REL_DIR;
    const std::string parentRel = GetFileDir(relDir);
    if (parentRel.size() < 2)
        return true;
    const std::string parentStored = parentRel.substr(0, parentRel.size() - 1);
    const std::string parent = TaskLocalPath(parentStored);
    CUserDB* db = EngineDatabases().pUserDB;
    if (parent.empty() || LocalItemExists(parent) || !db || !db->IsOpen())
        return true;
    tagLocalRow recorded;
    recorded.LOCAL_RELPATH = GetFileDir(parentStored);
    recorded.LOCAL_NAME = GetFileName(parentStored, true);
    if (!db->CLocalT::SelectByPathAndName(recorded))
        return true; // a parent new from the cloud too, its own creation still to come
    TANSY_SYNC_LOG(misc::LOG_INFO, "Parent gone here, not made again: %s", relDir.c_str());
    RescanBindingOf(relDir);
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
