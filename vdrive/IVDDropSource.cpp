/*
 * Ends a drag on Escape or on release of the left button; Escape is tested first, so cancelling
 * marks no drop.
 */
#include "IVDDropSource.h"

HRESULT CIVDDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keys)
{
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (keys & MK_LBUTTON)
        return S_OK;
    m_dropped = 1;
    return DRAGDROP_S_DROP;
}

HRESULT CIVDDropSource::GiveFeedback(DWORD /*effect*/)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}
