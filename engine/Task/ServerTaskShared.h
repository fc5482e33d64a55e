// What the cloud-side operation tasks (CDeleteServerFileTask ... CCreateServerDirTask) share: they run
// on the runner thread one at a time, send one request with the ignore-event flag, and finish in the
// request's callback on the service library's thread through CTask's process-wide run state. The
// callback writes the result and the failure reason first and sets m_bRunFinished last (release).
#pragma once

#include "engine/Task/Task.h"

#include <cstdint>
#include <string>

struct tagContentInfo;

namespace servertask {

// The cloud's recycle bin, a virtual folder: operation 2 puts the items listed into it.
inline constexpr const char* kRecycleBin = "00019700101000000054";
inline constexpr int kOprIntoRecycleBin = 2;
// Result codes that leave the cloud as the task wanted it.
inline constexpr int kItemGone = 9438;             // deleted already
inline constexpr int kMovedInPlace = 9457;         // in the destination already
inline constexpr int kBadRequest = 200000400;      // the item is no longer there to change
inline constexpr int kRequestRepeated = 200000408; // the same change made already
inline constexpr int kNoSuchContent = 29400;       // no live file of that id on the disk

// The signed-in account, as the requests name it.
std::string Account();

// The engine's short form of a server result code: the disk family's long codes (204009457) by the
// remainder of 100000 that carries their reason (9457), as the error texts read them; others as given.
int ShortCode(int code);
// Whether a result code is the short code `shortCode` (9438, 9457, ...) in either form.
bool IsCode(int code, int shortCode);

// The cloud's word on the file of this id as it stands now (its digest, size, version, whether it is
// deleted) into info; the request's result code (0 when answered). Blocks for one request.
int AskCloudFile(const std::string& fileId, tagContentInfo& info);
// Whether AskCloudFile's result code and answer say the file is gone (deleted, or no live file of that
// id); false for any other failure to ask.
bool AnswerSaysLost(int code, const tagContentInfo& info);
// Whether the cloud no longer holds a live file of this id (deleted meanwhile); false when the cloud
// cannot be asked. Blocks for one request.
bool CloudLostFile(const std::string& fileId);

// Whether a cloud deletion's item (a folder when `folder`) stands at another place here than the one
// deleted, in step with the cloud: its local, base and cloud rows name that place, and such an item is
// there. The deletion is older than that place: a download of the item where the cloud had moved it,
// queued before the tracker told of the deletion; or a comparison that read the tables before this
// side's own rename of the item, or of a folder above it, committed, and found it gone from its old
// place (below a renamed folder, the local row may be a scan's of no id at that place). Sent, it would
// take the item from the cloud and leave it here only.
bool StandsInStepElsewhere(const tagTaskTableRow& row, bool folder);

// Ends the run: the outcome first, then the finished flag (release).
void FinishRun(bool success);
// A callback's failure: the reason (of the short code) into the current row, then the end of the run.
void FailRun(int code);
// A request that could not be sent: logs the format with the code, records the reason, ends the run.
void NotSent(TaskFailDetail& detail, int code, const char* format);

// Sends the row's item (a folder when `folder`) into the recycle bin with `callback`; false, with the
// run ended, when the request is not sent.
bool SendToRecycleBin(TaskFailDetail& detail, const tagTaskTableRow& row, bool folder, void* callback,
                      const char* notSentFormat);
// The id of the folder NEW_DIR lies in; empty, with the run ended (reason 3), while it has none yet.
std::string MoveTarget(TaskFailDetail& detail, const tagTaskTableRow& row);
// Sends the move of the row's item (a folder when `folder`) into target with `callback`; false, with the
// run ended, when the request is not sent.
bool SendMove(TaskFailDetail& detail, const tagTaskTableRow& row, const std::string& target, bool folder,
              void* callback, const char* notSentFormat);

// The item as a rename or move of the current row leaves it: named and placed by NEW_DIR, under
// `parentId`, with the modify time the sync base records for it (the file's own when it has none).
tagTaskResult MovedItem(const tagTaskTableRow& row, const std::string& parentId, const std::string& etag,
                        int64_t size);

} // namespace servertask
