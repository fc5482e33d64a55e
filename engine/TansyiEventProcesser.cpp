// The engine's command thread (TansyiEventProcesser.h): message loop, scan requests, pause and resume,
// stop, history and push requests. Changes into tasks are in DealTask.cpp.
#include "engine/TansyiEventProcesser.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/ChangesInHand.h"
#include "engine/EngineDatabases.h"
#include "engine/FileSystemTracker.h"
#include "engine/PushTargets.h"
#include "engine/ScanService.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiMessages.h"
#include "engine/Task/RunTask.h"
#include "engine/TaskQueue.h"
#include "engine/TrackChange.h"
#include "engine/TrackFilter.h"
#include "platform/misc/TextLog.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <unistd.h>

namespace {

// Signalled while sync is paused or stopping.
std::atomic<bool> g_bPauseSync{false};

// How often the server-request thread looks whether the task queue has drained.
constexpr int kQueueDrainPollMs = 10;
// Used twice by ServerRequestRound: as the delay before a round begins, during which further push
// requests can join the list, and as the interval at which it looks again while a remote scan is
// busy.
constexpr int kServerRequestPauseMs = 1000;
// The scan's wait for the tracker's watch of a folder: looked at again this often for a stop, and given
// up after the limit (a tree the tracker walks for longer is scanned all the same).
constexpr auto kTrackerWatchSlice = std::chrono::milliseconds(100);
constexpr auto kTrackerWatchWait = std::chrono::minutes(5);
// Upper bound for AwaitPendingChanges, looked at in slices of kTrackerWatchSlice: 10 s in steps of
// 100 ms is about 100 looks before the walk goes ahead anyway.
constexpr auto kPendingChangesWait = std::chrono::seconds(10);

// Rebuilds the 64-bit stamp that a pause or resume message carries in two halves, the low 32 bits
// in wParam and the rest in lParam. With low 5 and high 1 the result is 4294967296 + 5 =
// 4294967301. The mask keeps stray upper bits of a 64-bit wParam out of the high half, and the
// shift is done unsigned so that a negative lParam is not shifted.
int64_t Stamp(uintptr_t low, intptr_t high)
{
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | (low & 0xFFFFFFFFu));
}

} // namespace

// The order matters. Closing the queue first ends the message loop and hands back what was not
// handled; the command thread is then joined before the workers are stopped, because its handlers
// can start new workers. The other way round, a late scan request could start a thread after
// StopWorkers had run.
CTansyiEventProcesser::~CTansyiEventProcesser()
{
    // Freeing a leftover marker breaks its promise, which releases a scan thread waiting in
    // AwaitPendingChanges without its having to sit out the time limit.
    for (const tagThreadMessage& message : m_queue.Close())
        FreeParameters(message);
    if (m_thread.joinable())
        m_thread.join();
    StopWorkers();
}

