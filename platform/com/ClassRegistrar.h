// Registration of a module's classes in the registry store, as DllRegisterServer and
// DllUnregisterServer write and remove it:
//
//   <classes>\CLSID\{id}                      (default) name
//       InprocServer32                        (default) the module's path, ThreadingModel
//       ProgID                                (default) <ProgID>.1      (when the class has a ProgID)
//       VersionIndependentProgID              (default) <ProgID>
//   <classes>\<ProgID>   and   <ProgID>.1     (default) name, CLSID = {id}; <ProgID> also CurVer
//
// <classes> is HKCR (the merged view: a class the user registered is rewritten there, any other goes
// to the machine), the user's or the machine's "Software\Classes" as the scope says.
#pragma once

#include "platform/com/Guid.h"
#include "platform/registry/RegTypes.h"

#include <string>

enum class RegScope
{
    Classes, // HKEY_CLASSES_ROOT
    User,    // HKCU\Software\Classes: a per-user registration
    Machine, // HKLM\Software\Classes
};

struct CClassRegistration
{
    const char* name;                      // the class key's default value
    const char* progId = nullptr;          // version-independent ProgID, or none
    const char* threadingModel = "Apartment";
};

class CClassRegistrar
{
public:
    static HRESULT Register(REFCLSID clsid, const CClassRegistration& reg, const std::string& modulePath,
                            RegScope scope);
    // Removes the class key and the ProgIDs; entries that are already gone are no error.
    static HRESULT Unregister(REFCLSID clsid, const CClassRegistration& reg, RegScope scope);

    // The hive and the key that stand for <classes> in a scope.
    static plat::RegHive HiveOf(RegScope scope);
    static std::string RootOf(RegScope scope);
};
