// The body of a COM-like object: reference count, QueryInterface over the interfaces it lists, the
// module's lock count, and creation through a factory.
//
//   class CFolder : public CComObject<CFolder, IShellFolder, IPersistFolder2> { ... };
//   CreateComObject<CFolder>(IID_IShellFolder, &out);
//
// QueryInterface answers IUnknown, each listed interface and each of their bases (IPersistFolder2
// also answers IPersistFolder and IPersist); anything else is E_NOINTERFACE. The object deletes itself
// at the last Release, after FinalRelease. Every live object holds one lock on its module, so
// DllCanUnloadNow answers S_FALSE while any object of the module lives. Aggregation is not offered:
// factories refuse an outer object with CLASS_E_NOAGGREGATION.
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace plat {

// The lock count of the module (the .so or program) this code is linked into: live objects and
// IClassFactory::LockServer locks. Each module has its own, since modules keep their symbols.
class CModuleLock
{
public:
    static void Lock();
    static void Unlock();
    static long Count();
};

namespace com_detail {

template <typename I> bool IsOrBase(REFIID riid)
{
    if (riid == I::kIid)
        return true;
    if constexpr (requires { typename I::Base; })
        if constexpr (!std::is_same_v<typename I::Base, IUnknown>)
            return IsOrBase<typename I::Base>(riid);
    return false;
}

template <typename First, typename... Rest> struct FirstOf
{
    using Type = First;
};

} // namespace com_detail

} // namespace plat

template <typename Derived, typename... Interfaces> class CComObject : public Interfaces...
{
public:
    CComObject() { plat::CModuleLock::Lock(); }
    CComObject(const CComObject&) = delete;
    CComObject& operator=(const CComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(static_cast<typename plat::com_detail::FirstOf<Interfaces...>::Type*>(this));
        } else {
            (void)((Find<Interfaces>(riid, out)) || ...);
            if (!*out)
                return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++m_refs; }

    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            auto* self = static_cast<Derived*>(this);
            self->FinalRelease();
            delete self;
        }
        return left;
    }

    // Set-up that can fail, run once after construction; a failure ends the creation.
    HRESULT FinalConstruct() { return S_OK; }
    // Clean-up at the last Release, before the destructor.
    void FinalRelease() {}

protected:
    virtual ~CComObject() { plat::CModuleLock::Unlock(); }

private:
    template <typename I> bool Find(REFIID riid, void** out)
    {
        if (!plat::com_detail::IsOrBase<I>(riid))
            return false;
        *out = static_cast<I*>(this);
        return true;
    }

    std::atomic<ULONG> m_refs{0};
};

// A new T queried for riid. The object is gone again when FinalConstruct or the query fails.
template <typename T, typename... Args> HRESULT CreateComObject(REFIID riid, void** out, Args&&... args)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!object)
        return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr = object->FinalConstruct();
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

// The same, handing out the object itself (with one reference) for callers that set it up further.
template <typename T, typename... Args> HRESULT CreateComObjectRaw(T** out, Args&&... args)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!object)
        return E_OUTOFMEMORY;
    object->AddRef();
    const HRESULT hr = object->FinalConstruct();
    if (FAILED(hr)) {
        object->Release();
        return hr;
    }
    *out = object;
    return S_OK;
}
