// By-name dispatch: IDispatch, and the type information it is answered from (ITypeInfo for one
// interface or class, ITypeLib for a module's library of them).
//
//   script ──GetIDsOfNames("ls")──► object ──► ITypeInfo (names, DISPIDs, parameter types)
//          ──Invoke(2, args)──────► object ──► ITypeInfo::Invoke ──► the member's call thunk
//                                                                     (converts the VARIANTs, calls
//                                                                      the interface's method)
//
// Type information is data built into the module that serves it (TypeInfo.h); a module registers its
// library in the registry store and objects load it back by LIBID (LoadRegTypeLib), so an object whose
// library is not registered answers every dispatch call with TYPE_E_LIBNOTREGISTERED. Type
// information objects live as long as their module: AddRef and Release count nothing.
#pragma once

#include "platform/com/AutoTypes.h"
#include "platform/com/Unknown.h"

#include <string>
#include <vector>

struct ITypeInfo;
struct ITypeLib;

struct IDispatch : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00020400-0000-0000-C000-000000000046");

    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) = 0;
    // riid must be GUID_NULL; names[0] is the member, DISPID_UNKNOWN and DISP_E_UNKNOWNNAME when unknown.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    // params->rgvarg holds the arguments last first; a property put names DISPID_PROPERTYPUT.
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};

enum TYPEKIND
{
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
};

enum INVOKEKIND
{
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

constexpr MEMBERID MEMBERID_NIL = -1;

// Calls one member on an interface pointer: converts the arguments to the member's parameter types
// (DISP_E_TYPEMISMATCH with the argument's index in *argError when one does not convert) and puts its
// [out, retval] value into result (freed when result is null).
using DispatchThunk = HRESULT (*)(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argError);

struct PARAMDESC
{
    std::string name;
    VARTYPE vt; // VT_BSTR, VT_I4, VT_UI4, VT_BOOL, VT_VARIANT, VT_DISPATCH
};

// One member function of an interface, in the order of its table of functions.
struct FUNCDESC
{
    MEMBERID memid;
    INVOKEKIND invkind;
    std::string name;
    std::string help;
    std::vector<PARAMDESC> params; // the in-parameters
    VARTYPE retval;                // the [out, retval] type, or VT_EMPTY for none
    DispatchThunk call;
};

struct TYPEATTR
{
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cImplTypes;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

struct TLIBATTR
{
    GUID guid;
    LCID lcid;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

struct ITypeInfo : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00020401-0000-0000-C000-000000000046");

    virtual HRESULT GetTypeAttr(const TYPEATTR** attr) = 0;
    // The index-th member function (table order), TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) = 0;
    // For a class: the type information of its one (default) interface.
    virtual HRESULT GetImplTypeInfo(ITypeInfo** out) = 0;
    // Names compare case-insensitively, as scripts name members.
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    // Name and help string of a member, or of the type itself for MEMBERID_NIL (either may be null).
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* help) = 0;
    // Calls the member memid of the kind flags asks for on instance (an interface pointer of this type).
    virtual HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00020402-0000-0000-C000-000000000046");

    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** out) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) = 0;
    virtual HRESULT GetLibAttr(const TLIBATTR** attr) = 0;
    // Name and help string of the library (index -1) or of its index-th type.
    virtual HRESULT GetDocumentation(int index, BSTR* name, BSTR* help) = 0;

protected:
    ~ITypeLib() = default;
};
