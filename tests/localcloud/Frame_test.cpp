// The request frame in-process: credentials (both Basic forms, wrong and expired tokens, the control
// token), routing by path and by the XML body's root element, and each fault action with its count
// (also those that make a route answer as servers without ranges, compressing or slow servers do).
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <stdexcept>

using namespace localcloud;

namespace {

// Builds an Authorization value from the unencoded credential, so each test spells out the form it
// means, as in Basic("pc:138:T0K").
std::string Basic(const std::string& plain)
{
    return "Basic " + CAuth::Base64Encode(plain);
}

TEST(BasicCredential, ParsesBothFormsAndRefusesTheRest)
{
    // One object takes every parse below, so the later check that pcPrefix is false also shows
    // that a parse clears the flag the first one set.
    CCredential c;
    ASSERT_TRUE(CAuth::ParseBasic(Basic("pc:138:T0K"), c));
    EXPECT_EQ(c.account, "138");
    EXPECT_EQ(c.token, "T0K");
    EXPECT_TRUE(c.pcPrefix);
    // Blanks before the scheme and a lower-case scheme are accepted. Without the prefix the first
    // colon ends the account and the token keeps the others: "138:a:b" gives "138" and "a:b".
    ASSERT_TRUE(CAuth::ParseBasic("  basic " + CAuth::Base64Encode("138:a:b"), c));
    EXPECT_EQ(c.account, "138");
    EXPECT_EQ(c.token, "a:b");
    EXPECT_FALSE(c.pcPrefix);

    // In order: no header, a scheme alone, another scheme, an empty token, no colon, an empty
    // account, and two texts that are not valid Base64. "pc:138:" must not be taken for the form
    // without a prefix, as account "pc" with token "138:".
    for (const std::string& bad :
         {std::string(), std::string("Basic"), "Bearer " + CAuth::Base64Encode("1:2"), Basic("pc:138:"),
          Basic("no-colon"), Basic(":tok"), std::string("Basic ###="), std::string("Basic QQ=A")})
        EXPECT_FALSE(CAuth::ParseBasic(bad, c)) << bad;
}

TEST(PushCredential, ParsesThePushFormAndRefusesTheRest)
{
    CCredential c;
    std::string domain;
    // The push form has no scheme word and is pc:account@domain:token. The token is all that
    // follows the colon after the domain, so "T0K:x" keeps its own colon.
    ASSERT_TRUE(CAuth::ParsePushCredential(CAuth::Base64Encode("pc:138@push.tansy:T0K:x"), c, domain));
    EXPECT_EQ(c.account, "138");
    EXPECT_EQ(domain, "push.tansy");
    EXPECT_EQ(c.token, "T0K:x");

    // The prefix and the domain are both required here, and account, domain and token must not be
    // empty. A colon inside the account ("1:8") is refused too, as is text that is not Base64.
    for (const std::string& bad :
         {std::string(), CAuth::Base64Encode("pc:138:T0K"), CAuth::Base64Encode("138@push.tansy:T0K"),
          CAuth::Base64Encode("pc:@d:T"), CAuth::Base64Encode("pc:138@:T"), CAuth::Base64Encode("pc:138@d:"),
          CAuth::Base64Encode("pc:1:8@d:T"), std::string("cGM6###=")})
        EXPECT_FALSE(CAuth::ParsePushCredential(bad, c, domain)) << bad;
}

// Runs the router over a real cloud in a temporary folder, without sockets: a test fills a
// request, passes it to the router and reads the reply object. The recording handlers add a line
// to m_calls, which is how a test tells a request that was refused from one that was handled.
class FrameTest : public ::testing::Test
{
protected:
    // The order matters: the cloud is opened before accounts are made, and the session needs the
    // id that CreateAccount writes into m_account. ASSERT stops the setup at the first failure,
    // and gtest then skips the test body.
    void SetUp() override
    {
        std::string error;
        ASSERT_EQ(m_cloud.Open(error), 0) << error;
        ASSERT_EQ(m_cloud.CreateAccount("138", "pw", &m_account), 0);
        // A second real account, so that 138's token sent under 139 is refused for not belonging
        // to it and not because the account is unknown.
        ASSERT_EQ(m_cloud.CreateAccount("139", "pw"), 0);
        ASSERT_EQ(m_cloud.Sessions().Issue(m_account.id, "dev", "test", 600, m_session), 0);

        // getA and getB share a path but differ in what they demand, so only the body's root
        // element can tell which rule holds. getA copies its "in" element into the reply, which
        // shows that the parsed body reached the handler.
        m_router.AddXml("/devapp/IThing", "getA", EAuth::Session, [this](CRequest& r, CReply& reply) {
            m_calls.push_back("getA " + r.m_caller.account);
            pugi::xml_document doc;
            AddText(NewResult(doc, 0), "a", r.Root().child("in").text().get());
            reply.Xml(doc);
        });
        m_router.AddXml("/devapp/IThing", "getB", EAuth::None, [this](CRequest&, CReply& reply) {
            m_calls.push_back("getB");
            reply.Result(0);
        });
        // The star also covers further slashes: /files/a/b arrives here.
        m_router.Add("GET", "/files/*", EAuth::None, [this](CRequest& r, CReply& reply) {
            m_calls.push_back("file " + r.m_path);
            reply.Text(200, std::string(100, 'f'));
        });
        // The empty method leaves the route open to the POST that Call sends by default. The
        // exception has to end inside Dispatch as a 500 reply; if it got out, it would fail the
        // test.
        m_router.Add("", "/boom", EAuth::None, [](CRequest&, CReply&) { throw std::runtime_error("boom"); });
        m_router.Add("POST", "/control", EAuth::Control, [this](CRequest&, CReply& reply) {
            m_calls.push_back("control");
            reply.Text(200, "done");
        });
    }

