// CCreateDirTask: a folder created in the cloud is created locally (a task row of type DCREATE), with
// its missing parents, on the runner thread. A folder already there is success; a file or link of that
// name is not, as later downloads into it would fail.
#pragma once

#include "engine/Task/Task.h"

class CCreateDirTask : public CTask
{
public:
    CCreateDirTask();
    ~CCreateDirTask() override;

    static CTask* Make();

    bool Run() override;
    bool Stop() override;
};
