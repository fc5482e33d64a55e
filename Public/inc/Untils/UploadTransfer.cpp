// The upload protocol the upload windows share (UploadTransfer.h).
#include "Public/inc/Untils/UploadTransfer.h"

#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"

#include <cstdlib>

using misc::LOG_ERROR;

namespace uploadtransfer {

// Carries one upload from its start to its release. The start call builds a range header, makes
// the record and hands its raw pointer to the SDK, while the caller keeps ownership through the
// unique_ptr. From then on the record is what both sides share: its status stops the transfer and
// its event tells that it has ended. Letting the pointer go without the release call would skip
// the wait for that event. The byte count asked from the server can serve as the start of a
// resumed transfer.
constexpr unsigned long kReleaseWaitMs = 5000;

// The answer may arrive after the caller has gone on, so this completion is a free function that
// touches no state.
void OnUploadTaskDeleted(int& /*result*/) {}

} // namespace uploadtransfer

int StartUploadTransfer(const tagUploadTarget& target, uint64_t start, std::unique_ptr<tagTaskInfo>& record)
{
    XLOG_FUNC_TRACE("StartUploadTransfer");
    tagMakeUploadFileHttpHeaderParam param;
    param.account = target.account;
    param.name = target.contentName;
    param.rangeType = "0";
    param.rangeStart = std::to_string(start);
    // The range end is inclusive. With size 1000 and start 400 the range is 400 to 999 and the
    // length 600. Size 0 is taken apart because 0 - 1 would wrap in an unsigned type.
    param.rangeEnd = std::to_string(target.size == 0 ? 0 : target.size - 1);
    param.contentSize = std::to_string(target.size);
    param.uploadTaskID = target.taskId;
    param.contentLength = std::to_string(target.size - start);
    tagMakeUploadFileHttpHeaderRet header;
    makeUploadFileHttpHeader(param, header);

    record = std::make_unique<tagTaskInfo>(target.localPath, 0, 1, 0);
    record->strHeader = header.header;
    record->strUrl = target.url;
    {
        std::lock_guard lock(record->csProgress);
        record->ullDoneSize = start;
    }
    // An empty header counts as a failed start: uploadFile is not called and the result is -1.
    const int rc = header.header.empty() ? -1 : uploadFile(record.get());
    if (rc != 0) {
        // Nothing runs: the record is ended here, so that it reads as a failed transfer and can go.
        TANSY_LOG(LOG_ERROR, "UploadFile failed! RetCode: %d", rc);
        record->SetStatus(STATUS_FAILED | STATUS_UPLOAD);
        record->Notify();
    }
    return rc;
}

int QueryUploadedBytes(const tagUploadTarget& target, bool& listed, uint64_t& held)
{
    XLOG_FUNC_TRACE("QueryUploadedBytes");
    listed = false;
    held = 0;
    tagSyncUploadTaskInfoPara param;
    param.account = target.account;
    param.taskList.push_back({target.taskId, target.contentId, {}});
    param.ignoreEvent = true;
    std::vector<tagUploadTaskInfo> tasks;
    const int rc = getUploadTaskInfoN(param, tasks, nullptr);
    if (rc != 0) {
        TANSY_LOG(LOG_ERROR, "UploadFile failed! getUploadTaskInfoN RetCode: %d", rc);
        return rc;
    }
    if (tasks.empty())
        return 0;
    listed = true;
    // pgs is decimal text; strtoull turns text that begins with no number into 0.
    if (!tasks[0].fileUploadInfos.empty())
        held = std::strtoull(tasks[0].fileUploadInfos[0].pgs.c_str(), nullptr, 10);
    return 0;
}

bool UploadTransferEnded(tagTaskInfo& record, int waitMs)
{
    // A record without an event counts as ended.
    return record.heventDelete == nullptr || record.heventDelete->Wait(waitMs);
}

void CancelUploadTransfer(tagTaskInfo& record)
{
    std::lock_guard lock(record.csStatus);
    record.SetStatus(STATUS_PAUSE);
}

void ReleaseUploadTransfer(std::unique_ptr<tagTaskInfo>& record)
{
    if (!record)
        return;
    if (!record->WaitTaskEvent(uploadtransfer::kReleaseWaitMs)) {
        TANSY_LOG(LOG_ERROR, "the transfer of %s has not ended; its record is kept",
                  record->strLocalPath.c_str());
        (void)record.release();
        return;
    }
    record.reset();
}

void DeleteUploadTaskLater(const tagUploadTarget& target)
{
    delUploadTask(target.account.c_str(), target.taskId.c_str(), target.contentName.c_str(), "",
                  reinterpret_cast<void*>(&uploadtransfer::OnUploadTaskDeleted));
}
