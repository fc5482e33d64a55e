// The COM-like core with a real module: registration into a temporary registry store, creation through
// the class id, interface queries, the last Release, unknown and unregistered classes, HKCR's user
// before machine, and a module's log and symbols kept apart from the host's.
#include "ModuleFixture.h"

#include "platform/com/ClassRegistrar.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComModules.h"
#include "platform/com/ComPtr.h"
#include "platform/com/TaskMem.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellView.h"

#include <dlfcn.h>
#include <fstream>

using namespace shelltest;

namespace {

// Registers the module, then works with its classes as a client would: through the registry,
// CoCreateInstance, class factories and the module's own exports. SetUp leaves each test with a
// live probe created by class id, and the probe reports from inside the module what the host
// cannot see, such as live folder objects, module locks and the module's log instance. Holding the
// probe also keeps the module in use, so a test that asks whether the module can unload must
// release it first. Several tests overwrite or remove the registration that SetUp made and then
// look the class up again.
class ComModule : public ModuleFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the registration below already writes to the
        // registry store the tests use.
        ModuleFixture::SetUp();
        ASSERT_EQ(CComModules::RegisterServer(ModulePath()), S_OK);
        // Creation finds the server by class id, so it depends on the registration just made. A
        // fatal failure here makes gtest skip the test body, so tests can use m_probe without a
        // null check.
        ASSERT_EQ(CoCreateInstance(kClsidTestProbe, nullptr, CLSCTX_INPROC_SERVER, ITestProbe::kIid, m_probe.PutVoid()),
                  S_OK);
    }

    // A live object of the module. While it is held, canUnloadNow answers S_FALSE.
    CComPtr<ITestProbe> m_probe;
};

TEST_F(ComModule, RegisteredClassIsCreatedThroughItsClassId)
{
    std::string server;
    // The path is checked before anything is created, so a wrong registration shows up here and
    // not as a failed load.
    ASSERT_EQ(CComModules::InprocServerOf(kClsidTestFolder, server), S_OK);
    EXPECT_EQ(server, ModulePath());
    plat::RegKey model;
    // ThreadingModel is a named value beside the server path, which is the default value of the
    // same InprocServer32 key.
    ASSERT_EQ(model.Open(plat::RegHive::ClassesRoot, "CLSID\\" + plat::GuidToString(kClsidTestFolder) + "\\InprocServer32"),
              plat::kErrorSuccess);
    std::string threading;
    EXPECT_EQ(model.QueryString("ThreadingModel", threading), plat::kErrorSuccess);
    EXPECT_EQ(threading, "Apartment");

    CComPtr<IPersistFolder2> folder;
    ASSERT_EQ(CoCreateInstance(kClsidTestFolder, nullptr, CLSCTX_ALL, IID_IPersistFolder2, folder.PutVoid()), S_OK);
    // Starts as all zeros, so the comparison below passes only if GetClassID really wrote the id.
    CLSID clsid{};
    ASSERT_EQ(folder->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kClsidTestFolder);

    CLSID byProgId{};
    ASSERT_EQ(CLSIDFromProgID(kTestFolderProgId, &byProgId), S_OK);
    EXPECT_EQ(byProgId, kClsidTestFolder);
    EXPECT_EQ(CLSIDFromProgID("ShellLayer.Nothing", &byProgId), CO_E_CLASSSTRING);
}

