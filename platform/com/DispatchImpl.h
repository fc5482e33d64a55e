// IDispatch of a dual interface, answered from type information (Dispatch.h), and the call thunks
// that type information carries: one per member, made from the member function pointer.
//
//   FUNCDESC d = plat::DescribeMember<&IXCatalog::ls>(2, INVOKE_FUNC, "ls", "方法ls", "(BSTR MSISDN, ...)");
//   class CXCatalog : public IDispatchImpl<IXCatalog, &LIBID_mosselLib> { ... };
//
// Parameter types: BSTR, LONG, ULONG, VARIANT_BOOL, VARIANT (by value, borrowed from the caller) and
// IDispatch* in; a last parameter BSTR*, LONG*, ULONG*, VARIANT_BOOL*, VARIANT* or IDispatch** is the
// [out, retval] value.
#pragma once

#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Variant.h"

#include <mutex>
#include <tuple>
#include <utility>

namespace plat::dispatch {

// An argument converted to the parameter's type, owning what the conversion made.
template <typename T> struct In;

template <VARTYPE Vt> struct InConverted
{
    static constexpr VARTYPE vt = Vt;
    CVariant value;
    HRESULT From(VARIANT& arg) { return VariantChangeType(&value, &arg, 0, Vt); }
};

template <> struct In<BSTR> : InConverted<VT_BSTR>
{
    BSTR Get() { return value.bstrVal; }
};
template <> struct In<LONG> : InConverted<VT_I4>
{
    LONG Get() { return value.lVal; }
};
template <> struct In<ULONG> : InConverted<VT_UI4>
{
    ULONG Get() { return value.ulVal; }
};
template <> struct In<VARIANT_BOOL> : InConverted<VT_BOOL>
{
    VARIANT_BOOL Get() { return value.boolVal; }
};
template <> struct In<IDispatch*> : InConverted<VT_DISPATCH>
{
    HRESULT From(VARIANT& arg)
    {
        const VARIANT& v = arg.vt == (VT_BYREF | VT_VARIANT) ? *arg.pvarVal : arg;
        if (v.vt == VT_EMPTY || v.vt == VT_NULL)
            return S_OK; // a script's null object
        return VariantChangeType(&value, &v, 0, VT_DISPATCH);
    }
    IDispatch* Get() { return value.vt == VT_DISPATCH ? value.pdispVal : nullptr; }
};
template <> struct In<VARIANT>
{
    static constexpr VARTYPE vt = VT_VARIANT;
    VARIANT value{};
    HRESULT From(VARIANT& arg)
    {
        value = arg.vt == (VT_BYREF | VT_VARIANT) ? *arg.pvarVal : arg;
        return S_OK;
    }
    VARIANT Get() { return value; }
};

// The [out, retval] value, moved into the caller's result.
template <typename T> struct Out;

template <> struct Out<BSTR*>
{
    static constexpr VARTYPE vt = VT_BSTR;
    BSTR value = nullptr;
    BSTR* Ptr() { return &value; }
    void MoveTo(VARIANT& r) { r.vt = VT_BSTR, r.bstrVal = std::exchange(value, nullptr); }
    ~Out() { SysFreeString(value); }
};
template <> struct Out<LONG*>
{
    static constexpr VARTYPE vt = VT_I4;
    LONG value = 0;
    LONG* Ptr() { return &value; }
    void MoveTo(VARIANT& r) { r.vt = VT_I4, r.lVal = value; }
};
template <> struct Out<ULONG*>
{
    static constexpr VARTYPE vt = VT_UI4;
    ULONG value = 0;
    ULONG* Ptr() { return &value; }
    void MoveTo(VARIANT& r) { r.vt = VT_UI4, r.ulVal = value; }
};
template <> struct Out<VARIANT_BOOL*>
{
    static constexpr VARTYPE vt = VT_BOOL;
    VARIANT_BOOL value = 0;
    VARIANT_BOOL* Ptr() { return &value; }
    void MoveTo(VARIANT& r) { r.vt = VT_BOOL, r.boolVal = value; }
};
template <> struct Out<VARIANT*>
{
    static constexpr VARTYPE vt = VT_VARIANT;
    CVariant value;
    VARIANT* Ptr() { return &value; }
    void MoveTo(VARIANT& r)
    {
        r = value;
        VariantInit(&value);
    }
};
template <> struct Out<IDispatch**>
{
    static constexpr VARTYPE vt = VT_DISPATCH;
    IDispatch* value = nullptr;
    IDispatch** Ptr() { return &value; }
    void MoveTo(VARIANT& r) { r.vt = VT_DISPATCH, r.pdispVal = std::exchange(value, nullptr); }
    ~Out()
    {
        if (value)
            value->Release();
    }
};

template <typename T> concept OutParam = requires { Out<T>::vt; };

template <typename F> struct MemberOf;
template <typename I, typename... A> struct MemberOf<HRESULT (I::*)(A...)>
{
    using Interface = I;
    using Args = std::tuple<A...>;
    static constexpr size_t count = sizeof...(A);
    static constexpr bool hasRetval = [] {
        if constexpr (sizeof...(A) == 0)
            return false;
        else
            return OutParam<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>;
    }();
    static constexpr size_t inCount = hasRetval ? count - 1 : count;
};

template <auto Member, size_t... Is>
HRESULT CallWith(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argError, std::index_sequence<Is...>)
{
    using M = MemberOf<decltype(Member)>;
    if (params->cArgs != sizeof...(Is))
        return DISP_E_BADPARAMCOUNT;
    std::tuple<In<std::tuple_element_t<Is, typename M::Args>>...> args;
    HRESULT hr = S_OK;
    UINT failed = 0;
    // The script's first argument is the last in rgvarg.
    (void)((SUCCEEDED(hr = std::get<Is>(args).From(params->rgvarg[params->cArgs - 1 - Is])) ||
            (failed = params->cArgs - 1 - Is, false)) &&
           ...);
    if (FAILED(hr)) {
        if (argError)
            *argError = failed;
        return hr == E_OUTOFMEMORY ? hr : (hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH);
    }
    auto* self = static_cast<typename M::Interface*>(itf);
    if constexpr (M::hasRetval) {
        Out<std::tuple_element_t<M::count - 1, typename M::Args>> out;
        hr = (self->*Member)(std::get<Is>(args).Get()..., out.Ptr());
        if (SUCCEEDED(hr) && result) {
            VariantClear(result);
            out.MoveTo(*result);
        }
        return hr;
    } else {
        return (self->*Member)(std::get<Is>(args).Get()...);
    }
}

template <auto Member> HRESULT Call(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argError)
{
    using M = MemberOf<decltype(Member)>;
    return CallWith<Member>(itf, params, result, argError, std::make_index_sequence<M::inCount>{});
}

template <auto Member, size_t... Is> std::vector<VARTYPE> InTypes(std::index_sequence<Is...>)
{
    using M = MemberOf<decltype(Member)>;
    return {In<std::tuple_element_t<Is, typename M::Args>>::vt...};
}

} // namespace plat::dispatch

