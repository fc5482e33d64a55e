// The module exports' work over an object map.
#include "platform/com/ObjectMap.h"

// Answers a module's exports by walking its object map in order, creating factories by class id
// and passing registration to the registrar, while unloading depends only on the module-wide lock
// count.
HRESULT CObjectMap::GetClassObject(std::span<const CObjectEntry> map, REFCLSID clsid, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // With duplicate class ids the first entry wins, and its result is final even when it fails.
    for (const CObjectEntry& entry : map)
        if (*entry.clsid == clsid)
            return entry.getClassObject(riid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CObjectMap::CanUnloadNow()
{
    return plat::CModuleLock::Count() == 0 ? S_OK : S_FALSE;
}

HRESULT CObjectMap::Register(std::span<const CObjectEntry> map, const std::string& modulePath, RegScope scope)
{
    for (const CObjectEntry& entry : map) {
        if (!entry.registration)
            continue;
        // A failure stops here without undoing the entries already registered.
        if (const HRESULT hr = CClassRegistrar::Register(*entry.clsid, *entry.registration, modulePath, scope); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CObjectMap::Unregister(std::span<const CObjectEntry> map, RegScope scope)
{
    for (const CObjectEntry& entry : map) {
        if (!entry.registration)
            continue;
        // After a failure, later entries are not attempted.
        if (const HRESULT hr = CClassRegistrar::Unregister(*entry.clsid, *entry.registration, scope); FAILED(hr))
            return hr;
    }
    return S_OK;
}
