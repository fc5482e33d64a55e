// The fixed format enumerator.
#include "platform/shell/EnumFormatEtc.h"

// Walks a fixed vector of formats with one cursor, m_next, which Next and Skip advance no further
// than the end. A clone gets its own copy of the vector and starts at the same position, after
// which the two move independently. SHCreateStdEnumFmtEtc copies the caller's array, so the array
// need not outlive the call.
HRESULT CEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched)
{
    if (!formats || (count > 1 && !fetched))
        return E_INVALIDARG;
    ULONG n = 0;
    for (; n < count && m_next < m_formats.size(); ++n)
        formats[n] = m_formats[m_next++];
    if (fetched)
        *fetched = n;
    // With 3 formats left, a request for 5 fills 3 and gives S_FALSE.
    return n == count ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(ULONG count)
{
    const size_t left = m_formats.size() - m_next;
    if (count > left) {
        m_next = m_formats.size();
        return S_FALSE;
    }
    m_next += count;
    return S_OK;
}

HRESULT CEnumFormatEtc::Reset()
{
    m_next = 0;
    return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** out)
{
    CEnumFormatEtc* copy = nullptr;
    if (const HRESULT hr = CreateComObjectRaw(&copy, m_formats); FAILED(hr))
        return hr;
    copy->m_next = m_next;
    *out = copy;
    return S_OK;
}

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (count && !formats)
        return E_INVALIDARG;
    CEnumFormatEtc* enumerator = nullptr;
    if (const HRESULT hr = CreateComObjectRaw(&enumerator, std::vector<FORMATETC>(formats, formats + count));
        FAILED(hr))
        return hr;
    *out = enumerator;
    return S_OK;
}
