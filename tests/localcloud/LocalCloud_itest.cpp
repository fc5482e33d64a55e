// The localcloud program over loopback, through the test fixture: start-up line, HTTPS trusted only
// through its CA, refused credentials, the frame's reading of what clients send, every fault action
// as a client sees it, secrets kept out of the log, restarts, two instances side by side, and no start
// without every table.
#include "localcloud/store/Database.h"
#include "support/Http.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <json/json.h>

#include <atomic>
#include <thread>

using testsupport::BasicAuthHeader;
using testsupport::FaultSpec;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::LocalCloudTest;

namespace {

// A path without scheme or host; tests that want TLS put HttpsUrl() in front of it.
constexpr const char* kProbe = "/localcloud/IProbe";

// An empty authorization leaves the header out altogether, which is how the token test sends a
// request without credentials.
HttpRequest Probe(const std::string& authorization, const std::string& method = "POST")
{
    HttpRequest request;
    request.method = method;
    request.url = kProbe;
    // 66 bytes: 55 for the declaration, 2 for the line break, 9 for the root element. The GET test
    // expects exactly this bodySize, so a change here has to be made there too.
    request.body = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n<whoAmI/>";
    request.headers = {"Content-Type: text/xml"};
    if (!authorization.empty())
        request.headers.push_back(authorization);
    return request;
}

TEST_F(LocalCloudTest, StartupLineAndHttpsTrustedOnlyThroughTheCa)
{
    Json::Value line;
    std::istringstream in(m_cloud.StartupLine());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &line, nullptr));
    // A missing key reads as a null value, whose asString() is empty, so absent and empty entries
    // fail alike.
    for (const char* key :
         {"http", "https", "ca_file", "account", "password", "control_token", "data", "log_file"})
        EXPECT_FALSE(line[key].asString().empty()) << key;
    EXPECT_EQ(line["https"].asString(), "https://127.0.0.1:" + std::to_string(m_cloud.HttpsPort()));
    EXPECT_GT(line["xmpp_port"].asInt(), 0);
    EXPECT_EQ(line["xmpp_port"].asInt(), m_cloud.XmppPort());

    const HttpReply trusted = m_cloud.Get(m_cloud.HttpsUrl() + "/health");
    ASSERT_TRUE(trusted.Ok()) << trusted.error;
    EXPECT_EQ(trusted.body, "ok");
    // The certificate names localhost as well.
    EXPECT_TRUE(m_cloud.Get("https://localhost:" + std::to_string(m_cloud.HttpsPort()) + "/health").Ok());

    HttpRequest untrusted;
    untrusted.url = m_cloud.HttpsUrl() + "/health";
    // /dev/null is not a directory, so no file can exist below it and curl has no CA file to load.
    untrusted.caFile = "/dev/null/none"; // no CA at all
    EXPECT_FALSE(testsupport::HttpSend(untrusted).Ok());
    untrusted.caFile.clear(); // the system's CAs do not know the test CA
    // The exact code matters here: a refused connection would also fail, but would say nothing
    // about trust.
    EXPECT_EQ(testsupport::HttpSend(untrusted).curlCode, CURLE_PEER_FAILED_VERIFICATION);

    EXPECT_EQ(m_cloud.Get("/health").body, "ok") << "plain HTTP";
}

TEST_F(LocalCloudTest, ProtectedRoutesRefuseMissingWrongAndExpiredTokens)
{
    const std::string token = m_cloud.IssueToken();
    ASSERT_FALSE(token.empty());
    // The second account must really exist; otherwise its refusal below could come from an unknown
    // account instead of a token that belongs to someone else.
    ASSERT_TRUE(m_cloud.AddAccount("13900000000", "pw2"));

    HttpReply ok = m_cloud.Send(Probe(BasicAuthHeader(m_cloud.Account(), token)));
    ASSERT_TRUE(ok.Ok()) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_NE(ok.body.find("<account>" + m_cloud.Account() + "</account>"), std::string::npos) << ok.body;
    EXPECT_EQ(m_cloud.Send(Probe(BasicAuthHeader(m_cloud.Account(), token, false))).status, 200);

    // Four ways to be refused: no header at all, a token that was not issued, a live token under
    // another account, and credentials that are not Base64.
    for (const std::string& bad :
         {std::string(), BasicAuthHeader(m_cloud.Account(), "0123456789ABCDEF"),
          BasicAuthHeader("13900000000", token), std::string("Authorization:Basic !!!")}) {
        const HttpReply refused = m_cloud.Send(Probe(bad));
        EXPECT_EQ(refused.status, 401) << bad;
        // The refusal is told twice, as the HTTP status and as a result code in the XML body;
        // clients may read either.
        EXPECT_NE(refused.body.find("<result resultCode=\"200000401\""), std::string::npos) << refused.body;
    }
    // The same header got 200 above, so expiry alone explains the 401.
    ASSERT_TRUE(m_cloud.ExpireToken(token));
    EXPECT_EQ(m_cloud.Send(Probe(BasicAuthHeader(m_cloud.Account(), token))).status, 401);
}

