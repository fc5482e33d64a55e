// The bodies of automation objects and their class objects: one dual interface per object, aggregation,
// cached (singleton) objects and the module lock rules they keep.
//
//   class CXFileInfo : public CAutoObject<CXFileInfo, IDispatchImpl<IXFileInfo, &LIBID_mosselLib>> { ... };
//   CAutoClassFactory<CXFileInfo>   every CreateInstance makes a new object
//   CSingletonFactory<CXCatalog>    every CreateInstance answers the one object
//
// Module lock: an ordinary object locks the module for its whole life. A cached object (a singleton
// held by its factory, a factory held by the module's class-object cache) locks it only while someone
// besides its holder has it: when its count rises from 1 to 2, until it falls back to 1. So
// DllCanUnloadNow answers S_OK while only the module's own caches hold objects.
//
// Aggregation: created with an outer object (and asked for IUnknown), the object hands out its inner
// IUnknown, which alone counts and answers its interfaces; every other interface forwards AddRef,
// Release and QueryInterface to the outer object. A class with kAggregatable false refuses an outer
// object with CLASS_E_NOAGGREGATION.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"

#include <atomic>
#include <mutex>
#include <new>
#include <span>

template <typename Derived, typename Base> class CAutoObject : public Base
{
public:
    static constexpr bool kAggregatable = true;

    CAutoObject() { plat::CModuleLock::Lock(); }
    CAutoObject(const CAutoObject&) = delete;
    CAutoObject& operator=(const CAutoObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        return m_outer ? m_outer->QueryInterface(riid, out) : InnerQueryInterface(riid, out);
    }
    ULONG AddRef() override { return m_outer ? m_outer->AddRef() : InnerAddRef(); }
    ULONG Release() override { return m_outer ? m_outer->Release() : InnerRelease(); }

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // The object's own IUnknown, also when it lives inside an aggregate.
    IUnknown* InnerUnknown() { return m_outer ? static_cast<IUnknown*>(&m_inner) : AsUnknown(); }

    HRESULT InnerQueryInterface(REFIID riid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown) {
            *out = InnerUnknown();
            InnerAddRef();
            return S_OK;
        }
        if (!plat::com_detail::IsOrBase<typename Interface<Base>::Type>(riid))
            return E_NOINTERFACE;
        *out = static_cast<typename Interface<Base>::Type*>(this);
        AddRef();
        return S_OK;
    }

    ULONG InnerAddRef()
    {
        const ULONG refs = ++m_refs;
        if (m_cached && refs == 2)
            plat::CModuleLock::Lock();
        return refs;
    }

    ULONG InnerRelease()
    {
        const ULONG refs = --m_refs;
        if (m_cached && refs == 1)
            plat::CModuleLock::Unlock();
        if (refs == 0) {
            auto* self = static_cast<Derived*>(this);
            self->FinalRelease();
            delete self;
        }
        return refs;
    }

    // Called once by the creator, before anyone else holds the object.
    void SetOuter(IUnknown* outer) { m_outer = outer; }
    // Turns the object into a cached one (see above): its holder's reference no longer locks the module.
    void MakeCached()
    {
        if (!m_cached) {
            m_cached = true;
            plat::CModuleLock::Unlock();
        }
    }

protected:
    virtual ~CAutoObject()
    {
        if (!m_cached)
            plat::CModuleLock::Unlock();
    }

private:
    // The dual interface: Base is IDispatchImpl<Itf, ...>, which derives from Itf.
    template <typename B> struct Interface
    {
        using Type = typename B::InterfaceType;
    };

    IUnknown* AsUnknown() { return static_cast<typename Interface<Base>::Type*>(this); }

    struct Inner final : IUnknown
    {
        explicit Inner(CAutoObject& owner) : self(owner) {}
        HRESULT QueryInterface(REFIID riid, void** out) override { return self.InnerQueryInterface(riid, out); }
        ULONG AddRef() override { return self.InnerAddRef(); }
        ULONG Release() override { return self.InnerRelease(); }
        CAutoObject& self;
    };

    std::atomic<ULONG> m_refs{0};
    IUnknown* m_outer = nullptr;
    bool m_cached = false;
    Inner m_inner{*this};
};

namespace plat {

// A new T (with outer, when given) queried for riid: E_POINTER for a null out, CLASS_E_NOAGGREGATION
// for an outer object T refuses or one not asking for IUnknown, E_OUTOFMEMORY; the object is gone
// again when FinalConstruct or the query fails.
template <typename T> HRESULT CreateAutoObject(IUnknown* outer, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer && (!T::kAggregatable || riid != IID_IUnknown))
        return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T();
    if (!object)
        return E_OUTOFMEMORY;
    object->SetOuter(outer);
    object->InnerAddRef();
    HRESULT hr = object->FinalConstruct();
    if (SUCCEEDED(hr))
        hr = object->InnerQueryInterface(riid, out);
    object->InnerRelease();
    return hr;
}

// The count of a class object that lives in the module's cache (a cached object, see above).
class CCachedFactoryBase : public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT LockServer(BOOL lock) override;

protected:
    virtual ~CCachedFactoryBase() = default;
    std::mutex m_lock; // the factories are used from any thread

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace plat

template <typename T> class CAutoClassFactory final : public plat::CCachedFactoryBase
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        return plat::CreateAutoObject<T>(outer, riid, out);
    }
};

// Creates the one T on first request and remembers it, or the failure of creating it: every later
// request answers that same failure without trying again. Refuses any outer object.
template <typename T> class CSingletonFactory final : public plat::CCachedFactoryBase
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_instance && SUCCEEDED(m_result)) {
                T* object = nullptr;
                m_result = plat::CreateAutoObject<T>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
                if (SUCCEEDED(m_result)) {
                    m_instance = object->InnerUnknown();
                    object->MakeCached();
                }
            }
            if (!m_instance)
                return m_result;
        }
        return m_instance->QueryInterface(riid, out);
    }

protected:
    ~CSingletonFactory() override
    {
        if (m_instance)
            m_instance->Release();
    }

private:
    IUnknown* m_instance = nullptr;
    HRESULT m_result = S_OK;
};

namespace plat {

// One entry of a module's object map whose class objects are made on first request and kept.
struct CCachedObjectEntry
{
    const CLSID* clsid;
    IClassFactory* (*makeFactory)();
};

template <typename Factory> IClassFactory* MakeFactory()
{
    return new (std::nothrow) Factory();
}

// The class objects of one module, kept from first request to ReleaseAll (the module's end).
class CClassObjectCache
{
public:
    explicit CClassObjectCache(std::span<const CCachedObjectEntry> map);
    CClassObjectCache(const CClassObjectCache&) = delete;
    CClassObjectCache& operator=(const CClassObjectCache&) = delete;
    ~CClassObjectCache() { ReleaseAll(); }

    // CLASS_E_CLASSNOTAVAILABLE for a class the map does not hold.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** out);
    // Releases every kept class object (and the singletons they hold).
    void ReleaseAll();

private:
    std::span<const CCachedObjectEntry> m_map;
    std::mutex m_lock;
    std::vector<IClassFactory*> m_factories;
};

} // namespace plat
