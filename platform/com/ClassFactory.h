// The class factory of one class of a module: what DllGetClassObject hands out for a class id.
#pragma once

#include "platform/com/ComObject.h"

template <typename T> class CClassFactory : public CComObject<CClassFactory<T>, IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CreateComObject<T>(riid, out);
    }

    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            plat::CModuleLock::Lock();
        else
            plat::CModuleLock::Unlock();
        return S_OK;
    }
};
