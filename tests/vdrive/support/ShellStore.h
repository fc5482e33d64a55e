// A registry store of the test's own with shell modules registered into it, as the drive's and the
// host's tests need: the hive folders are set through the environment (a module carries its own copy
// of the registry layer, which only the environment reaches), a module is registered with its own
// DllRegisterServer, and a junction under "MyComputer\NameSpace" puts a namespace into the Computer root.
#pragma once

#include "platform/com/ComModules.h"
#include "platform/com/Guid.h"
#include "platform/registry/RegKey.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vdrivetest {

inline constexpr char kOverlayKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
inline constexpr char kNameSpaceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";

class ShellStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keep("TANSY_USER_HIVE_DIR", m_user);
        Keep("TANSY_MACHINE_HIVE_DIR", m_machine);
        setenv("TANSY_USER_HIVE_DIR", m_store.File("user").c_str(), 1);
        setenv("TANSY_MACHINE_HIVE_DIR", m_store.File("machine").c_str(), 1);
    }
    void TearDown() override
    {
        Restore("TANSY_USER_HIVE_DIR", m_user);
        Restore("TANSY_MACHINE_HIVE_DIR", m_machine);
    }

    // The module's classes, registered by the module itself.
    static void RegisterModule(const std::string& path) { ASSERT_EQ(CComModules::RegisterServer(path), S_OK); }

    // A junction under Computer, in the machine's hive as the installer writes it, or the user's.
    static void AddJunction(REFCLSID clsid, const std::string& name, plat::RegHive hive = plat::RegHive::LocalMachine)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(hive, std::string(kNameSpaceKey) + "\\" + plat::GuidToString(clsid)), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("", name), plat::kErrorSuccess);
    }

    // A shell extension registered for a class key (HKCR "<classKey>\shellex\<kind>\<name>"), as a
    // module's registration writes it: the key named by the class id, or named freely with the class id
    // as its default value.
    static void AddShellExt(const std::string& classKey, const std::string& kind, REFCLSID clsid,
                            const std::string& name = {})
    {
        plat::RegKey key;
        const std::string id = plat::GuidToString(clsid);
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser,
                             "Software\\Classes\\" + classKey + "\\shellex\\" + kind + "\\" + (name.empty() ? id : name)),
                  plat::kErrorSuccess);
        if (!name.empty())
            ASSERT_EQ(key.SetString("", id), plat::kErrorSuccess);
    }

    // An overlay identifier under "ShellIconOverlayIdentifiers", in the machine's hive as installers
    // write it.
    static void AddOverlay(const std::string& name, REFCLSID clsid)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::LocalMachine, std::string(kOverlayKey) + "\\" + name), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("", plat::GuidToString(clsid)), plat::kErrorSuccess);
    }

    testsupport::TempDir m_store;

private:
    struct Saved
    {
        bool had = false;
        std::string value;
    };
    static void Keep(const char* name, Saved& saved)
    {
        if (const char* v = std::getenv(name)) {
            saved.had = true;
            saved.value = v;
        }
    }
    static void Restore(const char* name, const Saved& saved)
    {
        if (saved.had)
            setenv(name, saved.value.c_str(), 1);
        else
            unsetenv(name);
    }

    Saved m_user;
    Saved m_machine;
};

} // namespace vdrivetest
