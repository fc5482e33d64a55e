// mosselLib from the class table (MosselTypeLib.h). Help strings are the library's own: "方法<name>"
// for a method, "属性 <name>" for a property, "IX<Name> 接口" for an interface, "X<Name> Class" for a
// class. A property's get and put share one DISPID.
#include "MosselTypeLib.h"

#include "MosselInterfaces.h"

#include "platform/com/DispatchImpl.h"

namespace {

constexpr WORD kInterfaceFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE |
                                 TYPEFLAG_FNONEXTENSIBLE;

MEMBERID NextId(const std::vector<FUNCDESC>& funcs)
{
    return funcs.empty() ? 1 : funcs.back().memid + 1;
}

template <auto Get, auto Put> void AddProperty(std::vector<FUNCDESC>& funcs, const char* name, const std::string& help)
{
    const MEMBERID id = NextId(funcs);
    funcs.push_back(plat::DescribeMember<Get>(id, INVOKE_PROPERTYGET, name, help, "(pVal)"));
    funcs.push_back(plat::DescribeMember<Put>(id, INVOKE_PROPERTYPUT, name, help, "(newVal)"));
}

template <auto Method> void AddMethod(std::vector<FUNCDESC>& funcs, const char* name, const char* signature)
{
    funcs.push_back(plat::DescribeMember<Method>(NextId(funcs), INVOKE_FUNC, name, std::string("方法") + name, signature));
}

#define MOSSEL_TI_PROPERTY(name, Type) AddProperty<&Itf::get_##name, &Itf::put_##name>(funcs, #name, "属性 " #name);
#define MOSSEL_TI_PROPERTY_HELP(name, Type, help) \
    AddProperty<&Itf::get_##name, &Itf::put_##name>(funcs, #name, "属性 " help);
// The signature's text with the table's parameter lists expanded.
#define MOSSEL_TEXT_OF(...) #__VA_ARGS__
#define MOSSEL_EXPANDED_TEXT(...) MOSSEL_TEXT_OF(__VA_ARGS__)
#define MOSSEL_TI_METHOD(name, signature) AddMethod<&Itf::name>(funcs, #name, MOSSEL_EXPANDED_TEXT signature);

#define MOSSEL_TI_TYPES(Name, Kind, clsid, iid) \
    { \
        using Itf = I##Name; \
        std::vector<FUNCDESC> funcs; \
        MOSSEL_MEMBERS_##Name(MOSSEL_TI_PROPERTY, MOSSEL_TI_PROPERTY_HELP, MOSSEL_TI_METHOD) \
        types.push_back(CTypeDescription{TKIND_DISPATCH, "I" #Name, Itf::kIid, "I" #Name " 接口", kInterfaceFlags, \
                                         std::move(funcs), nullptr}); \
        types.push_back(CTypeDescription{TKIND_COCLASS, #Name, CLSID_##Name, #Name " Class", TYPEFLAG_FCANCREATE, \
                                         {}, &Itf::kIid}); \
    }

std::vector<CTypeDescription> Types()
{
    std::vector<CTypeDescription> types;
    MOSSEL_CLASSES(MOSSEL_TI_TYPES)
    return types;
}

} // namespace

CTypeLib& MosselTypeLib()
{
    static CTypeLib library(LIBID_mosselLib, 1, 0, 0x409, "mosselLib", "mossel 1.0 类型库", Types());
    static const bool embedded = (EmbedTypeLib(library), true);
    (void)embedded;
    return library;
}