    // Sends one request through Dispatch, by default a POST from loopback. Path and target are the
    // same because no test passes a query here.
    CReply Call(const std::string& path, const std::string& body, const std::string& authorization = {},
                const std::string& method = "POST", const std::string& remote = "127.0.0.1")
    {
        CRequest request;
        request.m_method = method;
        request.m_path = path;
        request.m_target = path;
        request.m_remoteAddr = remote;
        request.m_body = body;
        // An empty argument means no header at all, so the default call is a request without
        // credentials, not one with an empty credential.
        if (!authorization.empty())
            request.m_headers.emplace_back("Authorization", authorization);
        CReply reply;
        m_router.Dispatch(request, reply);
        return reply;
    }

    // The credential that session routes accept. It reads the token SetUp issued, so it must not
    // be called earlier.
    std::string Good() const { return Basic("pc:138:" + m_session.token); }

    // Keep this order: the cloud is built from the folder's path, the authenticator from the
    // cloud's sessions, and the router from the authenticator and the cloud's fault rules.
    // Destruction runs in reverse, so the folder goes last.
    testsupport::TempDir m_dir;
    CCloud m_cloud{m_dir.Path()};
    CAuth m_auth{m_cloud.Sessions(), "CONTROL"};
    CRouter m_router{m_auth, m_cloud.Faults()};
    CAccountRow m_account;
    CSessionRow m_session;
    // What the handlers recorded, in the order they ran.
    std::vector<std::string> m_calls;
};

TEST_F(FrameTest, XmlOperationsAreFoundByTheirRootElementAlsoWithGet)
{
    // A GET with a body is routed by its root element just as a POST is.
    const CReply a = Call("/devapp/IThing", "<?xml version='1.0'?><getA><in>x</in></getA>", Good(), "GET");
    EXPECT_EQ(a.m_status, 200);
    EXPECT_EQ(a.m_body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result resultCode=\"0\"><a>x</a></result>");
    EXPECT_EQ(Call("/devapp/IThing", "<getB/>").m_status, 200);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"getA 138", "getB"}));

    // Well-formed XML with an unknown root is a missing operation (404), while a body that does
    // not parse is a bad request (400). The unclosed "<getA>" below belongs to the second kind
    // although its name is known.
    const CReply unknown = Call("/devapp/IThing", "<getC/>");
    EXPECT_EQ(unknown.m_status, 404);
    EXPECT_NE(unknown.m_body.find("resultCode=\"200000404\""), std::string::npos);
    for (const char* notXml : {"", "plain text", "<getA>"}) {
        const CReply bad = Call("/devapp/IThing", notXml);
        EXPECT_EQ(bad.m_status, 400) << notXml;
        EXPECT_NE(bad.m_body.find("resultCode=\"200000400\""), std::string::npos);
    }
    EXPECT_EQ(Call("/files/a/b", {}, {}, "GET").m_status, 200);
    EXPECT_EQ(Call("/files/a/b", {}, {}, "DELETE").m_status, 404) << "method";
    EXPECT_EQ(Call("/nothing", {}).m_status, 404);
    const CReply boom = Call("/boom", {});
    EXPECT_EQ(boom.m_status, 500);
    EXPECT_NE(boom.m_body.find("resultCode=\"200000500\""), std::string::npos);
}

