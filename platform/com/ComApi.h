// Creation of registered classes, as the host and the modules create each other's objects: the class
// id is looked up in HKCR\CLSID\{id}\InprocServer32, that module is loaded (CComModules) and its class
// factory asked. Every server is in-process; the other contexts are served the same way.
#pragma once

#include "platform/com/Unknown.h"

// REGDB_E_CLASSNOTREG for a class HKCR does not name, CO_E_DLLNOTFOUND / CO_E_ERRORINDLL for a module
// that is missing or broken, CLASS_E_CLASSNOTAVAILABLE when the module does not serve the class, else
// the factory's result.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out);
// The class id under HKCR\<progId>\CLSID; CO_E_CLASSSTRING when the ProgID is not registered.
HRESULT CLSIDFromProgID(const char* progId, CLSID* out);
