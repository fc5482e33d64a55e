// CCreateServerDirTask: a folder made in a sync folder is made on the cloud disk too (SER_DCREATE).
#pragma once

#include "engine/Task/Task.h"

#include <atomic>

struct tagCreateCatalogRet;

class CCreateServerDirTask : public CTask
{
public:
    CCreateServerDirTask();
    ~CCreateServerDirTask() override;

    static CTask* Make();

    // The local folder exists and lies no deeper than 9 levels (deeper: reason 2). Gone with a folder
    // above it, it has the binding scanned again.
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;
    // True after a try that found no cloud id for the folder's parent, at most kMaxParentWaits times in
    // the task's life: such a try need not count while the engine is still to make that parent.
    bool WaitsForFolder() const override;

    // Success for 0 and for the codes that say the folder is made already (200000408). A name in the
    // reply that cannot be a local name fails the try.
    static void MkDirCallBack(int code, const tagCreateCatalogRet& ret);

private:
    bool CreateDir();

    std::atomic<bool> m_bNoParentId{false};
    std::atomic<int> m_nParentWaits{0};
};
