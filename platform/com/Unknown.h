// The root interfaces of the COM-like core: IUnknown (reference counting and interface queries), the
// class factory every module hands out, the task allocator's interface, and IDispatch's id.
//
// Interfaces are abstract classes. Each names its id as kIid and its base interface as Base, which is
// what CComObject (ComObject.h) walks to answer QueryInterface. An object frees itself at its last
// Release; nobody deletes an interface pointer.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/com/Guid.h"

#include <cstddef>

struct IUnknown
{
    static constexpr IID kIid = MakeGuid("00000000-0000-0000-C000-000000000046");

    // S_OK and an added reference in *out, E_NOINTERFACE (and *out null) for an id the object lacks,
    // E_POINTER for a null out.
    virtual HRESULT QueryInterface(REFIID riid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
inline constexpr const IID& IID_IUnknown = IUnknown::kIid;

struct IClassFactory : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00000001-0000-0000-C000-000000000046");

    // CLASS_E_NOAGGREGATION for an outer object the class cannot live inside.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) = 0;
    // Keeps the module's lock count up while a caller holds the factory for later creations.
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
inline constexpr const IID& IID_IClassFactory = IClassFactory::kIid;

// The task allocator (SHGetMalloc, CoGetMalloc). Its blocks and CoTaskMemAlloc's are one kind: either
// frees the other's.
struct IMalloc : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00000002-0000-0000-C000-000000000046");

    virtual void* Alloc(size_t size) = 0;
    virtual void* Realloc(void* block, size_t size) = 0;
    virtual void Free(void* block) = 0;
    // At least the size asked for; (size_t)-1 for null.
    virtual size_t GetSize(void* block) = 0;
    virtual int DidAlloc(void* block) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
inline constexpr const IID& IID_IMalloc = IMalloc::kIid;

// The id of IDispatch (Dispatch.h), for code that only compares ids.
inline constexpr IID IID_IDispatch = MakeGuid("00020400-0000-0000-C000-000000000046");