TEST_F(FrameTest, SessionRoutesRefuseEveryCredentialButALiveOneOfThatAccount)
{
    const std::string body = "<getA/>";
    EXPECT_EQ(Call("/devapp/IThing", body, Good()).m_status, 200);
    EXPECT_EQ(Call("/devapp/IThing", body, Basic("138:" + m_session.token)).m_status, 200)
        << "form without pc:";

    // The expired token comes from a session of its own, so m_session stays live for Good().
    CSessionRow expired;
    ASSERT_EQ(m_cloud.Sessions().Issue(m_account.id, "", "", 600, expired), 0);
    ASSERT_EQ(m_cloud.Sessions().Expire(expired.token), 0);
    // In order: no credential, an unknown token, a live token under another account, the refresh
    // token in place of the session token, and an expired token. All get the same status and code,
    // so the reply does not tell which check failed.
    for (const std::string& bad :
         {std::string(), Basic("pc:138:WRONG"), Basic("pc:139:" + m_session.token),
          Basic("pc:138:" + m_session.refreshToken), Basic("pc:138:" + expired.token)}) {
        const CReply reply = Call("/devapp/IThing", body, bad);
        EXPECT_EQ(reply.m_status, 401) << bad;
        EXPECT_NE(reply.m_body.find("resultCode=\"200000401\""), std::string::npos);
    }
    EXPECT_EQ(m_calls.size(), 2u) << "no refused request reached the handler";
}

TEST_F(FrameTest, ControlRoutesNeedTheTokenOverLoopback)
{
    // Call can only set Authorization, and the control token travels in a header of its own, so
    // this test builds its requests itself.
    auto control = [&](const std::string& token, const std::string& remote) {
        CRequest request;
        request.m_method = "POST";
        request.m_path = "/control";
        request.m_remoteAddr = remote;
        if (!token.empty())
            request.m_headers.emplace_back("X-LocalCloud-Control-Token", token);
        CReply reply;
        m_router.Dispatch(request, reply);
        return reply.m_status;
    };
    EXPECT_EQ(control("CONTROL", "127.0.0.1"), 200);
    EXPECT_EQ(control("CONTROL", "::1"), 200);
    EXPECT_EQ(control("CONTROL", "192.168.1.5"), 403);
    EXPECT_EQ(control("CONTROLX", "127.0.0.1"), 403);
    EXPECT_EQ(control("", "127.0.0.1"), 403);

    // A count of 0 is a rule that does not run out, so the 200 below cannot come from a rule
    // already used up.
    m_cloud.Faults().Add({.path = "/control", .action = EFaultAction::Drop, .count = 0});
    EXPECT_EQ(control("CONTROL", "127.0.0.1"), 200) << "fault rules never touch control routes";
}

