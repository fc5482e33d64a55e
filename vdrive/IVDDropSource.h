// CIVDDropSource: the drag source of a drag out of the cloud view. Releasing the left button marks the
// drag as dropped, which is what lets the data object start a download for the file list asked
// afterwards.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

class CIVDDropSource : public CComObject<CIVDDropSource, IDropSource>
{
public:
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keys) override;
    HRESULT GiveFeedback(DWORD effect) override;

    bool Dropped() const { return m_dropped != 0; }
    void ClearDropped() { m_dropped = 0; }

private:
    int m_dropped = 0;
};
