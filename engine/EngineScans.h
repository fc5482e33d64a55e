// CEngineScans: the scans the command thread drives (ScanService.h): the local scan of each binding,
// the remote listing of a cycle's bindings, the scan start and end notices to the GUI (2068, 2070,
// 2071; the end is checked every second once the listing started) and the periodic incremental
// listing of every binding (REMOTE_SCAN_INTERVAL), which brings cloud changes while no push arrives.
//
// A binding whose bound folder could not be listed is left out of its cycle's remote listing: its
// tables stay as the last cycle left them.
//
// One object per process, created on first use and never destroyed (its timers may still run while
// the process ends).
#pragma once

#include "engine/ScanLocal.h"
#include "engine/ScanService.h"
#include "platform/core/Timer.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

class CEngineScans : public IScanService
{
public:
    static CEngineScans& Instance();

    void BeginScanCycle() override;
    void AnnounceNextScanStart() override;
    void ScanLocal(const tagSyncDirRow& binding) override;
    void ScanRemote(const std::vector<tagSyncDirRow>& bindings, bool getAll) override;
    bool IsRemoteIdle() override;
    bool IsRemoteQueueEmpty() override;

    // One end check: true when the listing is idle and the end was announced.
    bool CheckScanFinishedFun();
    // The periodic listing's interval in seconds, as the user database says.
    static int RemoteScanInterval();
    // Asks for an incremental listing of every binding, as a push would.
    static void RequestRemoteScans();

private:
    CEngineScans() = default;
    ~CEngineScans() = default;

    CScanLocal m_local; // the scan thread's only
    std::mutex m_lock;  // the bindings left out of the cycle
    std::set<std::string> m_skipped;
    std::atomic<bool> m_bAnnounceStart{true};
    plat::Timer m_checkTimer;
    plat::Timer m_periodicTimer;
};
