// The cloud-side file rename task (ServerFileRenameTask.h).
#include "engine/Task/ServerFileRenameTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/PathUtil.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

namespace {

constexpr int kBadName = 9134;

} // namespace

CServerFileRenameTask::CServerFileRenameTask()
{
    XLOG_FUNC_TRACE("CServerFileRenameTask::CServerFileRenameTask");
}

CServerFileRenameTask::~CServerFileRenameTask()
{
    XLOG_FUNC_TRACE("CServerFileRenameTask::~CServerFileRenameTask");
}

CTask* CServerFileRenameTask::Make()
{
    return new CServerFileRenameTask();
}

bool CServerFileRenameTask::PrepareRun()
{
    XLOG_FUNC_TRACE("CServerFileRenameTask::PrepareRun");
    return !GetTaskRow().NEW_DIR.empty();
}

bool CServerFileRenameTask::Run()
{
    XLOG_FUNC_TRACE("CServerFileRenameTask::Run");
    const tagTaskTableRow row = GetTaskRow();
    if (row.FILE_ID.empty()) {
        tagRemoteRow remote;
        remote.REMOTE_NAME = GetFileName(row.NEW_DIR, true);
        remote.REMOTE_PATH = GetFileDir(row.NEW_DIR);
        CUserDB* db = OpenUserDB();
        if (db && db->SelectByNameAndPath(remote)) {
            servertask::FinishRun(true);
            return true;
        }
        // An update without a content id names no file; it is never sent.
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Rename file failed! No cloud id for %s", row.REL_DIR.c_str());
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        servertask::FinishRun(false);
        return false;
    }
    tagUpdateContentInfoParam param;
    param.MSISDN = servertask::Account();
    param.contentID = row.FILE_ID;
    param.contentName = GetFileName(row.NEW_DIR, true);
    param.Desc = "Update";
    param.ignoreEvent = true;
    const int rc = updateFile(param, AwaitCallback<&CServerFileRenameTask::RenameCallBack>(), nullptr);
    if (rc != 0)
        servertask::NotSent(m_failDetail, rc, "Rename file failed! RetCode: %d");
    return rc == 0;
}

bool CServerFileRenameTask::Stop()
{
    XLOG_FUNC_TRACE("CServerFileRenameTask::Stop");
    return true;
}

void CServerFileRenameTask::RenameCallBack(int code, const tagUpdateContentInfoRet& ret)
{
    XLOG_FUNC_TRACE("CServerFileRenameTask::RenameCallBack");
    const tagTaskTableRow& row = CTask::m_CurTaskRow;
    if (code == 0) {
        CTask::m_TaskResult =
            servertask::MovedItem(row, CTask::GetParentId(row.REL_DIR), ret.fileEtag, row.TOTAL_SIZE);
        return servertask::FinishRun(true);
    }
    if (servertask::IsCode(code, kBadName)) {
        // The local file keeps the name the cloud refused; the row follows it.
        if (CUserDB* db = OpenUserDB()) {
            tagLocalRow local;
            local.FILE_ID = row.FILE_ID;
            if (db->CLocalT::SelectByFileId(local)) {
                local.LOCAL_NAME = GetFileName(row.NEW_DIR, true);
                db->UpdateLocalTableByLocalId(local);
            }
        }
    }
    servertask::FailRun(code);
}
