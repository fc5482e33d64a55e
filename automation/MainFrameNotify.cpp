// XMainFrame's sendNotify (MainFrameNotify.h).
#include "MainFrameNotify.h"

#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

namespace mossel {

namespace {

// Calls a script callback with two texts and reduces whatever it returns to one number. CallNotify
// owns everything it passes and receives: it copies both texts, invokes the callback, converts the
// result only if IsNumber accepts its type, and clears all variants on the one way out.
bool IsNumber(VARTYPE vt)
{
    switch (vt) {
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R8:
        return true;
    default:
        return false;
    }
}

} // namespace

LONG CallNotify(IDispatch* callback, BSTR name, BSTR val)
{
    if (!callback)
        return 0;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_BSTR;
    // Copied by length, so embedded zeros survive, and owned by the variant: VariantClear below
    // frees the copy, not the caller's string.
    args[1].bstrVal = SysAllocStringLen(name, SysStringLen(name));
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocStringLen(val, SysStringLen(val));
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    LONG answer = 0;
    if (SUCCEEDED(callback->Invoke(0, GUID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &result,
                                   nullptr, nullptr)) &&
        IsNumber(result.vt)) {
        VARIANT number;
        VariantInit(&number);
        if (SUCCEEDED(VariantChangeType(&number, &result, 0, VT_I4)))
            answer = number.lVal;
        VariantClear(&number);
    }
    VariantClear(&result);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
    return answer;
}

} // namespace mossel
