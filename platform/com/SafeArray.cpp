// One-dimensional SAFEARRAYs (SafeArray.h). Header and elements are two malloc'd blocks.
#include "platform/com/SafeArray.h"

#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <cstdlib>
#include <cstring>

namespace {

// Creates, copies, reads, changes and destroys arrays whose header carries the element type,
// element size, bounds and lock count. ElementSize decides which types can be stored. Every
// element enters or leaves as a copy made by CopyInto and is given up by ReleaseElement, and both
// switch on the type. A zeroed slot counts as an empty element throughout, which is why blocks
// come from calloc and half-filled arrays can be destroyed. The lock count holds off only
// SafeArrayDestroy.
ULONG ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return 4;
    case VT_UI1:
        return 1;
    case VT_R8:
        return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

USHORT FeaturesOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// Widens before multiplying, so the byte offset of a large array does not wrap at 32 bits. Does no
// range check: i must be below cElements.
void* At(SAFEARRAY* array, ULONG i)
{
    return static_cast<char*>(array->pvData) + static_cast<size_t>(i) * array->cbElements;
}

// Frees element i's string, object or VARIANT and zeroes it.
void ReleaseElement(SAFEARRAY* array, ULONG i)
{
    void* slot = At(array, i);
    switch (array->vt) {
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(slot));
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (auto* object = *static_cast<IUnknown**>(slot))
            object->Release();
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(slot));
        break;
    default:
        break;
    }
    // Leaves a valid empty element behind, so a second release of the slot frees nothing twice.
    std::memset(slot, 0, array->cbElements);
}

// Copies one element from a value of the array's type into the zeroed slot.
HRESULT CopyInto(VARTYPE vt, void* slot, const void* from, ULONG size)
{
    switch (vt) {
    case VT_BSTR: {
        const BSTR text = *static_cast<const BSTR*>(from);
        if (!text)
            return S_OK;
        // Copies by byte length, not up to a terminator, so embedded zeros and odd byte counts
        // survive. A null string stays null.
        BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
        if (!copy)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(slot) = copy;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* object = *static_cast<IUnknown* const*>(from);
        if (object)
            object->AddRef();
        *static_cast<IUnknown**>(slot) = object;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its destination first, so the slot has to be a valid empty VARIANT by
        // then.
        VariantInit(static_cast<VARIANT*>(slot));
        return VariantCopy(static_cast<VARIANT*>(slot), static_cast<const VARIANT*>(from));
    default:
        std::memcpy(slot, from, size);
        return S_OK;
    }
}

bool IndexOf(SAFEARRAY* array, const LONG* index, ULONG& at)
{
    if (!index)
        return false;
    // Taken in 64 bits, because an index near the LONG maximum minus a negative lower bound
    // overflows 32. With lower bound -2, index 1 is offset 3.
    const int64_t offset = static_cast<int64_t>(*index) - array->rgsabound[0].lLbound;
    if (offset < 0 || offset >= static_cast<int64_t>(array->rgsabound[0].cElements))
        return false;
    at = static_cast<ULONG>(offset);
    return true;
}

} // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG count)
{
    // Size 0 marks a type that cannot be stored, and no array is made for it.
    const ULONG size = ElementSize(vt);
    if (size == 0)
        return nullptr;
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array)
        return nullptr;
    // calloc of at least one byte, so an empty array still has a data block.
    array->pvData = std::calloc(count ? count : 1, size);
    if (!array->pvData) {
        std::free(array);
        return nullptr;
    }
    array->cDims = 1;
    array->fFeatures = FeaturesOf(vt);
    array->cbElements = size;
    array->rgsabound[0] = SAFEARRAYBOUND{count, lbound};
    array->vt = vt;
    return array;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds)
{
    if (dims != 1 || !bounds)
        return nullptr;
    return SafeArrayCreateVector(vt, bounds->lLbound, bounds->cElements);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    // Someone may still hold the pointer from SafeArrayAccessData, so nothing is freed while a
    // lock is open.
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
        ReleaseElement(array, i);
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

// A null source is no error and gives a null copy. The copy starts with no locks, whatever the
// source has.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!array)
        return S_OK;
    SAFEARRAY* copy = SafeArrayCreateVector(array->vt, array->rgsabound[0].lLbound, array->rgsabound[0].cElements);
    if (!copy)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        const HRESULT hr = CopyInto(array->vt, At(copy, i), At(array, i), array->cbElements);
        if (FAILED(hr)) {
            // The slots not reached yet are still zeroed, so destroying the partial copy releases
            // only what was copied.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *out = copy;
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The bound is inclusive: lower bound 1 with 3 elements gives 3. An empty array gives one less
// than its lower bound, so a loop from lower to upper does not run.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(array->rgsabound[0].lLbound + static_cast<int64_t>(array->rgsabound[0].cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* out)
{
    if (!array || !out)
        return E_INVALIDARG;
    ULONG at = 0;
    if (!IndexOf(array, index, at))
        return DISP_E_BADINDEX;
    // Overwrites out without freeing it. out must have room for cbElements bytes, and the caller
    // owns what it receives.
    std::memset(out, 0, array->cbElements);
    return CopyInto(array->vt, out, At(array, at), array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, void* value)
{
    if (!array)
        return E_INVALIDARG;
    ULONG at = 0;
    if (!IndexOf(array, index, at))
        return DISP_E_BADINDEX;
    // For these types value is the pointer itself, so its address is what CopyInto reads from, and
    // null is a legal element. For the others null leaves nothing to read.
    const bool byPointer = array->vt == VT_BSTR || array->vt == VT_DISPATCH || array->vt == VT_UNKNOWN;
    if (!byPointer && !value)
        return E_INVALIDARG;
    // Copy first, so putting an element's own value back (or a failed copy) loses nothing.
    alignas(VARIANT) unsigned char copy[sizeof(VARIANT)] = {};
    const HRESULT hr = CopyInto(array->vt, copy, byPointer ? static_cast<const void*>(&value) : value, array->cbElements);
    if (FAILED(hr))
        return hr;
    ReleaseElement(array, at);
    // Moves the copy in bytewise: its string or reference now belongs to the slot, so the local
    // buffer must not be released.
    std::memcpy(At(array, at), copy, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    // An unlock without a matching lock is refused, so the count cannot drop below zero.
    if (!array || array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

// Hands out the array's own block, not a copy, and takes a lock. Each success needs one
// SafeArrayUnaccessData, or SafeArrayDestroy keeps refusing.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}