TEST_F(ComModule, AnswersItsInterfacesAndNoOthers)
{
    CComPtr<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(kClsidTestFolder, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid()), S_OK);
    // Expected answers per interface. The refused ones include interfaces of other shell objects
    // and the probe's own, which the same module implements on a different class.
    const struct
    {
        const char* name;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"IPersist", IID_IPersist, S_OK},
        {"IPersistFolder", IID_IPersistFolder, S_OK},
        {"IPersistFolder2", IID_IPersistFolder2, S_OK},
        {"IQueryInfo", IID_IQueryInfo, S_OK},
        {"IShellFolder", IID_IShellFolder, E_NOINTERFACE},
        {"IPersistIDList", IID_IPersistIDList, E_NOINTERFACE},
        {"IShellView", IID_IShellView, E_NOINTERFACE},
        {"IDataObject", IID_IDataObject, E_NOINTERFACE},
        {"IClassFactory", IID_IClassFactory, E_NOINTERFACE},
        {"IDispatch", IID_IDispatch, E_NOINTERFACE},
        {"ITestProbe", ITestProbe::kIid, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // A non-null start value shows that a refused query sets the pointer to null itself, as
        // COM requires. Had it started as null, the check in the else branch would prove nothing.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(c.iid, &out), c.expected) << c.name;
        if (c.expected == S_OK) {
            ASSERT_NE(out, nullptr) << c.name;
            // Every interface leads back to one identity.
            CComPtr<IUnknown> identity;
            // COM interfaces all begin with IUnknown's methods, so the raw pointer can be used as
            // one whichever interface was asked for. The reference taken here belongs to identity
            // and goes at the end of the block.
            static_cast<IUnknown*>(out)->QueryInterface(IID_IUnknown, identity.PutVoid());
            // COM promises a stable pointer for IID_IUnknown alone. Pointers to other interfaces
            // of one object may differ, so comparing out itself with object would be wrong.
            EXPECT_EQ(identity.Get(), object.Get()) << c.name;
            // Gives back the reference that the first query took, since out is a raw pointer that
            // nothing else releases.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr) << c.name;
        }
    }
    EXPECT_EQ(object->QueryInterface(IID_IPersist, nullptr), E_POINTER);
}

TEST_F(ComModule, ObjectIsFreedAtItsLastRelease)
{
    // The zero start is checked so that the counts of 1 and 0 below can be read as this object's
    // alone.
    EXPECT_EQ(m_probe->LiveFolders(), 0);
    CComPtr<IPersistFolder2> folder;
    ASSERT_EQ(CoCreateInstance(kClsidTestFolder, nullptr, CLSCTX_ALL, IID_IPersistFolder2, folder.PutVoid()), S_OK);
    CComPtr<IQueryInfo> info;
    // A second interface adds a reference to the same object, so the live count stays at 1 and
    // does not go to 2.
    ASSERT_EQ(folder.QueryInterface(info), S_OK);
    EXPECT_EQ(m_probe->LiveFolders(), 1);

    const CModuleExports* exports = nullptr;
    // The exports are fetched so that the module can still be asked about unloading once the
    // probe, the last object held here, is gone.
    ASSERT_EQ(CComModules::Load(ModulePath(), &exports), S_OK);
    folder.Release();
    EXPECT_EQ(m_probe->LiveFolders(), 1) << "one reference is left";
    // The callee allocates the text and the caller owns it, so it has to be compared before it is
    // freed.
    LPWSTR tip = nullptr;
    ASSERT_EQ(info->GetInfoTip(0, &tip), S_OK);
    EXPECT_EQ(std::u16string(tip), kInfoTip);
    CoTaskMemFree(tip); // the module's allocation, freed by the host
    info.Release();
    // Must be read before the probe goes, as the count can be asked for only through it.
    EXPECT_EQ(m_probe->LiveFolders(), 0);

    EXPECT_EQ(exports->canUnloadNow(), S_FALSE) << "the probe still lives";
    // Releasing the fixture's pointer early is what turns the answer from S_FALSE to S_OK in the
    // next check.
    m_probe.Release();
    EXPECT_EQ(exports->canUnloadNow(), S_OK);
}