bool CTansyiEventProcesser::CreateThread()
{
    try {
        m_thread = std::thread(&CTansyiEventProcesser::Run, this);
        // Written after the thread has started, so for a moment the id is still the default one.
        // AwaitPendingChanges takes that as "no command thread yet" and does not wait.
        m_commandThreadId = m_thread.get_id();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CTansyiEventProcesser::PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return m_queue.Post(message, wParam, lParam);
}

// Ownership passes to the queue when the post succeeds. Until then the two unique_ptrs keep it, so
// after a failed post both objects are freed on return and the entry in ChangesInHand is taken
// back.
bool CTansyiEventProcesser::PostTrackNotify(std::unique_ptr<TrackNotice> notice,
                                            std::unique_ptr<TrackChangeBatch> batch)
{
    // In hand from the post on: the tables learn of the changes only as this thread handles them.
    if (batch)
        ChangesInHand::Add(batch.get(), *batch);
    if (!PostThreadMessage(TANSYI_WM_TRACK_NOTIFY, reinterpret_cast<uintptr_t>(notice.get()),
                           reinterpret_cast<intptr_t>(batch.get()))) {
        ChangesInHand::Remove(batch.get());
        return false;
    }
    // The command thread may already have handled and deleted both objects by now. That does no
    // harm, because release() just gives up the pointer without touching what it points to;
    // nothing after the post may read the notice or the batch.
    notice.release();
    batch.release();
    return true;
}

void CTansyiEventProcesser::Run()
{
    tagThreadMessage message;
    while (m_queue.Get(message)) {
        OnMessage(message);
        // Handlers merely borrow their parameters: the loop frees them after every message,
        // including those no handler took. A handler that wants to keep something must copy it.
        FreeParameters(message);
    }
}

void CTansyiEventProcesser::OnMessage(const tagThreadMessage& message)
{
    switch (message.message) {
    case TANSYI_WM_SCAN_LOCAL_REMOTE:
        OnScanLocalAndRemote(static_cast<int>(message.lParam));
        break;
    case TANSYI_WM_PAUSE:
        OnPauseSync(Stamp(message.wParam, message.lParam));
        break;
    case TANSYI_WM_RESUME:
        OnResumeSync(Stamp(message.wParam, message.lParam));
        break;
    case TANSYI_WM_STOP:
        OnStopSync();
        break;
    case TANSYI_WM_CLEAR_HISTORY:
        OnClearHistory();
        break;
    case TANSYI_WM_CLEAR_UNFINISH_HISTORY:
        OnClearUnFinishHistory();
        break;
    case TANSYI_WM_TRACK_NOTIFY:
        OnTrackNotify(reinterpret_cast<const TrackNotice*>(message.wParam),
                      reinterpret_cast<const TrackChangeBatch*>(message.lParam));
        break;
    case TANSYI_WM_START_SYNC_SERVER:
        OnStartSyncServer(reinterpret_cast<const std::string*>(message.lParam));
        break;
    case TANSYI_WM_PAUSE_TASKS:
        OnPauseTasks();
        break;
    case TANSYI_WM_RESUME_TASKS:
        OnResumeTasks();
        break;
    case TANSYI_WM_START_XMPP:
        StartPushClients();
        break;
    case TANSYI_WM_HANDLED_UP_TO_HERE:
        // Messages are handled in posting order, so when this one is reached, everything posted
        // before it is done. That is what AwaitPendingChanges waits for.
        reinterpret_cast<std::promise<void>*>(message.lParam)->set_value();
        break;
    default: // the login notice has nothing to do here
        break;
    }
}

void CTansyiEventProcesser::FreeParameters(const tagThreadMessage& message)
{
    switch (message.message) {
    case TANSYI_WM_TRACK_NOTIFY:
        // The batch's address is its key in ChangesInHand, so the entry goes before the delete.
        // Afterwards the allocator could give the same address to a new batch, and a late Remove
        // would strike out that one's entry.
        ChangesInHand::Remove(reinterpret_cast<const void*>(message.lParam));
        delete reinterpret_cast<TrackNotice*>(message.wParam);
        delete reinterpret_cast<TrackChangeBatch*>(message.lParam);
        break;
    case TANSYI_WM_START_SYNC_SERVER:
        delete reinterpret_cast<std::string*>(message.lParam);
        break;
    case TANSYI_WM_HANDLED_UP_TO_HERE: // a waiter left unanswered finds its promise broken
        delete reinterpret_cast<std::promise<void>*>(message.lParam);
        break;
    default:
        break;
    }
}

int CTansyiEventProcesser::InsertTrackDirectory(const std::string& path)
{
    if (path.empty())
        return 1;
    // The object passes itself as the target, so the folder's changes come back through
    // PostTrackNotify. Without a tracker instance nothing is watched, and the caller is not told.
    if (CFileSystemTracker_Local* tracker = CFileSystemTracker_Local::GetInstance())
        tracker->InitalizeTrackerFor(this, path, &TrackFilter::UserFilterCallBack, true);
    return 1;
}

void CTansyiEventProcesser::AddBindDirId(const std::string& remoteId)
{
    if (remoteId.empty())
        return;
    std::lock_guard<std::mutex> guard(m_scanLock);
    m_vecBindIds.push_back(remoteId);
}

void CTansyiEventProcesser::AddScanDir(const tagSyncDirRow& binding)
{
    {
        std::lock_guard<std::mutex> guard(m_scanLock);
        if (std::find(m_vecScanDirs.begin(), m_vecScanDirs.end(), binding) != m_vecScanDirs.end())
            return;
        m_vecScanDirs.push_back(binding);
    }
    // This wakes a scan thread that is waiting but does not start one. With none running, the
    // binding stays queued until OnScanLocalAndRemote starts the next.
    m_scanWake.notify_all();
}

void CTansyiEventProcesser::SetScanService(IScanService* service)
{
    m_pScanService.store(service);
}

bool CTansyiEventProcesser::IsPauseSync()
{
    return g_bPauseSync.load();
}

std::vector<tagSyncDirRow> CTansyiEventProcesser::ScanQueue() const
{
    std::lock_guard<std::mutex> guard(m_scanLock);
    return m_vecScanDirs;
}

std::vector<std::string> CTansyiEventProcesser::BindIds() const
{
    std::lock_guard<std::mutex> guard(m_scanLock);
    return m_vecBindIds;
}

std::vector<tagSyncDirRow> CTansyiEventProcesser::ServerDirs() const
{
    std::lock_guard<std::mutex> guard(m_csServerDirs);
    return m_vecServerDirs;
}

// Modes 1 and 2 queue every bound folder, modes 3 and 4 just the ids collected by AddBindDirId;
// another mode queues nothing. The scan thread is started in each case, even with no database or
// no binding found, so it also picks up what was queued earlier.
void CTansyiEventProcesser::OnScanLocalAndRemote(int mode)
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::OnScanLocalAndRemote");
    m_nScanMode = mode;
    CUserDB* db = OpenUserDB();
    // The bindings of one request are queued together, so an idle scan thread takes them in one cycle
    // and lists them in one remote listing.
    std::vector<tagSyncDirRow> bindings;
    if (db && (mode == 1 || mode == 2)) {
        db->SelectAllBound(bindings);
    } else if (db && (mode == 3 || mode == 4)) {
        std::vector<std::string> ids;
        {
            std::lock_guard<std::mutex> guard(m_scanLock);
            // Swapping under the lock takes each id once; ids added from here on wait for the next
            // request. An id whose binding is not in the table is dropped below. Without a
            // database this branch is not entered and the ids stay.
            ids.swap(m_vecBindIds);
        }
        for (const std::string& id : ids) {
            tagSyncDirRow binding;
            binding.REMOTE_ID = id;
            if (!db->CSyncDirT::SelectByRemoteId(binding))
                continue;
            TANSY_SYNC_LOG(misc::LOG_INFO, "绑定文件夹，ID:%s", id.c_str());
            bindings.push_back(binding);
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_scanLock);
        for (const tagSyncDirRow& binding : bindings)
            if (mode == 3 || mode == 4 ||
                std::find(m_vecScanDirs.begin(), m_vecScanDirs.end(), binding) == m_vecScanDirs.end())
                m_vecScanDirs.push_back(binding);
    }
    if (!bindings.empty())
        m_scanWake.notify_all();
    StartScanThread();
}

