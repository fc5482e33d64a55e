// Test fixture around the localcloud program: starts it in a temporary data folder on free ports,
// reads its start-up line, checks that it answers over HTTPS with its CA, hands the test its
// addresses, CA file and demo account, drives its control routes (fault rules, accounts, session
// tokens, and any other route a test names), and stops it with SIGTERM at the end (a non-zero exit
// then fails the test).
//
// Each fixture has its own process, folder and ports, so fixtures and test processes run side by
// side. The server dies with the thread that started it (PR_SET_PDEATHSIG), so a crashed test leaves
// nothing behind; start it from the test's own thread, not from a short-lived worker.
//
//   testsupport::LocalCloud cloud;
//   ASSERT_TRUE(cloud.Start());
//   std::string token = cloud.IssueToken();
//   ASSERT_TRUE(cloud.Fault({.path = "/devapp/ICatalog", .root = "getDisk", .action = "drop"}));
#pragma once

#include "support/Http.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class TempDir;

// One fault rule of the control route (see localcloud/frame/Faults.h for the actions).
struct FaultSpec
{
    std::string path{};
    std::string root{};
    // "status", "result", "cut", "cut-request", "delay", "drop", "garbage", "ignore-range", "gzip",
    // "slow", "corrupt" or "overlong-range".
    std::string action{};
    int status = 500;
    int resultCode = 0;
    std::string desc{};
    long long bytes = 0;
    int ms = 0;
    std::string body{};
    // The next `count` matching requests; 0: until ClearFaults().
    int count = 1;
    // Matching requests that pass untouched before the rule applies.
    int skip = 0;
};

struct LocalCloudOptions
{
    // Create the demo account (Account(), Password()).
    bool seed = true;
    // Data folder to use; empty: a fresh temporary one, removed with the fixture.
    std::string dataDir{};
    // Further command-line arguments, e.g. {"--log-level", "3"}.
    std::vector<std::string> extraArgs{};
};

class LocalCloud
{
public:
    LocalCloud();
    ~LocalCloud();
    LocalCloud(const LocalCloud&) = delete;
    LocalCloud& operator=(const LocalCloud&) = delete;

    // Starts the server and waits until GET /health answers "ok" over HTTPS with the CA.
    ::testing::AssertionResult Start(const LocalCloudOptions& options = {});
    // SIGTERM, then waits for the exit; fails unless the exit code is 0. Also run by the destructor.
    ::testing::AssertionResult Stop();
    bool Running() const { return m_pid > 0; }

    const std::string& HttpUrl() const { return m_httpUrl; }
    const std::string& HttpsUrl() const { return m_httpsUrl; }
    int HttpPort() const { return m_httpPort; }
    int HttpsPort() const { return m_httpsPort; }
    // The push service's XMPP port (the sign-in reply's "xmppaddr" is "127.0.0.1:" and this).
    int XmppPort() const { return m_xmppPort; }
    const std::string& CaFile() const { return m_caFile; }
    const std::string& Account() const { return m_account; }
    const std::string& Password() const { return m_password; }
    const std::string& DataDir() const { return m_dataDir; }
    const std::string& LogFile() const { return m_logFile; }
    const std::string& ControlToken() const { return m_controlToken; }
    const std::string& StartupLine() const { return m_startupLine; }
    // What the server wrote to stderr so far.
    std::string Stderr() const;

    ::testing::AssertionResult Fault(const FaultSpec& fault);
    ::testing::AssertionResult ClearFaults();
    ::testing::AssertionResult AddAccount(const std::string& account, const std::string& password);
    // A new session token of the account (empty: the demo account); "" on failure.
    std::string IssueToken(const std::string& account = {}, const std::string& deviceId = {});
    ::testing::AssertionResult ExpireToken(const std::string& token);

    // Whether token is a live session of the account (empty: the demo account): the server's probe
    // answers who is calling.
    bool TokenWorks(const std::string& token, const std::string& account = {}) const;

    // A request to an absolute URL, or to a path taken relative to HttpUrl(); https trusts CaFile().
    HttpReply Send(HttpRequest request) const;
    HttpReply Get(const std::string& pathOrUrl) const;
    // A control route over HTTPS with its token and a JSON body (none when empty); the reply as it came.
    HttpReply Control(const std::string& method, const std::string& path, const std::string& json = {}) const;

private:
    ::testing::AssertionResult ReadStartupLine(int fd);

    std::unique_ptr<TempDir> m_temp;
    int m_pid = -1;
    std::string m_stderrFile;
    std::string m_startupLine;
    std::string m_httpUrl;
    std::string m_httpsUrl;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    int m_xmppPort = 0;
    std::string m_caFile;
    std::string m_account;
    std::string m_password;
    std::string m_dataDir;
    std::string m_logFile;
    std::string m_controlToken;
};

// A test whose fixture starts a local cloud with the demo account before each test.
class LocalCloudTest : public ::testing::Test
{
protected:
    // How the cloud is started; a fixture may ask for settings of its own.
    virtual LocalCloudOptions CloudOptions() const { return {}; }

    void SetUp() override { ASSERT_TRUE(m_cloud.Start(CloudOptions())); }
    void TearDown() override { EXPECT_TRUE(m_cloud.Stop()); }

    LocalCloud m_cloud;
};

} // namespace testsupport