TEST_F(LocalCloudTest, BodiesArriveWithGetAndWebDavMethodsAndHeadersAsSent)
{
    const std::string auth = BasicAuthHeader(m_cloud.Account(), m_cloud.IssueToken());
    // A GET that carries a body: the server has to read it and count its 66 bytes instead of
    // assuming that GET has none.
    HttpRequest get = Probe(auth, "GET");
    // This header is what turns ignoreEvent to 1 in the reply.
    get.headers.push_back("x-EventID:IGNORE_EVENT");
    const HttpReply probe = m_cloud.Send(get);
    EXPECT_EQ(probe.status, 200);
    EXPECT_NE(probe.body.find("<method>GET</method><ignoreEvent>1</ignoreEvent><bodySize>66</bodySize>"),
              std::string::npos)
        << probe.body;

    HttpRequest dav;
    dav.method = "PROPFIND";
    dav.url = m_cloud.HttpsUrl() + "/localcloud/echo?pad=100";
    dav.body = "<propfind/>";
    // The body is neither multipart nor gzip. The server must hand these headers on as plain text
    // and count the 11 raw bytes of <propfind/>, without trying to split or unpack them.
    dav.headers = {"Range: bytes=0-9", "Content-Type: multipart/form-data; boundary=b",
                   "Content-Encoding: gzip"};
    const HttpReply echo = m_cloud.Send(dav);
    ASSERT_TRUE(echo.Ok()) << echo.error;
    EXPECT_EQ(echo.status, 200) << "the reply is not cut to the request's range";
    // Searched as one string, so the order of the fields is checked along with their values.
    EXPECT_NE(
        echo.body.find("method=PROPFIND\nrange=bytes=0-9\ncontent-type=multipart/form-data; boundary=b\n"
                       "content-encoding=gzip\nbody-size=11\n"),
        std::string::npos)
        << echo.body;
    // pad=100 ends the reply with 100 x characters. Finding the whole tail also shows that the
    // request's range of bytes 0 to 9 did not shorten the reply.
    EXPECT_EQ(echo.body.substr(echo.body.size() - 100), std::string(100, 'x'));
}

// A connection the server closed: what the client sees depends on how far its send had got (nothing
// came back, the send broke, or the receive was reset), so all three count.
constexpr int kConnectionLost = -2;

bool Matches(int curlCode, int expected)
{
    // curl's own codes are not negative, so -2 cannot collide with one; every other expectation is
    // compared exactly.
    if (expected != kConnectionLost)
        return curlCode == expected;
    return curlCode == CURLE_GOT_NOTHING || curlCode == CURLE_SEND_ERROR || curlCode == CURLE_RECV_ERROR;
}

// One fault to arm and what the client must then see of the first upload that follows it.
struct ClientFault
{
    // Becomes the last part of the gtest name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    FaultSpec fault;
    // Compared only when curlCode is CURLE_OK; for broken transfers the value in the table is not
    // checked.
    long status;
    int curlCode;
    // Text the reply must contain, or nullptr to skip that check.
    const char* bodyPart;
};

// Test names show the case name, not the bytes of the record.
void PrintTo(const ClientFault& c, std::ostream* os)
{
    *os << c.name;
}

