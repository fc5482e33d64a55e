// Mossel's dual interfaces IX<Name>, its class ids CLSID_X<Name> and its library id, expanded from the
// class table (MosselTable.h). Members are in declaration order: a property's get_ before its put_.
#pragma once

#include "MosselTable.h"

#include "platform/com/Dispatch.h"

inline constexpr GUID LIBID_mosselLib = MakeGuid(MOSSEL_LIBID);
inline constexpr GUID kMosselAppId = MakeGuid(MOSSEL_APPID);

#define MOSSEL_DECLARE_PROPERTY(name, Type) \
    virtual HRESULT get_##name(Type* pVal) = 0; \
    virtual HRESULT put_##name(Type newVal) = 0;
#define MOSSEL_DECLARE_PROPERTY_HELP(name, Type, help) MOSSEL_DECLARE_PROPERTY(name, Type)
#define MOSSEL_DECLARE_METHOD(name, signature) virtual HRESULT name signature = 0;

#define MOSSEL_DECLARE_INTERFACE(Name, Kind, clsid, iid) \
    struct I##Name : IDispatch \
    { \
        using Base = IDispatch; \
        static constexpr IID kIid = MakeGuid(iid); \
        MOSSEL_MEMBERS_##Name(MOSSEL_DECLARE_PROPERTY, MOSSEL_DECLARE_PROPERTY_HELP, MOSSEL_DECLARE_METHOD) \
    protected: \
        ~I##Name() = default; \
    }; \
    inline constexpr CLSID CLSID_##Name = MakeGuid(clsid);

MOSSEL_CLASSES(MOSSEL_DECLARE_INTERFACE)

#undef MOSSEL_DECLARE_INTERFACE
#undef MOSSEL_DECLARE_METHOD
#undef MOSSEL_DECLARE_PROPERTY_HELP
#undef MOSSEL_DECLARE_PROPERTY
