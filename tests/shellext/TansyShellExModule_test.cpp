// The module's exports, called on the built module as the registration tool and the file manager call
// them: registration into a registry store of the test's own against a golden dump, what
// unregistration keeps, per-user installation, the class objects and DllCanUnloadNow.
#include "support/ShellExStore.h"

#include "shellext/TansyShellExClasses.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ModuleExports.h"
#include "platform/shell/ShellExt.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace {

using DllInstallFn = HRESULT (*)(BOOL install, const char16_t* commandLine);

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every key below path with its values, one line each.
void DumpKey(plat::RegHive hive, const std::string& path, const std::string& label, std::ostringstream& out)
{
    plat::RegKey key;
    // A key that cannot be opened adds no line, so an empty result and a missing key look the same
    // in the dump.
    if (key.Open(hive, path) != plat::kErrorSuccess)
        return;
    // The hive's root has an empty path and prints as [HKLM]; a key below it prints as
    // [HKLM\Software].
    out << "[" << label << (path.empty() ? "" : "\\" + path) << "]\n";
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // Going through c_str() cuts the data at its first zero byte, which keeps a stored terminator
    // out of the text. The type is read but not printed, so two values differing only in type give
    // the same line. The default value has an empty name and appears as "@".
    for (uint32_t i = 0; key.EnumValue(i, name, &type, &data) == plat::kErrorSuccess; ++i)
        out << "  " << (name.empty() ? "@" : name) << " = " << std::string(data.begin(), data.end()).c_str() << "\n";
    std::vector<std::string> subkeys;
    for (uint32_t i = 0; key.EnumKey(i, name) == plat::kErrorSuccess; ++i)
        subkeys.push_back(name);
    // Children of the root take their bare name, since a leading backslash would change the path
    // being opened. Each level finishes its own values before its subkeys, in the order the store
    // lists them.
    for (const std::string& sub : subkeys)
        DumpKey(hive, path.empty() ? sub : path + "\\" + sub, label, out);
}

// The machine hive comes before the user hive, and the golden files rely on that order. The
// module's path depends on the build folder, so a fixed word takes its place before comparing.
std::string Dump()
{
    std::ostringstream out;
    DumpKey(plat::RegHive::LocalMachine, "", "HKLM", out);
    DumpKey(plat::RegHive::CurrentUser, "", "HKCU", out);
    return Replace(out.str(), TANSYSHELLEX_MODULE, "<module>");
}

// Calls the exports through pointers looked up by name, so a test exercises the built module and
// not code linked into the test program.
class TansyShellExModuleTest : public shellextest::ShellExStore
{
protected:
    void SetUp() override
    {
        ShellExStore::SetUp();
        // RTLD_NOW resolves the module's symbols here, so a missing one fails this load with a
        // reason from dlerror and not in the middle of a later call.
        m_module = dlopen(TANSYSHELLEX_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_module, nullptr) << dlerror();
        m_register = reinterpret_cast<DllRegisterServerFn>(dlsym(m_module, "DllRegisterServer"));
        m_unregister = reinterpret_cast<DllUnregisterServerFn>(dlsym(m_module, "DllUnregisterServer"));
        m_install = reinterpret_cast<DllInstallFn>(dlsym(m_module, "DllInstall"));
        m_canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(m_module, "DllCanUnloadNow"));
        m_getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(m_module, "DllGetClassObject"));
        // An export that is not found leaves a null pointer; the fatal check keeps the test body
        // from calling it.
        ASSERT_TRUE(m_register && m_unregister && m_install && m_canUnload && m_getClassObject);
    }
    void TearDown() override
    {
        // Modules are never unloaded (their thread-local connections live on).
        ShellExStore::TearDown();
    }

    void* m_module = nullptr;
    DllRegisterServerFn m_register = nullptr;
    DllUnregisterServerFn m_unregister = nullptr;
    DllInstallFn m_install = nullptr;
    DllCanUnloadNowFn m_canUnload = nullptr;
    DllGetClassObjectFn m_getClassObject = nullptr;
};

