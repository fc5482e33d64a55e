// A registry store of the test's own for the shell-layer tests, and the test module's path. The hive
// folders are set through the environment, not RegHives::SetFolder: the module carries its own copy
// of the registry layer, and only the environment reaches both copies.
#pragma once

#include "module/TestProbe.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shelltest {

inline const char* ModulePath()
{
    return SHELL_TEST_MODULE;
}

class ModuleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keep("TANSY_USER_HIVE_DIR", m_user);
        Keep("TANSY_MACHINE_HIVE_DIR", m_machine);
        setenv("TANSY_USER_HIVE_DIR", m_dir.File("user").c_str(), 1);
        setenv("TANSY_MACHINE_HIVE_DIR", m_dir.File("machine").c_str(), 1);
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

} // namespace shelltest
