// The modules of the process: .so files loaded once by path with dlopen and never unloaded (a host
// cannot know that no pointer into a module is left, and the system's host never unloads them
// either). The table is process-wide and safe to use from any thread.
#pragma once

#include "platform/com/ModuleExports.h"

#include <string>

struct CModuleExports
{
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
};

class CComModules
{
public:
    // The module at path, loaded on the first call. CO_E_DLLNOTFOUND when the file is missing,
    // CO_E_ERRORINDLL when it does not load or lacks DllGetClassObject. The exports stay valid for the
    // life of the process.
    static HRESULT Load(const std::string& path, const CModuleExports** out);
    static HRESULT GetClassObject(const std::string& path, REFCLSID clsid, REFIID riid, void** out);
    // What regsvr32 does: loads the module and calls its DllRegisterServer / DllUnregisterServer.
    static HRESULT RegisterServer(const std::string& path);
    static HRESULT UnregisterServer(const std::string& path);

    // The file of the module that holds address (a module's own DllRegisterServer writes it as its
    // in-process server); empty when unknown.
    static std::string PathOf(const void* address);
    // The in-process server of a class as HKCR names it; REGDB_E_CLASSNOTREG when the class or its
    // InprocServer32 is not registered.
    static HRESULT InprocServerOf(REFCLSID clsid, std::string& path);
};
