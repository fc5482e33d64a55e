// CFileMoveTask: a file moved in the cloud is moved locally (a task row of type FMOVED, from REL_DIR to
// NEW_DIR), on the runner thread. The target folder is made with its missing parents; a file already at
// the target makes the move fail, as no move ever replaces a file. A file changed here since the last sync
// is not moved (LeftChangedFileInPlace).
#pragma once

#include "engine/Task/Task.h"

class CFileMoveTask : public CTask
{
public:
    CFileMoveTask();
    ~CFileMoveTask() override;

    static CTask* Make();

    // The file to move is there (else failure reason 7).
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;
};
