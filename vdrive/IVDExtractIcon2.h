// CIVDExtractIcon2: the icon of one sync-disk item (a sync folder), made by CIVDShellFolder2's
// GetUIObjectOf with a copy of the item's list.
#pragma once

#include "VDPidlMgr2.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ShellExt.h"

class CIVDExtractIcon2 : public CComObject<CIVDExtractIcon2, IExtractIconW>
{
public:
    void FinalRelease();
    // Keeps a copy of the list.
    void _Init(LPCITEMIDLIST list);

    // IExtractIconW: index 0 for any kept item (E_FAIL without one); the folder icon in both sizes.
    HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT size, int* index, UINT* outFlags) override;
    HRESULT Extract(LPCWSTR iconFile, UINT index, HICON* large, HICON* small, UINT iconSize) override;

private:
    LPITEMIDLIST m_pidl = nullptr;
};