TEST_F(ComModule, ClassFactoryRefusesAnOuterObjectAndKeepsTheModuleLocked)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kClsidTestFolder, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.PutVoid()), S_OK);
    CComPtr<IUnknown> object;
    // The probe merely serves as some non-null outer object. The class does not support
    // aggregation, so it refuses whatever object is passed.
    EXPECT_EQ(factory->CreateInstance(m_probe.Get(), IID_IUnknown, object.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    // The count is compared with a starting value and not with zero, so the test does not depend
    // on what else holds the module at this point.
    const long locks = m_probe->ModuleLocks();
    ASSERT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(m_probe->ModuleLocks(), locks + 1);
    // LockServer calls must balance: an unmatched lock would keep the module from ever reporting
    // that it can unload.
    ASSERT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(m_probe->ModuleLocks(), locks);
}

TEST_F(ComModule, UnknownClassIsNotAvailableAndUnregisteredClassIsNotRegistered)
{
    const CModuleExports* exports = nullptr;
    ASSERT_EQ(CComModules::Load(ModulePath(), &exports), S_OK);
    void* out = reinterpret_cast<void*>(1);
    // Calls the module's export directly, without the registry, to show that the module itself
    // gives this answer and clears the out pointer.
    EXPECT_EQ(exports->getClassObject(kClsidNotServed, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    // Registered to the module, which does not serve it.
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::ClassesRoot, "CLSID\\" + plat::GuidToString(kClsidNotServed) + "\\InprocServer32"),
              plat::kErrorSuccess);
    // The empty value name means the key's default value, where the server path is kept.
    ASSERT_EQ(key.SetString("", ModulePath()), plat::kErrorSuccess);
    CComPtr<IUnknown> object;
    // The lookup succeeds and the module is reached, so its own error comes back. The class below
    // has no key at all and ends earlier, with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(kClsidNotServed, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);

    const CLSID nowhere = MakeGuid("{00000000-1111-2222-3333-444444444444}");
    EXPECT_EQ(CoCreateInstance(nowhere, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid()), REGDB_E_CLASSNOTREG);
    // This class is unregistered too, so E_POINTER shows that the null out pointer is noticed
    // before the lookup's result is reported.
    EXPECT_EQ(CoCreateInstance(nowhere, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComModule, MissingOrBrokenServerIsReported)
{
    const std::string notALibrary = m_dir.File("broken.so");
    // The file exists but cannot be loaded, which has to be told apart from a file that is not
    // there.
    testsupport::WriteFile(notALibrary, "not an ELF file");
    // A missing file and a relative path both count as not found, a file that fails to load is an
    // error in the library, and an empty path is the same as no registration.
    const struct
    {
        std::string server;
        HRESULT expected;
    } cases[] = {
        {m_dir.File("missing.so"), CO_E_DLLNOTFOUND},
        {"relative/module.so", CO_E_DLLNOTFOUND},
        {notALibrary, CO_E_ERRORINDLL},
        {"", REGDB_E_CLASSNOTREG},
    };
    const CLSID clsid = MakeGuid("{00000000-1111-2222-3333-555555555555}");
    for (const auto& c : cases) {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::ClassesRoot, "CLSID\\" + plat::GuidToString(clsid) + "\\InprocServer32"),
                  plat::kErrorSuccess);
        // All cases share one class id, so each pass replaces the path left by the one before.
        ASSERT_EQ(key.SetString("", c.server), plat::kErrorSuccess);
        CComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid()), c.expected) << c.server;
    }
}

TEST_F(ComModule, PerUserRegistrationShowsThroughClassesRootBeforeTheMachines)
{
    // The module's own registration went to the machine (nobody had the class); the user now points
    // the class at a server of their own, and back.
    const CClassRegistration folderClass{"User's folder", kTestFolderProgId};
    ASSERT_EQ(CClassRegistrar::Register(kClsidTestFolder, folderClass, "/nowhere/users.so", RegScope::User), S_OK);
    std::string server;
    ASSERT_EQ(CComModules::InprocServerOf(kClsidTestFolder, server), S_OK);
    EXPECT_EQ(server, "/nowhere/users.so");
    CComPtr<IUnknown> object;
    // The user's entry wins even though its server is missing: there is no falling back to the
    // machine's entry, which still works.
    EXPECT_EQ(CoCreateInstance(kClsidTestFolder, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid()), CO_E_DLLNOTFOUND);

    ASSERT_EQ(CClassRegistrar::Register(kClsidTestFolder, folderClass, ModulePath(), RegScope::User), S_OK);
    // The roles are now swapped, with a good path for the user and a bad one for the machine, so
    // the successful creation can only have come from the user's entry.
    ASSERT_EQ(CClassRegistrar::Register(kClsidTestFolder, folderClass, "/nowhere/machine.so", RegScope::Machine), S_OK);
    EXPECT_EQ(CoCreateInstance(kClsidTestFolder, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid()), S_OK);
    object.Release();

    // Removing the user's entry uncovers the machine's, which still holds the bad path written
    // above.
    ASSERT_EQ(CClassRegistrar::Unregister(kClsidTestFolder, folderClass, RegScope::User), S_OK);
    ASSERT_EQ(CComModules::InprocServerOf(kClsidTestFolder, server), S_OK);
    EXPECT_EQ(server, "/nowhere/machine.so");
}

