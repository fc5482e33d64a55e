// What the upload windows share of the upload protocol once the server has given an upload task: the
// transfer of one local file to the task's address (whole, or from the bytes the server already
// holds), the server's count of the bytes it holds, the cancel of a running transfer and the release of
// a transfer record. No Qt; any thread.
//
// A transfer's range always ends at size - 1 (the last byte), whichever window starts it; the server
// reads the start.
#pragma once

#include "inc/http/TaskInfo.h"

#include <cstdint>
#include <memory>
#include <string>

struct tagUploadTarget
{
    std::string account;
    std::string localPath;
    std::string contentName; // as the server's reply named the file
    std::string taskId;
    std::string contentId;
    std::string url;
    uint64_t size = 0;
};

// Makes the record for the file (done count preset to start), builds the header of the range start..
// size - 1 and hands it to uploadFile. The record is returned in every case, so that the caller owns
// it; the result is uploadFile's. When it is not 0 nothing runs and the record is already ended as a
// failed transfer, so the caller's usual failure road (resume or give up) takes it.
int StartUploadTransfer(const tagUploadTarget& target, uint64_t start, std::unique_ptr<tagTaskInfo>& record);

// The server's view of the task (getUploadTaskInfoN, blocking): listed is false when it lists no task
// (the server finished or forgot it); held is the first file's pgs (0 for a task without files). The
// result is the SDK's.
int QueryUploadedBytes(const tagUploadTarget& target, bool& listed, uint64_t& held);

// Whether the record's transfer has ended (its event, waited for up to waitMs; the event is left as it
// is, so that the release still sees it).
bool UploadTransferEnded(tagTaskInfo& record, int waitMs);

// Stops a running transfer: status "paused" (4) and the file closed under the status lock.
void CancelUploadTransfer(tagTaskInfo& record);

// Frees the record once its transfer has ended (waits up to 5000 ms for its event). A transfer that is
// still running keeps its record: the transport would otherwise write into freed memory.
void ReleaseUploadTransfer(std::unique_ptr<tagTaskInfo>& record);

// Asks the server to drop the upload task and does not wait for the answer (delUploadTask with a
// completion that does nothing).
void DeleteUploadTaskLater(const tagUploadTarget& target);
