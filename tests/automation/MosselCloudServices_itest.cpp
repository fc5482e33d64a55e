// The networking and user services against a local cloud over loopback, in the test's own process as
// a page's host runs them: initInstance (the SDK pointed at the cloud through the host's
// sdkconfig.ini), the sign-in with a credential the cloud issued, then the page's requests. The page
// is a callback object stored in the service's on<Method> property; the test runs the page's event
// loop until the results arrive. The cloud's request log (bodies and headers) shows what was sent.
//
// sendHttpRequest goes to the cloud's probes: /localcloud/echo tells the method, the content type,
// the range and the body's size and digest it received; /localcloud/transport/reflect answers the body
// with the status the query names. Calendars are zip archives uploaded as contents of the account.
#include "CalendarZip.h"
#include "MosselPage.h"
#include "PageCallback.h"

#include "platform/core/Folders.h"

#include "support/Http.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/Waiting.h"

#include <json/json.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

using Reply = std::pair<LONG, std::string>; // what the page got: code, text as UTF-8

class MosselCloudServices : public mosseltest::MosselPage
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MosselPage::SetUp());
        ASSERT_TRUE(m_cloud.Start({.extraArgs = {"--log-level", "3"}}));
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_dir.File("host")).empty());
        ASSERT_TRUE(Start());
        m_token = m_cloud.IssueToken(Account(), "PC-MOSSEL-6");
        ASSERT_FALSE(m_token.empty());
        IXLogin* login = Service<IXLogin>("mossel.XLogin.1");
        ASSERT_NE(login, nullptr);
        LONG signedIn = 99;
        login->loginByChirrupCredential(B(Account() + ";" + m_token + ";PC-MOSSEL-6").Get(), nullptr,
                                        &signedIn);
        login->Release();
        ASSERT_EQ(signedIn, 0);
        m_networking = Service<IXNetworking>("mossel.XNetworking.1");
        m_user = Service<IXUser>("mossel.XUser.1");
        ASSERT_TRUE(m_networking && m_user);
        ASSERT_EQ(m_networking->put_onSendHttpRequest(m_page), S_OK);
        ASSERT_EQ(m_user->put_onReadCalendarRaw(m_page), S_OK);
    }
    void TearDown() override
    {
        if (m_networking) {
            m_networking->put_onSendHttpRequest(nullptr);
            m_networking->Release();
        }
        if (m_user) {
            m_user->put_onReadCalendarRaw(nullptr);
            m_user->Release();
        }
        m_page->Release();
        MosselPage::TearDown();
    }

    const std::string& Account() const { return m_cloud.Account(); }

    // The page's calls from the next one on, once count of them have arrived (fewer when they never do).
    std::vector<Reply> Await(size_t count)
    {
        const size_t from = m_seen;
        EXPECT_TRUE(Pump([&] { return m_page->calls.size() >= from + count; })) << "no result for the page";
        std::vector<Reply> replies;
        for (; m_seen < m_page->calls.size(); ++m_seen) {
            const std::vector<VARIANT>& args = m_page->calls[m_seen];
            EXPECT_EQ(args.size(), 2u);
            EXPECT_EQ(args.at(0).vt, VT_I4);
            EXPECT_EQ(args.at(1).vt, VT_BSTR);
            replies.emplace_back(args.at(0).lVal, plat::Utf8FromBStr(args.at(1).bstrVal));
        }
        return replies;
    }
    Reply AwaitOne()
    {
        const std::vector<Reply> replies = Await(1);
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? Reply{-999, "<no call>"} : replies.front();
    }

    LONG Send(const std::string& url, const std::string& method, const std::string& headers,
              const std::string& body)
    {
        LONG started = 99;
        EXPECT_EQ(m_networking->sendHttpRequest(B(url).Get(), B(method).Get(), B(headers).Get(),
                                                B(body).Get(), &started),
                  S_OK);
        return started;
    }

    // A zip of those entries uploaded as a file of the account's root folder; its content id.
    std::string UploadCalendar(const std::string& name, const mosseltest::ZipEntries& entries)
    {
        const std::string local = m_dir.File("upload-" + name);
        EXPECT_TRUE(mosseltest::WriteZip(local, entries));
        const std::string bytes = testsupport::ReadFile(local);
        Json::Value task;
        task["account"] = Account();
        task["name"] = name;
        task["size"] = static_cast<Json::Int64>(bytes.size());
        task["digest"] = testsupport::Md5OfFile(local);
        const Json::Value made = testsupport::ParseJson(
            m_cloud.Control("POST", "/localcloud/control/uploadtasks", testsupport::JsonText(task)).body);
        EXPECT_EQ(made.get("result", -1).asInt(), 0) << made;
        testsupport::HttpRequest upload;
        upload.method = "POST";
        upload.url = made.get("upload_url", "").asString();
        upload.headers = {"UploadtaskID: " + made.get("task_id", "").asString(), "Content-Type: name=" + name,
                          "Range: bytes=0-" + std::to_string(bytes.size() - 1),
                          testsupport::BasicAuthHeader(Account(), m_token, false)};
        upload.body = bytes;
        const testsupport::HttpReply sent = testsupport::HttpSend(upload);
        EXPECT_TRUE(sent.Ok() && sent.body.find("<resultCode>0</resultCode>") != std::string::npos)
            << sent.body;
        return made.get("content_id", "").asString();
    }

    std::string Cache() const { return TempFolder() + "/Nimbra/" + Account(); }

    testsupport::LocalCloud m_cloud;
    std::string m_token;
    IXNetworking* m_networking = nullptr;
    IXUser* m_user = nullptr;
    mosseltest::PageCallback* m_page = new mosseltest::PageCallback;
    size_t m_seen = 0;
};

