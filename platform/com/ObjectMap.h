// What a module serves: its classes, each with a class id, a factory maker and its registration.
// A module's DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer answer from
// its map (see README.md for a module's four exports).
//
//   static const CObjectEntry kMap[] = { ObjectEntry<CFolder>(kClsidFolder, kFolderRegistration) };
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistrar.h"

#include <span>

struct CObjectEntry
{
    const CLSID* clsid;
    HRESULT (*getClassObject)(REFIID riid, void** out);
    // Null for a class that is created only by the module itself (no registry entries).
    const CClassRegistration* registration;
};

template <typename T> HRESULT GetFactoryOf(REFIID riid, void** out)
{
    return CreateComObject<CClassFactory<T>>(riid, out);
}

template <typename T>
constexpr CObjectEntry ObjectEntry(const CLSID& clsid, const CClassRegistration* registration = nullptr)
{
    return CObjectEntry{&clsid, &GetFactoryOf<T>, registration};
}

// What the Dll* exports of a module do with its map.
class CObjectMap
{
public:
    // The class object of clsid; CLASS_E_CLASSNOTAVAILABLE for a class the map does not hold.
    static HRESULT GetClassObject(std::span<const CObjectEntry> map, REFCLSID clsid, REFIID riid, void** out);
    // S_OK when no object of the module lives and no caller locks it, else S_FALSE.
    static HRESULT CanUnloadNow();
    // Registers (or removes) every class with a registration, in map order; the first failure ends
    // the run and is returned. modulePath is written as the classes' in-process server.
    static HRESULT Register(std::span<const CObjectEntry> map, const std::string& modulePath, RegScope scope);
    static HRESULT Unregister(std::span<const CObjectEntry> map, RegScope scope);
};
