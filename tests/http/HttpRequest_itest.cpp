// Blocking and asynchronous requests of CHttpX against the local cloud over loopback: failures and
// their codes, HTTP error statuses as transport successes, HTTPS verification without any fallback,
// many concurrent asynchronous requests (a short one beside long ones), fetches into a string and the
// reachability probe.
#include "inc/http/HttpX.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "tests/http/AsyncCollector.h"
#include "tests/http/Pack.h"
#include "tests/http/TcpRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class HttpRequestTest : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        LocalCloudTest::SetUp();
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
        CHttpX::InitHttpX("", "", "", "", HTTPX_ACCESS_DIRECT);
    }
    void TearDown() override
    {
        CHttpX::ShutDown();
        LocalCloudTest::TearDown();
    }

    std::string Url(const std::string& path) const { return m_cloud.HttpUrl() + path; }
};

TEST_F(HttpRequestTest, UnresolvableHostIsANetworkBreak)
{
    tagSyncClientHTTPServerParam param("http://no-such-host.invalid/devapp/IUser", "", "<a/>", "POST", "");
    std::string statusText = "stale";
    int result = 0;
    EXPECT_EQ(CHttpX::SyncClientHTTPServerEx(param, statusText, result), "-10");
    EXPECT_EQ(result, ERR_HTTPX_WEB_BREAK);
    EXPECT_EQ(statusText, "");

    testsupport::AsyncCollector collector;
    ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request("http://no-such-host.invalid/x")), 0);
    ASSERT_TRUE(collector.WaitFor(1));
    const testsupport::Completion done = collector.Done().at(0);
    EXPECT_EQ(done.status, ERR_HTTPX_WEB_BREAK);
    EXPECT_EQ(done.body, "12007");
    EXPECT_EQ(done.statusText, "");
    EXPECT_NE(done.thread, std::this_thread::get_id());
}

TEST_F(HttpRequestTest, RefusedConnectionAndBadUrls)
{
    // A port nobody listens on: the fixture's port after the server stopped.
    const std::string url = Url("/health");
    ASSERT_TRUE(m_cloud.Stop());
    int result = 0;
    EXPECT_EQ(CHttpX::SyncClientHTTPServer(tagSyncClientHTTPServerParam(url, "", "", "GET", ""), result),
              "-10");
    EXPECT_EQ(result, ERR_HTTPX_WEB_BREAK);

    // Neither form accepts a URL it cannot split; the asynchronous one says so at once, without a call.
    EXPECT_EQ(CHttpX::SyncClientHTTPServer(tagSyncClientHTTPServerParam("no url", "", "", "GET", ""), result),
              "-13");
    EXPECT_EQ(result, ERR_HTTPX_PARSE_URL);
    testsupport::AsyncCollector collector;
    EXPECT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request("no url")), ERR_HTTPX_PARSE_URL);
    // Only http and https are spoken.
    EXPECT_EQ(CHttpX::SyncClientHTTPServer(
                  tagSyncClientHTTPServerParam("file:///etc/hostname", "", "", "GET", ""), result),
              "-13");
    CHttpX::ShutDown();
    EXPECT_TRUE(collector.Done().empty());
    ASSERT_TRUE(m_cloud.Start());
}

TEST_F(HttpRequestTest, HttpErrorStatusIsATransportSuccessWithTheRawHead)
{
    std::string statusText;
    int result = -1;
    const std::string body = CHttpX::SyncClientHTTPServerEx(
        tagSyncClientHTTPServerParam(Url("/no/such/route"), "", "", "GET", ""), statusText, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(body, "no route for GET /no/such/route\n");
    EXPECT_EQ(statusText.rfind("HTTP/1.1 404", 0), 0u) << statusText;
    EXPECT_EQ(CToolsHelp::GetReturnCode(statusText), 404);
    EXPECT_NE(statusText.find("\r\n\r\n"), std::string::npos);

    ASSERT_TRUE(m_cloud.Fault({.path = "/health", .action = "status", .status = 500, .body = "down"}));
    testsupport::AsyncCollector collector;
    ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(Url("/health"))), 0);
    ASSERT_TRUE(collector.WaitFor(1));
    const testsupport::Completion done = collector.Done().at(0);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.body, "down");
    EXPECT_EQ(CToolsHelp::GetReturnCode(done.statusText), 500);
}

