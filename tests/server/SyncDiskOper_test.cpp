// CISyncDiskOper without the local cloud: its header block byte for byte (its own order, no device or
// Accept line), the session shared by every object, the post to exactly the address given (no path
// added, query kept), the file id sent as text, the reply handed back as it came with its resultCode as
// the result, a failed exchange's status and text, the asynchronous start reaching the dispatcher with
// its key, an object that was never initialised refusing without sending, an Init whose credential
// cannot be encoded failing without touching the shared session, and requests sent while other
// threads re-initialise always carrying one whole session.
#include "CaptureServer.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/toolsHelp/Base64.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/ISyncDiskOper.h"
#include "inc/server/src/ServerCallBack.h"
#include "support/Http.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

// Test access to the shared session (the class names CSyncDiskOperProbe as a friend).
struct CSyncDiskOperProbe
{
    static tagServerBlock Session() { return CISyncDiskOper::Session(); }
};

namespace {

const char* const kUser = "13800138000";
const char* const kToken = "7E2A4C6E8A0C2E4A6C8E0A2C4E6A8C0E";
const char* const kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// The credential of a request head's Authorization line, decoded ("pc:user:token"), or "".
std::string Credential(const std::string& head)
{
    for (const std::string& line : servertest::HeadLines(head)) {
        const std::string name = "Authorization:Basic ";
        if (line.compare(0, name.size(), name) != 0)
            continue;
        const std::string text = line.substr(name.size());
        std::string out(text.size(), '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
        if (n < 0)
            return std::string();
        out.resize(static_cast<size_t>(n));
        return out.substr(0, out.find('\0')); // padding decodes to trailing zero bytes
    }
    return std::string();
}

using testsupport::Base64;

class SyncDiskOper : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}); }

    servertest::CaptureServer m_server;
};

TEST_F(SyncDiskOper, HeaderBlockInItsOwnOrderSharedByEveryObject)
{
    const std::string start = "Content-Type: text/xml\r\nAuthorization:Basic " +
                              Base64(std::string("pc:") + kUser + ":" + kToken) + "\r\npragma: no-cache\r\n";
    const std::string identity = CAas::GetChannelSrcHeader() + CAas::GetUserAgent();
    CISyncDiskOper first;
    EXPECT_FALSE(first.IsInit());
    ASSERT_EQ(first.Init(kUser, "http://sync.example/a", kToken, ""), 1);
    EXPECT_TRUE(first.IsInit());
    EXPECT_EQ(CSyncDiskOperProbe::Session().m_strHttpHeader, start + identity);

    // A second object's Init replaces what the first sends with; the first stays initialised.
    auto second = std::make_unique<CISyncDiskOper>();
    ASSERT_EQ(second->Init(kUser, "http://sync.example/b", kToken, "SID7"), 1);
    const tagServerBlock block = CSyncDiskOperProbe::Session();
    EXPECT_EQ(block.m_strHttpHeader, start + "x-app-sessionid: SID7\r\n" + identity);
    EXPECT_EQ(block.m_strHttpHeader.find("x-deviceID"), std::string::npos);
    EXPECT_EQ(block.m_strHttpHeader.find("Accept:"), std::string::npos);
    EXPECT_EQ(block.m_strOseUrl, "http://sync.example/b");
    EXPECT_EQ(block.m_strUser, kUser);
    second.reset(); // through the virtual destructor
    EXPECT_TRUE(first.IsInit());
    EXPECT_TRUE(servertest::SecretsInLogs().empty());
}

TEST_F(SyncDiskOper, PostsToExactlyTheAddressGivenAndReportsTheReplyCode)
{
    CISyncDiskOper oper;
    std::string reply = "untouched";
    EXPECT_EQ(oper.GetFileVerInfo("20010101000000000001", reply, nullptr, false), -1);
    EXPECT_EQ(reply, "untouched");
    EXPECT_TRUE(m_server.Requests().empty());

    const std::string address = m_server.Url() + "/sync/version?disk=7";
    ASSERT_EQ(oper.Init(kUser, address, kToken, ""), 1);
    const std::string answer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result resultCode=\"0\"><v>版本</v></result>";
    m_server.SetReply(answer);
    struct tagCase
    {
        std::string id;
        std::string reply;
        int expected;
    };
    const tagCase cases[] = {
        {"20010101000000000001", answer, 0},
        {"0", "<result resultCode=\"204029400\"/>", 204029400},
        {"-5", "<html>busy</html>", -50},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.id);
        m_server.SetReply(c.reply);
        std::string got;
        EXPECT_EQ(oper.GetFileVerInfo(c.id, got, nullptr, false), c.expected);
        EXPECT_EQ(got, c.reply); // as it came, not converted, not read
        const servertest::CapturedRequest request = m_server.Requests().back();
        EXPECT_EQ(request.requestLine, "POST /sync/version?disk=7 HTTP/1.1");
        ASSERT_EQ(request.body.compare(0, std::string(kHead).size() + 1, std::string(kHead) + "<"), 0)
            << request.body;
        servertest::CWireDoc doc(request.body, kHead);
        EXPECT_EQ(doc.Root(), "getFileVerInfo");
        EXPECT_EQ(doc.ChildNames(), (std::vector<std::string>{"account", "contentID"}));
        EXPECT_EQ(doc.Text({"account"}), kUser);
        EXPECT_EQ(doc.Text({"contentID"}), c.id);
        const auto lines = servertest::HeadLines(request.head);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "pragma: no-cache"), lines.end());
    }

    // A failed exchange: the transport's status, and its code as the reply text.
    std::string dead;
    {
        servertest::CaptureServer gone;
        dead = gone.Url();
    }
    ASSERT_EQ(oper.Init(kUser, dead, kToken, ""), 1);
    std::string failed;
    const int status = oper.GetFileVerInfo("1", failed, nullptr, false);
    EXPECT_LT(status, 0);
    EXPECT_EQ(failed, std::to_string(status));
}

