// CIVDDropTarget: drags over the cloud drive, over the view's list or over one cloud folder the host
// asks about. Local files (a file list) are uploaded and show the copy effect; cloud items
// ("NSEDRAGDROP") are moved or copied inside the drive and show the move effect, whatever keys are
// held. Over the view the row under the pointer is highlighted; the drop goes to the folder row under
// the pointer, else to the view's folder, else to the fixed target, else to the drive's root.
// Points are screen points.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/ItemIdList.h"

class CIVDShellFolder;

class CIVDDropTarget : public CComObject<CIVDDropTarget, IDropTarget>
{
public:
    void FinalRelease();
    // Binds the folder (a reference) and keeps a copy of target (may be null). E_FAIL without a folder.
    HRESULT _Init(CIVDShellFolder* folder, LPCITEMIDLIST target);
    DWORD _QueryDrop() const;

    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

    // Sets the folder's drop-target maker (VDShellFolderSeams.h).
    static void Install();

private:
    CIVDShellFolder* m_pFolder = nullptr;
    int m_kind = 0;
    LPITEMIDLIST m_target = nullptr;
};
