// CDeleteServerFileTask: a file deleted in a sync folder is deleted on the cloud disk too (SER_FDEL):
// the file goes into the cloud's recycle bin, from where it can be restored.
#pragma once

#include "engine/Task/Task.h"

struct MgtVirDirInfoRsp;

class CDeleteServerFileTask : public CTask
{
public:
    CDeleteServerFileTask();
    ~CDeleteServerFileTask() override;

    static CTask* Make();

    // The row names the file's cloud id.
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;

    // Success for 0 and for the codes that say the file is gone already (9438, 200000400).
    static void RemoveCallBack(int code, const MgtVirDirInfoRsp& rsp);

private:
    bool DeleteServerFile();
};
