// The drive's integration fixture: the registry store of ShellStore (shell modules registered into a
// store of the test's own) and a local cloud with the demo account, which the drive's module talks to
// as it talks to the service: an sdkconfig.ini pointing every server address at the local cloud and
// trusting its CA, in a folder that TANSY_SDK_CONFIG_DIR names (the module and the programs a test
// starts read it from there), and a session token of the demo account.
//
//   class MyDriveTest : public vdrivetest::DriveCloud {};
//   TEST_F(MyDriveTest, ...) { RegisterModule(LUMENFOLD_MODULE); ... m_cloud.Account(), Token() ... }
#pragma once

#include "ShellStore.h"

#include "support/LocalCloud.h"
#include "support/SdkConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vdrivetest {

class DriveCloud : public ShellStore
{
protected:
    // How the local cloud is started; a test may ask for settings of its own.
    virtual testsupport::LocalCloudOptions CloudOptions() const { return {}; }
    // "SDK" keys beyond the local cloud's addresses.
    virtual std::vector<std::pair<std::string, std::string>> ClientKeys() const { return {{"Channel", "3100"}}; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellStore::SetUp());
        ASSERT_TRUE(m_cloud.Start(CloudOptions()));
        m_configDir = m_store.File("client");
        std::filesystem::create_directories(m_configDir);
        m_configFile = testsupport::WriteSdkConfig(m_cloud, m_configDir, ClientKeys());
        ASSERT_FALSE(m_configFile.empty());
        const char* previous = std::getenv("TANSY_SDK_CONFIG_DIR");
        m_hadConfigDir = previous != nullptr;
        m_previousConfigDir = previous ? previous : "";
        setenv("TANSY_SDK_CONFIG_DIR", m_configDir.c_str(), 1);
        m_token = m_cloud.IssueToken();
        ASSERT_FALSE(m_token.empty());
    }
    void TearDown() override
    {
        if (m_hadConfigDir)
            setenv("TANSY_SDK_CONFIG_DIR", m_previousConfigDir.c_str(), 1);
        else
            unsetenv("TANSY_SDK_CONFIG_DIR");
        EXPECT_TRUE(m_cloud.Stop());
        ShellStore::TearDown();
    }

    // The demo account's session token.
    const std::string& Token() const { return m_token; }

    testsupport::LocalCloud m_cloud;
    std::string m_configDir;
    std::string m_configFile;

private:
    std::string m_token;
    bool m_hadConfigDir = false;
    std::string m_previousConfigDir;
};

} // namespace vdrivetest