TEST_F(FrameTest, TheHeadDecidesWhereThePathAndMethodNameTheRoute)
{
    // The admission check below captures this by reference, so setting it later changes the answer
    // without registering the route again.
    bool ticketLive = false;
    m_router.AddXml("/devapp/IOnly", "getX", EAuth::Session,
                    [](CRequest&, CReply& reply) { reply.Result(0); });
    // The route asks for no session, yet its last argument can still refuse a request from the
    // head alone, which gives 401. Here that takes a live ticket and t equal to "1".
    m_router.AddSpooled(
        "POST", "/upload", EAuth::None, m_dir.Path(), [](CRequest&, CReply&) {},
        [&ticketLive](const CRequest& request) { return ticketLive && request.Param("t") == "1"; });
    // Shared by all calls of admit, so each check of the plan must directly follow the admitted
    // request it is about.
    CBodyPlan plan;
    // 0 when admitted, else the refusal's status.
    auto admit = [&](const std::string& path, const std::string& authorization,
                     const std::string& ticket = {}) {
        // No body is set: Admit has only the method, path, address, headers and parameters to go
        // by.
        CRequest request;
        request.m_method = "POST";
        request.m_path = path;
        request.m_remoteAddr = "127.0.0.1";
        if (!authorization.empty())
            request.m_headers.emplace_back("Authorization", authorization);
        request.m_params.emplace("t", ticket);
        CReply reply;
        return m_router.Admit(request, reply, plan) ? 0 : reply.m_status;
    };
    // This path has a single operation, and it needs a session, so the refusal does not have to
    // wait for the body.
    EXPECT_EQ(admit("/devapp/IOnly", {}), 401);
    EXPECT_EQ(admit("/devapp/IOnly", Basic("pc:138:WRONG")), 401);
    EXPECT_EQ(admit("/devapp/IOnly", Good()), 0);
    EXPECT_EQ(plan.maxBytes, kSmallBodyLimit);
    EXPECT_TRUE(plan.spoolFolder.empty());
    // IThing's operations differ (getA needs a session, getB none): its body decides, Dispatch checks.
    EXPECT_EQ(admit("/devapp/IThing", {}), 0);
    EXPECT_EQ(admit("/control", {}), 403);
    // The ticket's value is right but it is not live yet; after the switch, a live ticket with the
    // wrong value is refused as well.
    EXPECT_EQ(admit("/upload", {}, "1"), 401);
    ticketLive = true;
    EXPECT_EQ(admit("/upload", {}, "2"), 401);
    EXPECT_EQ(admit("/upload", {}, "1"), 0);
    EXPECT_EQ(plan.maxBytes, kUploadBodyLimit);
    EXPECT_EQ(plan.spoolFolder, m_dir.Path());
    EXPECT_EQ(admit("/nothing", {}), 0) << "an unknown path is answered after its (small) body";
    EXPECT_EQ(plan.maxBytes, kSmallBodyLimit);
    // Admit runs no handler, even for the requests it lets through.
    EXPECT_TRUE(m_calls.empty());
}

// One fault rule with what a signed-in getA must then show. The expectations describe the reply
// object that Dispatch leaves, not bytes sent to a client.
struct FaultCase
{
    // Also becomes part of the gtest name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    CFault rule;
    int status;
    const char* bodyPart; // nullptr: not checked
    bool drop;
    // -1 means the reply is not cut.
    int64_t cutAfter;
    bool handled; // the route's handler ran
};

// Test names show the case name, not the bytes of the record.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

