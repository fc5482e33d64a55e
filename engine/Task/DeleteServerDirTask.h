// CDeleteServerDirTask: a folder deleted in a sync folder is deleted on the cloud disk too (SER_DDEL),
// with everything inside it: the folder goes into the cloud's recycle bin whole, from where it can be
// restored, so items added on the cloud since the last scan are not lost.
#pragma once

#include "engine/Task/Task.h"

struct MgtVirDirInfoRsp;

class CDeleteServerDirTask : public CTask
{
public:
    CDeleteServerDirTask();
    ~CDeleteServerDirTask() override;

    static CTask* Make();

    // The row names the folder's cloud id.
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;

    // Success for 0 and for the codes that say the folder is gone already (9438, 200000400).
    static void RemoveCallBack(int code, const MgtVirDirInfoRsp& rsp);

private:
    bool DeleteServerDir();
};