void CTansyiEventProcesser::StartScanThread()
{
    std::lock_guard<std::mutex> threads(m_threadsLock);
    if (m_pScanThread && !m_pScanThread->IsDone())
        return;
    // The finished thread is disposed of before m_bExit is cleared. The flag is still set after a
    // stop, and a new thread that found it so would leave its first cycle without walking
    // anything.
    m_pScanThread.reset();
    {
        std::lock_guard<std::mutex> guard(m_scanLock);
        m_bExit = false;
    }
    m_pScanThread = std::make_unique<CWorkThread>(&CTansyiEventProcesser::ScanThreadProc, this);
}

bool CTansyiEventProcesser::ScanThreadProc(void* self)
{
    return static_cast<CTansyiEventProcesser*>(self)->ScanCycle();
}

// Walks the queued bindings one by one, hands those it walked to ScanRemote together, then sleeps
// until there is more to do. False asks for another cycle; true ends the thread, on a pause or an
// exit, and a later StartScanThread must make a new one.
bool CTansyiEventProcesser::ScanCycle()
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::ScanCycle");
    IScanService* const scans = m_pScanService.load();
    if (scans)
        scans->BeginScanCycle();
    std::vector<tagSyncDirRow> cycle;
    for (;;) {
        tagSyncDirRow binding;
        {
            std::lock_guard<std::mutex> guard(m_scanLock);
            if (m_bExit || m_vecScanDirs.empty())
                break;
            // The binding is copied and left at the front until its walk is over. Meanwhile
            // AddScanDir ignores an equal one, and a pause during the walk finds it still queued.
            binding = m_vecScanDirs.front();
        }
        TANSY_SYNC_LOG(misc::LOG_INFO, "开始扫描绑定队列:路径%s", binding.LOCAL_PATH.c_str());
        if (!binding.LOCAL_PATH.empty()) {
            AwaitTrackerWatch(binding.LOCAL_PATH);
            AwaitPendingChanges(binding.LOCAL_PATH);
            TANSY_SYNC_LOG(misc::LOG_INFO, "开始扫描本地目录---:%s", binding.LOCAL_PATH.c_str());
            if (scans)
                scans->ScanLocal(binding);
            TANSY_SYNC_LOG(misc::LOG_INFO, "结束扫描本地目录---:%s", binding.LOCAL_PATH.c_str());
        } else {
            TANSY_SYNC_LOG(misc::LOG_INFO, "开始扫描本地目录路径为空");
        }
        if (IsPauseSync()) {
            // The binding stays queued: the scan after the resume takes it.
            TANSY_SYNC_LOG(misc::LOG_INFO,
                           "扫描本地路径,由于暂停，退出线程，由于还没有到分析任务阶段，可以发结束暂停消息");
            TheApp().SendNotify(TANSYI_NOTIFY_PAUSED, nullptr, nullptr);
            return true;
        }
        std::lock_guard<std::mutex> guard(m_scanLock);
        // Looked up again rather than erased from the front, since the lock was not held during
        // the walk. It may have gone, so not finding it is accepted.
        const auto at = std::find(m_vecScanDirs.begin(), m_vecScanDirs.end(), binding);
        if (at != m_vecScanDirs.end())
            m_vecScanDirs.erase(at);
        cycle.push_back(binding);
    }
    if (IsPauseSync()) {
        TANSY_SYNC_LOG(misc::LOG_INFO,
                       "扫描本地路径,由于m_vecRows.empty()，还没有到分析任务阶段，可以发结束暂停消息");
        TheApp().SendNotify(TANSYI_NOTIFY_PAUSED, nullptr, nullptr);
        return true;
    }
    const int mode = m_nScanMode.load();
    TANSY_SYNC_LOG(misc::LOG_INFO, "结束扫描本地目录");
    // Modes 1 and 3 pass true, modes 2 and 4 false, as the server requests do. The mode is read
    // after the walks, so a request handled meanwhile decides for the whole cycle.
    if (scans && !cycle.empty())
        scans->ScanRemote(cycle, mode == 1 || mode == 3);

    std::unique_lock<std::mutex> guard(m_scanLock);
    m_scanWake.wait(guard, [this] { return m_bExit || !m_vecScanDirs.empty(); });
    if (!m_bExit)
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "扫描本地路径为空,线程退出,id：%d", static_cast<int>(gettid()));
    return true;
}

