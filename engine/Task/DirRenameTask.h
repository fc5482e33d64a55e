// CDirRenameTask: a folder renamed in the cloud is renamed locally (a task row of type DRENAMED, from
// REL_DIR to NEW_DIR), on the runner thread. The folder is taken from where T_SYNC_LOCAL last saw it
// when it left REL_DIR since the check; an item already at NEW_DIR makes the task fail, as no rename
// ever replaces one.
#pragma once

#include "engine/Task/Task.h"

class CDirRenameTask : public CTask
{
public:
    CDirRenameTask();
    ~CDirRenameTask() override;

    static CTask* Make();

    // The folder is at REL_DIR (no failure reason otherwise).
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;
};
