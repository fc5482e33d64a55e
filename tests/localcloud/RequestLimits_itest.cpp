// The local cloud decides from a request's head whether it reads the body: a caller without a session,
// control token or ticket is refused before a byte of the body is taken, and a body larger than its
// route takes (XML, JSON and forms a few megabytes, uploads a file) is refused with 413 unread. The
// requests here announce a body and send only its first bytes: the reply must come all the same,
// while nothing of the body lies in the cloud's temporary folder.
#include "support/Http.h"
#include "support/LocalCloud.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::BasicAuthHeader;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::LocalCloudTest;

namespace {

constexpr long long kFiftyMegabytes = 50LL << 20;

class RequestLimits : public LocalCloudTest
{
protected:
    struct HeadReply
    {
        // The reply's head as far as it came, "" when none came.
        std::string head;
        // What the temporary folder held once the reply was there, the connection still open.
        std::set<std::string> spooled;
    };

    // Sends the head of a request (path, header lines, the body's announced length) and the body's
    // first bytes, then waits for the reply's head without sending the rest.
    HeadReply SendHeadOnly(const std::string& path, const std::vector<std::string>& headers,
                           long long announced, size_t firstBytes = 64 * 1024) const
    {
        std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const std::string& line : headers)
            request += line + "\r\n";
        request += "Content-Length: " + std::to_string(announced) + "\r\n\r\n" + std::string(firstBytes, 'x');
        HeadReply out;
        const int fd = testsupport::ConnectToLoopback(m_cloud.HttpPort());
        if (fd < 0 || !testsupport::SendAll(fd, request)) {
            if (fd >= 0)
                close(fd);
            return out;
        }
        // A deadline only against a hang: the reply comes at once or never.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (out.head.find("\r\n\r\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            out.head.append(chunk, static_cast<size_t>(n));
        }
        out.spooled = testsupport::Tree(m_cloud.DataDir() + "/tmp");
        close(fd);
        return out;
    }

    std::string Auth() { return BasicAuthHeader(m_cloud.Account(), m_cloud.IssueToken(), false); }
};

TEST_F(RequestLimits, CallersAreRefusedBeforeTheirBodyIsRead)
{
    const std::string wrongToken =
        BasicAuthHeader(m_cloud.Account(), "0123456789ABCDEF0123456789ABCDEF", false);
    const struct
    {
        const char* name;
        const char* path;
        std::vector<std::string> headers;
        const char* status;
    } cases[] = {
        {"upload without credentials", "/storage/uploadFileServlet", {"UploadtaskID: 1"}, "401"},
        {"upload with a wrong token", "/storage/uploadFileServlet", {wrongToken, "UploadtaskID: 1"}, "401"},
        {"delta upload without its ticket", "/storage/syncUploadServlet?taskID=1&token=2", {}, "401"},
        {"XML interface without credentials", "/localcloud/IProbe", {"Content-Type: text/xml"}, "401"},
        {"control route without its token", "/localcloud/control/accounts", {}, "403"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HeadReply reply = SendHeadOnly(c.path, c.headers, kFiftyMegabytes);
        EXPECT_EQ(reply.head.substr(0, 13), std::string("HTTP/1.1 ") + c.status + " ") << reply.head;
        EXPECT_TRUE(reply.spooled.empty()) << *reply.spooled.begin();
    }
}

TEST_F(RequestLimits, BodiesLargerThanTheirRouteTakesAreRefusedUnread)
{
    const std::string auth = Auth();
    const struct
    {
        const char* name;
        const char* path;
        long long announced;
    } cases[] = {
        {"XML interface", "/localcloud/IProbe", 17LL << 20},
        {"form route", "/varrow/verfycode.do", 17LL << 20},
        {"control route", "/localcloud/control/accounts", 17LL << 20},
        {"upload", "/storage/uploadFileServlet", 5LL << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HeadReply reply = SendHeadOnly(
            c.path, {auth, "X-LocalCloud-Control-Token: " + m_cloud.ControlToken(), "UploadtaskID: 1"},
            c.announced);
        EXPECT_EQ(reply.head.substr(0, 13), "HTTP/1.1 413 ") << reply.head;
        EXPECT_TRUE(reply.spooled.empty()) << *reply.spooled.begin();
    }

    // A chunked body announces no length: it is refused once it passes the limit.
    HttpRequest chunked;
    chunked.method = "POST";
    chunked.url = "/localcloud/IProbe";
    chunked.headers = {auth, "Transfer-Encoding: chunked", "Content-Type: text/xml"};
    chunked.body = "<whoAmI>" + std::string(17 << 20, 'a') + "</whoAmI>";
    const HttpReply refused = m_cloud.Send(chunked);
    ASSERT_TRUE(refused.Ok()) << refused.error;
    EXPECT_EQ(refused.status, 413);
}

TEST_F(RequestLimits, WholeUploadWithoutCredentialsGetsItsAnswerAndLeavesNothing)
{
    for (const std::string& base : {m_cloud.HttpUrl(), m_cloud.HttpsUrl()}) {
        SCOPED_TRACE(base);
        HttpRequest upload;
        upload.method = "POST";
        upload.url = base + "/storage/uploadFileServlet";
        upload.headers = {"UploadtaskID: 1", "Content-Type: name=big.bin"};
        upload.body = std::string(kFiftyMegabytes, 'u');
        const HttpReply refused = m_cloud.Send(upload);
        ASSERT_TRUE(refused.Ok()) << refused.error;
        EXPECT_EQ(refused.status, 401);
        EXPECT_NE(refused.body.find("resultCode=\"200000401\""), std::string::npos) << refused.body;
        EXPECT_TRUE(testsupport::Tree(m_cloud.DataDir() + "/tmp").empty());
        // The cloud serves on as before.
        EXPECT_EQ(m_cloud.Get(base + "/health").body, "ok");
    }
}

} // namespace
