// The members of every class of the class table (MosselTable.h) as a class template C<Name>Members:
// a ValueField per property with its get and put, and E_NOTIMPL for every method. A class derives from
// its members and overrides what its service does. MosselClasses.cpp writes most classes; a service
// built in a file of its own either has its header included there (XNetworking.h, XUser.h, ...) or hands
// the object map its factory maker (XMessage.cpp, XContact.cpp, through MosselServices.h).
#pragma once

#include "MosselInterfaces.h"
#include "ValueField.h"

#include "platform/com/AutoObject.h"
#include "platform/com/DispatchImpl.h"

#define MOSSEL_AGGREGATABLE_SERVICE true
#define MOSSEL_AGGREGATABLE_VALUE true
#define MOSSEL_AGGREGATABLE_VALUE_NOAGG false

#define MOSSEL_FIELD(name, Type) \
    HRESULT get_##name(Type* pVal) override { return m_##name.Get(pVal); } \
    HRESULT put_##name(Type newVal) override { return m_##name.Put(newVal); } \
    CValueField<Type> m_##name;
#define MOSSEL_FIELD_HELP(name, Type, help) MOSSEL_FIELD(name, Type)
#define MOSSEL_PENDING_METHOD(name, signature) \
    HRESULT name signature override { return E_NOTIMPL; }

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-parameter"

#define MOSSEL_DEFINE_MEMBERS(Name, Kind, clsid, iid) \
    template <typename Self> class C##Name##Members : public CAutoObject<Self, IDispatchImpl<I##Name, &LIBID_mosselLib>> \
    { \
    public: \
        static constexpr bool kAggregatable = MOSSEL_AGGREGATABLE_##Kind; \
        MOSSEL_MEMBERS_##Name(MOSSEL_FIELD, MOSSEL_FIELD_HELP, MOSSEL_PENDING_METHOD) \
    };

MOSSEL_CLASSES(MOSSEL_DEFINE_MEMBERS)

#pragma clang diagnostic pop
