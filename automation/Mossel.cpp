// Mossel's exports: the four of every module and DllInstall. The module finds its own path (written
// as the classes' in-process server) from where its code was loaded.
#include "CmosselModule.h"
#include "MosselTypeLib.h"

#include "platform/com/ModuleExports.h"

#include <dlfcn.h>

#include <exception>

namespace {

std::string ModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// Nothing thrown crosses an export.
template <typename Call> HRESULT Guarded(Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_UNEXPECTED;
    }
}

} // namespace

COM_MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    return TheMosselModule().CanUnloadNow();
}

COM_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    return Guarded([&] {
        // Dispatch by name answers from the type library, which this copy of the module must know
        // also when another process registered it.
        MosselTypeLib();
        return TheMosselModule().GetClassObject(clsid, riid, out);
    });
}

COM_MODULE_EXPORT HRESULT DllRegisterServer()
{
    return Guarded([] { return TheMosselModule().RegisterServer(ModulePath()); });
}

COM_MODULE_EXPORT HRESULT DllUnregisterServer()
{
    return Guarded([] { return TheMosselModule().UnregisterServer(ModulePath()); });
}

COM_MODULE_EXPORT HRESULT DllInstall(BOOL install, const char16_t* commandLine)
{
    return Guarded([&] { return TheMosselModule().Install(install != 0, commandLine, ModulePath()); });
}
