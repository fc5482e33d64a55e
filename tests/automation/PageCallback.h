// A page's function as a callback object (what a script hands to an on<Method> property): records the
// arguments of each call in the script's order, as deep copies, and runs onCall after each. It answers
// every call with DISP_E_EXCEPTION, as a script that throws does: the module must ignore that.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace mosseltest {

class PageCallback final : public IDispatch
{
public:
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        *out = riid == IID_IUnknown || riid == IID_IDispatch ? this : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        EXPECT_EQ(id, 0);
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(params->cNamedArgs, 0u);
        std::vector<VARIANT> args(params->cArgs);
        for (UINT i = 0; i < params->cArgs; ++i) {
            VariantInit(&args[i]);
            VariantCopy(&args[i], &params->rgvarg[params->cArgs - 1 - i]);
        }
        calls.push_back(std::move(args));
        if (onCall)
            onCall();
        return DISP_E_EXCEPTION; // a script that throws: the server ignores it
    }
    ~PageCallback()
    {
        for (auto& call : calls)
            for (VARIANT& arg : call)
                VariantClear(&arg);
    }

    std::vector<std::vector<VARIANT>> calls;
    std::function<void()> onCall;

private:
    ULONG m_refs = 1;
};

} // namespace mosseltest