// The expectations rest on the upload in the test below: 200000 bytes sent and 5000 bytes of
// padding asked for. CutRequest's 1000 bytes therefore fall in the middle of the upload, Cut's 10
// bytes are far less than the full reply, and Slow needs more than five pieces of 1000 bytes.
// OtherRootUntouched names a root that the upload does not have, so its drop must not fire.
const ClientFault kClientFaults[] = {
    {"Status", {.path = "/localcloud/echo", .action = "status", .status = 503}, 503, CURLE_OK, nullptr},
    {"Result",
     {.path = "/localcloud/echo", .action = "result", .resultCode = 9999},
     200,
     CURLE_OK,
     "<result resultCode=\"9999\"/>"},
    {"Garbage",
     {.path = "/localcloud/echo", .action = "garbage", .body = "not <xml"},
     200,
     CURLE_OK,
     "not <xml"},
    {"Drop", {.path = "/localcloud/echo", .action = "drop"}, 0, kConnectionLost, nullptr},
    {"Cut", {.path = "/localcloud/echo", .action = "cut", .bytes = 10}, 200, CURLE_PARTIAL_FILE, nullptr},
    {"CutRequest",
     {.path = "/localcloud/echo", .action = "cut-request", .bytes = 1000},
     0,
     kConnectionLost,
     nullptr},
    {"Delay", {.path = "/localcloud/echo", .action = "delay", .ms = 50}, 200, CURLE_OK, "body-size=200000"},
    {"Slow",
     {.path = "/localcloud/echo", .action = "slow", .bytes = 1000, .ms = 1},
     200,
     CURLE_OK,
     "body-size=200000"},
    {"OtherRootUntouched",
     {.path = "/localcloud/echo", .root = "other", .action = "drop"},
     200,
     CURLE_OK,
     "body-size=200000"},
};

// LocalCloudTest already is a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LocalCloudFaults : public LocalCloudTest, public ::testing::WithParamInterface<ClientFault>
{
};

// For each scheme, the first upload meets the armed fault and an identical second one must go
// through. Comparing the two shows that the fault is used up by one request and that the server
// survives it.
TEST_P(LocalCloudFaults, NextRequestFailsAsToldThenServiceResumes)
{
    const ClientFault& c = GetParam();
    ASSERT_TRUE(m_cloud.Fault(c.fault));
    for (const std::string& base : {m_cloud.HttpUrl(), m_cloud.HttpsUrl()}) {
        HttpRequest upload;
        upload.method = "POST";
        upload.url = base + "/localcloud/echo?pad=5000";
        // The size is repeated as body-size=200000 in the table and in the check on the second
        // upload.
        upload.body = std::string(200000, 'u');
        const HttpReply faulty = m_cloud.Send(upload);
        EXPECT_TRUE(Matches(faulty.curlCode, c.curlCode))
            << base << " " << faulty.curlCode << " " << faulty.error;
        // Only a completed transfer has a status worth comparing; after a lost connection there
        // may be none.
        if (c.curlCode == CURLE_OK) {
            EXPECT_EQ(faulty.status, c.status) << base;
        }
        if (c.bodyPart) {
            EXPECT_NE(faulty.body.find(c.bodyPart), std::string::npos) << faulty.body;
        }
        // The reply announced more than it delivered, hence curl's partial-file code; what did
        // arrive must be exactly the 10 bytes set in the Cut case.
        if (c.curlCode == CURLE_PARTIAL_FILE) {
            EXPECT_EQ(faulty.body.size(), 10u);
        }

        // For OtherRootUntouched the fault is still armed at this point, but it does not match
        // this upload either.
        const HttpReply next = m_cloud.Send(upload);
        ASSERT_TRUE(next.Ok()) << base << " " << next.error;
        EXPECT_EQ(next.status, 200);
        EXPECT_NE(next.body.find("body-size=200000"), std::string::npos);
        // A fault that fired over HTTP is spent, so the HTTPS pass needs its own.
        ASSERT_TRUE(m_cloud.Fault(c.fault)) << "again for the next scheme";
    }
}