namespace plat {

// The type information of one member: its name, help string and the names of its parameters (from the
// signature's text), and the thunk that calls it.
template <auto Member>
FUNCDESC DescribeMember(MEMBERID memid, INVOKEKIND kind, std::string name, std::string help, const char* signature)
{
    using M = dispatch::MemberOf<decltype(Member)>;
    FUNCDESC desc{memid, kind, std::move(name), std::move(help), {}, VT_EMPTY, &dispatch::Call<Member>};
    const std::vector<VARTYPE> types = dispatch::InTypes<Member>(std::make_index_sequence<M::inCount>{});
    const std::vector<std::string> names = ParamNamesOf(signature);
    for (size_t i = 0; i < types.size(); ++i)
        desc.params.push_back(PARAMDESC{i < names.size() ? names[i] : std::string(), types[i]});
    if constexpr (M::hasRetval)
        desc.retval = dispatch::Out<std::tuple_element_t<M::count - 1, typename M::Args>>::vt;
    return desc;
}

// The type information of interface Itf from its registered library, loaded on first use and kept
// with its name table for the life of the module. A failed load is not kept: the next call tries again
// (the library may have been registered meanwhile).
template <typename Itf, const GUID* Libid, WORD Major, WORD Minor> class CTypeInfoHolder
{
public:
    static HRESULT Get(LCID lcid, ITypeInfo** out)
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (!Info()) {
            ITypeLib* library = nullptr;
            HRESULT hr = LoadRegTypeLib(*Libid, Major, Minor, lcid, &library);
            if (SUCCEEDED(hr))
                hr = library->GetTypeInfoOfGuid(Itf::kIid, &Info());
            if (FAILED(hr))
                return hr;
        }
        *out = Info();
        return S_OK;
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static ITypeInfo*& Info()
    {
        static ITypeInfo* info = nullptr;
        return info;
    }
};

} // namespace plat

// IDispatch for the dual interface Itf of library Libid, version Major.Minor.
template <typename Itf, const GUID* Libid, WORD Major = 1, WORD Minor = 0> class IDispatchImpl : public Itf
{
public:
    using InterfaceType = Itf;

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        return Holder::Get(lcid, out);
    }

    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
    {
        if (riid != GUID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        const HRESULT hr = Holder::Get(lcid, &info);
        return FAILED(hr) ? hr : info->GetIDsOfNames(names, count, ids);
    }

    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override
    {
        if (riid != GUID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        const HRESULT hr = Holder::Get(lcid, &info);
        if (FAILED(hr))
            return hr;
        return info->Invoke(static_cast<Itf*>(this), id, flags, params, result, exception, argError);
    }

private:
    using Holder = plat::CTypeInfoHolder<Itf, Libid, Major, Minor>;
};
