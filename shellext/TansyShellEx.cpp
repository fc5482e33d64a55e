// TansyShellEx's exports, and its application object's life: made when the module is loaded, ended
// when the process ends (modules are never unloaded).
#include "TansyShellExApp.h"
#include "TansyShellExClasses.h"
#include "TansyShellExModule.h"

#include "platform/com/ComModules.h"
#include "platform/com/ModuleExports.h"

namespace {

std::string ModulePath()
{
    // The address of this very function tells the lookup which loaded module is meant, so no path
    // has to be passed in.
    return CComModules::PathOf(reinterpret_cast<const void*>(&ModulePath));
}

struct CModuleLife
{
    CModuleLife() { CTansyShellExApp::InitInstance(); }
    ~CModuleLife() { CTansyShellExApp::ExitInstance(); }
};

// Its constructor runs during static initialisation, when the module is loaded, so the client
// exists before an export can be called. Its destructor runs with the other static destructors and
// deletes the client.
CModuleLife g_life;

} // namespace

COM_MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    return CObjectMap::CanUnloadNow();
}

COM_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    // Only classes listed in the object map can be created through this export.
    return CObjectMap::GetClassObject(TansyShellExObjectMap(), clsid, riid, out);
}

COM_MODULE_EXPORT HRESULT DllRegisterServer()
{
    return CTansyShellExModule::RegisterServer(ModulePath(), RegScope::Classes);
}

COM_MODULE_EXPORT HRESULT DllUnregisterServer()
{
    // Passes the same path and scope as DllRegisterServer; change them together so that both work
    // on the same entries.
    return CTansyShellExModule::UnregisterServer(ModulePath(), RegScope::Classes);
}

COM_MODULE_EXPORT HRESULT DllInstall(BOOL install, const char16_t* commandLine)
{
    return CTansyShellExModule::Install(install != 0, commandLine, ModulePath());
}