// The case name replaces gtest's running number, so a failing test ends in /Drop or /Slow, for
// example.
INSTANTIATE_TEST_SUITE_P(Actions, LocalCloudFaults, ::testing::ValuesIn(kClientFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalCloudTest, CorruptReplyKeepsItsLengthWithEveryByteFlipped)
{
    HttpRequest echo;
    echo.url = "/localcloud/echo?pad=70000";
    // The undisturbed reply is the reference for both later ones, which works because the echo
    // answers the same request with the same bytes.
    const HttpReply clean = m_cloud.Send(echo);
    ASSERT_TRUE(clean.Ok() && clean.status == 200) << clean.error;
    ASSERT_TRUE(m_cloud.Fault({.path = "/localcloud/echo", .action = "corrupt"}));
    const HttpReply corrupt = m_cloud.Send(echo);
    ASSERT_TRUE(corrupt.Ok()) << corrupt.error;
    EXPECT_EQ(corrupt.status, 200);
    // Must stop the test on a mismatch, since the loop below indexes the corrupt body by the clean
    // body's length.
    ASSERT_EQ(corrupt.body.size(), clean.body.size());
    // The complement is computed as int, so it is cast back to char before comparing: x, 0x78,
    // must arrive as 0x87. Counting the matches gives one failure message instead of up to 70000.
    size_t flipped = 0;
    for (size_t i = 0; i < clean.body.size(); ++i)
        flipped += static_cast<char>(~clean.body[i]) == corrupt.body[i] ? 1 : 0;
    EXPECT_EQ(flipped, clean.body.size());
    EXPECT_EQ(m_cloud.Send(echo).body, clean.body) << "one request only";
}

TEST_F(LocalCloudTest, ControlNeedsItsTokenAndAFaultCanNameAnXmlOperation)
{
    HttpRequest control;
    control.method = "POST";
    control.url = "/localcloud/control/faults/clear";
    control.body = "{}";
    // Send() adds no control token by itself, so this request arrives without one.
    EXPECT_EQ(m_cloud.Send(control).status, 403);
    // A token that is present but wrong gets the same 403 as a missing one.
    control.headers = {"X-LocalCloud-Control-Token: 00000000000000000000000000000000"};
    EXPECT_EQ(m_cloud.Send(control).status, 403);

    const std::string auth = BasicAuthHeader(m_cloud.Account(), m_cloud.IssueToken());
    // root picks the operation by the body's root element, here whoAmI. With count 0 the fault
    // does not wear off after one request but stays until it is cleared.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = kProbe, .root = "whoAmI", .action = "result", .resultCode = 4006, .count = 0}));
    // Two requests in a row, since a fault meant for one request would pass the first check and
    // fail the second.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(m_cloud.Send(Probe(auth)).body.find("resultCode=\"4006\""), std::string::npos);
    ASSERT_TRUE(m_cloud.ClearFaults());
    // Result code 0 is the normal answer, so clearing took effect at once and without a restart.
    EXPECT_NE(m_cloud.Send(Probe(auth)).body.find("resultCode=\"0\""), std::string::npos);
    EXPECT_FALSE(m_cloud.Fault({.path = kProbe, .action = "slow"})) << "a slow reply needs its piece size";
}

TEST_F(LocalCloudTest, LogShowsEveryRequestButNoSecret)
{
    // The log level is a start-up argument, so the running program is stopped and started again on
    // the same folder.
    ASSERT_TRUE(m_cloud.Stop());
    ASSERT_TRUE(
        m_cloud.Start({.seed = true, .dataDir = m_cloud.DataDir(), .extraArgs = {"--log-level", "3"}}));
    const std::string password = "Pass-9f3K!x";
    ASSERT_TRUE(m_cloud.AddAccount("13900000001", password));
    const std::string token = m_cloud.IssueToken("13900000001");
    HttpRequest request = Probe(BasicAuthHeader("13900000001", token));
    // The same token travels in three places, the header, the query and the body, and the password
    // in the body, so one request tries the masking of each.
    request.body = "<whoAmI><token>" + token + "</token><pwd>" + password + "</pwd></whoAmI>";
    request.url = std::string(kProbe) + "?token=" + token;
    ASSERT_EQ(m_cloud.Send(request).status, 200);
    // Stopped before the log is read, so that nothing more can be written to it while the test
    // looks at it.
    ASSERT_TRUE(m_cloud.Stop());

    const std::string log = testsupport::ReadFile(m_cloud.LogFile());
    // The mask gives only the length of the hidden value, 32 for a token; path, root element and
    // account stay readable.
    EXPECT_NE(log.find("POST /localcloud/IProbe?token=***(32) <whoAmI> account=13900000001"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Authorization: Basic ***("), std::string::npos);
    EXPECT_NE(log.find("/localcloud/control/sessions"), std::string::npos)
        << "control requests are logged too";
    // Besides the plain secrets, the encoded credentials must be absent too: substr(20) skips as
    // many characters as "Authorization:Basic " has.
    for (const std::string& secret : {token, password, m_cloud.Password(), m_cloud.ControlToken(),
                                      BasicAuthHeader("13900000001", token).substr(20)})
        EXPECT_EQ(log.find(secret), std::string::npos) << "secret in the log: " << secret;
}

TEST_F(LocalCloudTest, RestartKeepsCertificatesAccountsAndSessions)
{
    const std::string ca = testsupport::ReadFile(m_cloud.CaFile());
    // Issued before the stop, so it can only work later if sessions are kept in the data folder.
    const std::string token = m_cloud.IssueToken();
    ASSERT_TRUE(m_cloud.Stop());
    EXPECT_FALSE(m_cloud.Get(m_cloud.HttpsUrl() + "/health").Ok()) << "stopped means stopped";

    // Without seeding, the account too must come from what the first run left in the folder.
    ASSERT_TRUE(m_cloud.Start({.seed = false, .dataDir = m_cloud.DataDir()}));
    EXPECT_EQ(testsupport::ReadFile(m_cloud.CaFile()), ca) << "clients keep trusting the same CA";
    // The token was issued for the default account, and a token under another account is refused,
    // so the number written here must be that account's.
    HttpRequest probe = Probe(BasicAuthHeader("13800138000", token));
    // Going over HTTPS also tries the kept certificate against the kept CA.
    probe.url = m_cloud.HttpsUrl() + kProbe;
    EXPECT_EQ(m_cloud.Send(probe).status, 200);
}

TEST_F(LocalCloudTest, ManyClientsAtOnceAreAllServed)
{
    // 8 threads with 10 requests each make 80. Odd threads use HTTPS and odd rounds use GET, so
    // both schemes and both methods overlap.
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the threads run; the rest is taken by
        // reference and outlives them thanks to the join below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // A new token for each request makes the threads create sessions at the same time,
                // not just look them up.
                const std::string token = m_cloud.IssueToken();
                HttpRequest probe = Probe(BasicAuthHeader(m_cloud.Account(), token), i % 2 ? "GET" : "POST");
                if (t % 2)
                    probe.url = m_cloud.HttpsUrl() + kProbe;
                const HttpReply reply = m_cloud.Send(probe);
                // Results are counted in an atomic and judged once on the main thread.
                served += reply.Ok() && reply.status == 200 ? 1 : 0;
            }
        });
    }
    // The joins must come before the count is read and before the captured variables go out of
    // scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(served.load(), kThreads * kEach);
}

