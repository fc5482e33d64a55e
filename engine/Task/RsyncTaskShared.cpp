// What the incremental transfers share (RsyncTaskShared.h).
#include "engine/Task/RsyncTaskShared.h"

#include "Public/inc/Database/UserDB.h"
#include "engine/DeltaIo.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/DownloadFileTask.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/UploadFileTask.h"
#include "engine/TaskQueue.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <unistd.h>

namespace rsynctask {

CTempFile::CTempFile(const std::string& name) : m_path(MakeTempFileName("Tansy", name)) {}

// The path is kept, so the destructor's call after an earlier Remove merely finds nothing to
// delete.
void CTempFile::Remove()
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

bool ReadDeltaSize(const std::string& text, int64_t& value)
{
    value = 0;
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value cannot overflow. The number reached is left in value:
        // "30000000000" stops at 3000000000, and DeltaDownload, seeing false with value at or over
        // the limit, chooses a full download instead of failing.
        if (value >= kDeltaSizeLimit)
            return false;
    }
    return true;
}

std::string LocalMd5(const std::string& relDir, const std::string& path)
{
    tagLocalRow local;
    local.LOCAL_RELPATH = GetFileDir(relDir);
    local.LOCAL_NAME = GetFileName(relDir, true);
    CUserDB* db = OpenUserDB();
    // Without a database, a row, a stored digest or an equal modify time, the whole file is read
    // instead.
    if (db && db->CLocalT::SelectByPathAndName(local) && !local.MD5.empty() &&
        GetFileModifyTime(path) == local.LOCAL_TIME)
        return local.MD5;
    return Md5Of(path);
}

void HandOverToFullTransfer(int type, int64_t totalSize)
{
    // A reference, so the edits below change the process-wide current row, which is then copied to
    // the new task.
    tagTaskTableRow& row = CTask::m_CurTaskRow;
    TANSY_SYNC_LOG(misc::LOG_INFO, "%s改为全量%s", row.REL_DIR.c_str(), type == UPLOAD ? "上传" : "下载");
    row.TYPE = type;
    row.TOTAL_SIZE = totalSize;
    row.DEALED_SIZE = 0;
    row.STATE = TASK_WAITING;
    row.TRYTIMES = 0;
    CTask* task = type == UPLOAD ? CUploadFileTask::Make() : CDownloadFileTask::Make();
    task->SetTaskRow(row);
    CRunTask::GetInstance()->AddRunTaskItem(row, false);
    // The queue owns the task once it accepts it; a refused one is still ours to delete.
    if (!CTaskQueue::GetInstance()->PushTask(task))
        delete task;
    servertask::FinishRun(false);
}

} // namespace rsynctask
