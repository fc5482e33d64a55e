// CDownloadFileTask: brings one cloud file into its place in a sync folder (a task row of type
// DOWNLOAD), as a job of the transfer pool. Run decides how the file is obtained; the job then polls
// QueryProcess until the task reports itself finished.
//
// - A local file with the same content anywhere in the sync folders is copied instead (no overwrite),
//   and the copy is kept only when its digest is the cloud's.
// - Otherwise the service library downloads into a hidden temporary file beside the target
//   ("." + name + ".~$tansy_tmp", ignored by the file filter); an interrupted transfer resumes from the
//   temporary file's size with a range.
// - The temporary file is moved into place only when its digest is the cloud's (when the cloud names
//   one); a wrong one is deleted and the file fetched again from the start.
// - The task row's FILE_VERSION records which content the temporary file belongs to (stored before the
//   first byte comes), so that bytes of an older version are never resumed into a newer one.
// - When the folder the row names is gone here and the cloud's row puts the item in a folder that stands
//   here in step (a folder renamed or moved since the download was queued), the file goes there. When
//   the folder was here and is gone (FolderGoneHere: renamed or deleted here, not told yet, also while
//   the cloud renamed it), it is not made again: the run settles with nothing to commit and the binding
//   is scanned again.
// - A differing local file is moved aside to its conflict-backup name before the download takes its
//   place; nothing is ever renamed or copied over an existing file.
//
// The flags are written by the pool's worker and by the command thread (pause, resume): atomics, with
// m_bRunFinished set last (release) and read first (acquire).
#pragma once

#include "engine/Task/Task.h"

#include <atomic>
#include <cstdint>
#include <string>

struct tagTaskInfo;

class CDownloadFileTask : public CTask
{
public:
    CDownloadFileTask();
    // Destroys the transfer record once its transfer has ended (waiting up to 5 s); a record whose
    // transfer does not end is left alive, as its thread may still use it.
    ~CDownloadFileTask() override;

    static CTask* Make();

    bool Run() override;
    bool Pause() override;
    bool Resume() override;
    void GetJobResult(tagTaskResult& result) override;
    void QueryProcess() override;
    bool IsRunSuccess() override { return m_bRunSuccess.load(); }
    bool IsRunSuspend() override { return m_bRunSuspend.load(); }
    bool IsRunFinished() override { return m_bRunFinished.load(std::memory_order_acquire); }

    // The hidden temporary file a download of the target is written into, in the target's folder.
    static std::string TempPath(const std::string& target);
    // The cloud lists the row's item with another content than the one its last transfer fetched (the
    // row's FILE_VERSION): the cloud wrote the file again while the download ran.
    static bool CloudListsAnotherVersion(const tagTaskTableRow& row);

private:
    enum class ECopy
    {
        Copied,
        Failed,
        Differs, // not the cloud's content (a copy made is removed again): the file is downloaded
    };

    void Download();
    // Moves the row (and its place on the write list) to relPath, where its folder is now.
    void FollowFolder(tagTaskTableRow& row, const std::string& relPath);
    // The file's folder, recorded here, is gone (renamed or deleted here, not told yet): it is not made
    // again, or it would stand beside the renamed one. The run ends with nothing to commit and the
    // binding is scanned again: the scan tells the folder's change, and the comparison after it brings
    // the file to where the folder stands now.
    void LeaveForTheFoldersChange(const tagTaskTableRow& row);
    void DownloadFile(const tagRemoteRow& remote);
    // Puts the temporary file (whose digest is tempMd5) in place of the target.
    bool MoveDownloadFile(const std::string& tempMd5);
    ECopy CopyLocalFile(const tagLocalRow& local, const tagTaskTableRow& row, const std::string& md5);
    bool DeleteTempFile();
    // A finished transfer: checks the temporary file against the version fetched and moves it into place.
    void SettleTransfer(tagTaskTableRow& row);
    // After a failed transfer: when the cloud holds another version than the one fetched (the one
    // fetched may be gone from it), the row is brought to the current one for the next try.
    void FetchCurrentVersionNextTime();
    void ReleaseTransferRecord();
    void FillResult(const tagRemoteRow& remote);
    void Finish(bool success);

    tagTaskInfo* m_pTaskInfo = nullptr;
    int64_t m_llLastDealedSize = 0;
    int64_t m_nLastQueryMs = 0;
    std::atomic<bool> m_bRunSuspend{false};
    std::atomic<bool> m_bRunSuccess{false};
    std::atomic<bool> m_bRunFinished{false};
    std::atomic<bool> m_bTransferStarted{false};
    tagTaskResult m_TransferResult;
    // The cloud's row as the transfer began: the version it fetches, and the size and digest the bytes
    // are checked against (the listing may name a newer version by the time they are in).
    tagRemoteRow m_fetched;
};