TEST(LocalCloudSideBySide, TwoInstancesKeepTheirOwnPortsFoldersAndSessions)
{
    testsupport::LocalCloud first;
    testsupport::LocalCloud second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    EXPECT_NE(first.HttpPort(), second.HttpPort());
    EXPECT_NE(first.HttpsPort(), second.HttpsPort());
    EXPECT_NE(first.DataDir(), second.DataDir());
    EXPECT_NE(testsupport::ReadFile(first.CaFile()), testsupport::ReadFile(second.CaFile()));

    const std::string token = first.IssueToken();
    EXPECT_EQ(first.Send(Probe(BasicAuthHeader(first.Account(), token))).status, 200);
    // The account is the second instance's own, so only the foreign token can cause the refusal.
    EXPECT_EQ(second.Send(Probe(BasicAuthHeader(second.Account(), token))).status, 401);
    ASSERT_TRUE(first.Fault({.path = "/health", .action = "status", .status = 500}));
    // The second instance is asked first, while the fault is still waiting in the first one; the
    // next line then uses it up there.
    EXPECT_EQ(second.Get("/health").status, 200) << "a fault of one instance stays there";
    EXPECT_EQ(first.Get("/health").status, 500);

    // A second program on the same data folder is refused rather than sharing it.
    testsupport::LocalCloud intruder;
    // Tried while the first instance still runs, since the folder is free again after a stop. The
    // Stop() below shows that the first one was not harmed.
    EXPECT_FALSE(intruder.Start({.dataDir = first.DataDir()}));
    EXPECT_TRUE(first.Stop());
    EXPECT_TRUE(second.Stop());
}

// A stop that comes at once after the start-up line must still end both servers (the plain one has
// not necessarily served anything yet).
TEST(LocalCloudStartStop, StopRightAfterStartEndsBothServers)
{
    testsupport::LocalCloud cloud;
    ASSERT_TRUE(cloud.Start());
    const std::string data = cloud.DataDir();
    // Each round stops the program at once after its start. As a folder in use is refused, a
    // successful restart on the same one also shows that the previous run has let go of it. The
    // start of the last round is ended by the Stop() after the loop.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(cloud.Stop()) << "round " << i;
        ASSERT_TRUE(cloud.Start({.seed = false, .dataDir = data})) << "round " << i;
    }
    EXPECT_TRUE(cloud.Stop());
}