// ---- sendHttpRequest ----

TEST_F(MosselCloudServices, TheMethodTheHeaderLinesAndTheBodyArrive)
{
    const std::string body = "{\"page\":\"\xE6\x97\xA5\xE5\x8E\x86\"}";
    testsupport::WriteFile(m_dir.File("body"), body);
    ASSERT_EQ(Send(m_cloud.HttpUrl() + "/localcloud/echo", "PUT",
                   "Content-Type: application/json\r\nRange: bytes=5-9\r\nX-Page-Mark: mark-6", body),
              0);
    const Reply reply = AwaitOne();
    EXPECT_EQ(reply.first, 0);
    EXPECT_EQ(reply.second, "method=PUT\nrange=bytes=5-9\ncontent-type=application/json\ncontent-encoding=\n"
                            "body-size=" +
                                std::to_string(body.size()) +
                                "\nbody-md5=" + testsupport::Md5OfFile(m_dir.File("body")) + "\n");
    // The cloud writes its request log after it answers.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(m_cloud.LogFile()).find("X-Page-Mark: mark-6") != std::string::npos; }));
    // No device id of the session is added to the page's request.
    EXPECT_EQ(testsupport::ReadFile(m_cloud.LogFile()).find("x-deviceID: PC-MOSSEL-6\r\nX-Page"),
              std::string::npos);

    ASSERT_EQ(Send(m_cloud.HttpUrl() + "/localcloud/echo", "DELETE", "", ""), 0);
    EXPECT_EQ(AwaitOne().second.substr(0, 14), "method=DELETE\n");
}

// Every HTTP status is a completed exchange: code 0 and the body the server sent.
TEST_F(MosselCloudServices, AnyStatusArrivesAsCodeZeroWithItsBody)
{
    for (const char* status : {"200", "201", "404", "500"}) {
        const std::string body = std::string("status ") + status;
        ASSERT_EQ(
            Send(m_cloud.HttpUrl() + "/localcloud/transport/reflect?status=" + status, "POST", "", body), 0);
        EXPECT_EQ(AwaitOne(), Reply(0, body)) << status;
    }
}

TEST_F(MosselCloudServices, AGzipReplyIsInflated)
{
    const std::string body(5000, 'g');
    const std::string url = m_cloud.HttpUrl() + "/localcloud/transport/reflect";
    ASSERT_TRUE(m_cloud.Fault({.path = "/localcloud/transport/reflect", .action = "gzip", .count = 2}));
    // The rule packs the reply for a request that accepts gzip.
    const testsupport::HttpReply packed = testsupport::HttpSend(
        {.method = "POST", .url = url, .headers = {"Accept-Encoding: gzip"}, .body = body});
    ASSERT_EQ(packed.Header("Content-Encoding"), "gzip");
    ASSERT_LT(packed.body.size(), body.size());
    ASSERT_EQ(Send(url, "POST", "Accept-Encoding: gzip", body), 0);
    EXPECT_EQ(AwaitOne(), Reply(0, body));
}

// Two requests out at once each bring their own reply; the later one is answered first here.
TEST_F(MosselCloudServices, TwoRequestsInFlightEachDeliverTheirOwnReply)
{
    const std::string url = m_cloud.HttpUrl() + "/localcloud/transport/reflect";
    ASSERT_TRUE(m_cloud.Fault({.path = "/localcloud/transport/reflect", .action = "delay", .ms = 1500}));
    ASSERT_EQ(Send(url, "POST", "", "slow one"), 0);
    ASSERT_EQ(Send(url, "POST", "", "quick one"), 0);
    std::vector<Reply> replies = Await(2);
    ASSERT_EQ(replies.size(), 2u);
    std::sort(replies.begin(), replies.end());
    EXPECT_EQ(replies, (std::vector<Reply>{{0, "quick one"}, {0, "slow one"}}));
}

// Only http and https go out, also after a redirect: a "file:" address never becomes a local read.
TEST_F(MosselCloudServices, FileAddressesAreRefusedAlsoThroughARedirect)
{
    const std::string secret = m_dir.File("secret.txt");
    testsupport::WriteFile(secret, "local secret");
    const LONG direct = Send("file://" + secret, "GET", "", "");
    if (direct == 0)
        EXPECT_EQ(AwaitOne().first, -1);
    else
        EXPECT_LT(direct, 0);
    ASSERT_EQ(Send(m_cloud.HttpUrl() + "/localcloud/transport/reflect?status=302&location=file://" + secret,
                   "GET", "", ""),
              0);
    const Reply redirected = AwaitOne();
    EXPECT_EQ(redirected.first, -1);
    EXPECT_EQ(redirected.second.find("local secret"), std::string::npos);
    for (const Reply& reply : Await(0))
        EXPECT_EQ(reply.second.find("local secret"), std::string::npos);
}

