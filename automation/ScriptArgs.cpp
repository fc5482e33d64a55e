// Script arguments to request texts (ScriptArgs.h).
#include "ScriptArgs.h"

#include "platform/com/BStr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/core/TextCodec.h"

#include <cmath>
#include <cstdint>

namespace mossel {

namespace {

// One element of an ID list; false for an element that is no ID.
bool IdText(const VARIANT& element, std::string& id)
{
    // Types not listed, such as VT_BOOL or a by-reference element, are refused. A string is taken
    // as it is, without checking that it holds digits.
    switch (element.vt) {
    case VT_BSTR:
        id = AnsiText(element.bstrVal);
        return true;
    case VT_I2:
        id = std::to_string(element.iVal);
        return true;
    case VT_I4:
        id = DecimalText(element.lVal);
        return true;
    case VT_INT:
        id = std::to_string(element.intVal);
        return true;
    case VT_UI4:
        id = std::to_string(element.ulVal);
        return true;
    case VT_UINT:
        id = std::to_string(element.uintVal);
        return true;
    case VT_R8:
        // A script's number: only a whole one within 64 bits is an ID.
        if (!std::isfinite(element.dblVal) || std::trunc(element.dblVal) != element.dblVal ||
            std::fabs(element.dblVal) >= 9.2e18)
            return false;
        // 12.0 gives "12", while 12.5 was refused above. The bound lies just under 2^63, so this
        // cast cannot overflow.
        id = std::to_string(static_cast<int64_t>(element.dblVal));
        return true;
    default:
        return false;
    }
}

} // namespace

std::string AnsiText(BSTR text)
{
    return plat::TextCodec::Utf16ToAnsi(plat::BStrView(text));
}

// The caller owns the returned string and frees it with SysFreeString.
BSTR AnsiToBStr(const std::string& text)
{
    const std::u16string wide = plat::TextCodec::AnsiToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string DecimalText(LONG number)
{
    return std::to_string(number);
}

HRESULT ReadIdList(const VARIANT& list, std::vector<std::string>& ids)
{
    // Cleared first and filled at the very end, so a failure leaves the list empty, not half read.
    ids.clear();
    if (list.vt != (VT_ARRAY | VT_VARIANT) || !list.parray || SafeArrayGetDim(list.parray) != 1)
        return E_INVALIDARG;
    LONG lower = 0;
    // An empty array has an upper bound one below its lower bound; the loop is then skipped and
    // the result is S_OK with no IDs.
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(list.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(list.parray, 1, &upper)))
        return E_INVALIDARG;
    std::vector<std::string> read;
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        const bool taken = SUCCEEDED(SafeArrayGetElement(list.parray, &i, &element)) && IdText(element, read.emplace_back());
        // SafeArrayGetElement hands out a copy, which has to be cleared before the early return as
        // well.
        VariantClear(&element);
        if (!taken)
            return E_INVALIDARG;
    }
    ids = std::move(read);
    return S_OK;
}

std::string PathText(BSTR text)
{
    const std::u16string_view path = plat::BStrView(text);
    // A path ends at its first NUL: "a.txt\0x" gives "a.txt". The result is UTF-8, unlike that of
    // AnsiText.
    return plat::TextCodec::Utf16ToUtf8(path.substr(0, path.find(u'\0')));
}

HRESULT GiveNumber(LONG* retVal, LONG value)
{
    // A null retVal is accepted here, whereas GiveText answers it with E_POINTER.
    if (retVal)
        *retVal = value;
    return S_OK;
}

HRESULT GiveText(BSTR* retVal, std::u16string_view text)
{
    if (!retVal)
        return E_POINTER;
    *retVal = nullptr;
    // Empty text is returned as a null BSTR, which COM treats as an empty string.
    if (text.empty())
        return S_OK;
    *retVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // Empty text has already left, so null here can only mean a failed allocation.
    return *retVal ? S_OK : E_OUTOFMEMORY;
}

} // namespace mossel
