// The tracker tests' process environment: the text log and sdkconfig.ini live in a private folder of the
// process, never beside the test program, so test processes running side by side keep apart.
#include "service/IConfig.h"
#include "service/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class CNetTrackTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CIConfig::SetConfigDir(m_folder.Path());
        CLog::Instance()->Init(m_folder.File("SDK.log").c_str(), CLOG_TRACE, 5);
    }

private:
    testsupport::TempDir m_folder;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetTrackTestEnvironment);

} // namespace
