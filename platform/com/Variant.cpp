// VARIANT clear, copy and coercion (Variant.h).
#include "platform/com/Variant.h"

#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Types whose whole value sits inside the VARIANT: VariantClear has nothing to free for them and
// VariantCopy needs only the struct copy.
bool IsPlain(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UI1:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// The gate for VariantClear and VariantCopy. Either flag is enough on its own: the base type
// beneath VT_BYREF or VT_ARRAY is not checked here.
bool IsKnown(VARTYPE vt)
{
    if (vt & VT_BYREF)
        return true;
    if (vt & VT_ARRAY)
        return true;
    return IsPlain(vt) || vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// A number held by a plain VARIANT, as a double (every such number fits one exactly).
bool NumberOf(const VARIANT& v, double& out)
{
    // VT_NULL and VT_ERROR are plain too but carry no number, so they end in default with out
    // untouched. VT_BOOL yields its stored value, -1 for VARIANT_TRUE.
    switch (v.vt) {
    case VT_EMPTY:
        out = 0;
        return true;
    case VT_I2:
        out = v.iVal;
        return true;
    case VT_I4:
    case VT_INT:
        out = v.lVal;
        return true;
    case VT_UI1:
        out = v.bVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        out = v.ulVal;
        return true;
    case VT_R8:
        out = v.dblVal;
        return true;
    case VT_BOOL:
        out = v.boolVal;
        return true;
    default:
        return false;
    }
}

// Decimal text with blanks around it, as numbers arrive from scripts.
HRESULT ParseNumber(BSTR text, double& out)
{
    std::string narrow = plat::Utf8FromBStr(text);
    const size_t first = narrow.find_first_not_of(" \t");
    const size_t last = narrow.find_last_not_of(" \t");
    // Empty or all-blank text is no number, unlike VT_EMPTY, which counts as 0.
    if (first == std::string::npos)
        return DISP_E_TYPEMISMATCH;
    narrow = narrow.substr(first, last - first + 1);
    // from_chars does not accept a leading plus sign, so " +12 " has to become "12" first.
    if (!narrow.empty() && narrow[0] == '+')
        narrow.erase(0, 1);
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), out);
    if (ec == std::errc::result_out_of_range)
        return DISP_E_OVERFLOW;
    // The whole text must be consumed: "12px" stops at 'p' and is a mismatch, not 12.
    if (ec != std::errc() || end != narrow.data() + narrow.size())
        return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// Shared first step of every numeric target in Convert; anything neither number nor string, such
// as an object, is a type mismatch.
HRESULT ToNumber(const VARIANT& v, double& out)
{
    if (NumberOf(v, out))
        return S_OK;
    if (v.vt == VT_BSTR)
        return ParseNumber(v.bstrVal, out);
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToText(const VARIANT& v, BSTR& out)
{
    std::string text;
    double number = 0;
    if (v.vt == VT_EMPTY) {
        text.clear();
    } else if (v.vt == VT_R8) {
        char buffer[32];
        // Without a precision argument, to_chars gives the shortest text that reads back as the
        // same double, so 0.1 becomes "0.1". It ignores the locale, as from_chars does.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.dblVal);
        text.assign(buffer, ec == std::errc() ? end : buffer);
    } else if (NumberOf(v, number)) {
        // The remaining types are all integral, so the cast loses nothing and no decimal point
        // appears; VARIANT_TRUE becomes "-1".
        text = std::to_string(static_cast<int64_t>(number));
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    out = plat::BStrFromUtf8(text);
    return out ? S_OK : E_OUTOFMEMORY;
}

// The words are tried first, in any letter case; other strings must parse as numbers. So "False"
// and "0" give false, "2" gives true and "yes" is a type mismatch.
HRESULT ToBool(const VARIANT& v, VARIANT_BOOL& out)
{
    if (v.vt == VT_BSTR) {
        std::string text = plat::Utf8FromBStr(v.bstrVal);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (text == "true" || text == "#true#") {
            out = VARIANT_TRUE;
            return S_OK;
        }
        if (text == "false" || text == "#false#") {
            out = VARIANT_FALSE;
            return S_OK;
        }
    }
    double number = 0;
    const HRESULT hr = ToNumber(v, number);
    if (FAILED(hr))
        return hr;
    out = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

template <typename T> HRESULT Fit(double number, T& out)
{
    // Scripts hand integers as doubles: round half to even as the system does.
    const double rounded = std::nearbyint(number);
    // The range is checked after rounding: for VT_I2, 32767.4 becomes 32767 and fits, while
    // 32767.5 becomes 32768 and overflows. The negated form also rejects NaN, for which both
    // comparisons are false.
    if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<T>::max())))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(rounded);
    return S_OK;
}

// value converted into result (VT_EMPTY before); value is not a reference.
HRESULT Convert(const VARIANT& value, VARTYPE vt, VARIANT& result)
{
    // Equal types need no coercion, which also lets VT_NULL, VT_ERROR and arrays through before
    // the next test rejects them.
    if (value.vt == vt)
        return VariantCopy(&result, &value);
    if (value.vt == VT_NULL || (value.vt & VT_ARRAY) || value.vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    double number = 0;
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_EMPTY:
        return S_OK;
    case VT_BSTR:
        hr = ToText(value, result.bstrVal);
        break;
    case VT_BOOL:
        hr = ToBool(value, result.boolVal);
        break;
    case VT_I2:
        hr = ToNumber(value, number);
        if (SUCCEEDED(hr))
            hr = Fit(number, result.iVal);
        break;
    case VT_I4:
    case VT_INT:
        hr = ToNumber(value, number);
        if (SUCCEEDED(hr))
            hr = Fit(number, result.lVal);
        break;
    case VT_UI1:
        hr = ToNumber(value, number);
        if (SUCCEEDED(hr))
            hr = Fit(number, result.bVal);
        break;
    case VT_UI4:
    case VT_UINT:
        hr = ToNumber(value, number);
        if (SUCCEEDED(hr))
            hr = Fit(number, result.ulVal);
        break;
    case VT_R8:
        hr = ToNumber(value, result.dblVal);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
            return DISP_E_TYPEMISMATCH;
        // A null object converts to a null object of the other kind; there is nothing to query.
        if (!value.punkVal) {
            result.punkVal = nullptr;
        } else if (vt == VT_UNKNOWN) {
            hr = value.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&result.punkVal));
        } else {
            // QueryInterface adds the reference that result then owns. A missing IDispatch is
            // reported as a failed conversion, as for the other types.
            hr = value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&result.pdispVal));
            if (hr == E_NOINTERFACE)
                hr = DISP_E_TYPEMISMATCH;
        }
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // The type is set last, so a failed conversion leaves result marked VT_EMPTY.
    if (SUCCEEDED(hr))
        result.vt = vt;
    return hr;
}

} // namespace

