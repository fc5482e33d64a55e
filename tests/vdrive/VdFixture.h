// A registry store of the test's own (both hives in a temporary folder, set through the environment so
// that the loaded module's copy of the registry layer sees it too) and the drive module's exports.
#pragma once

#include "platform/com/ModuleExports.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace vdtest {

using DllInstallFn = HRESULT (*)(BOOL install, const char16_t* commandLine);

inline void* Module()
{
    static void* handle = dlopen(LUMENFOLD_MODULE, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Fn> Fn Export(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(Module(), name));
}

class HiveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keep("TANSY_USER_HIVE_DIR", m_user);
        Keep("TANSY_MACHINE_HIVE_DIR", m_machine);
        setenv("TANSY_USER_HIVE_DIR", m_dir.File("user").c_str(), 1);
        setenv("TANSY_MACHINE_HIVE_DIR", m_dir.File("machine").c_str(), 1);
        ASSERT_NE(Module(), nullptr) << dlerror();
    }
    void TearDown() override
    {
        Restore("TANSY_USER_HIVE_DIR", m_user);
        Restore("TANSY_MACHINE_HIVE_DIR", m_machine);
    }

    testsupport::TempDir m_dir;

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

} // namespace vdtest
