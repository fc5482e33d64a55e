// An enumerator over a fixed list of formats (the system's SHCreateStdEnumFmtEtc): what a data object
// hands out from EnumFormatEtc.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

#include <vector>

class CEnumFormatEtc : public CComObject<CEnumFormatEtc, IEnumFORMATETC>
{
public:
    explicit CEnumFormatEtc(std::vector<FORMATETC> formats) : m_formats(std::move(formats)) {}

    HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFORMATETC** out) override;

private:
    std::vector<FORMATETC> m_formats;
    size_t m_next = 0;
};

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** out);
