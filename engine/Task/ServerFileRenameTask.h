// CServerFileRenameTask: a file renamed in a sync folder is renamed on the cloud disk too
// (SER_FRENAMED); the file keeps its cloud id.
#pragma once

#include "engine/Task/Task.h"

struct tagUpdateContentInfoRet;

class CServerFileRenameTask : public CTask
{
public:
    CServerFileRenameTask();
    ~CServerFileRenameTask() override;

    static CTask* Make();

    // The row names the new path. A rename older than the item's fate here (the cloud's file put back
    // at the old name, or the item let go: no row records its id) sends nothing and ends as done, the
    // renamed file uploaded as a file of its own.
    bool PrepareRun() override;
    // Without a cloud id the rename counts as done when the cloud holds a live file at the new place;
    // otherwise it is refused (a rename needs the file's id).
    bool Run() override;
    bool Stop() override;

    // Success for 0 only: a name taken (9513) is no rename made. The cloud refusing the name (9134)
    // keeps the new name in the local row.
    static void RenameCallBack(int code, const tagUpdateContentInfoRet& ret);

private:
    // Sends nothing: the rename ends as done, and the file at the new name is queued for upload as a
    // file of its own.
    void UploadAnew(const tagTaskTableRow& row);
    // Two names swapped through a third (p -> t, q -> p, t -> q, told as the renames p -> q and q -> p):
    // the cloud's item at the new name leaves it by a rename or move of ours still to run, which in turn
    // waits for this item's old name; each would be refused for good. This item steps aside on the
    // cloud first, by its id, to a free temporary name (one the engines' filters leave out of every
    // listing), and the try ends failed: the other rename runs in the meantime, and the next try takes
    // the name. True when it stepped aside.
    bool StepAsideForASwap(const tagTaskTableRow& row);

    bool m_bSteppedAside = false; // the runner thread's only
};
