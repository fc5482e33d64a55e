// Type information built into a module: a library (CTypeLib) of interface and class descriptions
// (CTypeInfo), its registration in the registry store, and loading it back by LIBID.
//
// A module builds its library once from its own tables, embeds it (EmbedTypeLib) and registers it
// (RegisterTypeLib writes TypeLib\{LIBID}\<version> and Interface\{IID} as the system does, through
// the registrar). LoadRegTypeLib answers the embedded library only while its version is registered:
// objects of an unregistered library cannot be dispatched, as on the system.
#pragma once

#include "platform/com/ClassRegistrar.h"
#include "platform/com/Dispatch.h"

#include <memory>
#include <string>
#include <vector>

constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHResult(0x80029C4A);

struct CTypeDescription
{
    TYPEKIND kind = TKIND_DISPATCH;
    std::string name;
    GUID guid{};
    std::string help;
    WORD flags = 0;
    std::vector<FUNCDESC> funcs;    // an interface's members in table order
    const GUID* implements = nullptr; // a class's default interface
};

class CTypeLib;

class CTypeInfo final : public ITypeInfo
{
public:
    CTypeInfo(const CTypeLib& library, CTypeDescription description);

    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT GetTypeAttr(const TYPEATTR** attr) override;
    HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) override;
    HRESULT GetImplTypeInfo(ITypeInfo** out) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* help) override;
    HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override;

    const CTypeDescription& Description() const { return m_description; }

private:
    const FUNCDESC* Find(MEMBERID memid, INVOKEKIND kind) const;

    const CTypeLib& m_library;
    CTypeDescription m_description;
    TYPEATTR m_attr{};
};

class CTypeLib final : public ITypeLib
{
public:
    CTypeLib(const GUID& libid, WORD major, WORD minor, LCID lcid, std::string name, std::string help,
             std::vector<CTypeDescription> types);
    CTypeLib(const CTypeLib&) = delete;
    CTypeLib& operator=(const CTypeLib&) = delete;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    UINT GetTypeInfoCount() override;
    HRESULT GetTypeInfo(UINT index, ITypeInfo** out) override;
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override;
    HRESULT GetLibAttr(const TLIBATTR** attr) override;
    HRESULT GetDocumentation(int index, BSTR* name, BSTR* help) override;

    const std::string& Name() const { return m_name; }
    const std::string& Help() const { return m_help; }
    const TLIBATTR& Attr() const { return m_attr; }
    const std::vector<std::unique_ptr<CTypeInfo>>& Types() const { return m_types; }

private:
    TLIBATTR m_attr{};
    std::string m_name;
    std::string m_help;
    std::vector<std::unique_ptr<CTypeInfo>> m_types;
};

// Makes library findable by LoadRegTypeLib in this module; it must outlive every caller.
void EmbedTypeLib(CTypeLib& library);
// The embedded library libid when TypeLib\{libid}\<major>.<minor> is registered (HKCR's merged view);
// TYPE_E_LIBNOTREGISTERED when it is not, TYPE_E_CANTLOADLIBRARY when this module holds no such library.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** out);
// Writes (or removes) the library's keys and those of its dispatch interfaces in scope's classes;
// modulePath is the file that holds it.
HRESULT RegisterTypeLib(const CTypeLib& library, const std::string& modulePath, RegScope scope);
HRESULT UnRegisterTypeLib(const CTypeLib& library, RegScope scope);

namespace plat {

// The parameter names of a C++ signature text "(BSTR a, LONG* b)" or "BSTR a, LONG* b": {"a", "b"}.
std::vector<std::string> ParamNamesOf(const char* signature);

} // namespace plat
