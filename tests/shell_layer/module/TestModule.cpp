// The shell-layer tests' module: a .so with the four exports, serving a folder-like object and a
// probe (TestProbe.h). Built as every shell module is (tansy_add_shell_module).
#include "TestProbe.h"

#include "platform/com/ComModules.h"
#include "platform/com/ObjectMap.h"
#include "platform/misc/TextLog.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/StrRet.h"

#include <atomic>
#include <string>
#include <vector>

using namespace shelltest;

// Declared here rather than in a header; it must match the definition in TestDataObject.cpp, or
// the module won't link.
HRESULT MakeTestDataObject(std::string bytes, std::vector<std::u16string> paths, std::atomic<long>* calls,
                           IDataObject** out);

namespace {

// Raised and lowered by CTestFolder's constructor and destructor, so a test can see through the
// probe whether a released folder is really gone.
std::atomic<long> g_liveFolders{0};
std::atomic<long> g_getDataCalls{0};

// The folder-like object under test. It owns a copy of the item list handed to Initialize and
// gives out further copies, so no caller shares its memory.
class CTestFolder : public CComObject<CTestFolder, IPersistFolder2, IQueryInfo>
{
public:
    CTestFolder() { ++g_liveFolders; }
    ~CTestFolder() override { --g_liveFolders; }

    void FinalRelease() { ILFree(m_pidl); }

    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = kClsidTestFolder;
        return S_OK;
    }
    HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) override
    {
        // The old list is freed before the new one is copied, so a second Initialize doesn't leak.
        // The argument must therefore not be the object's own list.
        ILFree(m_pidl);
        m_pidl = ILClone(pidl);
        // A null argument leaves the folder without a list and counts as success; only a failed
        // copy of a real list is an error.
        return pidl && !m_pidl ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT GetCurFolder(PIDLIST_ABSOLUTE* pidl) override
    {
        // The caller gets a copy of its own and must free it with ILFree.
        if (!pidl)
            return E_POINTER;
        *pidl = ILClone(m_pidl);
        return S_OK;
    }
    HRESULT GetInfoTip(DWORD /*flags*/, LPWSTR* tip) override
    {
        // The tip is allocated for the caller, who frees it with CoTaskMemFree.
        if (!tip)
            return E_POINTER;
        *tip = SHStrDupW(kInfoTip);
        return *tip ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetInfoFlags(DWORD* /*flags*/) override { return E_NOTIMPL; }

private:
    PIDLIST_ABSOLUTE m_pidl = nullptr;
};

// Runs inside the module, so its answers come from the module's own counters, log and format table
// rather than the test program's.
class CTestProbe : public CComObject<CTestProbe, ITestProbe>
{
public:
    long LiveFolders() override { return g_liveFolders; }
    long ModuleLocks() override { return plat::CModuleLock::Count(); }
    const void* LogInstance() override { return &misc::CLog::Instance(); }
    // The text is passed as an argument, not as the format, so percent signs in it are written as
    // they are.
    void WriteLog(const char* text) override { TANSY_LOG(misc::LOG_ERROR, "%s", text); }
    UINT RegisterFormat(const char* name) override { return RegisterClipboardFormat(name); }
    HRESULT MakeDataObject(const void* bytes, size_t size, const char16_t* const* paths, size_t count,
                           IDataObject** out) override
    {
        // The bytes are copied by length and may hold zeros, while each path ends at its first
        // zero. All data objects made here share one counter, so GetDataCalls gives their sum.
        return MakeTestDataObject(std::string(static_cast<const char*>(bytes), size),
                                  std::vector<std::u16string>(paths, paths + count), &g_getDataCalls, out);
    }
    long GetDataCalls() override { return g_getDataCalls; }
};

// The object map keeps pointers to these two, so they must live as long as it does. The probe has
// no ProgId and is reached by class id.
const CClassRegistration kFolderRegistration{"ShellLayer TestFolder Class", kTestFolderProgId};
const CClassRegistration kProbeRegistration{"ShellLayer TestProbe Class"};

// The one list the exports for class objects, registering and unregistering work from: a class
// added here is served and registered together.
const CObjectEntry kObjectMap[] = {
    ObjectEntry<CTestFolder>(kClsidTestFolder, &kFolderRegistration),
    ObjectEntry<CTestProbe>(kClsidTestProbe, &kProbeRegistration),
};

std::string OwnPath()
{
    // The function's own address lies inside this module, so looking it up gives this .so's path
    // and not the host program's.
    return CComModules::PathOf(reinterpret_cast<const void*>(&OwnPath));
}

} // namespace

COM_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    return CObjectMap::GetClassObject(kObjectMap, clsid, riid, out);
}

COM_MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    return CObjectMap::CanUnloadNow();
}

COM_MODULE_EXPORT HRESULT DllRegisterServer()
{
    // The scope must be the one DllUnregisterServer uses, or the removal would look for the keys
    // in another place.
    return CObjectMap::Register(kObjectMap, OwnPath(), RegScope::Classes);
}

COM_MODULE_EXPORT HRESULT DllUnregisterServer()
{
    return CObjectMap::Unregister(kObjectMap, RegScope::Classes);
}
