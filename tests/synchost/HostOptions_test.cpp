// The sync host's command line: what it takes, what it refuses and why, and that a secret never comes
// from the command line.
#include "support/TempDir.h"
#include "synchost/HostOptions.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

// Fixes both secret variables for one scope, so that a test's outcome does not depend on the
// environment it was started in. The destructor removes them and does not bring back earlier
// values, and since the environment belongs to the whole process, two of these should not overlap.
class SecretEnv
{
public:
    SecretEnv(const char* password, const char* token)
    {
        Set("TANSY_PASSWORD", password);
        Set("TANSY_TOKEN", token);
    }
    ~SecretEnv()
    {
        unsetenv("TANSY_PASSWORD");
        unsetenv("TANSY_TOKEN");
    }

private:
    static void Set(const char* name, const char* value)
    {
        // Null means the variable is absent, which differs from set but empty.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
};

TEST(HostOptions, RefusesWhatCannotBeUsedWithAReason)
{
    // A password is present for every case, so a missing secret cannot be the reason that comes
    // back.
    SecretEnv env("pw", nullptr);
    struct Case
    {
        std::vector<std::string> args;
        const char* problem; // the start of the reason
    };
    // Each row has one thing wrong, apart from the first two, which simply leave out a required
    // option. "--sync" at the end of the line and an empty "--account" value both count as having
    // no value.
    const Case cases[] = {
        {{"--sync", "/s"}, "--account is missing"},
        {{"--account", "a"}, "--sync is missing"},
        {{"--account", "a", "--sync"}, "--sync needs a value"},
        {{"--account", "", "--sync", "/s"}, "--account needs a value"},
        {{"--account", "a", "--sync", "/s", "--bogus"}, "unknown argument: --bogus"},
        {{"--account", "a", "--sync", "/s", "--password", "pw"},
         "--password is not taken on the command line"},
        {{"--account", "a", "--sync", "/s", "--token", "t"}, "--token is not taken on the command line"},
        {{"--account", "a", "--sync", "/s", "--cloud-folder", "x/y"},
         "--cloud-folder must be one folder name"},
        {{"--account", "a", "--sync", "/s", "--cloud-folder", ".."},
         "--cloud-folder must be one folder name"},
        {{"--account", "a", "--sync", "/s", "--password-file", "/nonexistent/pw"},
         "cannot read the password file"},
        {{"--account", "a", "--sync", "/s", "--setting", "RETRY_PAUSE_MS"}, "--setting needs NAME=VALUE"},
        {{"--account", "a", "--sync", "/s", "--setting", "=5"}, "--setting needs NAME=VALUE"},
        {{"--account", "a", "--sync", "/s", "--setting"}, "--setting needs NAME=VALUE"},
    };
    for (const Case& c : cases) {
        HostOptions options;
        const std::string problem = ParseHostOptions(c.args, options);
        // Position 0 means the reason begins with the expected text. An accepted command line
        // returns an empty string, where find gives npos, so the check fails for that too.
        EXPECT_EQ(0u, problem.find(c.problem)) << "got: " << problem;
    }
}

TEST(HostOptions, TakesSecretsFromFilesOrTheEnvironment)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("pw"), "from-file\r\nsecond line\n");
    {
        // Both sources hold a password here, and the differing texts show which one was used.
        SecretEnv env("from-env", nullptr);
        HostOptions options;
        ASSERT_EQ("", ParseHostOptions({"--account", "a", "--sync", "/s", "--password-file", dir.File("pw")},
                                       options));
        EXPECT_EQ("from-file", options.password); // the file wins; one line, no line end
        // Parses into the same options again, now without the file: the password from the first
        // call must give way to the one in the environment.
        ASSERT_EQ("", ParseHostOptions({"--account", "a", "--sync", "/s", "-v"}, options));
        EXPECT_EQ("from-env", options.password);
        EXPECT_TRUE(options.verbose);
        EXPECT_EQ("Tansy sync", options.cloudFolder);
    }
    {
        SecretEnv env(nullptr, "tok");
        HostOptions options;
        ASSERT_EQ("",
                  ParseHostOptions({"--account", "a", "--sync", "/s", "--cloud-folder", "Mine"}, options));
        EXPECT_EQ("tok", options.token);
        EXPECT_EQ("Mine", options.cloudFolder);
        ASSERT_EQ("", ParseHostOptions({"--account", "a", "--sync", "/s", "--setting", "RETRY_PAUSE_MS=200",
                                        "--setting", "REMOTE_SCAN_INTERVAL=30=x"},
                                       options));
        // The settings keep the order of the command line, and each is split at its first "="
        // only: "REMOTE_SCAN_INTERVAL=30=x" gives the value "30=x".
        const std::vector<std::pair<std::string, std::string>> settings = {{"RETRY_PAUSE_MS", "200"},
                                                                           {"REMOTE_SCAN_INTERVAL", "30=x"}};
        EXPECT_EQ(settings, options.settings);
    }
    {
        // With neither variable set and no password file, an otherwise complete command line is
        // refused for want of a secret.
        SecretEnv env(nullptr, nullptr);
        HostOptions options;
        EXPECT_EQ(0u,
                  ParseHostOptions({"--account", "a", "--sync", "/s"}, options).find("no password or token"));
        // Help is accepted although both --sync and a secret are missing, so it has to take
        // precedence over those checks.
        ASSERT_EQ("", ParseHostOptions({"--account", "a", "--help"}, options));
        EXPECT_TRUE(options.help);
    }
}

} // namespace
