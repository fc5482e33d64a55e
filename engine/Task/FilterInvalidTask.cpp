// The invalid-task filter of the runner (RunTask.h): drops rows that name no item or an item of a
// folder that is no longer bound.
#include "engine/Task/RunTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "platform/misc/TextLog.h"

bool CRunTask::FilterInvalidTask(tagTaskTableRow& row)
{
    XLOG_FUNC_TRACE("CRunTask::FilterInvalidTask");
    CUserDB* db = EngineDatabases().pUserDB;
    if (!db || !db->IsOpen())
        return false;
    if (row.REL_DIR.empty()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "RelDir为空，无需生成任务！");
        return false;
    }
    if (row.TYPE != DOWNLOAD_VERSION && row.REL_DIR.size() > 1) {
        const size_t idEnd = row.REL_DIR.find('/', 1);
        tagSyncDirRow binding;
        binding.REMOTE_ID = row.REL_DIR.substr(1, idEnd == std::string::npos ? std::string::npos : idEnd - 1);
        if (!db->CSyncDirT::SelectByRemoteId(binding)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s已解绑，无需生成任务！", row.REL_DIR.c_str());
            return false;
        }
    }
    return true;
}
