// CCreateDirTask: a folder created in the cloud is created locally (a task row of type DCREATE), with
// its missing parents, on the runner thread. A folder already there is success; a file or link of that
// name is not, as later downloads into it would fail. A parent the local table records and the disk no
// longer holds was renamed or deleted here since: it is not made again, and the binding is scanned
// again so that the comparison sees where the folder belongs now. A parent renamed or moved since the
// task was queued, whose new place the cloud's row of the folder names (the rename told and carried out),
// is followed: the folder is made there, and recorded there.
#pragma once

#include "engine/Task/Task.h"

class CCreateDirTask : public CTask
{
public:
    CCreateDirTask();
    ~CCreateDirTask() override;

    static CTask* Make();

    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;
};
