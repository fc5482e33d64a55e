// The base of the server classes' integration fixtures: a local cloud (started with the fixture's
// CloudOptions), the client's sdkconfig.ini pointed at it with the fixture's further "SDK" keys, and
// the transport trusting the cloud's CA. At the end every log, the local cloud's included, is searched
// for the secrets the test remembered.
#pragma once

#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "service/IConfig.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace servertest {

class ClientCloudTest : public testsupport::LocalCloudTest
{
protected:
    using SdkKeys = std::vector<std::pair<std::string, std::string>>;

    // The client's "SDK" keys beyond the local cloud's addresses.
    virtual SdkKeys ClientKeys() const { return {{"Channel", "3100"}}; }

    void SetUp() override
    {
        LocalCloudTest::SetUp();
        m_configFile = testsupport::WriteSdkConfig(m_cloud, ConfigDir(), ClientKeys());
        ASSERT_FALSE(m_configFile.empty());
        CIConfig::InitConfigParam(nullptr);
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
    }

    void TearDown() override
    {
        for (const std::string& hit : SecretsInLogs({m_cloud.LogFile()}))
            ADD_FAILURE() << "a log holds a secret: " << hit;
        CHttpX::ShutDown();
        LocalCloudTest::TearDown();
    }

    // The client's sdkconfig.ini.
    std::string m_configFile;
};

} // namespace servertest