void CTansyiEventProcesser::AwaitPendingChanges(const std::string& folder)
{
    CFileSystemTracker_Local* const tracker = CFileSystemTracker_Local::GetInstance();
    const std::thread::id commandThread = m_commandThreadId.load();
    // The marker posted below is handled by the command thread itself, so waiting for it there
    // would block until the time limit. Such a call returns at once.
    if (!tracker || commandThread == std::thread::id() || std::this_thread::get_id() == commandThread)
        return;
    // The tracker's held changes must be posted before the marker; the queue's order then makes
    // the marker's answer mean that they have been handled.
    tracker->DeliverPendingNow(folder);
    auto handled = std::make_unique<std::promise<void>>();
    std::future<void> done = handled->get_future();
    if (!PostThreadMessage(TANSYI_WM_HANDLED_UP_TO_HERE, 0, reinterpret_cast<intptr_t>(handled.get())))
        return;
    handled.release();
    const auto until = std::chrono::steady_clock::now() + kPendingChangesWait;
    // A broken promise also counts as ready, and the future's value is not fetched, so a marker
    // freed unhandled ends the wait without an exception. After a timeout the marker may still be
    // answered later: the promise and its shared state live on without this future.
    while (done.wait_for(kTrackerWatchSlice) != std::future_status::ready) {
        std::lock_guard<std::mutex> guard(m_scanLock);
        // The exit flag has to be looked at here, because OnStopSync runs on the command thread
        // and waits there for this worker. The marker cannot be handled in that time, and without
        // the test both would be stuck until the limit.
        if (m_bExit || std::chrono::steady_clock::now() >= until) {
            TANSY_SYNC_LOG(misc::LOG_WARN, "Walk of %s goes ahead of the tracker's changes", folder.c_str());
            return;
        }
    }
}

