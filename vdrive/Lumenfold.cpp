// The drive module's exports.
#include "LumenfoldModule.h"
#include "VDModule.h"

#include "ShellHelper.h"
#include "ShellViewHelper.h"

#include "Logger/FuncTrace.h"
#include "platform/com/ModuleExports.h"

// The drive is never unloaded while a host runs.
COM_MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    return S_FALSE;
}

// Called by the installer before it replaces the module: stops the view's helper threads (they join
// with the view), and answers as DllCanUnloadNow does.
COM_MODULE_EXPORT HRESULT DllCanUnloadNowForTansy()
{
    XLOG_FUNC_TRACE("DllCanUnloadNowForTansy");
    // The host's stop: the views' image work ends, then the picture cache (it waits for a start-time
    // rendering under way); the module itself stays loaded.
    if (ShellHelper::ExitShellHelper())
        ShellViewHelper::UninitShellViewHelper();
    return S_FALSE;
}

COM_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    return CLumenfoldModule::GetClassObject(TheVDModule(), clsid, riid, out);
}

COM_MODULE_EXPORT HRESULT DllRegisterServer()
{
    return CLumenfoldModule::RegisterServer(TheVDModule().GetModulePath(), RegScope::Classes);
}

COM_MODULE_EXPORT HRESULT DllUnregisterServer()
{
    return CLumenfoldModule::UnregisterServer(TheVDModule().GetModulePath(), RegScope::Classes);
}

COM_MODULE_EXPORT HRESULT DllInstall(BOOL install, const char16_t* commandLine)
{
    return CLumenfoldModule::Install(install != 0, commandLine, TheVDModule().GetModulePath());
}
