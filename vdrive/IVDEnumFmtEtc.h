// CIVDEnumFmtEtc: the formats of a cloud-items data object, one per Next whatever the count asked:
// "NSEDRAGDROP", then the file list (CF_HDROP), then none.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

class CIVDEnumFmtEtc : public CComObject<CIVDEnumFmtEtc, IEnumFORMATETC>
{
public:
    HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFORMATETC** out) override;

private:
    ULONG m_position = 0;
};
