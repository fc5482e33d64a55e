/*
 * Steps one counter through the two formats that CIVDDataObject delivers; from position 2 on, Next
 * answers S_FALSE until Reset.
 */
#include "IVDEnumFmtEtc.h"

#include "VDDragDropBlock.h"
#include "VDModule.h"

#include "Logger/FuncTrace.h"
#include "platform/shell/ClipFormats.h"

HRESULT CIVDEnumFmtEtc::Next(ULONG /*count*/, FORMATETC* formats, ULONG* fetched)
{
    XLOG_FUNC_TRACE("CIVDEnumFmtEtc::Next");
    const ULONG position = m_position++;
    if (fetched)
        *fetched = 0;
    if (position >= 2 || !formats)
        return S_FALSE;
    const UINT format = position == 0 ? vddrag::NseFormat() : CF_HDROP;
    *formats = FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (fetched)
        *fetched = 1;
    return S_OK;
}

HRESULT CIVDEnumFmtEtc::Skip(ULONG count)
{
    // There is no upper bound: after Reset and Skip(5) the position is 5, and Next reports the
    // end.
    m_position += count;
    return S_OK;
}

HRESULT CIVDEnumFmtEtc::Reset()
{
    m_position = 0;
    return S_OK;
}

HRESULT CIVDEnumFmtEtc::Clone(IEnumFORMATETC** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
