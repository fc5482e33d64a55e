// The cloud-side folder rename task (ServerDirRenameTask.h).
#include "engine/Task/ServerDirRenameTask.h"

#include "Logger/XLog.h"
#include "engine/PathUtil.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

// Renames a folder on the cloud disk: Run sends the folder's id with its new name, and
// RenameCallBack turns the answer into the task result. The two share the static current row of
// CTask, which the callback reads for the old path. PrepareRun must have accepted the row, because
// Run uses both fields unchecked.
CServerDirRenameTask::CServerDirRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirRenameTask::CServerDirRenameTask");
}

CServerDirRenameTask::~CServerDirRenameTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirRenameTask::~CServerDirRenameTask");
}

CTask* CServerDirRenameTask::Make()
{
    return new CServerDirRenameTask();
}

bool CServerDirRenameTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirRenameTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    return !row.NEW_DIR.empty() && !row.FILE_ID.empty();
}

bool CServerDirRenameTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirRenameTask::Run");
    const tagTaskTableRow row = GetTaskRow();
    tagUpdateCatalogInfoParam param;
    param.MSISDN = servertask::Account();
    param.catalogID = row.FILE_ID;
    // Only the name from the new path is sent; the folder itself is identified by catalogID.
    param.catalogName = GetFileName(row.NEW_DIR, true);
    param.ignoreEvent = true;
    const int rc = updateCatalogInfo(param, AwaitCallback<&CServerDirRenameTask::RenameCallBack>());
    if (rc != 0)
        servertask::NotSent(m_failDetail, rc, "Rename dir failed! RetCode: %d");
    // True means only that the request was accepted; whether the rename worked is decided in
    // RenameCallBack.
    return rc == 0;
}

bool CServerDirRenameTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirRenameTask::Stop");
    return true;
}

void CServerDirRenameTask::RenameCallBack(int code, const tagUpdateCatalogInfoRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CServerDirRenameTask::RenameCallBack");
    // An answer of 200000408 goes on as success, so repeating a rename that was already made does
    // not fail the task.
    if (code != 0 && code != servertask::kRequestRepeated)
        return servertask::FailRun(code);
    const tagTaskTableRow& row = CTask::m_CurTaskRow;
    // A rename leaves the folder under the same parent, so the old path still gives the right
    // parent id. The etag is taken only for code 0 and stays empty for a repeated request.
    CTask::m_TaskResult = servertask::MovedItem(row, CTask::GetParentId(row.REL_DIR),
                                                code == 0 ? ret.dirEtag : std::string(), 0);
    servertask::FinishRun(true);
}
