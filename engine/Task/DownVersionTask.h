// CDownVersionTask: downloads one stored version of a cloud file to a local path the user chose (a task
// row of type DOWNLOAD_VERSION: FILE_ID, FILE_VERSION, the absolute target in REL_DIR and the version's
// size in TOTAL_SIZE), on the runner thread. The transfer runs on the service library's thread into a
// hidden temporary file beside the target and is polled once a second by the engine's timer (CTimer),
// which reports progress; the finished file takes the target's place as a download does (PlaceDownload.h).
// Nothing is written into the sync tables.
//
// - The temporary file's name carries the content id and version it holds, so bytes of another version
//   are never resumed or delivered; such files of the same target are removed when a download starts.
// - An interrupted transfer resumes from the temporary file's size with a range (a server that answers
//   the whole file instead starts it over); the file is moved into place only when it has exactly
//   TOTAL_SIZE bytes, and one that has more is removed.
// - A pause ends the run stopped (the transfer cancelled, the temporary file kept) and the runner keeps
//   the task; the resume puts it back at the head of the queue and it continues from the file's size.
//
// The poll runs on the timer's thread, Pause and Resume on the command thread, the rest on the runner
// thread; the transfer record and the run's end are kept under the task's lock, and the run state reaches
// the runner through CTask's run flags, m_bRunFinished last.
#pragma once

#include "engine/Task/Task.h"
#include "engine/Timer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct tagTaskInfo;

class CDownVersionTask : public CTask, public ITimerNotify
{
public:
    CDownVersionTask();
    // Stops the timer and destroys the transfer record once its transfer has ended (waiting up to 5 s);
    // a record whose transfer does not end is left alive, as its thread may still use it.
    ~CDownVersionTask() override;

    static CTask* Make();

    bool Run() override;
    bool Stop() override;
    bool Pause() override;
    bool Resume() override;

    int TimerNotify(void* context) override;
    void TimerFinishNotify() override;

    // The hidden temporary file of the version (fileId, version) of the target, in the target's folder.
    static std::string TempPath(const std::string& target, const std::string& fileId,
                                const std::string& version);

private:
    enum class EEnd
    {
        Success,
        Failure,
        Suspend,
    };

    void DownVersion();
    // Puts the complete temporary file in place of the target.
    bool MoveDownloadFile(const std::string& temp);
    // The temporary file's state after a finished transfer: moved into place, or why not.
    EEnd Settle();
    void ReleaseTransferRecord();
    // Decides the run's end once (under m_lock); Publish then hands it to the runner.
    bool Decide(EEnd end);
    void Publish();
    // Decides and publishes the end on the runner thread (no poll runs).
    void EndNow(EEnd end);

    std::mutex m_lock; // the transfer record, the decision
    tagTaskInfo* m_pTaskInfo = nullptr;
    int64_t m_llLastDealedSize = 0;
    bool m_bRunning = false; // a run is under way and its end not decided
    EEnd m_end = EEnd::Failure;
    bool m_bPublish = false;   // a poll decided the end; TimerFinishNotify publishes it
    bool m_bSuspended = false; // the last run ended stopped; a resume queues the task again
    std::atomic<bool> m_bPauseRequested{false};
};
