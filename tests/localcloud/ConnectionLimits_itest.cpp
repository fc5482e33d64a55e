// The local cloud's listeners under more connections than they take, as plain sockets see them: the
// descriptor limit is raised at start-up; past its bound an HTTP server refuses a new connection with
// 503 at once and serves again once connections close; the push port closes a connection past its
// bound, one that has not signed in within the sign-in time, and one whose stanza before sign-in grows
// past a few kilobytes, while a signed-in connection stays.
#include "support/Http.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ConnectToLoopback;
using testsupport::SendAll;

constexpr char kStreamOpen[] = "<?xml version='1.0'?><stream:stream to='push.tansy' version='1.0' "
                               "xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";

// What the peer sends until it closes (or 60 s pass: a hang fails the test's expectations). A peer
// that closes with bytes of ours unread resets the connection, which counts as closed too.
std::string ReadUntilClosed(int fd)
{
    timeval wait{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    std::string got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == ECONNRESET)
            return got + "<reset>";
        if (n <= 0)
            return n == 0 ? got : got + "<timed out>";
        got.append(buffer, static_cast<size_t>(n));
    }
}

// Reads until `wanted` has arrived; false when the peer closes first or 60 s pass.
bool ReadUntil(int fd, const std::string& wanted, std::string& got)
{
    timeval wait{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    char buffer[4096];
    while (got.find(wanted) == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        got.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// The soft and hard descriptor limits of a process, from /proc.
std::pair<std::string, std::string> OpenFileLimits(int pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max open files", 0) != 0)
            continue;
        std::istringstream fields(line.substr(14));
        std::string soft;
        std::string hard;
        fields >> soft >> hard;
        return {soft, hard};
    }
    return {};
}

class LimitedCloud : public ::testing::Test
{
protected:
    ::testing::AssertionResult Start(const std::string& settings)
    {
        testsupport::WriteFile(m_dir.File("cloud.json"), settings);
        return m_cloud.Start({.extraArgs = {"--config", m_dir.File("cloud.json")}});
    }

    // A connection to the push port that has opened its stream and read the features.
    int OpenStream(std::string& got) const
    {
        const int fd = ConnectToLoopback(m_cloud.XmppPort());
        if (fd >= 0 && (!SendAll(fd, kStreamOpen) || !ReadUntil(fd, "</stream:features>", got))) {
            close(fd);
            return -1;
        }
        return fd;
    }

    std::string AuthStanza(const std::string& token) const
    {
        return "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='TOKEN'>" +
               testsupport::Base64("pc:" + m_cloud.Account() + "@push.tansy:" + token) + "</auth>";
    }

    testsupport::TempDir m_dir;
    testsupport::LocalCloud m_cloud;
};

TEST_F(LimitedCloud, TheDescriptorLimitIsRaisedAtStartUp)
{
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max <= 256)
        GTEST_SKIP() << "the hard limit (" << original.rlim_max << ") leaves nothing to raise";
    rlimit lowered = original;
    lowered.rlim_cur = 256; // the server inherits it
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto started = Start("{}");
    setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_TRUE(started);
    bool parsed = false;
    const int pid = testsupport::ParseJson(m_cloud.StartupLine(), &parsed)["pid"].asInt();
    ASSERT_TRUE(parsed);
    const auto [soft, hard] = OpenFileLimits(pid);
    EXPECT_FALSE(soft.empty());
    EXPECT_EQ(soft, hard);
}

TEST_F(LimitedCloud, AnHttpServerPastItsBoundRefusesAtOnceAndServesAgainLater)
{
    ASSERT_TRUE(Start(R"({"threads": 2, "max_connections": 3})"));
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(ConnectToLoopback(m_cloud.HttpPort()));
        ASSERT_GE(held.back(), 0);
    }
    // The three are open (two served, one waiting for a thread) once a fourth is refused.
    std::string refused;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const int fd = ConnectToLoopback(m_cloud.HttpPort());
        SendAll(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        refused = ReadUntilClosed(fd);
        close(fd);
        return refused.rfind("HTTP/1.1 503", 0) == 0;
    })) << refused;
    for (const int fd : held)
        close(fd);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return m_cloud.Get("/health").status == 200; }));
}

TEST_F(LimitedCloud, ThePushPortBoundsItsConnectionsAndTheirTimeToSignIn)
{
    ASSERT_TRUE(Start(R"({"xmpp_max_connections": 2, "xmpp_signin_timeout_ms": 60000})"));
    std::string got;
    const int first = OpenStream(got);
    const int second = OpenStream(got);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const int third = ConnectToLoopback(m_cloud.XmppPort());
    EXPECT_EQ(ReadUntilClosed(third), "") << "past the bound: closed unanswered";
    close(third);
    close(first);
    // The bound counts open connections: once the first is gone, a new one is served.
    int next = -1;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        std::string features;
        next = OpenStream(features);
        return next >= 0;
    }));
    close(next);
    close(second);
}

TEST_F(LimitedCloud, APushConnectionThatDoesNotSignInIsEnded)
{
    // Long enough for a sign-in under the sanitizers on a busy machine; the silent stream's end is
    // waited for, not timed.
    ASSERT_TRUE(Start(R"({"xmpp_signin_timeout_ms": 3000})"));
    std::string got;
    const int signedIn = OpenStream(got);
    ASSERT_GE(signedIn, 0);
    ASSERT_TRUE(SendAll(signedIn, AuthStanza(m_cloud.IssueToken())));
    ASSERT_TRUE(ReadUntil(signedIn, "<success", got)) << got;

    std::string idle;
    const int silent = OpenStream(idle);
    ASSERT_GE(silent, 0);
    EXPECT_NE(ReadUntilClosed(silent).find("</stream:stream>"), std::string::npos) << "the stream is closed";
    close(silent);

    // Longer than the sign-in time has passed: the signed-in connection is still served.
    ASSERT_TRUE(SendAll(signedIn, "<iq type='get' id='p1'><ping xmlns='urn:xmpp:ping'/></iq>"));
    got.clear();
    EXPECT_TRUE(ReadUntil(signedIn, "id='p1'", got)) << got;
    close(signedIn);
}

TEST_F(LimitedCloud, AStanzaBeforeSignInIsBoundedHoweverItDrips)
{
    ASSERT_TRUE(Start("{}"));
    std::string got;
    const int fd = OpenStream(got);
    ASSERT_GE(fd, 0);
    const std::string stanza = "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + std::string(64 * 1024, 'A');
    bool sent = true;
    for (size_t at = 0; sent && at < stanza.size(); at += 64)
        sent = SendAll(fd, stanza.substr(at, 64));
    EXPECT_EQ(ReadUntilClosed(fd).find("<timed out>"), std::string::npos) << "the connection is ended";
    close(fd);
}

} // namespace
