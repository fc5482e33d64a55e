// CIVDExtractIcon: the icon of one cloud-drive item, as an index into the module's image lists
// (ShellImageLists.h): the folder icon for catalogs, the file type's icon for contents, one fixed icon per
// special item. The folder makes one per item (GetUIObjectOf) with a copy of the item's list.
#pragma once

#include "VDPidlMgr.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ShellExt.h"
#include "platform/shell/ShellFolder.h"

struct ShellImageLists;

class CIVDExtractIcon : public CComObject<CIVDExtractIcon, IExtractIconW, IPersistFile>
{
public:
    CIVDExtractIcon() = default;

    // Takes the list (the extractor frees it).
    void SetItem(LPITEMIDLIST list);
    void FinalRelease();

    // IExtractIconW
    HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT size, int* index, UINT* outFlags) override;
    HRESULT Extract(LPCWSTR iconFile, UINT index, HICON* large, HICON* small, UINT iconSize) override;

    // IPersist, IPersistFile
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override { return E_NOTIMPL; }
    HRESULT Load(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT Save(LPCWSTR, BOOL) override { return E_NOTIMPL; }
    HRESULT SaveCompleted(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT GetCurFile(LPWSTR*) override { return E_NOTIMPL; }

    // The same question against the given lists, with the theme's folder icon for catalogs.
    HRESULT InternalGetIconLocation(ShellImageLists& lists, int* index);

private:
    LPITEMIDLIST m_pidl = nullptr;
};
