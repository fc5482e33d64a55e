// IScanService: what the command thread asks of the scans. The local scan of a binding, the remote
// listing of a cycle's bindings (whose last page runs the three-table analysis) and the scan-end
// announcement live with the scans; the command thread only decides what is scanned when. Until the
// scans register their service, scan requests are queued and drained without scanning anything.
#pragma once

#include "Public/inc/Database/SyncDirRow.h"

#include <vector>

class IScanService
{
public:
    // The scan thread's start of a cycle: the scan-start announcement is armed.
    virtual void BeginScanCycle() = 0;
    // The next cycle announces its start again (a pause asked for it).
    virtual void AnnounceNextScanStart() = 0;
    // Scans one binding's local folder into T_SYNC_LOCAL; returns when done or paused.
    virtual void ScanLocal(const tagSyncDirRow& binding) = 0;
    // Starts the remote listing of the bindings (full with getAll), with a fresh token and the
    // scan-finished check armed; returns at once.
    virtual void ScanRemote(const std::vector<tagSyncDirRow>& bindings, bool getAll) = 0;
    // No remote listing is running.
    virtual bool IsRemoteIdle() = 0;
    // No binding waits for the remote listing.
    virtual bool IsRemoteQueueEmpty() = 0;

protected:
    ~IScanService() = default;
};
