// The drive's registry answers: where the cloud drive's class is registered from (after the module's
// own registration into a store of the test's own), which catalogs are bound as sync folders, and the
// office suite and version blocks that have no counterpart here.
#include "VdFixture.h"

#include "platform/registry/RegKey.h"
#include "vdrive/AppVersion.h"
#include "vdrive/GlobalSettings.h"
#include "vdrive/VDUserRegistry.h"

#include <filesystem>

using namespace vdtest;

namespace {

constexpr char kServerKey[] = "CLSID\\{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}\\InprocServer32";

class VdSettings : public HiveFixture
{
protected:
    DllRegisterServerFn m_register = Export<DllRegisterServerFn>("DllRegisterServer");
    DllUnregisterServerFn m_unregister = Export<DllUnregisterServerFn>("DllUnregisterServer");
};

TEST_F(VdSettings, TheRegisteredModuleFolderComesFromTheClassRegistration)
{
    EXPECT_EQ(GetGlobalSettings(), E_FAIL) << "not registered";

    ASSERT_EQ(m_register(), S_OK);
    ASSERT_EQ(GetGlobalSettings(), 0);
    EXPECT_EQ(RegisteredModulePath(), LUMENFOLD_MODULE);
    EXPECT_EQ(RegisteredModuleFolder(),
              std::filesystem::path(LUMENFOLD_MODULE).parent_path().string());

    // A path without a folder gives an empty folder and still succeeds.
    {
        plat::RegKey key;
        ASSERT_EQ(key.Open(plat::RegHive::ClassesRoot, kServerKey), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("", "Lumenfold.so"), plat::kErrorSuccess);
    }
    EXPECT_EQ(GetGlobalSettings(), 0);
    EXPECT_EQ(RegisteredModuleFolder(), "");

    ASSERT_EQ(m_unregister(), S_OK);
    EXPECT_EQ(GetGlobalSettings(), E_FAIL);
}

TEST_F(VdSettings, ABoundSyncFolderIsFoundByItsValueName)
{
    {
        plat::RegKey key;
        // The program writes "Software"; registry paths compare without regard to case.
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "Software\\Quorlane\\Tansy\\SyncDir"),
                  plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("U4200019700101000000123", "/home/u/Sync"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("00019700101000000456", "/home/u/Other"), plat::kErrorSuccess);
    }
    const struct
    {
        const char* id;
        int bound;
    } cases[] = {
        {"U4200019700101000000123", 1}, // the whole name
        {"u4200019700101000000123", 1}, // without regard to case
        {"00019700101000000123", 1},    // inside a name (a system catalog's id after the user id)
        {"00019700101000000456", 1},
        {"00019700101000000789", 0},    // not bound
        {"U42000197001010000001234", 0}, // longer than any name
        {"", 0},                         // no id is bound
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFolderLocalSynFolder(c.id), c.bound) << (c.id ? c.id : "null");
}

TEST_F(VdSettings, WithoutSyncFoldersNothingIsBound)
{
    EXPECT_EQ(IsFolderLocalSynFolder("00019700101000000123"), 0);
}

TEST(VdNoCounterpart, NoOfficeSuiteAndNoVersionBlock)
{
    char16_t buffer[260] = u"untouched";
    uint32_t length = 260;
    EXPECT_EQ(FindOfficeInstallPath(buffer, &length), 0);
    EXPECT_EQ(length, 260u);
    EXPECT_EQ(std::u16string(buffer), u"untouched");

    CAppVersion version(u"/proc/self/exe");
    for (int index = 0; index <= 12; ++index)
        EXPECT_EQ(version.GetVerInfo(index), nullptr) << index;
    version.Release();
    EXPECT_EQ(version.GetVerInfo(2), nullptr);
}

} // namespace