// A server that cannot be reached: -10 with the transport's error number as text (12029: no connection).
TEST_F(MosselCloudServices, AnUnreachableServerIsMinusTen)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd); // nothing listens there now
    ASSERT_EQ(Send("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", "GET", "", ""), 0);
    EXPECT_EQ(AwaitOne(), Reply(-10, "12029"));
}

// ---- the calendar ----

// The archive comes down as "calendar.zip" into the account's private cache folder, and the page gets
// its first entry, whatever its name, as text.
TEST_F(MosselCloudServices, ReadCalendarRawDeliversTheDocumentOfTheDownloadedArchive)
{
    const std::string calendar = "BEGIN:VCALENDAR\r\nSUMMARY:\xE5\x91\xA8\xE4\xBC\x9A\r\nEND:VCALENDAR\r\n";
    struct Case
    {
        const char* label;
        mosseltest::ZipEntries entries;
        std::string text;
    } cases[] = {
        {"the usual document", {{"eventsList.xml", calendar}}, calendar},
        {"a first entry of another name", {{"2025.ics", "first"}, {"eventsList.xml", "second"}}, "first"},
        {"a document of exactly 4096 bytes",
         {{"eventsList.xml", std::string(4096, 'q')}},
         std::string(4096, 'q')},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string contentId = UploadCalendar("calendar" + std::to_string(++n) + ".zip", c.entries);
        ASSERT_FALSE(contentId.empty()) << c.label;
        LONG started = 99;
        ASSERT_EQ(m_user->readCalendarRaw(B(Account()).Get(), B(contentId).Get(), &started), S_OK);
        ASSERT_EQ(started, 0) << c.label;
        EXPECT_EQ(AwaitOne(), Reply(0, c.text)) << c.label;
        EXPECT_EQ(testsupport::ReadFile(Cache() + "/eventsList.xml"), c.text) << c.label;
    }
    EXPECT_TRUE(fs::is_regular_file(Cache() + "/calendar.zip"));
    for (const std::string& folder : {TempFolder() + "/Nimbra", Cache()}) {
        struct stat st
        {
        };
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // Nothing of the calendar lands in the account's documents folder (its settings are there).
    EXPECT_EQ(plat::Folders::Names(m_dir.File("Documents/Nimbra/" + Account())),
              std::vector<std::string>{"user.dat"});
}

// An archive without entries and a download that fails (a content the account does not have) both
// reach the page as -1 with an empty text.
TEST_F(MosselCloudServices, AnEmptyArchiveAndAFailedDownloadAreMinusOne)
{
    const std::string empty = UploadCalendar("empty.zip", {});
    LONG started = 99;
    ASSERT_EQ(m_user->readCalendarRaw(B(Account()).Get(), B(empty).Get(), &started), S_OK);
    ASSERT_EQ(started, 0);
    EXPECT_EQ(AwaitOne(), Reply(-1, ""));
    ASSERT_EQ(m_user->readCalendarRaw(B(Account()).Get(), B("00019700101000009999").Get(), &started), S_OK);
    ASSERT_EQ(started, 0);
    EXPECT_EQ(AwaitOne(), Reply(-1, ""));
    EXPECT_FALSE(fs::exists(Cache() + "/eventsList.xml"));
}

// A named download into the cache, found by checkCalendarUpdate, is delivered again without a download.
TEST_F(MosselCloudServices, ANamedArchiveIsCheckedAndDeliveredFromTheCache)
{
    const std::string contentId = UploadCalendar("named.zip", {{"eventsList.xml", "named calendar"}});
    LONG result = 99;
    ASSERT_EQ(m_user->readCalendarRawEx(B(Account()).Get(), B(contentId).Get(), 1,
                                        B("../up/eventsList5.Nimbra").Get(), &result),
              S_OK);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(AwaitOne(), Reply(0, "named calendar"));
    // The name kept only its last component.
    EXPECT_TRUE(fs::is_regular_file(Cache() + "/eventsList5.Nimbra"));
    EXPECT_FALSE(fs::exists(TempFolder() + "/Nimbra/up"));

    ASSERT_EQ(m_user->checkCalendarUpdate(B(Account()).Get(), B("eventsList5.Nimbra").Get(), &result), S_OK);
    EXPECT_EQ(result, 0);
    const size_t downloads = testsupport::ReadFile(m_cloud.LogFile()).size();
    ASSERT_EQ(m_user->readCalendarRawEx(B(Account()).Get(), B("").Get(), 0, B("").Get(), &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AwaitOne(), Reply(0, "named calendar"));
    EXPECT_EQ(testsupport::ReadFile(m_cloud.LogFile()).size(), downloads) << "no request reached the cloud";
}

} // namespace
