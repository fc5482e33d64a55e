// The drive's integration fixture itself: the local cloud answers over HTTPS with its CA, the client's
// sdkconfig.ini points at it, the demo account's token works, and the drive module registers into the
// test's own store, its namespace under Computer.
#include "vdrive/support/DriveCloud.h"

#include "platform/registry/RegKey.h"

#include <fstream>
#include <sstream>

namespace {

class DriveCloudTest : public vdrivetest::DriveCloud
{
};

TEST_F(DriveCloudTest, TheCloudTheConfigAndTheRegisteredModuleAreReady)
{
    EXPECT_TRUE(m_cloud.TokenWorks(Token()));
    const testsupport::HttpReply health = m_cloud.Get(m_cloud.HttpsUrl() + "/health");
    EXPECT_TRUE(health.Ok() && health.status == 200) << health.body;
    std::ifstream in(m_configFile);
    std::stringstream config;
    config << in.rdbuf();
    EXPECT_NE(config.str().find(m_cloud.CaFile()), std::string::npos) << "HTTPS trusts the test CA";
    EXPECT_NE(config.str().find(m_cloud.HttpsUrl()), std::string::npos);
    EXPECT_EQ(std::getenv("TANSY_SDK_CONFIG_DIR"), m_configDir);

    RegisterModule(LUMENFOLD_MODULE);
    plat::RegKey nameSpace;
    EXPECT_EQ(nameSpace.Open(plat::RegHive::LocalMachine, vdrivetest::kNameSpaceKey), plat::kErrorSuccess);
    std::string first;
    EXPECT_EQ(nameSpace.EnumKey(0, first), plat::kErrorSuccess) << "the module puts its namespace under Computer";
}

} // namespace
