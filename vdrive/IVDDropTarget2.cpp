#include "IVDDropTarget2.h"

#include "Logger/FuncTrace.h"

// The source's proposal is answered with "nothing" from the first moment: a target that let the
// proposal stand while dragging and then did nothing on the drop would let a move source delete files
// that were never taken.
HRESULT CIVDDropTarget2::DragEnter(IDataObject* /*data*/, DWORD /*keys*/, POINTL /*pt*/, DWORD* effect)
{
    XLOG_FUNC_TRACE("CIVDDropTarget2::DragEnter");
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT CIVDDropTarget2::DragOver(DWORD /*keys*/, POINTL /*pt*/, DWORD* effect)
{
    XLOG_FUNC_TRACE("CIVDDropTarget2::DragOver");
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT CIVDDropTarget2::DragLeave()
{
    XLOG_FUNC_TRACE("CIVDDropTarget2::DragLeave");
    m_dragState = 0;
    return S_OK;
}

HRESULT CIVDDropTarget2::Drop(IDataObject* /*data*/, DWORD /*keys*/, POINTL /*pt*/, DWORD* effect)
{
    XLOG_FUNC_TRACE("CIVDDropTarget2::Drop");
    if (effect)
        *effect = DROPEFFECT_NONE;
    _QueryDrop();
    return S_OK;
}