void VariantInit(VARIANTARG* value)
{
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    // The double 0 is all zero bits, so the pointer members sharing its storage become null.
    value->dblVal = 0;
}

HRESULT VariantClear(VARIANTARG* value)
{
    if (!value)
        return E_INVALIDARG;
    if (!IsKnown(value->vt))
        return DISP_E_BADVARTYPE;
    if (!(value->vt & VT_BYREF)) {
        if (value->vt & VT_ARRAY) {
            // On failure, for example a locked array, value keeps its type and array, so the
            // caller can clear it again later.
            const HRESULT hr = SafeArrayDestroy(value->parray);
            if (FAILED(hr))
                return hr;
        } else if (value->vt == VT_BSTR) {
            SysFreeString(value->bstrVal);
        } else if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal) {
            value->punkVal->Release();
        }
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    if (!IsKnown(src->vt))
        return DISP_E_BADVARTYPE;
    // Copy first: src may live inside what dest holds (an element of dest's own array).
    VARIANT copy = *src;
    HRESULT hr = S_OK;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            hr = SafeArrayCopy(src->parray, &copy.parray);
        } else if (src->vt == VT_BSTR && src->bstrVal) {
            // Copying by byte length keeps embedded null characters and an odd trailing byte,
            // which a copy up to the terminator would lose.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
            if (!copy.bstrVal)
                hr = E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            // The reference is added before dest is cleared; if dest holds the last reference to
            // the same object, the object survives.
            src->punkVal->AddRef();
        }
    }
    const HRESULT cleared = VariantClear(dest);
    if (FAILED(hr) || FAILED(cleared)) {
        // Only a completed copy owns anything. After a failed duplication it may still hold src's
        // own pointers, and clearing it would free src's data.
        if (SUCCEEDED(hr))
            VariantClear(&copy);
        VariantInit(dest);
        return FAILED(hr) ? hr : cleared;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, WORD /*flags*/, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    const VARIANT* value = src;
    if (src->vt == (VT_BYREF | VT_VARIANT))
        value = src->pvarVal;
    // Borrows the referenced value without adding a reference or copying a string. It is therefore
    // never cleared; the caller's variable stays the owner.
    VARIANT deref;
    if (value && (value->vt & VT_BYREF) && !(value->vt & VT_ARRAY)) {
        VariantInit(&deref);
        const VARTYPE base = value->vt & VT_TYPEMASK;
        switch (base) {
        case VT_I4:
            deref.lVal = *value->plVal;
            break;
        case VT_BOOL:
            deref.boolVal = *value->pboolVal;
            break;
        case VT_BSTR:
            deref.bstrVal = *value->pbstrVal;
            break;
        case VT_DISPATCH:
            deref.pdispVal = *value->ppdispVal;
            break;
        case VT_UNKNOWN:
            deref.punkVal = *value->ppunkVal;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        deref.vt = base;
        value = &deref;
    }
    // Reached with null when a VT_BYREF | VT_VARIANT source points to no VARIANT.
    if (!value)
        return E_INVALIDARG;
    // Converting into a separate result leaves dest unchanged on failure and lets dest be src,
    // since the source is read before dest is cleared.
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Convert(*value, vt, result);
    if (FAILED(hr))
        return hr;
    VariantClear(dest);
    *dest = result;
    return S_OK;
}
