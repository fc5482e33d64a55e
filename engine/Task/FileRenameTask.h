// CFileRenameTask: a file renamed in the cloud is renamed locally (a task row of type FRENAMED, from
// REL_DIR to NEW_DIR in the same folder), on the runner thread. A file already at the new name steps
// aside to a conflict-backup name first; no rename ever replaces a file. A file changed here since the
// last sync is not renamed (LeftChangedFileInPlace).
#pragma once

#include "engine/Task/Task.h"

class CFileRenameTask : public CTask
{
public:
    CFileRenameTask();
    ~CFileRenameTask() override;

    static CTask* Make();

    // The file to rename is there (else failure reason 7).
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;
};
