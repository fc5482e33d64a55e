// Module loading and the class lookup through HKCR.
#include "platform/com/ComModules.h"

#include "platform/registry/RegKey.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

// Loads in-process servers with dlopen and calls their exported entry points. Load is the gate for
// GetClassObject, RegisterServer and UnregisterServer: it finds or adds the module's entry in one
// table guarded by g_modulesLock. InprocServerOf supplies the path from the registry, and PathOf
// goes the other way, from an address to its file.
std::mutex g_modulesLock;
std::map<std::string, CModuleExports>& Modules()
{
    static auto* modules = new std::map<std::string, CModuleExports>; // outlives every static destructor
    return *modules;
}

// Gives null when the module does not export the name; callers test for that before calling.
template <typename Fn> Fn Export(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

HRESULT CComModules::Load(const std::string& path, const CModuleExports** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Held through dlopen, so two threads asking for one path load it once. The mutex is not
    // recursive: a module's static initializers run under it and must not call Load.
    std::lock_guard<std::mutex> guard(g_modulesLock);
    auto& modules = Modules();
    // The key is the path text as given. Map nodes do not move when others are added, so the
    // pointer handed out stays good.
    if (const auto it = modules.find(path); it != modules.end()) {
        *out = &it->second;
        return S_OK;
    }
    struct stat st{};
    // Only absolute paths to existing files reach dlopen, which would search the library
    // directories for a bare name.
    if (path.empty() || path.front() != '/' || stat(path.c_str(), &st) != 0)
        return CO_E_DLLNOTFOUND;
    // RTLD_LOCAL keeps one module's symbols from another's; RTLD_NODELETE keeps it for good.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return CO_E_ERRORINDLL;
    CModuleExports exports;
    exports.getClassObject = Export<DllGetClassObjectFn>(handle, "DllGetClassObject");
    exports.canUnloadNow = Export<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
    exports.registerServer = Export<DllRegisterServerFn>(handle, "DllRegisterServer");
    exports.unregisterServer = Export<DllUnregisterServerFn>(handle, "DllUnregisterServer");
    // Failures are not entered in the table, so a later call tries again.
    if (!exports.getClassObject)
        return CO_E_ERRORINDLL; // the handle stays open: modules are never unloaded
    *out = &modules.emplace(path, exports).first->second;
    return S_OK;
}

HRESULT CComModules::GetClassObject(const std::string& path, REFCLSID clsid, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const CModuleExports* exports = nullptr;
    if (const HRESULT hr = Load(path, &exports); FAILED(hr))
        return hr;
    // Load has released the table lock by now, so the module may load other modules while it
    // answers.
    try {
        return exports->getClassObject(clsid, riid, out);
    } catch (...) {
        return E_UNEXPECTED; // a module's exception never crosses into the host
    }
}

HRESULT CComModules::RegisterServer(const std::string& path)
{
    const CModuleExports* exports = nullptr;
    if (const HRESULT hr = Load(path, &exports); FAILED(hr))
        return hr;
    return exports->registerServer ? exports->registerServer() : CO_E_ERRORINDLL;
}

HRESULT CComModules::UnregisterServer(const std::string& path)
{
    const CModuleExports* exports = nullptr;
    if (const HRESULT hr = Load(path, &exports); FAILED(hr))
        return hr;
    return exports->unregisterServer ? exports->unregisterServer() : CO_E_ERRORINDLL;
}

std::string CComModules::PathOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

HRESULT CComModules::InprocServerOf(REFCLSID clsid, std::string& path)
{
    plat::RegKey key;
    const std::string name = "CLSID\\" + plat::GuidToString(clsid) + "\\InprocServer32";
    // Only a missing key means the class is unregistered; any other error is reported as a read
    // failure.
    if (const long err = key.Open(plat::RegHive::ClassesRoot, name))
        return err == plat::kErrorFileNotFound ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
    std::string value;
    if (const long err = key.QueryString("", value))
        return err == plat::kErrorFileNotFound ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
    if (value.empty())
        return REGDB_E_CLASSNOTREG;
    // The caller's path changes only on success.
    path = value;
    return S_OK;
}