// No row sets a count, so the test below also relies on the default letting a rule act once. In
// the Cut row the reply begins with the XML declaration, so "<result" lies past its first 7 bytes;
// finding it shows that Dispatch only notes the cut in m_cutAfter and leaves the body whole. The
// ForThatRoot rule names getB, so getA passes it untouched.
const FaultCase kFaultCases[] = {
    {"Status",
     {.path = "/devapp/IThing", .action = EFaultAction::Status, .status = 503},
     503,
     nullptr,
     false,
     -1,
     false},
    {"Result",
     {.path = "/devapp/IThing", .action = EFaultAction::Result, .resultCode = 9999, .desc = "busy"},
     200,
     "resultCode=\"9999\" desc=\"busy\"",
     false,
     -1,
     false},
    {"Garbage",
     {.path = "/devapp/IThing", .action = EFaultAction::Garbage},
     200,
     "garbage",
     false,
     -1,
     false},
    {"Drop", {.path = "/devapp/IThing", .action = EFaultAction::Drop}, 200, nullptr, true, -1, false},
    {"Cut",
     {.path = "/devapp/IThing", .action = EFaultAction::Cut, .bytes = 7},
     200,
     "<result",
     false,
     7,
     true},
    {"Delay",
     {.path = "/devapp/IThing", .action = EFaultAction::Delay, .delayMs = 1},
     200,
     "resultCode=\"0\"",
     false,
     -1,
     true},
    {"ForThatRoot",
     {.path = "/devapp/IThing", .root = "getB", .action = EFaultAction::Status},
     200,
     nullptr,
     false,
     -1,
     true},
    {"PathPrefix",
     {.path = "/devapp/*", .action = EFaultAction::Status, .status = 502},
     502,
     nullptr,
     false,
     -1,
     false},
};

// Each case gets a fresh fixture, so a rule left unused, as in ForThatRoot, does not reach the
// next case.
class FrameFaults : public FrameTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(FrameFaults, ApplyToTheNextRequestOnly)
{
    const FaultCase& c = GetParam();
    m_cloud.Faults().Add(c.rule);
    const CReply faulty = Call("/devapp/IThing", "<getA/>", Good());
    EXPECT_EQ(faulty.m_status, c.status);
    if (c.bodyPart) {
        EXPECT_NE(faulty.m_body.find(c.bodyPart), std::string::npos) << faulty.m_body;
    }
    EXPECT_EQ(faulty.m_drop, c.drop);
    EXPECT_EQ(faulty.m_cutAfter, c.cutAfter);
    // Checked before the second request, which runs the handler and would add a call of its own.
    EXPECT_EQ(m_calls.size(), c.handled ? 1u : 0u);

