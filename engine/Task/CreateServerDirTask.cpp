// The cloud-side folder creation task (CreateServerDirTask.h).
#include "engine/Task/CreateServerDirTask.h"

#include "Logger/XLog.h"
#include "engine/PathUtil.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/Task/ServerTaskShared.h"
#include "platform/core/PlainName.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <sys/stat.h>

namespace {

// The deepest level a folder of a sync folder may have on the cloud.
constexpr int kMaxCatalogNum = 9;
// Tries that found the parent's cloud id missing and did not count, at most, in a task's life (the
// parent's creation may itself fail again and again).
constexpr int kMaxParentWaits = 10;

// stat follows links, so a link to a folder counts as one; an empty path or a failed stat gives
// false.
bool IsDirectory(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CCreateServerDirTask::CCreateServerDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateServerDirTask::CCreateServerDirTask");
}

CCreateServerDirTask::~CCreateServerDirTask()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateServerDirTask::~CCreateServerDirTask");
}

CTask* CCreateServerDirTask::Make()
{
    return new CCreateServerDirTask();
}

bool CCreateServerDirTask::PrepareRun()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateServerDirTask::PrepareRun");
    const tagTaskTableRow row = GetTaskRow();
    if (!IsDirectory(GetSyncDir(row.REL_DIR))) {
        // The folder vanished after the task was queued, so nothing is sent to the cloud; the
        // helper deals with the case where a folder above it went too.
        RescanWhenGoneWithItsFolder(row.REL_DIR);
        return false;
    }
    // Level 9 still passes and level 10 is refused, with a reason of its own so that the failure
    // can be told from others.
    if (row.CATALOG_NUM > kMaxCatalogNum) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "%s: folder level %d is too deep", row.REL_DIR.c_str(),
                       row.CATALOG_NUM);
        m_failDetail.SetTaskFailReason(TFR_DIR_TOO_DEEP);
        return false;
    }
    return true;
}

bool CCreateServerDirTask::Run()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateServerDirTask::Run");
    return CreateDir();
}

bool CCreateServerDirTask::Stop()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateServerDirTask::Stop");
    return true;
}

bool CCreateServerDirTask::CreateDir()
{
    XLOG_FUNC_TRACE_DETAIL("CCreateServerDirTask::CreateDir");
    const tagTaskTableRow row = GetTaskRow();
    // Looked up again on every try, so a try made after the parent got its cloud id can go ahead
    // where an earlier one failed.
    const std::string parent = GetParentId(row.REL_DIR);
    // Written on each try, not just on failure, so that WaitsForFolder speaks of the latest try
    // and not of an old one.
    m_bNoParentId = parent.empty();
    if (parent.empty()) {
        ++m_nParentWaits;
        m_failDetail.SetTaskFailReason(TFR_SYNC_EXCEPTION);
        TANSY_SYNC_LOG(misc::LOG_ERROR, "CreateServerDirTask failed, ParentId is empty!");
        // No request went out, so no callback will come to end the run; it has to be ended here.
        servertask::FinishRun(false);
        return false;
    }
    tagCreateCatalogParam param;
    param.parentcatalogID = parent;
    param.newcatalogName = GetFileName(row.REL_DIR, true);
    param.ownerMSISDN = servertask::Account();
    param.ignoreEvent = true;
    // AwaitCallback is evaluated before mkdir is entered, so the slot is already awaited even if
    // the answer arrives before mkdir returns. On 0 the run stays open until MkDirCallBack
    // finishes it.
    const int rc = mkdir(param, AwaitCallback<&CCreateServerDirTask::MkDirCallBack>());
    if (rc != 0)
        servertask::NotSent(m_failDetail, rc, "CreateServerDirTask failed, errCode: %d");
    return rc == 0;
}

bool CCreateServerDirTask::WaitsForFolder() const
{
    // The count is never reset: the tenth try without a parent id still returns true (10 <= 10),
    // the eleventh returns false and counts like any other failure.
    return m_bNoParentId.load() && m_nParentWaits.load() <= kMaxParentWaits;
}

void CCreateServerDirTask::MkDirCallBack(int code, const tagCreateCatalogRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CCreateServerDirTask::MkDirCallBack");
    // Ends as a success without touching m_TaskResult, since this path takes no folder details
    // from the reply.
    if (code == servertask::kRequestRepeated)
        return servertask::FinishRun(true);
    if (code != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Mkdir failed, errCode: %d", code);
        return servertask::FailRun(code);
    }
    const tagCatalogInfo& info = ret.catalogInfo;
    // Checked before anything is stored, because the cloud's name, which may differ from the one
    // requested, becomes the result's strName.
    if (!plat::IsPlainName(info.catalogName)) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Mkdir failed, the cloud named the folder unusably");
        return servertask::FailRun(TFR_SYNC_EXCEPTION);
    }
    tagTaskResult& result = CTask::m_TaskResult;
    result.strFileId = info.catalogID;
    result.strParentId = info.parentCatalogID;
    result.strName = info.catalogName;
    // The path comes from the task row, as the code takes only ids, name and tag from the reply.
    result.strFolderPath = GetFileDir(CTask::m_CurTaskRow.REL_DIR);
    result.strEtag = info.dirEtag;
    // Comes last: the result must be complete before the run is reported finished.
    servertask::FinishRun(true);
}
