// The local cloud's CalDAV server as a standard CalDAV client sees it: Debian's python3-caldav
// (tests/localcloud/caldav_client.py) discovers the calendar from /.well-known/caldav, signs in from the
// 401's Basic challenge, creates an event with an empty DESCRIPTION and LOCATION, reads it back with GET
// and HEAD, updates and deletes it. Skipped, saying why, where the module is not installed.
#include "support/LocalCloud.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Debian's interpreter, for which python3-caldav installs the module (another python3 on PATH may lack it).
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kSkipped = 77;

class CalDavStandardClient : public testsupport::LocalCloudTest
{
};

TEST_F(CalDavStandardClient, DiscoversSignsInAndKeepsAnEventWithEmptyTexts)
{
    if (access(kPython, X_OK) != 0)
        GTEST_SKIP() << kPython << " is missing: install python3-caldav (scripts/install-deps)";
    const std::string token = m_cloud.IssueToken();
    ASSERT_FALSE(token.empty());
    // The token travels in the environment, not on a command line other users can read.
    setenv("LOCALCLOUD_ACCOUNT", m_cloud.Account().c_str(), 1);
    setenv("LOCALCLOUD_TOKEN", token.c_str(), 1);
    const std::string command = std::string(kPython) + " '" + TANSY_SOURCE_DIR +
                                "/tests/localcloud/caldav_client.py' '" + m_cloud.HttpsUrl() + "' '" +
                                m_cloud.CaFile() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    unsetenv("LOCALCLOUD_TOKEN");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    if (WEXITSTATUS(status) == kSkipped)
        GTEST_SKIP() << output << "install python3-caldav (scripts/install-deps)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
}

} // namespace
