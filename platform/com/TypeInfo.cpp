// Type information, its registration and loading (TypeInfo.h).
#include "platform/com/TypeInfo.h"

#include "platform/com/BStr.h"
#include "platform/com/Registrar.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

// Describes interfaces and their members at run time, calls members by id, and records type
// libraries in the registry. A CTypeLib owns its CTypeInfo objects, and each of those refers back
// to the library, so the pointers handed out are good only while the library lives. Registration
// builds a script from the library and gives it to CRegistrar. Loading needs two things: the
// registry key that registration writes, and the library itself in the process's list, put there
// by EmbedTypeLib. That list is shared and is used under one lock.
bool SameName(std::u16string_view a, const std::string& b)
{
    const std::string narrow = plat::TextCodec::Utf16ToUtf8(a);
    if (narrow.size() != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(narrow[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A null name becomes an empty one, which matches no named member.
std::u16string_view ViewOf(LPOLESTR text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// A null out means the caller does not want this text and is no error.
HRESULT SetText(BSTR* out, const std::string& text)
{
    if (!out)
        return S_OK;
    *out = plat::BStrFromUtf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

std::mutex& EmbeddedLock()
{
    static std::mutex lock;
    return lock;
}

// Holds bare pointers and owns nothing. Take EmbeddedLock before calling and keep it while using
// the list.
std::vector<CTypeLib*>& Embedded()
{
    static std::vector<CTypeLib*> libraries;
    return libraries;
}

// Both numbers are in hex: version 1.10 becomes 1.a. The longest text, ffff.ffff, fits the buffer.
// LoadRegTypeLib builds its key with the same format, and the two must stay alike.
std::string VersionOf(const TLIBATTR& attr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x.%x", attr.wMajorVerNum, attr.wMinorVerNum);
    return text;
}

// Doubles inner quotes as the script parser expects: it's becomes 'it''s'.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out + "'";
}

// The keys RegisterTypeLib writes, as a registrar script: the library's version key goes with its
// subtree, the library's own key when nothing else is left in it; each interface key with its subtree.
std::string ScriptOf(const CTypeLib& library)
{
    const std::string libid = plat::GuidToString(library.Attr().guid);
    const std::string folder = "%MODULEDIR%";
    // TypeLib and Interface are shared with other libraries, hence NoRemove for both.
    std::string s = "HKCR\n{\n    NoRemove TypeLib\n    {\n";
    s += "        " + Quote(libid) + "\n        {\n";
    s += "            ForceRemove " + Quote(VersionOf(library.Attr())) + " = s " + Quote(library.Help()) + "\n";
    s += "            {\n                '0' { win64 = s '%MODULE%' }\n";
    s += "                FLAGS = s '0'\n                HELPDIR = s '" + folder + "'\n            }\n";
    s += "        }\n    }\n    NoRemove Interface\n    {\n";
    for (const auto& type : library.Types()) {
        const CTypeDescription& d = type->Description();
        // Only dispatch interfaces get an Interface key; other kinds appear in the library alone.
        if (d.kind != TKIND_DISPATCH)
            continue;
        s += "        ForceRemove " + Quote(plat::GuidToString(d.guid)) + " = s " + Quote(d.name) + "\n        {\n";
        // The automation marshaller's class: calls go through IDispatch.
        s += "            ProxyStubClsid = s '{00020424-0000-0000-C000-000000000046}'\n";
        s += "            ProxyStubClsid32 = s '{00020424-0000-0000-C000-000000000046}'\n";
        s += "            TypeLib = s " + Quote(libid) + " { val Version = s " + Quote(VersionOf(library.Attr())) + " }\n";
        s += "        }\n";
    }
    s += "    }\n}\n";
    return s;
}

// Doubles the quotes but drops the outer pair, for text that replaces a mark already standing
// inside quotes in the script.
std::string Unquoted(const std::string& text)
{
    const std::string quoted = Quote(text);
    return quoted.substr(1, quoted.size() - 2);
}

} // namespace

CTypeInfo::CTypeInfo(const CTypeLib& library, CTypeDescription description)
    : m_library(library), m_description(std::move(description))
{
    // The library's language and version are copied here, so its own attributes must be filled in
    // before it builds its types.
    m_attr.guid = m_description.guid;
    m_attr.lcid = library.Attr().lcid;
    m_attr.typekind = m_description.kind;
    m_attr.cFuncs = static_cast<WORD>(m_description.funcs.size());
    m_attr.cImplTypes = m_description.implements ? 1 : 0;
    m_attr.wTypeFlags = m_description.flags;
    m_attr.wMajorVerNum = library.Attr().wMajorVerNum;
    m_attr.wMinorVerNum = library.Attr().wMinorVerNum;
}

HRESULT CTypeInfo::QueryInterface(REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != ITypeInfo::kIid)
        return E_NOINTERFACE;
    *out = static_cast<ITypeInfo*>(this);
    return S_OK;
}

// Gives a pointer into this object, not a copy, so the caller has nothing to free.
HRESULT CTypeInfo::GetTypeAttr(const TYPEATTR** attr)
{
    if (!attr)
        return E_POINTER;
    *attr = &m_attr;
    return S_OK;
}

HRESULT CTypeInfo::GetFuncDesc(UINT index, const FUNCDESC** desc)
{
    if (!desc)
        return E_POINTER;
    *desc = nullptr;
    if (index >= m_description.funcs.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *desc = &m_description.funcs[index];
    return S_OK;
}

HRESULT CTypeInfo::GetImplTypeInfo(ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_description.implements)
        return TYPE_E_ELEMENTNOTFOUND;
    // The interface is looked up in the same library, so it is found only if that library
    // describes it too. The cast is needed because the lookup is not const.
    return const_cast<CTypeLib&>(m_library).GetTypeInfoOfGuid(*m_description.implements, out);
}

// The first name is the member, the others its parameters, whose ids are their positions from 0.
// For a member Add with parameters key and item, the names Add, item give Add's memid and 1.
HRESULT CTypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids)
{
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    // Set first, so after a failure the names that were not found read DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const FUNCDESC* member = nullptr;
    for (const FUNCDESC& f : m_description.funcs)
        if (SameName(ViewOf(names[0]), f.name)) {
            member = &f;
            break;
        }
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->memid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        for (size_t p = 0; p < member->params.size(); ++p)
            if (SameName(ViewOf(names[i]), member->params[p].name))
                ids[i] = static_cast<MEMBERID>(p);
        // Goes on after an unknown parameter, so the ones that do exist still get their ids.
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CTypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* help)
{
    if (name)
        *name = nullptr;
    if (help)
        *help = nullptr;
    const std::string* n = nullptr;
    const std::string* h = nullptr;
    // MEMBERID_NIL asks about the type itself. Otherwise the first entry with the id supplies the
    // texts.
    if (memid == MEMBERID_NIL) {
        n = &m_description.name;
        h = &m_description.help;
    } else {
        for (const FUNCDESC& f : m_description.funcs)
            if (f.memid == memid) {
                n = &f.name;
                h = &f.help;
                break;
            }
    }
    if (!n)
        return TYPE_E_ELEMENTNOTFOUND;
    HRESULT hr = SetText(name, *n);
    if (SUCCEEDED(hr))
        hr = SetText(help, *h);
    return hr;
}

// The id alone is not enough: a property's get and put can share one id and differ only in kind.
const FUNCDESC* CTypeInfo::Find(MEMBERID memid, INVOKEKIND kind) const
{
    for (const FUNCDESC& f : m_description.funcs)
        if (f.memid == memid && f.invkind == kind)
            return &f;
    return nullptr;
}

// Picks the member by id and flags, checks the shape of the arguments, and leaves the rest to the
// member's stored call.
HRESULT CTypeInfo::Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO* /*exception*/, UINT* argError)
{
    if (!instance || !params || (params->cArgs && !params->rgvarg))
        return E_INVALIDARG;
    const FUNCDESC* member = nullptr;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        // An ordinary put is tried first, even for a put by reference, so a property with only a
        // plain put serves both flags.
        member = Find(memid, INVOKE_PROPERTYPUT);
        if (!member && (flags & DISPATCH_PROPERTYPUTREF))
            member = Find(memid, INVOKE_PROPERTYPUTREF);
        // A put must carry one named argument, DISPID_PROPERTYPUT, which marks the new value.
        if (member && (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                       params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return DISP_E_PARAMNOTFOUND;
    } else {
        if (params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        // Callers may set both flags when they cannot tell a method from a property; the method is
        // then tried first.
        if (flags & DISPATCH_METHOD)
            member = Find(memid, INVOKE_FUNC);
        if (!member && (flags & DISPATCH_PROPERTYGET))
            member = Find(memid, INVOKE_PROPERTYGET);
    }
    if (!member)
        return DISP_E_MEMBERNOTFOUND;
    // The count must match exactly, so optional arguments cannot be left out. For a put the new
    // value counts as well.
    if (params->cArgs != member->params.size())
        return DISP_E_BADPARAMCOUNT;
    return member->call(instance, params, result, argError);
}

CTypeLib::CTypeLib(const GUID& libid, WORD major, WORD minor, LCID lcid, std::string name, std::string help,
                   std::vector<CTypeDescription> types)
    : m_name(std::move(name)), m_help(std::move(help))
{
    // Filled in before the loop below, because each CTypeInfo copies the language and version from
    // it. The types sit behind unique_ptr, so their addresses do not depend on the vector's
    // storage.
    m_attr.guid = libid;
    m_attr.lcid = lcid;
    m_attr.wMajorVerNum = major;
    m_attr.wMinorVerNum = minor;
    m_types.reserve(types.size());
    for (CTypeDescription& type : types)
        m_types.push_back(std::make_unique<CTypeInfo>(*this, std::move(type)));
}

HRESULT CTypeLib::QueryInterface(REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != ITypeLib::kIid)
        return E_NOINTERFACE;
    *out = static_cast<ITypeLib*>(this);
    return S_OK;
}

UINT CTypeLib::GetTypeInfoCount()
{
    return static_cast<UINT>(m_types.size());
}

// Lends a pointer to an object that m_types owns; no count is taken here.
HRESULT CTypeLib::GetTypeInfo(UINT index, ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (index >= m_types.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *out = m_types[index].get();
    return S_OK;
}

HRESULT CTypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (const auto& type : m_types)
        if (type->Description().guid == guid) {
            *out = type.get();
            return S_OK;
        }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT CTypeLib::GetLibAttr(const TLIBATTR** attr)
{
    if (!attr)
        return E_POINTER;
    *attr = &m_attr;
    return S_OK;
}

HRESULT CTypeLib::GetDocumentation(int index, BSTR* name, BSTR* help)
{
    // A negative index asks about the library itself, others about the type at that position.
    if (index < 0) {
        HRESULT hr = SetText(name, m_name);
        return SUCCEEDED(hr) ? SetText(help, m_help) : hr;
    }
    if (static_cast<size_t>(index) >= m_types.size())
        return TYPE_E_ELEMENTNOTFOUND;
    return m_types[static_cast<size_t>(index)]->GetDocumentation(MEMBERID_NIL, name, help);
}

// Keeps the address, so the library must live as long as LoadRegTypeLib may be called. Adding the
// same object again changes nothing.
void EmbedTypeLib(CTypeLib& library)
{
    std::lock_guard<std::mutex> guard(EmbeddedLock());
    for (CTypeLib* known : Embedded())
        if (known == &library)
            return;
    Embedded().push_back(&library);
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID /*lcid*/, ITypeLib** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    char version[16];
    std::snprintf(version, sizeof version, "%x.%x", major, minor);
    plat::RegKey key;
    // Checked before the list, so a library that is embedded but not registered is reported as not
    // registered. A registered one that is not in the list ends as TYPE_E_CANTLOADLIBRARY.
    if (key.Open(plat::RegHive::ClassesRoot, "TypeLib\\" + plat::GuidToString(libid) + "\\" + version) !=
        plat::kErrorSuccess)
        return TYPE_E_LIBNOTREGISTERED;
    std::lock_guard<std::mutex> guard(EmbeddedLock());
    for (CTypeLib* library : Embedded()) {
        const TLIBATTR& attr = library->Attr();
        // Both version numbers must be equal; a newer minor version does not stand in for an older
        // one.
        if (attr.guid == libid && attr.wMajorVerNum == major && attr.wMinorVerNum == minor) {
            *out = library;
            return S_OK;
        }
    }
    return TYPE_E_CANTLOADLIBRARY;
}

HRESULT RegisterTypeLib(const CTypeLib& library, const std::string& modulePath, RegScope scope)
{
    // The module's folder becomes HELPDIR: /opt/app/mod.so gives /opt/app.
    const std::string folder = std::filesystem::path(modulePath).parent_path().string();
    const CRegistrar::Replacements replacements{{"MODULE", Unquoted(modulePath)}, {"MODULEDIR", Unquoted(folder)}};
    return CRegistrar::Run(ScriptOf(library), replacements, true, scope == RegScope::User ? RegScope::User : RegScope::Classes);
}

HRESULT UnRegisterTypeLib(const CTypeLib& library, RegScope scope)
{
    // Empty texts are enough, as unregistering writes no values, but both names must be present:
    // an unknown mark fails the whole script.
    const CRegistrar::Replacements replacements{{"MODULE", ""}, {"MODULEDIR", ""}};
    return CRegistrar::Run(ScriptOf(library), replacements, false, scope == RegScope::User ? RegScope::User : RegScope::Classes);
}

namespace plat {

// Takes the last identifier before each comma or closing parenthesis as a name: "(BSTR name, long
// count)" gives name and count. A null signature or an empty pair of parentheses gives no names.
std::vector<std::string> ParamNamesOf(const char* signature)
{
    std::vector<std::string> names;
    std::string current;
    std::string last;
    for (const char* p = signature; p && *p; ++p) {
        const char c = *p;
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            current.push_back(c);
            continue;
        }
        // A word has just ended. It replaces the one before it, so a type name gives way to the
        // parameter name that follows.
        if (!current.empty())
            last = current;
        current.clear();
        if ((c == ',' || c == ')') && !last.empty()) {
            names.push_back(last);
            last.clear();
        }
    }
    // Catches a last parameter that no closing parenthesis follows, as in "long a".
    if (!current.empty())
        last = current;
    if (!last.empty())
        names.push_back(last);
    return names;
}

} // namespace plat