TEST_F(HttpRequestTest, BodyGoesOutWithAnyMethodAndNoFormType)
{
    const std::string echo = CHttpX::SyncClientHTTPServer(
        tagSyncClientHTTPServerParam(Url("/localcloud/echo"), "", "<q>1</q>", "GET", ""));
    EXPECT_NE(echo.find("method=GET\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("body-size=8\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("content-type=\n"), std::string::npos) << echo;

    const std::string post = CHttpX::SyncClientHTTPServer(
        tagSyncClientHTTPServerParam(Url("/localcloud/echo"), "Content-Type: text/xml\r\n", "", "POST", ""));
    EXPECT_NE(post.find("method=POST\n"), std::string::npos) << post;
    EXPECT_NE(post.find("content-type=text/xml\n"), std::string::npos) << post;
}

TEST_F(HttpRequestTest, UntrustedServerFailsAndIsNotContactedAgain)
{
    testsupport::TcpRelay relay(m_cloud.HttpsPort());
    ASSERT_GT(relay.Port(), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(relay.Port()) + "/health";
    CHttpX::SetCaBundle(""); // the system's store, which does not know the local cloud's test CA

    std::string statusText = "stale";
    int result = 0;
    EXPECT_EQ(CHttpX::SyncClientHTTPServerEx(tagSyncClientHTTPServerParam(url, "", "", "GET", ""), statusText,
                                             result),
              "-17");
    EXPECT_EQ(result, ERR_HTTPX_SEND_REQUEST);
    EXPECT_EQ(statusText, "");
    EXPECT_EQ(relay.Connections(), 1);

    testsupport::AsyncCollector collector;
    ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(url)), 0);
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_EQ(collector.Done().at(0).status, ERR_HTTPX_NOT_COMPLETED);
    EXPECT_EQ(collector.Done().at(0).body, "12045");
    CHttpX::ShutDown();
    EXPECT_EQ(relay.Connections(), 2); // one attempt per request, no second one without checks

    // The same server through the same relay, trusted through the CA setting.
    CHttpX::SetCaBundle(m_cloud.CaFile());
    EXPECT_EQ(CHttpX::SyncClientHTTPServer(tagSyncClientHTTPServerParam(url, "", "", "GET", ""), result),
              "ok");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(relay.Connections(), 3);
}

TEST_F(HttpRequestTest, ManyConcurrentAsyncRequestsCompleteOnceEachOffTheCallersThread)
{
    constexpr int kRequests = 500;
    testsupport::AsyncCollector collector;
    for (int i = 0; i < kRequests; ++i) {
        const std::string url = (i % 2 ? m_cloud.HttpsUrl() : m_cloud.HttpUrl()) + "/health";
        ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(url, reinterpret_cast<void*>(intptr_t(i)))),
                  0);
    }
    ASSERT_TRUE(collector.WaitFor(kRequests));
    CHttpX::ShutDown(); // no completion can come after this

    std::vector<int> calls(kRequests, 0);
    const std::vector<testsupport::Completion> done = collector.Done();
    ASSERT_EQ(done.size(), size_t(kRequests));
    for (const testsupport::Completion& c : done) {
        const auto index = reinterpret_cast<intptr_t>(c.key);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kRequests);
        ++calls[static_cast<size_t>(index)];
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(c.body, "ok");
        EXPECT_NE(c.thread, std::this_thread::get_id());
    }
    for (int i = 0; i < kRequests; ++i)
        EXPECT_EQ(calls[static_cast<size_t>(i)], 1) << i;
}