void CTansyiEventProcesser::AwaitTrackerWatch(const std::string& folder)
{
    CFileSystemTracker_Local* const tracker = CFileSystemTracker_Local::GetInstance();
    if (!tracker)
        return;
    using State = CFileSystemTracker_Local::EWatchState;
    const auto until = std::chrono::steady_clock::now() + kTrackerWatchWait;
    // Any state other than SettingUp ends the wait, including one in which no watch came about.
    // Waiting in slices lets a stop be noticed within about 100 ms.
    while (tracker->WaitWhileSettingUp(folder, kTrackerWatchSlice) == State::SettingUp) {
        bool exit = false;
        {
            std::lock_guard<std::mutex> guard(m_scanLock);
            exit = m_bExit;
        }
        if (exit || std::chrono::steady_clock::now() >= until) {
            TANSY_SYNC_LOG(misc::LOG_WARN, "监控尚未就绪，先扫描本地目录：%s", folder.c_str());
            return;
        }
    }
}

void CTansyiEventProcesser::OnPauseSync(int64_t stamp)
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::OnPauseSync");
    IScanService* const scans = m_pScanService.load();
    if (scans)
        scans->AnnounceNextScanStart();
    // A command that a later one has overtaken is dropped. If a pause has stamp 10 and a resume
    // with stamp 11 was requested before the pause is handled, 10 < 11 skips the pause and the
    // resume takes effect; an equal stamp is the current command and goes through.
    if (stamp < GetActiveSyncTimeStamp())
        return;
    CRunTask::GetInstance()->PauseTask();
    g_bPauseSync = true;
    // The pause is reported here when no remote scan is at work. ScanCycle sends the same notice
    // when it meets the flag, so the GUI can get it more than once for one pause.
    if (!scans || scans->IsRemoteIdle()) {
        TheApp().SendNotify(TANSYI_NOTIFY_PAUSED, nullptr, nullptr);
        TANSY_SYNC_LOG(misc::LOG_INFO, "扫描结束已经结束，说明没有扫描的文件夹存在,直接发结束暂停的消息");
    }
}

void CTansyiEventProcesser::OnResumeSync(int64_t stamp)
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::OnResumeSync");
    if (stamp < GetActiveSyncTimeStamp())
        return;
    CRunTask::GetInstance()->ResumeTask();
    // The flag must be cleared before the scan is requested, or the scan thread would see the
    // pause after its first walk and end again. Mode 2 skips the bindings the pause left in the
    // queue.
    g_bPauseSync = false;
    OnScanLocalAndRemote(2);
}

void CTansyiEventProcesser::OnPauseTasks()
{
    // Holds back the task runner alone: the pause flag and the stamp stay as they are, so scans go
    // on and no pause notice is sent.
    CRunTask::GetInstance()->PauseTask();
}

void CTansyiEventProcesser::OnResumeTasks()
{
    CRunTask::GetInstance()->ResumeTask();
}

void CTansyiEventProcesser::OnStopSync()
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::OnStopSync");
    std::unique_ptr<CWorkThread> scan;
    {
        std::lock_guard<std::mutex> threads(m_threadsLock);
        // Taken out under the lock but stopped after it is released, because ServerRequestRound
        // needs m_threadsLock to look at the scan thread and would be held up for as long as the
        // stop takes.
        scan = std::move(m_pScanThread);
    }
    if (scan) {
        {
            std::lock_guard<std::mutex> guard(m_scanLock);
            m_bExit = true;
        }
        m_scanWake.notify_all();
        scan->Stop();
    }
    CRunTask::GetInstance()->StopTask();
}

void CTansyiEventProcesser::OnClearHistory()
{
    if (CUserDB* db = OpenUserDB())
        db->DeleteFinishedTasks();
}

void CTansyiEventProcesser::OnClearUnFinishHistory()
{
    if (CUserDB* db = OpenUserDB())
        db->DeleteFailedTasks();
}

