// The four functions every module (.so) exports by name, and the attribute that exports them. A
// module is built hidden with a version script (cmake/TansyShellModule.cmake), so these are its only
// symbols: its own copies of the logging library and of misc::CLog never meet the host's.
//
//   COM_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);
//   COM_MODULE_EXPORT HRESULT DllCanUnloadNow();
//   COM_MODULE_EXPORT HRESULT DllRegisterServer();
//   COM_MODULE_EXPORT HRESULT DllUnregisterServer();
#pragma once

#include "platform/com/Guid.h"

#define COM_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