// Every asynchronous request to a server gets a connection of its own: eight transfers that the server
// trickles out for many minutes hold up no short request beside them.
TEST_F(HttpRequestTest, ShortRequestCompletesWhileEightSlowTransfersRun)
{
    constexpr int kSlow = 8;
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/localcloud/echo", .action = "slow", .bytes = 1000, .ms = 200, .count = 0}));
    testsupport::AsyncCollector slow;
    for (int i = 0; i < kSlow; ++i)
        ASSERT_EQ(CHttpX::AsyncClientHTTPServer(slow.Request(Url("/localcloud/echo?pad=4000000"))), 0);
    // All of them are under way once the server has taken each through the slow rule.
    const auto hits = [this] {
        const Json::Value rules =
            testsupport::ParseJson(m_cloud.Control("GET", "/localcloud/control/faults").body);
        return rules["faults"][0].get("hits", 0).asInt();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (hits() < kSlow && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(hits(), kSlow);

    testsupport::AsyncCollector quick;
    ASSERT_EQ(CHttpX::AsyncClientHTTPServer(quick.Request(Url("/health"))), 0);
    ASSERT_TRUE(quick.WaitFor(1, std::chrono::seconds(60)));
    EXPECT_EQ(quick.Done().at(0).status, 0);
    EXPECT_EQ(quick.Done().at(0).body, "ok");
    EXPECT_TRUE(slow.Done().empty()) << "the slow transfers were still running";
    CHttpX::ShutDown(); // the slow ones end here, without their completions
}

TEST_F(HttpRequestTest, ShutDownDropsRequestsInFlightWithoutCallingThem)
{
    ASSERT_TRUE(m_cloud.Fault({.path = "/health", .action = "delay", .ms = 3000, .count = 0}));
    testsupport::AsyncCollector collector;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(Url("/health"))), 0);
    CHttpX::ShutDown();
    EXPECT_TRUE(collector.Done().empty());
    ASSERT_TRUE(m_cloud.ClearFaults());
    // The transport starts again for the next request.
    ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(Url("/health"))), 0);
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_EQ(collector.Done().at(0).body, "ok");
}

std::atomic<int> g_fetches{0};
std::string g_fetched;
std::mutex g_fetchLock;
std::condition_variable g_fetchCv;

void OnFetched(const std::string& result)
{
    std::lock_guard lock(g_fetchLock);
    g_fetched = result;
    ++g_fetches;
    g_fetchCv.notify_all();
}

TEST_F(HttpRequestTest, DownloadToStringInBothForms)
{
    tagDownloadToStringParam blocking;
    blocking.strUrl = Url("/health");
    EXPECT_EQ(CHttpX::DownloadToString(blocking), -1); // the outcome is in the record
    EXPECT_EQ(blocking.strResult, "ok");
    EXPECT_EQ(blocking.nResult, 0);

    tagDownloadToStringParam failing;
    failing.strUrl = "http://no-such-host.invalid/";
    CHttpX::DownloadToString(failing);
    EXPECT_EQ(failing.strResult, "");
    EXPECT_EQ(failing.nResult, ERR_HTTPX_WEB_BREAK);

    tagDownloadToStringParam threaded;
    threaded.strUrl = Url("/health");
    threaded.lpCallBack = OnFetched;
    EXPECT_EQ(CHttpX::DownloadToString(threaded), 0);
    std::unique_lock lock(g_fetchLock);
    ASSERT_TRUE(g_fetchCv.wait_for(lock, std::chrono::seconds(60), [] { return g_fetches.load() == 1; }));
    EXPECT_EQ(g_fetched, "ok");
}

std::mutex g_probeLock;
std::condition_variable g_probeCv;
std::vector<std::pair<int, std::string>> g_probes;

