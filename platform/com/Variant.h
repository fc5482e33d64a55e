// VARIANT handling: initialise, clear (frees strings, releases objects, destroys arrays with their
// elements), deep copy and type coercion as the dispatch layer converts arguments. A VARIANT is used
// by one thread at a time.
#pragma once

#include "platform/com/AutoTypes.h"

void VariantInit(VARIANTARG* value);
// Frees what value holds and leaves it VT_EMPTY; a by-reference value owns nothing. DISP_E_BADVARTYPE
// (value untouched) for a type this layer does not know, DISP_E_ARRAYISLOCKED for a locked array.
HRESULT VariantClear(VARIANTARG* value);
// Clears dest, then copies src into it: strings copied, arrays copied with every element, a reference
// added to every object. A by-reference value is copied as the reference. dest == src does nothing.
// On a failure dest is left VT_EMPTY.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// src (followed through VT_BYREF) converted to vt into dest (which may be src): numbers among each
// other, to and from decimal text, to and from BOOL; objects to IUnknown and IDispatch.
// DISP_E_TYPEMISMATCH when no conversion exists, DISP_E_OVERFLOW when the value does not fit.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, WORD flags, VARTYPE vt);

namespace plat {

// Owns one VARIANT (cleared at the end of its life).
class CVariant : public VARIANT
{
public:
    CVariant() { VariantInit(this); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    ~CVariant() { VariantClear(this); }
};

} // namespace plat