    // The same request again must be answered as if no rule had been added: the rule is used up
    // or, for ForThatRoot, still does not match.
    const CReply next = Call("/devapp/IThing", "<getA/>", Good());
    EXPECT_EQ(next.m_status, 200);
    EXPECT_FALSE(next.m_drop);
    EXPECT_EQ(next.m_cutAfter, -1);
    EXPECT_TRUE(next.m_fault.empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, FrameFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A server without range support answers a ranged request whole; a compressing one does so packed, for
// a request that accepts gzip only; a slow one sends the usual reply in paced pieces.
TEST_F(FrameTest, RangeEncodingAndPaceFaultsAnswerAsOtherServersDo)
{
    const std::string text(5000, 'r');
    std::vector<std::string> ranges; // the Range each request reached the route with
    // The handler returns the whole text whatever the range, so the body alone cannot show whether
    // the fault worked. The recorded header does: it is empty when the fault took Range away
    // before the route ran.
    m_router.Add("GET", "/ranged", EAuth::None, [&](CRequest& r, CReply& reply) {
        ranges.push_back(r.Header("Range"));
        reply.Text(200, text);
    });
    const auto get = [&](const std::string& acceptEncoding) {
        CRequest request;
        request.m_method = "GET";
        request.m_path = "/ranged";
        request.m_remoteAddr = "127.0.0.1";
        request.m_headers = {{"Range", "bytes=10-"}};
        if (!acceptEncoding.empty())
            request.m_headers.emplace_back("Accept-Encoding", acceptEncoding);
        CReply reply;
        m_router.Dispatch(request, reply);
        return reply;
    };
    // An empty result means the reply has no Content-Encoding header.
    const auto encoding = [](const CReply& reply) {
        for (const auto& [name, value] : reply.m_headers)
            if (name == "Content-Encoding")
                return value;
        return std::string();
    };

    m_cloud.Faults().Add({.path = "/ranged", .action = EFaultAction::IgnoreRange});
    CReply reply = get("");
    EXPECT_EQ(ranges.back(), "");
    EXPECT_EQ(reply.m_body, text);

    // Two, because the request that does not accept gzip uses up one although it is answered as
    // usual. If it did not, the last request of this test, which accepts gzip, would still come
    // back packed.
    m_cloud.Faults().Add({.path = "/ranged", .action = EFaultAction::Gzip, .count = 2});
    reply = get("");
    EXPECT_EQ(ranges.back(), "bytes=10-") << "a request that does not accept gzip is answered as usual";
    EXPECT_EQ(encoding(reply), "");
    reply = get("deflate, gzip");
    EXPECT_EQ(ranges.back(), "");
    EXPECT_EQ(encoding(reply), "gzip");
    std::string unpacked;
    httplib::detail::gzip_decompressor unpack;
    // The decompressor may hand over its output in several pieces, so they are joined; returning
    // true asks it to go on.
    ASSERT_TRUE(unpack.decompress(reply.m_body.data(), reply.m_body.size(), [&](const char* data, size_t n) {
        unpacked.append(data, n);
        return true;
    }));
    EXPECT_EQ(unpacked, text);

    // Dispatch does not wait or split anything itself: the pace is written into the reply and the
    // body stays whole. At 100 bytes a piece, the 5000 bytes make 50 pieces.
    m_cloud.Faults().Add({.path = "/ranged", .action = EFaultAction::Slow, .bytes = 100, .delayMs = 1});
    reply = get("");
    EXPECT_EQ(reply.m_paceBytes, 100);
    EXPECT_EQ(reply.m_paceMs, 1);
    EXPECT_EQ(reply.m_body, text);

    reply = get("gzip");
    EXPECT_EQ(ranges.back(), "bytes=10-") << "the rules are used up";
    EXPECT_EQ(encoding(reply), "");
    EXPECT_EQ(reply.m_paceBytes, 0);
}

TEST_F(FrameTest, FaultCountsAndClearing)
{
    m_cloud.Faults().Add(
        {.path = "/devapp/IThing", .action = EFaultAction::Status, .status = 500, .count = 2});
    EXPECT_EQ(Call("/devapp/IThing", "<getB/>").m_status, 500);
    EXPECT_EQ(Call("/devapp/IThing", "<getB/>").m_status, 500);
    EXPECT_EQ(Call("/devapp/IThing", "<getB/>").m_status, 200);

    // With a count of 0 the rule acts on every matching request until Clear removes it, and its
    // hits are still counted.
    m_cloud.Faults().Add(
        {.path = "/devapp/IThing", .action = EFaultAction::Status, .status = 500, .count = 0});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Call("/devapp/IThing", "<getB/>").m_status, 500);
    EXPECT_EQ(m_cloud.Faults().List().front().hits, 5);
    m_cloud.Faults().Clear();
    EXPECT_EQ(Call("/devapp/IThing", "<getB/>").m_status, 200);

    // Upload cuts are taken by the transport before it reads a body, never by Dispatch.
    m_cloud.Faults().Add({.path = "/devapp/IThing", .action = EFaultAction::CutRequest, .bytes = 3});
    // The usual answer here must also leave the rule unspent, since TakeRequestCut has to find it
    // next.
    EXPECT_EQ(Call("/devapp/IThing", "<getB/>").m_status, 200);
    const auto cut = m_router.TakeRequestCut("/devapp/IThing");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->bytes, 3);
    // Taking the cut used up its single count, so a second upload to this path would be read
    // whole.
    EXPECT_FALSE(m_router.TakeRequestCut("/devapp/IThing"));
}

} // namespace
