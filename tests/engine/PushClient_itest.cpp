// The push clients against the local cloud's push service, over loopback: a change another client
// makes on the cloud disk reaches the client's sink (the seam through which the engine's command
// thread is asked to scan) with the bound folder's id, over XMPP and, with the XMPP port closed, over
// BOSH; the engine's own changes (ignore-event) raise nothing; a burst of changes raises one push; a
// push split over two writes, or behind an iq in the same write, is recognised; a session the server
// ends is made anew; a BOSH client the service keeps refusing asks less and less often. "Nothing else
// arrived" is shown by a later marker push, never by waiting.
#include "engine/BoshClient.h"
#include "engine/PushSink.h"
#include "engine/XmppClient.h"
#include "inc/toolsHelp/Base64.h"
#include "support/DiskShaper.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using servertest::CDiskShaper;
using servertest::kRootCatalog;
using testsupport::WaitUntil;

constexpr char kDomain[] = "push.tansy";
constexpr char kDevice[] = "PC-DEV-1";

// Records what a client delivered, in order.
class CRecordingSink : public IPushSink
{
public:
    void OnFolderPushed(const std::string& folderId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.push_back(folderId);
    }
    void OnCalendarPushed() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calendar;
    }
    int Count(const std::string& folderId) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_folders.begin(), m_folders.end(), folderId));
    }
    bool WaitFor(const std::string& folderId) const
    {
        return WaitUntil([&] { return Count(folderId) > 0; });
    }
    std::vector<std::string> Folders() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_folders;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_folders;
    int m_calendar = 0;
};

class PushClient : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalCloudTest::SetUp());
        m_token = m_cloud.IssueToken({}, kDevice);
        ASSERT_FALSE(m_token.empty());
        m_shaper = std::make_unique<CDiskShaper>(m_cloud);
        // The bound folders: level 2, right below the root.
        m_bound = m_shaper->MakeFolders(m_cloud.Account(), kRootCatalog, {"Photos", "Docs"});
        ASSERT_EQ(m_bound.size(), 2u);
    }

    void TearDown() override
    {
        m_xmpp.reset();
        m_bosh.reset();
        LocalCloudTest::TearDown();
    }

    PushLoginSource Login(const std::string& servers) const
    {
        tagPushLogin login{m_cloud.Account(), m_token, kDevice, servers};
        return [login] { return login; };
    }

    std::string XmppAddress() const { return "127.0.0.1:" + std::to_string(m_cloud.XmppPort()); }

    // Starts the XMPP client as the command thread does: one connection attempt, then the worker.
    void StartXmpp(const std::string& servers)
    {
        m_xmpp = std::make_unique<CXmppClient>("XmppClient", kDomain, Login(servers), m_sink);
        ASSERT_TRUE(m_xmpp->ConnectServer());
        m_xmpp->RunClient();
        ASSERT_TRUE(WaitForSessions("xmpp", 1));
    }

    void StartBosh(const std::string& servers)
    {
        m_bosh = std::make_unique<CBoshClient>("BoshClient", kDomain, Login(servers), m_sink);
        m_bosh->RunClient();
        ASSERT_TRUE(WaitForSessions("bosh", 1));
    }

    Json::Value PushState() const
    {
        const auto reply = m_cloud.Control("GET", "/localcloud/control/push?account=" + m_cloud.Account());
        return testsupport::ParseJson(reply.body);
    }

    // Until the account has at least count live sessions of the kind and made more than madeBefore.
    bool WaitForSessions(const char* kind, int count, int madeBefore = 0) const
    {
        return WaitUntil([&] {
            const Json::Value state = PushState();
            return state[kind].asInt() >= count && state["made"].asInt() > madeBefore;
        });
    }

    void PushControl(const std::string& json) const
    {
        const auto reply = m_cloud.Control("POST", "/localcloud/control/push", json);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }

    // A new file in a fresh folder below the second bound folder; returns that bound folder's id.
    const std::string& Marker()
    {
        const auto folder =
            m_shaper->MakeFolders(m_cloud.Account(), m_bound[1], {"m" + std::to_string(++m_markers)});
        EXPECT_EQ(folder.size(), 1u);
        return m_bound[1];
    }

    std::string m_token;
    std::unique_ptr<CDiskShaper> m_shaper;
    std::vector<std::string> m_bound;
    CRecordingSink m_sink;
    std::unique_ptr<CXmppClient> m_xmpp;
    std::unique_ptr<CBoshClient> m_bosh;
    int m_markers = 0;
};

