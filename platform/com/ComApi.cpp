// Creation through registration.
#include "platform/com/ComApi.h"

#include "platform/com/ComModules.h"
#include "platform/com/ComPtr.h"
#include "platform/registry/RegKey.h"

// Turns a class id into an object in steps: HKCR gives the module path, CComModules loads that
// module and asks it for the class object, and CoCreateInstance has the factory build the
// instance. The first failing step's code is returned.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD /*context*/, void* /*reserved*/, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::string path;
    if (const HRESULT hr = CComModules::InprocServerOf(clsid, path); FAILED(hr))
        return hr;
    return CComModules::GetClassObject(path, clsid, riid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComPtr<IClassFactory> factory;
    if (const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
        FAILED(hr))
        return hr;
    // An exception thrown by the module's factory becomes a result code here.
    try {
        return factory->CreateInstance(outer, riid, out);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CLSIDFromProgID(const char* progId, CLSID* out)
{
    if (!progId || !out)
        return E_INVALIDARG;
    plat::RegKey key;
    std::string text;
    // The value is read only if the key opened; either failure gives the same code.
    if (key.Open(plat::RegHive::ClassesRoot, std::string(progId) + "\\CLSID") || key.QueryString("", text))
        return CO_E_CLASSSTRING;
    return CLSIDFromString(text.c_str(), out);
}