void CTansyiEventProcesser::OnStartSyncServer(const std::string* folderId)
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::OnStartSyncServer");
    if (!folderId)
        return;
    {
        std::lock_guard<std::mutex> guard(m_csServerDirs);
        tagSyncDirRow binding;
        binding.REMOTE_ID = *folderId;
        CUserDB* db = OpenUserDB();
        const bool queued =
            std::any_of(m_vecServerDirs.begin(), m_vecServerDirs.end(),
                        [&](const tagSyncDirRow& dir) { return dir.REMOTE_ID == binding.REMOTE_ID; });
        // An empty, unknown or already listed id adds nothing, but the worker is still started
        // below, which gives requests left over from a pause another chance.
        if (db && !folderId->empty() && db->CSyncDirT::SelectByRemoteId(binding) && !queued)
            m_vecServerDirs.push_back(binding);
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "来自服务端的申请[%s]，等待中...", folderId->c_str());
    std::lock_guard<std::mutex> threads(m_threadsLock);
    // A running worker takes the new entry from the shared list at the end of its round. Three
    // pushes for different folders within its one-second delay thus become one ScanRemote call
    // with three bindings.
    if (m_pServerScanThread && !m_pServerScanThread->IsDone())
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "来自服务端的申请，开始准备");
    m_pServerScanThread.reset();
    m_pServerScanThread = std::make_unique<CWorkThread>(&CTansyiEventProcesser::ServerThreadProc, this);
}

bool CTansyiEventProcesser::ServerThreadProc(void* self)
{
    return static_cast<CTansyiEventProcesser*>(self)->ServerRequestRound();
}

bool CTansyiEventProcesser::WaitStopped(int ms)
{
    std::unique_lock<std::mutex> guard(m_scanLock);
    // The scan thread's wake-ups arrive here too. The predicate tests m_bStopping and not m_bExit,
    // so new bindings or a stop of sync do not cut the wait short; the object's end does.
    return m_scanWake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_bStopping; });
}

// Waits until the task queue is empty and no remote scan is busy, then hands the collected
// requests over in one call. True ends the thread; false, when requests are still listed, starts
// another round with its delay.
bool CTansyiEventProcesser::ServerRequestRound()
{
    XLOG_FUNC_TRACE("CTansyiEventProcesser::ServerRequestRound");
    if (WaitStopped(kServerRequestPauseMs))
        return true;
    while (!CTaskQueue::GetInstance()->IsEmpty())
        if (WaitStopped(kQueueDrainPollMs))
            return true;
    IScanService* const scans = m_pScanService.load();
    for (;;) {
        bool scanning = false;
        {
            std::lock_guard<std::mutex> threads(m_threadsLock);
            scanning = m_pScanThread && !m_pScanThread->IsDone() && scans && !scans->IsRemoteIdle();
        }
        if (!scanning)
            break;
        if (WaitStopped(kServerRequestPauseMs))
            return true;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "ThreadSyncServerProc：收到XMPP请求");
    // The requests stay in the list during a pause. The thread ends, and the one started by a
    // later push request takes them.
    if (IsPauseSync())
        return true;
    TANSY_SYNC_LOG(misc::LOG_INFO, "来自XMPP扫描请求，开始执行");
    // Held across the hand-over and the clear, so that a request arriving in between cannot be
    // wiped without having been listed.
    std::lock_guard<std::mutex> guard(m_csServerDirs);
    if (!scans) {
        m_vecServerDirs.clear(); // nothing lists the cloud: the requests are spent
    } else if (scans->IsRemoteIdle() && scans->IsRemoteQueueEmpty() && !m_vecServerDirs.empty()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "XMPP路径放入扫描云端路径容器中");
        scans->ScanRemote(m_vecServerDirs, false);
        m_vecServerDirs.clear();
    }
    return m_vecServerDirs.empty();
}

void CTansyiEventProcesser::StopWorkers()
{
    {
        std::lock_guard<std::mutex> guard(m_scanLock);
        m_bExit = true;
        m_bStopping = true;
    }
    m_scanWake.notify_all();
    std::unique_ptr<CWorkThread> scan;
    std::unique_ptr<CWorkThread> server;
    {
        std::lock_guard<std::mutex> threads(m_threadsLock);
        scan = std::move(m_pScanThread);
        server = std::move(m_pServerScanThread);
    }
    // Both workers are ended outside m_threadsLock: the server-request thread may be about to take
    // that lock, and waiting for it while holding the lock would hang.
    scan.reset();
    server.reset();
}