void OnProbe(int result, const tagConnectUrlReturnRet& ret)
{
    std::lock_guard lock(g_probeLock);
    g_probes.emplace_back(result, ret.strContent);
    g_probeCv.notify_all();
}

TEST_F(HttpRequestTest, ReachabilityProbe)
{
    tagConnectUrlReturnParam param;
    param.strUrl = Url("/health");
    tagConnectUrlReturnRet ret;
    EXPECT_EQ(CHttpX::ConnectUrlReturn(param, ret, nullptr), 0);
    EXPECT_EQ(ret.strContent, "ok");

    tagConnectUrlReturnParam unreachable;
    unreachable.strUrl = "http://no-such-host.invalid/";
    EXPECT_EQ(CHttpX::ConnectUrlReturn(unreachable, ret, nullptr), 0); // never a failure in this form
    EXPECT_EQ(ret.strContent, "-10");

    EXPECT_EQ(CHttpX::ConnectUrlReturn(param, ret, OnProbe), 0);
    EXPECT_EQ(CHttpX::ConnectUrlReturn(unreachable, ret, OnProbe), 0);
    std::unique_lock lock(g_probeLock);
    ASSERT_TRUE(g_probeCv.wait_for(lock, std::chrono::seconds(60), [] { return g_probes.size() == 2; }));
    std::sort(g_probes.begin(), g_probes.end());
    EXPECT_EQ(g_probes[0], std::make_pair(0, std::string("12007")));
    EXPECT_EQ(g_probes[1], std::make_pair(0, std::string("ok")));
}

TEST_F(HttpRequestTest, CookieStoreIsReadableByUrl)
{
    EXPECT_EQ(CHttpX::SetCookie("http://portal.test/ssiportal/login", "ssic", "credential-1"), 1);
    EXPECT_EQ(CHttpX::SetCookie("https://other.test/", "JSESSIONID", "abc; path=/; secure"), 1);
    EXPECT_EQ(CHttpX::GetCookie("http://portal.test/ssiportal/verify"), "ssic=credential-1");
    EXPECT_EQ(CHttpX::GetCookie("http://portal.test/elsewhere"), "");
    EXPECT_EQ(CHttpX::GetCookie("https://other.test/varrow/verfycode.do"), "JSESSIONID=abc");
    EXPECT_EQ(CHttpX::GetCookie("http://other.test/varrow/verfycode.do"), ""); // secure only
    EXPECT_EQ(CHttpX::SetCookie("not a url", "a", "b"), 0);
}

} // namespace

namespace {

std::string Gzip(const std::string& text)
{
    return testsupport::Pack(text, 31);
}

TEST_F(HttpRequestTest, OnlyTheExactGzipEncodingIsUnpacked)
{
    const std::string text = "<result resultCode=\"0\"><big>" + std::string(20000, 'z') + "</big></result>";
    const std::string packed = Gzip(text);
    struct Case
    {
        const char* encoding;
        std::string body;
    } cases[] = {{"gzip", text}, {"GZIP", packed}, {"deflate", packed}, {"x-gzip", packed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string url = Url(std::string("/localcloud/transport/reflect?encoding=") + c.encoding);
        int result = -1;
        EXPECT_EQ(
            CHttpX::SyncClientHTTPServer(tagSyncClientHTTPServerParam(url, "", packed, "POST", ""), result),
            c.body);
        EXPECT_EQ(result, 0);
        testsupport::AsyncCollector collector;
        ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(url, nullptr, "POST", packed)), 0);
        ASSERT_TRUE(collector.WaitFor(1));
        EXPECT_EQ(collector.Done().at(0).body, c.body);
    }
}

