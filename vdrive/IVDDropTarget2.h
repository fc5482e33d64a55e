// CIVDDropTarget2: the sync disk's drop target. The sync disk holds links to real folders, never files
// of its own, so it accepts nothing: every drag and every drop reports DROPEFFECT_NONE, and a source
// that reads the effect moves, copies or deletes nothing.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

class CIVDDropTarget2 : public CComObject<CIVDDropTarget2, IDropTarget>
{
public:
    HRESULT _Init() { return S_OK; }
    // The drag state (always 0: nothing is ever accepted).
    int _QueryDrop() const { return m_dragState == 1 || m_dragState == 2 ? m_dragState : 0; }

    // IDropTarget
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

private:
    int m_dragState = 0;
};
