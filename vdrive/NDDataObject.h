// CNDDataObject: what the cloud view hands out as its item object (GetItemObject): the shell item list
// ("Shell IDList Array") of one file, the folder's own list and the file's. The item is the one the
// caller asked for (the selection's first), not the row under the mouse. Folders, or no item: E_FAIL.
// Nothing else of IDataObject is served.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/ItemIdList.h"

class CIVDShellFolder;
struct IShellView;

class CNDDataObject : public CComObject<CNDDataObject, IDataObject>
{
public:
    void FinalRelease();
    // item: an absolute list of the folder's (copied), or null. No references are taken. 1.
    int Init(CIVDShellFolder* folder, IShellView* view, LPCITEMIDLIST item);

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    CIVDShellFolder* m_pFolder = nullptr;
    IShellView* m_pView = nullptr;
    LPITEMIDLIST m_item = nullptr;
};