// A file that cannot be opened gives an empty text, so the comparison fails and shows the whole
// dump.
std::string Golden(const std::string& name)
{
    std::ifstream in(std::string(TANSY_SOURCE_DIR) + "/tests/shellext/golden/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The golden dump: 7 class keys with their two ProgIDs each, the AppID, the 4 context-menu handler keys
// and the Approved entry, and the 6 overlay names with their seven leading blanks.
TEST_F(TansyShellExModuleTest, RegistrationWritesTheGoldenKeysAndUnregistrationKeepsTheSharedOnes)
{
    ASSERT_EQ(m_register(), S_OK);
    EXPECT_EQ(Dump(), Golden("registered.txt"));
    ASSERT_EQ(m_register(), S_OK);
    EXPECT_EQ(Dump(), Golden("registered.txt")) << "a second registration writes the same";
    ASSERT_EQ(m_unregister(), S_OK);
    EXPECT_EQ(Dump(), Golden("unregistered.txt")) << "the shared parent keys stay";
    ASSERT_EQ(m_unregister(), S_OK) << "entries already gone are no error";
}

TEST_F(TansyShellExModuleTest, InstallForTheUserPutsTheClassesUnderTheUsersClasses)
{
    // "USER" here and "user" at the removal below must both select the per-user classes, whatever
    // the case of the letters.
    ASSERT_EQ(m_install(1, u"USER"), S_OK);
    const std::string menuKey = "Software\\Classes\\CLSID\\" + plat::GuidToString(CLSID_TansyShellMenu);
    plat::RegKey key;
    EXPECT_EQ(key.Open(plat::RegHive::CurrentUser, menuKey + "\\InprocServer32"), plat::kErrorSuccess);
    std::string server;
    EXPECT_EQ(key.QueryString("", server), plat::kErrorSuccess);
    EXPECT_EQ(server, TANSYSHELLEX_MODULE);
    EXPECT_EQ(key.Open(plat::RegHive::CurrentUser, "Software\\Classes\\*\\shellex\\ContextMenuHandlers\\" +
                                                       plat::GuidToString(CLSID_TansyShellMenu)),
              plat::kErrorSuccess);
    EXPECT_NE(key.Open(plat::RegHive::LocalMachine, menuKey), plat::kErrorSuccess) << "nothing in the machine's classes";
    EXPECT_EQ(key.Open(plat::RegHive::LocalMachine, std::string(vdrivetest::kOverlayKey) + "\\       TansySynOk"),
              plat::kErrorSuccess)
        << "the overlay identifiers stay the machine's";
    ASSERT_EQ(m_install(0, u"user"), S_OK);
    EXPECT_NE(key.Open(plat::RegHive::CurrentUser, menuKey), plat::kErrorSuccess);
}

TEST_F(TansyShellExModuleTest, ClassObjectsAreServedAndTheModuleStaysWhileAnObjectLives)
{
    for (const CTansyShellExClass& cls : TansyShellExClasses()) {
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(m_getClassObject(*cls.clsid, IID_IClassFactory, factory.PutVoid()), S_OK) << cls.name;
        CComPtr<IUnknown> object;
        // A class with an overlay name must serve the overlay interface, every other class the
        // context menu.
        const IID& iid = cls.overlayName ? IID_IShellIconOverlayIdentifier : IID_IContextMenu;
        ASSERT_EQ(factory->CreateInstance(nullptr, iid, object.PutVoid()), S_OK) << cls.name;
        // The factory goes first, so that the object alone accounts for the S_FALSE that follows.
        factory.Release();
        EXPECT_EQ(m_canUnload(), S_FALSE) << cls.name << " lives";
        object.Release();
        EXPECT_EQ(m_canUnload(), S_OK);
    }
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the failing call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_getClassObject(MakeGuid("00000000-1111-2222-3333-444444444444"), IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}
