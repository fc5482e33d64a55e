// The type library mosselLib: a golden listing of all 58 descriptions (names, DISPIDs, kinds, parameter
// and result types, help strings, in member order), the rows the scripts depend on most, and dispatch
// failing while the library is not registered.
#include "MosselFixture.h"

#include "automation/MosselTypeLib.h"
#include "platform/com/TypeInfo.h"

#include <fstream>
#include <sstream>

using namespace mosseltest;

namespace {

// Any kind other than the three named ones falls to the default and is listed as "putref", so a
// bad value would show up under that word rather than fail here.
const char* KindOf(INVOKEKIND kind)
{
    switch (kind) {
    case INVOKE_FUNC:
        return "method";
    case INVOKE_PROPERTYGET:
        return "get";
    case INVOKE_PROPERTYPUT:
        return "put";
    default:
        return "putref";
    }
}

// A type without a case prints as "?", and two such types would look the same in the listing. A
// member that uses a new VARTYPE needs a case here before the golden text can tell it apart.
// VT_EMPTY stands for a member without a result.
const char* TypeName(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
        return "none";
    case VT_BSTR:
        return "BSTR";
    case VT_I4:
        return "I4";
    case VT_UI4:
        return "UI4";
    case VT_BOOL:
        return "BOOL";
    case VT_VARIANT:
        return "VARIANT";
    case VT_DISPATCH:
        return "IDispatch";
    default:
        return "?";
    }
}

// Builds one line for the library, one for each type and an indented one for each member, in the
// order the library holds them. Reordering types or members therefore changes the text even when
// their contents stay the same.
std::string Listing()
{
    CTypeLib& library = MosselTypeLib();
    std::ostringstream out;
    out << "library " << library.Name() << " " << plat::GuidToString(library.Attr().guid) << " "
        << library.Attr().wMajorVerNum << "." << library.Attr().wMinorVerNum << " lcid "
        << library.Attr().lcid << " \"" << library.Help() << "\"\n";
    for (const auto& type : library.Types()) {
        const CTypeDescription& d = type->Description();
        // std::hex stays in force on the stream, so std::dec must follow the flags; otherwise the
        // member ids below would print in hex, 12 as "c".
        out << (d.kind == TKIND_COCLASS ? "coclass " : "interface ") << d.name << " "
            << plat::GuidToString(d.guid) << " flags 0x" << std::hex << d.flags << std::dec << " \"" << d.help << "\"";
        if (d.implements)
            out << " implements " << plat::GuidToString(*d.implements);
        out << "\n";
        for (const FUNCDESC& f : d.funcs) {
            out << "  " << f.memid << " " << KindOf(f.invkind) << " " << f.name << "(";
            for (size_t i = 0; i < f.params.size(); ++i)
                out << (i ? ", " : "") << TypeName(f.params[i].vt) << " " << f.params[i].name;
            out << ") -> " << TypeName(f.retval) << " \"" << f.help << "\"\n";
        }
    }
    return out.str();
}

// The kind is part of the key because a property's get and put can share one DISPID. The result
// points into the library's own description, not at a copy, and is null when nothing matches.
const FUNCDESC* Member(const char* interfaceName, MEMBERID memid, INVOKEKIND kind)
{
    for (const auto& type : MosselTypeLib().Types())
        if (type->Description().name == interfaceName)
            for (const FUNCDESC& f : type->Description().funcs)
                if (f.memid == memid && f.invkind == kind)
                    return &f;
    return nullptr;
}

TEST(MosselTypeLib, MatchesTheGoldenListing)
{
    const std::string listing = Listing();
    const std::string path = std::string(TANSY_SOURCE_DIR) + "/tests/automation/data/TypeLib.golden";
    // Setting the variable to any value, even an empty one, rewrites the golden file, and the
    // comparison below then reads back what was just written. The temporary stream closes at the
    // end of the statement, so the text is on disk before it is opened for reading.
    if (std::getenv("MOSSEL_WRITE_GOLDEN"))
        std::ofstream(path) << listing;
    std::ifstream in(path);
    std::ostringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(listing, golden.str());
    // Checked apart from the text, because a rewritten golden file would accept any number of
    // types.
    EXPECT_EQ(MosselTypeLib().GetTypeInfoCount(), 58u);
}

