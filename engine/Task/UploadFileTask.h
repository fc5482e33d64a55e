// CUploadFileTask: puts the whole content of one local file of a sync folder onto the cloud disk (a
// task row of type UPLOAD), as a job of the transfer pool. Run asks the server for an upload
// (SyncUploadFileRequest) and, when the server needs the bytes, starts the transfer (uploadFile), which
// moves them on a thread of the service library and keeps progress and outcome in the transfer record;
// the job then polls QueryProcess until the task reports itself finished.
//
// - Content the server already holds ends at once without a transfer (instant upload). The server makes
//   such a file on the request itself, over a file of that name: a name this side has not synced is
//   first asked about without the digest, and a file another device made there becomes a conflict.
// - A started upload keeps the server's upload task id and address in T_TASK; every later run of the
//   row (a retry, a resume after a pause, a restart) asks the server how many bytes it holds and sends
//   only the rest.
// - A file that replaces a live cloud file of the same name and folder goes up as its new version.
// - When the server no longer lists the upload task, the file counts as uploaded only once the server
//   shows its content id with the file's size and digest; otherwise the upload starts afresh.
//
// The flags are written by the pool's worker and by the command thread (pause, resume): atomics, with
// m_bRunFinished set last (release) and read first (acquire).
#pragma once

#include "engine/Task/Task.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct tagTaskInfo;
struct tagUploadTaskInfo;

class CUploadFileTask : public CTask
{
public:
    CUploadFileTask();
    // Destroys the transfer record once its transfer has ended (waiting up to 5 s); a record whose
    // transfer does not end is left alive, as its thread may still use it.
    ~CUploadFileTask() override;

    static CTask* Make();

    // The local file exists and is not empty, following a pending cloud-side rename or move of it. Gone
    // with its folder, it has the binding scanned again.
    bool PrepareRun() override;
    bool Run() override;
    bool Pause() override;
    bool Resume() override;
    void GetJobResult(tagTaskResult& result) override;
    void QueryProcess() override;
    bool IsRunSuccess() override { return m_bRunSuccess.load(); }
    bool IsRunSuspend() override { return m_bRunSuspend.load(); }
    bool IsRunFinished() override { return m_bRunFinished.load(std::memory_order_acquire); }
    void InitServerRspMember() override;
    void ResetRunFlags() override;
    // True after a try that found no cloud id for the file's folder, at most kMaxFolderWaits times in
    // the task's life (a folder that never comes must not hold the upload for good).
    bool WaitsForFolder() const override;

private:
    // Before the commit: the version the cloud made of a whole upload, which its reply does not name.
    void RecordCloudVersion();
    bool UploadFileRequest();
    // Asks the server, before the upload lock, whether a file of the name stands where a name this
    // side never synced goes up (the question UploadFileRequest would ask under the lock).
    void ProbeNameBeforeLock();
    bool ResumeUploadFile(const std::string& rangeType);
    // The server's state of the row's upload task (blocking); the SDK's result.
    int QueryTaskInfo(std::vector<tagUploadTaskInfo>& tasks);
    // The server's account of the upload once it no longer lists its task: true when the file is there
    // with this size and digest.
    bool ServerHoldsFile(const tagTaskTableRow& row);
    bool SaveLocalInfo(const tagTaskResult& result);
    // Destroys the current transfer record when its transfer has ended; false leaves it alive.
    bool ReleaseTransferRecord(const char* logText, const tagTaskTableRow& row);
    // A new transfer record for the local file starting at offset, and the transfer itself.
    bool StartTransfer(tagTaskTableRow& row, const std::string& header, int64_t offset);
    void Finish(bool success);
    void Fail(tagTaskTableRow& row, int result, const char* text);

    tagTaskInfo* m_pTaskInfo = nullptr;
    int64_t m_llLastDealedSize = 0;
    std::atomic<bool> m_bRunSuspend{false};
    std::atomic<bool> m_bRunSuccess{false};
    std::atomic<bool> m_bRunFinished{false};
    tagTaskResult m_TransferResult;
    std::string m_strDigest; // the MD5 the upload request declared
    int64_t m_nLastQueryMs = 0;
    std::atomic<bool> m_bNoFolderId{false};
    std::atomic<int> m_nFolderWaits{0};
    // What ProbeNameBeforeLock found for m_probedPath: the server's upload task of the question (already
    // dropped when no file of the name was there) and the files of the name it reported.
    std::string m_probedPath;
    std::string m_probeTaskId;
    std::vector<std::string> m_probeOverridden;
};