TEST_F(HttpRequestTest, GzipThatDoesNotUnpackIsAFailedRead)
{
    std::string damaged = Gzip(std::string(5000, 'q'));
    damaged.resize(damaged.size() / 2);
    const std::string url = Url("/localcloud/transport/reflect?encoding=gzip");
    std::string statusText;
    int result = 0;
    EXPECT_EQ(CHttpX::SyncClientHTTPServerEx(tagSyncClientHTTPServerParam(url, "", damaged, "POST", ""),
                                             statusText, result),
              "-19");
    EXPECT_EQ(result, ERR_HTTPX_INTERNET_READ_FILE);
    testsupport::AsyncCollector collector;
    ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(url, nullptr, "POST", damaged)), 0);
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_EQ(collector.Done().at(0).status, ERR_HTTPX_INTERNET_READ_FILE);
}

TEST_F(HttpRequestTest, DeviceIdFillsOnlyTheLinesTheBlockHolds)
{
    const std::string url = Url("/localcloud/transport/reflect");
    std::string statusText;
    const std::string header = "x-deviceID: \r\nx-orvenna-channelSrc: \r\nx-Kept: 1\r\n";
    CHttpX::SyncClientHTTPServerEx(tagSyncClientHTTPServerParam(url, header, "", "GET", "dev-42"),
                                   statusText);
    EXPECT_NE(statusText.find("X-Reflect-x-deviceID: dev-42\r\n"), std::string::npos) << statusText;
    EXPECT_NE(statusText.find("X-Reflect-x-orvenna-channelSrc: 0\r\n"), std::string::npos) << statusText;
    EXPECT_NE(statusText.find("X-Reflect-x-Kept: 1\r\n"), std::string::npos) << statusText;

    // A block without the lines goes out as it is; without a device id nothing is written.
    CHttpX::SyncClientHTTPServerEx(tagSyncClientHTTPServerParam(url, "x-Kept: 1\r\n", "", "GET", "dev-42"),
                                   statusText);
    EXPECT_EQ(statusText.find("dev-42"), std::string::npos) << statusText;
    CHttpX::SyncClientHTTPServerEx(tagSyncClientHTTPServerParam(url, header, "", "GET", ""), statusText);
    EXPECT_EQ(statusText.find("X-Reflect-x-orvenna-channelSrc: 0"), std::string::npos) << statusText;
}

TEST_F(HttpRequestTest, CookiesFromRepliesGoWithLaterRequests)
{
    std::string statusText;
    CHttpX::SyncClientHTTPServerEx(
        tagSyncClientHTTPServerParam(
            Url("/localcloud/transport/reflect?cookie=JSESSIONID%3Dabc123%3B%20Path%3D%2F"), "", "", "GET",
            ""),
        statusText);
    EXPECT_EQ(CHttpX::GetCookie(Url("/varrow/verfycode.do")), "JSESSIONID=abc123");

    // The asynchronous requests share the store.
    testsupport::AsyncCollector collector;
    ASSERT_EQ(CHttpX::AsyncClientHTTPServer(collector.Request(Url("/localcloud/transport/reflect"))), 0);
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_NE(collector.Done().at(0).statusText.find("X-Reflect-Cookie: JSESSIONID=abc123\r\n"),
              std::string::npos)
        << collector.Done().at(0).statusText;
}

TEST_F(HttpRequestTest, RedirectsAreFollowedOnlyToHttpAndHttps)
{
    std::string statusText;
    int result = -1;
    EXPECT_EQ(CHttpX::SyncClientHTTPServerEx(
                  tagSyncClientHTTPServerParam(
                      Url("/localcloud/transport/reflect?status=302&location=%2Fhealth"), "", "", "GET", ""),
                  statusText, result),
              "ok");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CToolsHelp::GetReturnCode(statusText), 200); // the head of the final reply only

    const std::string body = CHttpX::SyncClientHTTPServer(
        tagSyncClientHTTPServerParam(
            Url("/localcloud/transport/reflect?status=302&location=file%3A%2F%2F%2Fetc%2Fpasswd"), "", "",
            "GET", ""),
        result);
    EXPECT_NE(result, 0);
    EXPECT_EQ(body, std::to_string(result));
}

} // namespace
