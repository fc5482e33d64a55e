// Uploads that would drop an unseen cloud version (UnseenCloudVersion.h).
#include "engine/Task/UnseenCloudVersion.h"

#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/PathUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/Task.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <strings.h>

bool ReplacesUnseenCloudVersion(const tagTaskTableRow& row)
{
    CUserDB* db = OpenUserDB();
    if (!db)
        return false;
    std::string fileId = row.FILE_ID;
    tagRemoteRow remote;
    remote.REMOTE_NAME = GetFileName(row.REL_DIR, true);
    remote.REMOTE_PATH = GetFileDir(row.REL_DIR);
    if (db->SelectByNameAndPath(remote) && !remote.REMOTE_ID.empty())
        fileId = remote.REMOTE_ID;
    if (fileId.empty())
        return false;

    tagContentInfo info;
    if (const int rc = servertask::AskCloudFile(fileId, info); rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "上传前查询云端版本失败 %s: %d", row.REL_DIR.c_str(), rc);
        return false;
    }
    if (info.tombstoned == "1")
        return false;
    if (SameKnownDigest(info.digest, Md5Of(CTask::GetSyncDir(row.REL_DIR))))
        return false;
    // A live file the base records nothing of was never synced here (made anew on the cloud since the
    // file of the name was deleted there, its download not run yet): all of its content is unseen.
    tagBaseRow base;
    base.FILE_ID = fileId;
    const bool syncedHere = db->CBaseT::SelectByFileId(base);
    if (syncedHere && !IsUnseenCloudVersion(fileId, info.fileVersion))
        return false;
    TANSY_SYNC_LOG(misc::LOG_WARN, "云端文件%s有未同步的版本 %s%s，上传改为冲突处理", row.REL_DIR.c_str(),
                   info.fileVersion.c_str(), syncedHere ? "" : " (never synced here)");
    return true;
}

bool IsUnseenCloudVersion(const std::string& fileId, const std::string& version)
{
    // Without a version in the base there is nothing to tell an unseen version by: the upload goes as
    // it always did.
    CUserDB* db = OpenUserDB();
    tagBaseRow base;
    base.FILE_ID = fileId;
    if (!db || fileId.empty() || version.empty() || !db->CBaseT::SelectByFileId(base) ||
        base.BASE_FILEVERSION.empty())
        return false;
    return base.BASE_FILEVERSION != version;
}

bool CloudHoldsUnseenVersion(const std::string& fileId)
{
    if (fileId.empty())
        return false;
    tagContentInfo info;
    return servertask::AskCloudFile(fileId, info) == 0 && info.tombstoned != "1" &&
           IsUnseenCloudVersion(fileId, info.fileVersion);
}

void HandOverToConflict(const tagTaskTableRow& row)
{
    tagTaskTableRow ended = row;
    ended.STATE = TASK_FAILED;
    CTask::UpdateTaskRow(ended);

    tagTaskTableRow conflict;
    conflict.TYPE = CLASH;
    conflict.STATE = TASK_WAITING;
    conflict.REL_DIR = row.REL_DIR;
    conflict.TOTAL_SIZE = row.TOTAL_SIZE;
    CUserDB* db = OpenUserDB();
    tagRemoteRow remote;
    remote.REMOTE_NAME = GetFileName(row.REL_DIR, true);
    remote.REMOTE_PATH = GetFileDir(row.REL_DIR);
    conflict.FILE_ID = db && db->SelectByNameAndPath(remote) ? remote.REMOTE_ID : row.FILE_ID;
    if (CRunTask* runner = CRunTask::GetInstance())
        runner->AddRunTaskItem(conflict, true);
}