TEST_F(PushClient, AChangeThreeLevelsDownNamesItsBoundFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartXmpp(XmppAddress()));
    const auto level3 = m_shaper->MakeFolders(m_cloud.Account(), m_bound[0], {"2026"});
    ASSERT_EQ(level3.size(), 1u);
    ASSERT_TRUE(m_sink.WaitFor(m_bound[0]));
    const auto level4 = m_shaper->MakeFolders(m_cloud.Account(), level3[0], {"May"});
    ASSERT_EQ(level4.size(), 1u);
    const int before = m_sink.Count(m_bound[0]);
    m_shaper->MakeFiles(m_cloud.Account(), level4[0], {"beach.jpg"});
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(m_bound[0]) > before; }));
    for (const std::string& folder : m_sink.Folders())
        EXPECT_TRUE(folder == m_bound[0]) << "pushed " << folder << " bound " << m_bound[0] << " " << m_bound[1]
                                          << " below " << level3[0] << " " << level4[0];
}

TEST_F(PushClient, ABurstOfFiftyChangesRaisesOnePush)
{
    ASSERT_NO_FATAL_FAILURE(StartXmpp(XmppAddress()));
    // Held, so that a slow machine cannot spread the burst past the cloud's gathering window.
    PushControl("{\"hold_delivery\":true}");
    const auto files =
        m_shaper->MakeFiles(m_cloud.Account(), m_bound[0], CDiskShaper::Numbered("f", 50, ".txt"));
    ASSERT_EQ(files.size(), 50u);
    PushControl("{\"hold_delivery\":false}");
    ASSERT_TRUE(m_sink.WaitFor(m_bound[0]));
    ASSERT_TRUE(m_sink.WaitFor(Marker()));
    EXPECT_EQ(m_sink.Count(m_bound[0]), 1);
}

TEST_F(PushClient, TheEnginesOwnChangesRaiseNoPush)
{
    ASSERT_NO_FATAL_FAILURE(StartXmpp(XmppAddress()));
    // As the engine's tasks change the cloud: signed in, and marked to be ignored.
    const std::string plain = "pc:" + m_cloud.Account() + ":" + m_token;
    std::string credential(plain.size() * 2 + 8, '\0');
    CBase64::Encode(plain.c_str(), credential.data());
    testsupport::HttpRequest request;
    request.method = "POST";
    request.url = m_cloud.HttpUrl() + "/devapp/ICatalog";
    request.headers = {"Authorization: Basic " + std::string(credential.c_str()), "x-EventID:IGNORE_EVENT"};
    request.body = "<creatCatalog><ownerMSISDN>" + m_cloud.Account() + "</ownerMSISDN><parentcatalogID>" +
                   m_bound[0] + "</parentcatalogID><newcatalogName>upload</newcatalogName><catalogType>0" +
                   "</catalogType></creatCatalog>";
    const auto reply = m_cloud.Send(request);
    ASSERT_NE(reply.body.find("resultCode=\"0\""), std::string::npos) << reply.body;

    ASSERT_TRUE(m_sink.WaitFor(Marker()));
    EXPECT_EQ(m_sink.Count(m_bound[0]), 0);
}

TEST_F(PushClient, SplitAndJoinedWritesAreEachRecognised)
{
    ASSERT_NO_FATAL_FAILURE(StartXmpp(XmppAddress()));
    for (const char* write : {"split", "iq-with-message"}) {
        SCOPED_TRACE(write);
        PushControl(std::string("{\"xmpp_next_write\":\"") + write + "\"}");
        const int before = m_sink.Count(m_bound[0]);
        m_shaper->MakeFiles(m_cloud.Account(), m_bound[0], {std::string(write) + ".txt"});
        EXPECT_TRUE(WaitUntil([&] { return m_sink.Count(m_bound[0]) > before; }));
    }
}

TEST_F(PushClient, ASessionTheServerEndsIsMadeAnew)
{
    ASSERT_NO_FATAL_FAILURE(StartXmpp(XmppAddress()));
    const int made = PushState()["made"].asInt();
    PushControl("{\"end_sessions\":\"" + m_cloud.Account() + "\"}");
    ASSERT_TRUE(WaitForSessions("xmpp", 1, made));
    ASSERT_TRUE(m_sink.WaitFor(Marker()));
}

