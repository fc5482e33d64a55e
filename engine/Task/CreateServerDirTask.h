// CCreateServerDirTask: a folder made in a sync folder is made on the cloud disk too (SER_DCREATE).
#pragma once

#include "engine/Task/Task.h"

struct tagCreateCatalogRet;

class CCreateServerDirTask : public CTask
{
public:
    CCreateServerDirTask();
    ~CCreateServerDirTask() override;

    static CTask* Make();

    // The local folder exists and lies no deeper than 9 levels (deeper: reason 2).
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;

    // Success for 0 and for the codes that say the folder is made already (200000408). A name in the
    // reply that cannot be a local name fails the try.
    static void MkDirCallBack(int code, const tagCreateCatalogRet& ret);

private:
    bool CreateDir();
};
