/*
 * Wraps one item of a cloud folder as a data object that can render a shell item list.
 * VDMakeItemDataObject creates it, has Init copy the item's list and returns the requested
 * interface; GetData later builds a fresh memory block from the folder's list and the item's last
 * part. The copied list lives until FinalRelease or the next Init.
 */
#include "NDDataObject.h"

#include "IVDDataObject.h"
#include "IVDShellFolder.h"
#include "VDModule.h"
#include "VDPidlMgr.h"

#include "platform/shell/ClipFormats.h"
#include "platform/shell/IdListArray.h"
#include "platform/shell/Stream.h"

namespace {
}

void CNDDataObject::FinalRelease()
{
    VDPidlMgr::Delete(m_item);
    m_item = nullptr;
}

int CNDDataObject::Init(CIVDShellFolder* folder, IShellView* view, LPCITEMIDLIST item)
{
    m_pFolder = folder;
    m_pView = view;
    VDPidlMgr::Delete(m_item);
    m_item = item ? VDPidlMgr::Copy(item) : nullptr;
    return 1;
}

HRESULT CNDDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_POINTER;
    *medium = STGMEDIUM{};
    if (format->cfFormat != RegisterClipboardFormat(CFSTR_SHELLIDLIST))
        return E_FAIL;
    if (format->tymed != TYMED_HGLOBAL)
        return DV_E_TYMED;
    if (!m_pFolder || !m_item || VDPidlMgr::GetItemType(m_item) != 2)
        return E_FAIL;
    // The block pairs the folder's list with a list relative to it, so just the item's last part
    // goes in.
    const LPCITEMIDLIST last = VDPidlMgr::GetLastItem(m_item);
    LPITEMIDLIST relative = last ? VDPidlMgr::Copy(last) : nullptr;
    if (!relative)
        return STG_E_MEDIUMFULL;
    const LPCITEMIDLIST folderList = m_pFolder->FolderList();
    HGLOBAL block = CIdListArray::Build(folderList, {relative});
    VDPidlMgr::Delete(relative);
    if (!block)
        return STG_E_MEDIUMFULL;
    // pUnkForRelease stays null from the zeroing above, so the receiver owns the block and frees
    // it with ReleaseStgMedium.
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
}

HRESULT VDMakeItemDataObject(CIVDShellFolder* folder, IShellView* view, const PidlListNode* selection, REFIID riid,
                             void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CNDDataObject* object = nullptr;
    const HRESULT made = CreateComObjectRaw(&object);
    if (FAILED(made))
        return made;
    object->Init(folder, view, selection ? selection->pidl : nullptr);
    const HRESULT hr = object->QueryInterface(riid, out);
    // Drops the creating reference: after a successful query the one in out keeps the object
    // alive, after a failed one the object ends here.
    object->Release();
    return hr;
}
