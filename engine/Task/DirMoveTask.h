// CDirMoveTask: a folder moved in the cloud is moved locally (a task row of type DMOVED, from
// REL_DIR to NEW_DIR), on the runner thread. The folder is taken from where T_SYNC_LOCAL last saw it
// when it left REL_DIR since the check; an item already at NEW_DIR makes the task fail, as no move
// ever replaces one.
#pragma once

#include "engine/Task/Task.h"

class CDirMoveTask : public CTask
{
public:
    CDirMoveTask();
    ~CDirMoveTask() override;

    static CTask* Make();

    // The folder is at REL_DIR (no failure reason otherwise).
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;
};
