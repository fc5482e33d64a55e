// CTansyiEventProcesser: the engine's command thread. The control exports (TANSYI_StartSync,
// TANSYI_PauseSync, ...) and the tracker post their requests to its message queue (TansyiMessages.h)
// and return at once; the thread carries them out one at a time, in posting order, and reports only
// through the GUI's notification callback.
//
// The application object starts it at engine start-up and holds it for the life of the process.
// Parameters that point to heap objects (the tracker's notice and batch, a cloud folder id) belong to
// the thread once the post succeeded: it frees them after handling, and frees those of messages still
// queued when it ends.
//
// Beside it run two workers: the scan thread (local scan of each queued binding, then the remote
// listing of the cycle's bindings) and the server-request thread (push messages turned into
// incremental remote listings). The scans themselves are an IScanService. The scan queue and the list
// of just-bound ids are written by several threads and kept under one lock; a stop request and the
// object's end wake both workers wherever they wait.
#pragma once

#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "engine/ThreadMessageQueue.h"
#include "engine/TrackNotifyTarget.h"
#include "engine/WorkThread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IScanService;

class CTansyiEventProcesser final : public ITrackNotifyTarget
{
public:
    CTansyiEventProcesser() = default;
    // Ends the thread after the message in hand, frees the parameters of what was still queued, and
    // stops the scan and server-request threads.
    ~CTansyiEventProcesser();
    CTansyiEventProcesser(const CTansyiEventProcesser&) = delete;
    CTansyiEventProcesser& operator=(const CTansyiEventProcesser&) = delete;

    // Starts the thread; false when the system refuses one.
    bool CreateThread();
    // Queues a message for the thread. False when the thread has ended: the parameters stay the
    // caller's.
    bool PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
    bool PostTrackNotify(std::unique_ptr<TrackNotice> notice,
                         std::unique_ptr<TrackChangeBatch> batch) override;

    // Asks the tracker to watch a bound folder (with its hidden items and sub-folders) for this thread.
    // 1 in every case; an empty path is ignored.
    int InsertTrackDirectory(const std::string& path);
    // A folder bound with "scan now"; the next scan of mode 3 or 4 takes it.
    void AddBindDirId(const std::string& remoteId);
    // Queues a binding for the scan thread unless an equal one waits.
    void AddScanDir(const tagSyncDirRow& binding);
    // The scans this thread drives; null (the default) scans nothing. The service must outlive its use.
    void SetScanService(IScanService* service);

    // Sync is paused: the one process-wide flag that scans, DealTask and the server requests test.
    static bool IsPauseSync();

    // The handlers, run on the command thread (public for the engine's tests).
    void OnScanLocalAndRemote(int mode);
    void OnPauseSync(int64_t stamp);
    void OnResumeSync(int64_t stamp);
    void OnStopSync();
    void OnClearHistory();
    void OnClearUnFinishHistory();
    void OnTrackNotify(const TrackNotice* notice, const TrackChangeBatch* batch);
    void OnStartSyncServer(const std::string* folderId);
    void OnPauseTasks();
    void OnResumeTasks();
    // Completes one row of a change (cloud id, size) and hands it to the runner, or drops it.
    bool DealTask(tagTaskTableRow& row);

    // What waits, for tests: bindings in the scan queue, ids just bound, push requests.
    std::vector<tagSyncDirRow> ScanQueue() const;
    std::vector<std::string> BindIds() const;
    std::vector<tagSyncDirRow> ServerDirs() const;
    int ScanMode() const { return m_nScanMode.load(); }

private:
    void Run();
    void OnMessage(const tagThreadMessage& message);
    // Frees what a message's parameters own.
    static void FreeParameters(const tagThreadMessage& message);

    void StartScanThread();
    static bool ScanThreadProc(void* self);
    // One scan cycle and the wait for the next; true ends the scan thread.
    bool ScanCycle();
    // Before a bound folder is walked: waits while the tracker sets up its watch of the folder, so that
    // an item made meanwhile is seen by the walk or reported by the tracker, never missed by both. A
    // stop, or a set-up taking longer than a few minutes, lets the walk go ahead.
    void AwaitTrackerWatch(const std::string& folder);
    // Before a bound folder is walked: the changes the tracker holds for it are delivered and handled
    // first. The walk would otherwise find their outcome before them (a folder renamed here would look
    // deleted and made anew), and the changes, told afterwards, would be older than the tables. A stop,
    // or a command thread busy for longer than a few seconds, lets the walk go ahead.
    void AwaitPendingChanges(const std::string& folder);
    static bool ServerThreadProc(void* self);
    bool ServerRequestRound();
    // Waits up to ms for a stop; true when one came.
    bool WaitStopped(int ms);
    void StopWorkers();

    // The changes of one tracked folder into rows.
    void DealChanges(const std::string& prefix, const std::string& root, const TrackChangeBatch& batch);
    // What later changes of the same batch do at this change's places.
    struct tagLaterInBatch
    {
        bool placed = false; // a file is renamed or made where this one deleted one
        // an earlier change of the batch made a folder this one's place lies in: that folder's walk,
        // when it was handled, sent up what stands at the place now
        bool walkedBefore = false;
        // a file is edited or deleted where this one renamed one away from, which the tables held in
        // step with the cloud before the batch
        bool oldPlaceChangedInStep = false;
        // a later change deletes the folder a rename's new place lies in
        bool newFolderDeleted = false;
        // another file rename of the batch takes another file away from this rename's new place
        bool newPlaceVacated = false;
        // another file rename of the batch brings another file to this rename's old place
        bool oldPlaceRefilled = false;
    };
    void DealChange(const std::string& prefix, const std::string& root, const TrackChange& change,
                    const tagLaterInBatch& later);
    // The items of a folder made inside a binding, each as a row; 0 or the listing's errno.
    int WalkNewFolder(const std::string& prefix, const std::string& folder, const std::string& root);
    // Whether a folder walked while the batch being handled was (the folder itself or one above it).
    bool WalkedInBatch(const std::string& folder) const;

    // The folders walked while the batch being handled was; the command thread's own.
    std::vector<std::string> m_walkedInBatch;

    CThreadMessageQueue m_queue;
    std::thread m_thread;
    // The command thread's id once it runs, for other threads to read (m_thread itself is joined by the
    // destructor while the scan thread may still be asking).
    std::atomic<std::thread::id> m_commandThreadId{};
    std::atomic<int> m_nScanMode{1};
    std::atomic<IScanService*> m_pScanService{nullptr};

    mutable std::mutex m_scanLock; // the scan queue, the bound ids and the scan thread's wake
    std::condition_variable m_scanWake;
    std::vector<tagSyncDirRow> m_vecScanDirs;
    std::vector<std::string> m_vecBindIds;
    bool m_bExit = false;     // the scan thread ends (a stop or the object's end)
    bool m_bStopping = false; // waits of the server-request thread end

    mutable std::mutex m_csServerDirs;
    std::vector<tagSyncDirRow> m_vecServerDirs;

    std::mutex m_threadsLock; // the two worker objects
    std::unique_ptr<CWorkThread> m_pScanThread;
    std::unique_ptr<CWorkThread> m_pServerScanThread;
};
