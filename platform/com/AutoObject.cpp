// Cached class objects (AutoObject.h).
#include "platform/com/AutoObject.h"

namespace plat {

// The cache builds a factory the first time its class is asked for and keeps one reference to it.
// Further references belong to clients: the module lock is taken when the count rises from 1 to 2
// and given back when it falls to 1, so a factory that is merely cached does not hold the module.
HRESULT CCachedFactoryBase::QueryInterface(REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG CCachedFactoryBase::AddRef()
{
    const ULONG refs = ++m_refs;
    if (refs == 2)
        CModuleLock::Lock();
    return refs;
}

ULONG CCachedFactoryBase::Release()
{
    const ULONG refs = --m_refs;
    if (refs == 1)
        CModuleLock::Unlock();
    // From here on only the local refs may be read, since m_refs goes with the object.
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT CCachedFactoryBase::LockServer(BOOL lock)
{
    if (lock)
        CModuleLock::Lock();
    else
        CModuleLock::Unlock();
    return S_OK;
}

CClassObjectCache::CClassObjectCache(std::span<const CCachedObjectEntry> map)
    : m_map(map), m_factories(map.size(), nullptr)
{
}

HRESULT CClassObjectCache::GetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (size_t i = 0; i < m_map.size(); ++i) {
        if (*m_map[i].clsid != clsid)
            continue;
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_factories[i])
            m_factories[i] = m_map[i].makeFactory();
        if (!m_factories[i])
            return E_OUTOFMEMORY;
        // The client's reference is added while m_lock is held, so ReleaseAll cannot drop the
        // cache's one in between.
        return m_factories[i]->QueryInterface(riid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

void CClassObjectCache::ReleaseAll()
{
    std::vector<IClassFactory*> factories;
    {
        // The slots are emptied under the lock and the factories released outside it. Refilling
        // with nulls keeps one slot for each map entry, so a later request builds a new factory.
        std::lock_guard<std::mutex> guard(m_lock);
        factories.swap(m_factories);
        m_factories.assign(m_map.size(), nullptr);
    }
    for (IClassFactory* factory : factories)
        if (factory)
            factory->Release();
}

} // namespace plat