TEST_F(ComModule, UnregisteringRemovesTheClasses)
{
    ASSERT_EQ(CComModules::UnregisterServer(ModulePath()), S_OK);
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(kClsidTestFolder, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid()), REGDB_E_CLASSNOTREG);
    CLSID byProgId{};
    // The ProgID has to go with the class, or the name would still lead to an id with no server.
    EXPECT_EQ(CLSIDFromProgID(kTestFolderProgId, &byProgId), CO_E_CLASSSTRING);
    plat::RegKey clsid;
    EXPECT_EQ(clsid.Open(plat::RegHive::ClassesRoot, "CLSID"), plat::kErrorSuccess) << "the CLSID key itself stays";
    EXPECT_EQ(CComModules::UnregisterServer(ModulePath()), S_OK) << "a second removal is no error";
}

TEST_F(ComModule, ModuleKeepsItsOwnLogAndExportsOnlyItsFourFunctions)
{
    const std::string hostLog = m_dir.File("host.log");
    ASSERT_EQ(misc::CLog::Instance().Init(hostLog, misc::LOG_TRACE, 5, 1, 1), 0);
    TANSY_LOG(misc::LOG_ERROR, "host line");
    m_probe->WriteLog("module line");
    misc::CLog::Instance().Close();
    // Host and module each have an instance of their own, so opening or closing the host's log
    // does not touch the module's.
    EXPECT_NE(m_probe->LogInstance(), static_cast<const void*>(&misc::CLog::Instance()));
    const std::string written = testsupport::ReadFile(hostLog);
    EXPECT_NE(written.find("host line"), std::string::npos);
    EXPECT_EQ(written.find("module line"), std::string::npos);

    // RTLD_NOLOAD yields a handle only if the library is already loaded, so this looks at the
    // module in use and never loads a second time. The handle still counts as a reference, which
    // dlclose gives back.
    void* handle = dlopen(ModulePath(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    for (const char* exported : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(handle, exported), nullptr) << exported;
    // These are C++ functions under their mangled names. dlsym on a handle also searches the
    // library's dependencies, so null means that none of those offers the name either.
    for (const char* hidden : {"_ZN4misc4CLog8InstanceEv", "_ZN7XLOGGER11XLogStartupEPKc",
                               "_ZN4plat6RegKey4OpenENS_7RegHiveESt17basic_string_viewIcSt11char_traitsIcEE",
                               "_ZN4plat11CModuleLock5CountEv"})
        EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
    dlclose(handle);
}

TEST_F(ComModule, RegisteredFormatIdsAgreeBetweenTheHostAndTheModule)
{
    // One name is registered first by the module and another first by the host, so agreement is
    // shown in both directions.
    const UINT fromModule = m_probe->RegisterFormat("ShellLayer module first");
    ASSERT_GE(fromModule, kFirstRegisteredFormat);
    EXPECT_EQ(ClipboardFormatName(fromModule), "ShellLayer module first");
    // The lookup ignores case: the upper-case spelling yields the id already given, not a new one.
    EXPECT_EQ(RegisterClipboardFormat("SHELLLAYER MODULE FIRST"), fromModule);
    const UINT fromHost = RegisterClipboardFormat("ShellLayer host first");
    EXPECT_EQ(m_probe->RegisterFormat("ShellLayer host first"), fromHost);
    EXPECT_NE(fromHost, fromModule);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    // CF_HDROP is a predefined format, so it has no registered name to return.
    EXPECT_EQ(ClipboardFormatName(CF_HDROP), "");
}

} // namespace