servertest::CDelivery<std::pair<int, std::string>> g_versions;
void OnVersions(int result, const tagGetContentInfoRet&)
{
    g_versions.Put({result, ""});
}

TEST_F(SyncDiskOper, AsynchronousFormGoesToTheDispatcherWithItsKey)
{
    // The kind the caller registers decides the reader; here the file-record kind reads the reply.
    void* key = reinterpret_cast<void*>(&OnVersions);
    CServerCallBack::AddCallback(key, EN_CONTENT_GET_FILE_INFO);
    CISyncDiskOper oper;
    ASSERT_EQ(oper.Init(kUser, m_server.Url() + "/v", kToken, ""), 1);
    m_server.SetReply("<result resultCode=\"204029400\"/>");
    std::string reply = "untouched";
    ASSERT_EQ(oper.GetFileVerInfo("42", reply, key, true), 0);
    EXPECT_EQ(reply, "untouched");
    const auto delivered = g_versions.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 204029400);
    ASSERT_TRUE(m_server.WaitFor(1));
    EXPECT_EQ(m_server.Requests()[0].requestLine, "POST /v HTTP/1.1");
}

TEST_F(SyncDiskOper, CredentialThatCannotBeEncodedFailsTheInitAndChangesNothing)
{
    const char* const otherToken = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
    servertest::RememberSecret(otherToken);
    CISyncDiskOper kept;
    ASSERT_EQ(kept.Init(kUser, m_server.Url() + "/kept", kToken, ""), 1);
    const tagServerBlock before = CSyncDiskOperProbe::Session();

    CISyncDiskOper fresh;
    CBase64::FailAllocationsOnThisThread(true); // the credential finds no buffer to be encoded into
    const int failed = fresh.Init("13911112222", m_server.Url() + "/other", otherToken, "SID9");
    CBase64::FailAllocationsOnThisThread(false);
    EXPECT_EQ(failed, -1);
    EXPECT_FALSE(fresh.IsInit());
    std::string reply = "untouched";
    EXPECT_EQ(fresh.GetFileVerInfo("1", reply, nullptr, false), -1);
    EXPECT_EQ(reply, "untouched");
    const tagServerBlock after = CSyncDiskOperProbe::Session();
    EXPECT_EQ(after.m_strHttpHeader, before.m_strHttpHeader);
    EXPECT_EQ(after.m_strOseUrl, before.m_strOseUrl);
    EXPECT_EQ(after.m_strUser, before.m_strUser);

    // The other object still sends its own session; the plain token went nowhere.
    ASSERT_EQ(kept.GetFileVerInfo("7", reply, nullptr, false), 0);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /kept HTTP/1.1");
    EXPECT_EQ(Credential(requests[0].head), std::string("pc:") + kUser + ":" + kToken);
    EXPECT_EQ(requests[0].head.find(otherToken), std::string::npos);
    EXPECT_TRUE(servertest::SecretsInLogs().empty());
}

// Inits on one thread while another sends: each request carries user, address, credential and session
// line of one and the same Init, never a mix.
TEST_F(SyncDiskOper, RequestsDuringInitsCarryOneWholeSession)
{
    const std::string users[2] = {"13800000001", "13800000002"};
    const std::string tokens[2] = {"11111111111111111111111111111111", "22222222222222222222222222222222"};
    for (const std::string& token : tokens)
        servertest::RememberSecret(token);
    const auto init = [&](CISyncDiskOper& oper, int which) {
        return oper.Init(users[which], m_server.Url() + "/s" + std::to_string(which), tokens[which],
                         which == 1 ? "SID-1" : "");
    };
    CISyncDiskOper sender;
    ASSERT_EQ(init(sender, 0), 1);
    std::atomic<bool> done{false};
    std::thread initer([&] {
        CISyncDiskOper other;
        for (int i = 0; i < 5000 && !done.load(); ++i)
            init(other, i % 2);
    });
    const int kRequests = 40;
    for (int i = 0; i < kRequests; ++i) {
        std::string reply;
        EXPECT_EQ(sender.GetFileVerInfo(std::to_string(i), reply, nullptr, false), 0);
    }
    done = true;
    initer.join();

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(kRequests));
    for (const servertest::CapturedRequest& request : requests) {
        const int which = request.requestLine == "POST /s1 HTTP/1.1" ? 1 : 0;
        SCOPED_TRACE(request.requestLine);
        EXPECT_EQ(request.requestLine, "POST /s" + std::to_string(which) + " HTTP/1.1");
        EXPECT_EQ(Credential(request.head), "pc:" + users[which] + ":" + tokens[which]);
        EXPECT_EQ(servertest::CWireDoc(request.body, kHead).Text({"account"}), users[which]);
        EXPECT_EQ(request.head.find("x-app-sessionid: SID-1\r\n") != std::string::npos, which == 1);
    }
}

} // namespace