TEST_F(PushClient, WithTheXmppPortClosedBoshCarriesThePush)
{
    PushControl("{\"xmpp_listen\":false}");
    CXmppClient xmpp("XmppClient", kDomain, Login(XmppAddress()), m_sink);
    ASSERT_FALSE(xmpp.ConnectServer());

    // The first URL refuses; the second serves the session.
    ASSERT_NO_FATAL_FAILURE(StartBosh("http://127.0.0.1:1/http-bind," + m_cloud.HttpUrl() + "/http-bind"));
    m_shaper->MakeFiles(m_cloud.Account(), m_bound[0], {"a.txt"});
    ASSERT_TRUE(m_sink.WaitFor(m_bound[0]));

    // A session the server ends answers "terminate"; the client makes a new one.
    const int made = PushState()["made"].asInt();
    PushControl("{\"end_sessions\":\"" + m_cloud.Account() + "\"}");
    ASSERT_TRUE(WaitForSessions("bosh", 1, made));
    ASSERT_TRUE(m_sink.WaitFor(Marker()));
}

TEST_F(PushClient, AWrongTokenSignsNothingIn)
{
    // Neither transport opens a session with a token the service does not know.
    m_token = "00000000000000000000000000000000";
    CXmppClient xmpp("XmppClient", kDomain, Login(XmppAddress()), m_sink);
    ASSERT_TRUE(xmpp.ConnectServer());
    xmpp.RunClient();
    CBoshClient bosh("BoshClient", kDomain, Login(m_cloud.HttpUrl() + "/http-bind"), m_sink);
    bosh.RunClient();
    ASSERT_TRUE(WaitUntil([&] { return PushState()["refused"].asInt() >= 2; }));
    EXPECT_EQ(PushState()["made"].asInt(), 0);
}

// The BOSH client's waits between passes run on the test's clock: each pause is recorded and skipped,
// so the sessions the local cloud refuses show the schedule at once. Every refused pass doubles the
// pause (the first minute of a real clock holds at most 10 sessions, PushBackoff_test); a session
// that served a push starts it over.
TEST_F(PushClient, ABoshClientTheServiceRefusesPausesLongerEachTime)
{
    struct tagShared
    {
        std::mutex mutex;
        std::string token = "00000000000000000000000000000000";
        std::vector<int> pauses;
    };
    const auto shared = std::make_shared<tagShared>();
    const tagPushLogin login{m_cloud.Account(), "", kDevice, m_cloud.HttpUrl() + "/http-bind"};
    m_bosh = std::make_unique<CBoshClient>(
        "BoshClient", kDomain,
        [shared, login] {
            tagPushLogin now = login;
            std::lock_guard<std::mutex> lock(shared->mutex);
            now.token = shared->token;
            return now;
        },
        m_sink);
    m_bosh->SetPassPause([shared](int ms) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->pauses.push_back(ms);
        return false;
    });
    const auto pauses = [shared] {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->pauses;
    };
    m_bosh->RunClient();
    ASSERT_TRUE(WaitUntil([&] { return pauses().size() >= 8; }));
    const std::vector<int> refused = pauses();
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(refused[i], 100 << i) << "pause " << i;
    EXPECT_GE(PushState()["refused"].asInt(), 8);
    EXPECT_EQ(PushState()["made"].asInt(), 0);

    // The service takes the sign-in again: a session, a push through it; then refused once more, the
    // client starts again at the first pause.
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->token = m_token;
    }
    ASSERT_TRUE(WaitForSessions("bosh", 1));
    ASSERT_TRUE(m_sink.WaitFor(Marker()));
    const size_t before = pauses().size();
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->token = "00000000000000000000000000000000";
    }
    PushControl("{\"end_sessions\":\"" + m_cloud.Account() + "\"}");
    ASSERT_TRUE(WaitUntil([&] { return pauses().size() >= before + 3; }));
    const std::vector<int> after = pauses();
    EXPECT_EQ(after[before], 100) << "the pause after the session that worked";
    EXPECT_EQ(after[before + 1], 100) << "the first refusal starts over";
    EXPECT_EQ(after[before + 2], 200);
}

} // namespace
