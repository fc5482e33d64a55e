// The classes CX<Name> of the class table (MosselTable.h) and the object map.
//
// A value object is a field per property (ValueField.h) and nothing else. A service object keeps its
// properties the same way (its callback objects, its stored texts and handle); its methods answer
// E_NOTIMPL until the service itself is built over the SDK.
#include "MosselClasses.h"

#include "MosselInterfaces.h"
#include "ValueField.h"

#include "platform/com/DispatchImpl.h"

namespace {

#define MOSSEL_AGGREGATABLE_SERVICE true
#define MOSSEL_AGGREGATABLE_VALUE true
#define MOSSEL_AGGREGATABLE_VALUE_NOAGG false

#define MOSSEL_FACTORY_SERVICE CSingletonFactory
#define MOSSEL_FACTORY_VALUE CAutoClassFactory
#define MOSSEL_FACTORY_VALUE_NOAGG CAutoClassFactory

#define MOSSEL_FIELD(name, Type) \
    HRESULT get_##name(Type* pVal) override { return m_##name.Get(pVal); } \
    HRESULT put_##name(Type newVal) override { return m_##name.Put(newVal); } \
    CValueField<Type> m_##name;
#define MOSSEL_FIELD_HELP(name, Type, help) MOSSEL_FIELD(name, Type)
#define MOSSEL_PENDING_METHOD(name, signature) \
    HRESULT name signature override { return E_NOTIMPL; }

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-parameter"

#define MOSSEL_DEFINE_CLASS(Name, Kind, clsid, iid) \
    class C##Name final : public CAutoObject<C##Name, IDispatchImpl<I##Name, &LIBID_mosselLib>> \
    { \
    public: \
        static constexpr bool kAggregatable = MOSSEL_AGGREGATABLE_##Kind; \
        MOSSEL_MEMBERS_##Name(MOSSEL_FIELD, MOSSEL_FIELD_HELP, MOSSEL_PENDING_METHOD) \
    };

MOSSEL_CLASSES(MOSSEL_DEFINE_CLASS)

#pragma clang diagnostic pop

#define MOSSEL_MAP_ENTRY(Name, Kind, clsid, iid) \
    plat::CCachedObjectEntry{&CLSID_##Name, &plat::MakeFactory<MOSSEL_FACTORY_##Kind<C##Name>>},

const plat::CCachedObjectEntry kObjectMap[] = {MOSSEL_CLASSES(MOSSEL_MAP_ENTRY)};

} // namespace

std::span<const plat::CCachedObjectEntry> MosselObjectMap()
{
    return kObjectMap;
}

plat::CClassObjectCache& MosselClassObjects()
{
    static plat::CClassObjectCache cache(kObjectMap);
    return cache;
}