// A table that cannot be created stops the start with the schema part and SQLite's reason, whichever
// component owns it: the core store, or an interface registered later.
TEST(LocalCloudStart, ATableThatCannotBeCreatedStopsTheStartWithItsReason)
{
    // The table that is put in the way, and the schema part that must be named in the message.
    struct tagCase
    {
        const char* table;
        const char* part;
    };
    const tagCase cases[] = {
        {"T_ACCOUNT", "core"},             // applied when the store opens
        {"T_EVENT", "timeline"},           // the timeline's routes
        {"T_APP_PWD", "safe"},             // the app password's routes
        {"T_CONTENT_TAG", "content_meta"}, // the file interface's routes
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.table);
        // A new folder for each case, so that exactly one table is in the way.
        testsupport::TempDir dir;
        {
            // A table of that name already there: the part's CREATE TABLE fails.
            localcloud::CDatabase db;
            // The file name must be the one the program opens, or nothing would collide. db lives
            // only inside this block and is gone before the program starts.
            ASSERT_EQ(db.Open(dir.File("localcloud.db")), 0);
            ASSERT_EQ(db.Exec(std::string("CREATE TABLE ") + c.table + " (X)"), 0);
        }
        testsupport::LocalCloud cloud;
        EXPECT_FALSE(cloud.Start({.dataDir = dir.Path()}));
        EXPECT_FALSE(cloud.Running());
        // For T_EVENT the line reads: part "timeline" step 1: table T_EVENT already exists. The
        // whole error output is compared, so any further line would fail the test.
        const std::string expected = std::string("localcloud: cannot create the tables of schema part \"") +
                                     c.part + "\" step 1: table " + c.table + " already exists\n";
        EXPECT_EQ(cloud.Stderr(), expected);
    }
}

TEST_F(LocalCloudTest, SdkConfigPointsTheClientAtThisCloud)
{
    testsupport::TempDir folder;
    const std::string path = testsupport::WriteSdkConfig(m_cloud, folder.Path(), {{"LogLevel", "2"}});
    ASSERT_FALSE(path.empty());
    const std::string ini = testsupport::ReadFile(path);
    // The closing line breaks pin the end of each value, so a port with an extra digit would not
    // match. The last entry also requires MarketUrl to come directly below [Market]. The vector
    // type is spelled out because the list mixes literals and strings.
    for (const std::string& line : std::vector<std::string>{
             "[SDK]\n", "AasServer=" + m_cloud.HttpsUrl() + "\n", "OseServer=" + m_cloud.HttpUrl() + "\n",
             "OseHttpsServer=" + m_cloud.HttpsUrl() + "\n", "CaBundle=" + m_cloud.CaFile() + "\n",
             "NetTrackUrl=" + m_cloud.HttpUrl() + "/health\n", "LogLevel=2\n",
             "[Market]\nMarketUrl=" + m_cloud.HttpUrl() + "\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
}

} // namespace

TEST_F(LocalCloudTest, WebPagesSayWhatTheyStandForAndShowNoToken)
{
    // Each page is recognised by its title inside h1, so a shared placeholder for all paths would
    // not pass.
    const struct
    {
        const char* path;
        const char* title;
    } pages[] = {{"/web/main", "Brindle网站"}, {"/web/recycle", "回收站"}, {"/web/timeline", "时光"},
                 {"/web/share", "分享管理"},   {"/web/search", "搜索"},    {"/web/help", "帮助中心"},
                 {"/web/findpsw", "忘记密码"}, {"/web/register", "注册帐号"}};
    for (const auto& page : pages) {
        // The token is passed in the query as a client would do it; the page must not repeat it.
        const HttpReply reply = m_cloud.Get(std::string(page.path) + "?token=secret-token&passID=p1");
        ASSERT_EQ(reply.status, 200) << page.path;
        EXPECT_NE(reply.body.find(std::string("<h1>") + page.title + "</h1>"), std::string::npos) << page.path;
        EXPECT_EQ(reply.body.find("secret-token"), std::string::npos) << page.path;
    }
    // An unknown name gets 404, so the pages are a fixed set and not one handler that answers
    // everything below /web.
    EXPECT_EQ(m_cloud.Get("/web/nothing").status, 404);
}