TEST(MosselTypeLib, RowsScriptsDependOn)
{
    struct Case
    {
        const char* interfaceName;
        MEMBERID memid;
        INVOKEKIND kind;
        const char* name;
        const char* help;
        // For the chirrup2 put this is compared with the first parameter, VT_VARIANT; for a get or
        // a method it is compared with retval.
        VARTYPE type; // the property's type, or the method's result
    };
    const Case cases[] = {
        {"IXListFriend", 54, INVOKE_PROPERTYPUT, "chirrup2", "属性 chirrup2", VT_VARIANT},
        {"IXListFriend", 90, INVOKE_PROPERTYGET, "syncMobileFlag2", "属性 syncMobileFlag2", VT_BSTR},
        {"IXCatalogInfo", 11, INVOKE_PROPERTYGET, "parentCatalogID", "属性 parentCatalogId", VT_BSTR},
        {"IXFileInfo", 21, INVOKE_PROPERTYGET, "ETagOprType", "属性 EtagOprType", VT_I4},
        {"IXFileInfo", 27, INVOKE_PROPERTYGET, "digest", "属性 digest", VT_BSTR},
        {"IXCatalog", 1, INVOKE_FUNC, "getWholeCatalog", "方法getWholeCatalog", VT_I4},
        {"IXCatalog", 4, INVOKE_PROPERTYGET, "onLs", "属性 onLs", VT_DISPATCH},
        {"IXMessage", 13, INVOKE_FUNC, "parseMMS", "方法parseMMS", VT_VARIANT},
        {"IXContactInfo", 5, INVOKE_PROPERTYGET, "status", "属性 status", VT_I4},
        {"IXDataList", 7, INVOKE_PROPERTYGET, "etag", "属性 eTag", VT_BSTR},
        {"IXMessageContact", 5, INVOKE_PROPERTYGET, "msgType", "属性 MsgType", VT_BSTR},
    };
    for (const Case& c : cases) {
        const FUNCDESC* f = Member(c.interfaceName, c.memid, c.kind);
        // Stops the test here, since the lines below dereference the pointer.
        ASSERT_NE(f, nullptr) << c.interfaceName << " " << c.memid;
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->help, c.help);
        EXPECT_EQ(c.kind == INVOKE_PROPERTYPUT ? f->params.at(0).vt : f->retval, c.type) << c.name;
    }
    const FUNCDESC* exportUniMsg = Member("IXMessage", 12, INVOKE_FUNC);
    ASSERT_NE(exportUniMsg, nullptr);
    EXPECT_EQ(exportUniMsg->params.size(), 22u);
    // Index 1 is the second parameter. at() throws if the list is shorter, as the size check above
    // does not end the test.
    EXPECT_EQ(exportUniMsg->params.at(1).vt, VT_UI4);
    EXPECT_EQ(exportUniMsg->params.at(1).name, "countPerFile");
}

using MosselDispatch = MosselFixture;

TEST_F(MosselDispatch, ACallFailsWhileTheTypeLibraryIsNotRegistered)
{
    // Everything is registered first and then only the type library is removed, so the class can
    // still be created and the failures below come from the library alone.
    ASSERT_EQ(Export<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    ASSERT_EQ(UnRegisterTypeLib(MosselTypeLib(), RegScope::Classes), S_OK);
    IDispatch* sizes = Create("mossel.XAltDiskInfo.1");
    ASSERT_NE(sizes, nullptr) << "objects are still made";
    std::u16string name = u"cSize";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(sizes->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), TYPE_E_LIBNOTREGISTERED);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    plat::CVariant value;
    // Calls DISPID 1 directly, without a name lookup, to show that Invoke fails by itself and not
    // just because GetIDsOfNames did.
    EXPECT_EQ(sizes->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
              TYPE_E_LIBNOTREGISTERED);

    // The object made while the library was missing is used again, so this also shows that it does
    // not hold on to the earlier failure.
    ASSERT_EQ(Export<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    EXPECT_EQ(IdOf(sizes, "sz"), 3) << "registered again: dispatch works";
    EXPECT_EQ(Get(sizes, "cSize", &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    sizes->Release();
}

} // namespace
