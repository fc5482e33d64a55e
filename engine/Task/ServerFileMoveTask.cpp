// The cloud-side file move task (ServerFileMoveTask.h).
#include "engine/Task/ServerFileMoveTask.h"

#include "Logger/XLog.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

// Moves a file on the cloud disk: Run looks up the destination folder and sends the move, and
// FileMoveCallback turns the answer into the task result. The destination id travels between them
// in REMARK of the static current row, so that row must stay in place until the callback has run.
// PrepareRun comes first and turns away rows that lack the new path or the file id.
CServerFileMoveTask::CServerFileMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileMoveTask::CServerFileMoveTask");
}

CServerFileMoveTask::~CServerFileMoveTask()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileMoveTask::~CServerFileMoveTask");
}

CTask* CServerFileMoveTask::Make()
{
    return new CServerFileMoveTask();
}

bool CServerFileMoveTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileMoveTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    return !row.NEW_DIR.empty() && !row.FILE_ID.empty();
}

bool CServerFileMoveTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileMoveTask::Run");
    const tagTaskTableRow row = GetTaskRow();
    const std::string target = servertask::MoveTarget(m_failDetail, row);
    if (target.empty())
        return false;
    // This changes the shared row, not the local copy taken above, so SendMove still gets the copy
    // with its earlier REMARK.
    m_CurTaskRow.REMARK = target; // before the request: the callback reads it
    return servertask::SendMove(m_failDetail, row, target, false,
                                AwaitCallback<&CServerFileMoveTask::FileMoveCallback>(),
                                "Move file failed! RetCode: %d");
}

bool CServerFileMoveTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileMoveTask::Stop");
    return true;
}

void CServerFileMoveTask::FileMoveCallback(int code, const tagMoveContentCatalogRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CServerFileMoveTask::FileMoveCallback");
    // A file already at the destination (9457) counts as moved; other nonzero codes fail the run.
    if (code != 0 && !servertask::IsCode(code, servertask::kMovedInPlace)) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "ServerFileMove failed. ErrorCode : %d", code);
        return servertask::FailRun(code);
    }
    const tagTaskTableRow& row = CTask::m_CurTaskRow;
    // With 9457 or an empty list the etag stays empty, and front() is not called.
    const std::string etag = code == 0 && !ret.liteContentInfoList.empty()
                                 ? ret.liteContentInfoList.front().fileEtag
                                 : std::string();
    // The size comes from the task row, as a move does not change the file's content.
    CTask::m_TaskResult = servertask::MovedItem(row, row.REMARK, etag, row.TOTAL_SIZE);
    servertask::FinishRun(true);
}
