// The scans the command thread drives (EngineScans.h).
#include "engine/EngineScans.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FTLPool.h"
#include "engine/ScanRemote.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/TaskQueue.h"
#include "platform/misc/TextLog.h"

#include <cstdlib>

namespace {

// Runs the steps of a scan cycle: the start notice, the local scans, the remote listing of the
// bindings whose local scan succeeded, and a timer that looks for the end. The set of failed
// bindings, guarded by m_lock, carries the local results to ScanRemote and is emptied when a cycle
// begins. m_bAnnounceStart is cleared when the start is told and set again at the end, so cycles
// begun in between add no second start notice.
constexpr int kCheckPeriodMs = 1000;
constexpr int kDefaultRemoteScanSeconds = 600;

void NotifySidebar(uint8_t start, uint8_t pending)
{
    TheApp().SendNotify(TANSYI_NOTIFY_SCAN_SIDEBAR, &start, reinterpret_cast<int*>(&pending));
}

} // namespace

CEngineScans& CEngineScans::Instance()
{
    static CEngineScans* const instance = new CEngineScans();
    return *instance;
}

void CEngineScans::BeginScanCycle()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_skipped.clear();
    }
    // While sync is paused the flag stays set, so the first cycle begun after the pause still
    // tells the start.
    if (m_bAnnounceStart.load() && !CTansyiEventProcesser::IsPauseSync()) {
        NotifySidebar(1, 0);
        TheApp().SendNotify(TANSYI_NOTIFY_SCANRMOTESTART, nullptr, nullptr);
        TANSY_SYNC_LOG(misc::LOG_INFO, "tansyi给侧边栏发开始扫描的消息啦~~~");
        m_bAnnounceStart = false;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "开始扫描：CheckScanFinished");
    if (!m_periodicTimer.IsActive()) {
        // The interval is read only when the timer is started; a setting changed later does not
        // alter a timer that is already running.
        const int periodMs = RemoteScanInterval() * 1000;
        m_periodicTimer.Start(periodMs, periodMs, &CEngineScans::RequestRemoteScans);
    }
}

void CEngineScans::AnnounceNextScanStart()
{
    m_bAnnounceStart = true;
}

void CEngineScans::ScanLocal(const tagSyncDirRow& binding)
{
    if (m_local.ScanLocal(binding.LOCAL_PATH, binding.REMOTE_ID))
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_skipped.insert(binding.REMOTE_ID);
}

void CEngineScans::ScanRemote(const std::vector<tagSyncDirRow>& bindings, bool getAll)
{
    // Filtered into a list of its own so that m_lock is not held during the calls into
    // CScanRemote.
    std::vector<tagSyncDirRow> listed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const tagSyncDirRow& binding : bindings)
            if (!m_skipped.count(binding.REMOTE_ID))
                listed.push_back(binding);
    }
    CScanRemote* const remote = CScanRemote::GetInstance();
    remote->SetSyncDirList(listed);
    remote->ClearTokenValue();
    // A cleared flag means a start was told, so an end is looked for only then; a check that is
    // already running is kept.
    if (!m_bAnnounceStart.load() && !m_checkTimer.IsActive()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "启动定时器：CheckScanFinished：：SetupTimer");
        m_checkTimer.Start(kCheckPeriodMs, kCheckPeriodMs, [this] {
            if (CheckScanFinishedFun())
                m_checkTimer.Stop();
        });
    }
    // The timer is started before this test, so a cycle whose bindings were all skipped still gets
    // its end check.
    if (!listed.empty())
        remote->ScanRmote(getAll);
}

bool CEngineScans::IsRemoteIdle()
{
    return CScanRemote::GetInstance()->IsIdle();
}

bool CEngineScans::IsRemoteQueueEmpty()
{
    return CScanRemote::GetInstance()->IsEmptyDirVector();
}

bool CEngineScans::CheckScanFinishedFun()
{
    if (!IsRemoteIdle())
        return false;
    int running = 0;
    int waiting = 0;
    FTLPool::GetInstance()->GetPool().GetJobCounts(running, waiting);
    // Transfers that are queued, running or waiting do not delay the end of the scan; they only
    // change the second value sent to the sidebar.
    const bool pending = !CTaskQueue::GetInstance()->IsEmpty() || running > 0 || waiting > 0;
    // Ready for the next start before the end is told: a listener may begin the next cycle at once.
    m_bAnnounceStart = true;
    if (!CTansyiEventProcesser::IsPauseSync()) {
        NotifySidebar(0, pending ? 1 : 0);
        TheApp().SendNotify(TANSYI_NOTIFY_SCANRMOTEEND, nullptr, nullptr);
        TANSY_SYNC_LOG(misc::LOG_INFO, "tansyi给侧边栏发结束扫描的消息啦~~~");
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "结束扫描：CheckScanFinishedFun");
    return true;
}

int CEngineScans::RemoteScanInterval()
{
    tagNameValueRow row;
    row.strName = REMOTE_SCAN_INTERVAL;
    CUserDB* const db = OpenUserDB();
    const long seconds =
        db && db->SelectConfigTable(row) ? std::strtol(row.strValue.c_str(), nullptr, 10) : 0;
    // A missing or non-numeric value reads as 0 and gives the default of 600. The upper bound
    // keeps the milliseconds within an int: 604799 seconds become 604799000.
    return seconds > 0 && seconds < 7 * 24 * 3600 ? static_cast<int>(seconds) : kDefaultRemoteScanSeconds;
}

void CEngineScans::RequestRemoteScans()
{
    CUserDB* const db = OpenUserDB();
    // This round is dropped, not postponed; the periodic timer asks again after its next period.
    if (!db || CTansyiEventProcesser::IsPauseSync())
        return;
    std::vector<tagSyncDirRow> bindings;
    db->SelectAllBound(bindings);
    for (const tagSyncDirRow& binding : bindings)
        TANSYI_StartSyncServer(new std::string(binding.REMOTE_ID));
}
