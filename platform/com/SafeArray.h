// SAFEARRAY: one-dimensional arrays of numbers, strings, objects or VARIANTs, which is what the
// automation interfaces pass (lists as VT_ARRAY | VT_VARIANT). The array owns its elements: destroying
// it frees the strings, releases the objects and clears the VARIANTs; copying it copies every element.
#pragma once

#include "platform/com/AutoTypes.h"

// A new array of count zeroed elements from lower bound lbound; null for an element type this layer
// does not store or without memory.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG count);
// The same with one bound; null for any other number of dimensions.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
// DISP_E_ARRAYISLOCKED while the array is locked.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
// DISP_E_BADINDEX for a dimension other than 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
// A copy of the element at *index into out: a new BSTR, an added reference, a VARIANT copy (out is
// taken as uninitialised). DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* out);
// Stores a copy of value at *index, freeing what was there. value is the BSTR, IUnknown* or
// IDispatch* itself for those types, else a pointer to the number or the VARIANT.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, void* value);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
