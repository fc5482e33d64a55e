// CIUploadAndDownload without the local cloud: the header block its init builds, the transfer header
// blocks (a table of their optional lines, refused names, 64-bit values), the request documents as they
// arrive at a capture server (first upload step with its methods, task queries, downloads, sync-disk
// requests, servlets, offline tasks with escaped values, form posts with encoded values) and the
// readers on canned replies (isNeedUpload, a server code -1, checksum lists into files, offline lists).
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "UploadAndDownloadProbe.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IUploadAndDownload.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerCallBackTable.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "support/Http.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// Account and token handed to the class under test. The expected header texts below are computed
// from these two values with Base64 rather than typed out.
const char* const kUser = "13800138000";
const char* const kToken = "7E21D4C68A1F0B2E3D4C5A695F0C3A9B";
// The XML prolog written with single quotes and closed by a CRLF. LastDocument requires it byte
// for byte unless told otherwise; the offline-task bodies start with a different one and pass
// their own.
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8'?>\r\n";

using testsupport::Base64;

using servertest::ChildNames;

// Returns one header's value out of a raw request head, or "" when the header is absent. The
// leading CRLF in the search keeps "Range" from matching inside a longer header name; it also
// means the request line cannot match. The comparison is case-sensitive.
std::string HeaderValue(const std::string& head, const std::string& name)
{
    const size_t at = head.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // The 3 skips the CRLF before the name and the colon after it. For "\r\nRange: bytes=0-15\r\n"
    // that is at + 5 + 3, the position just behind the colon; blanks are then skipped and the
    // value runs to the next CRLF.
    const size_t start = head.find_first_not_of(' ', at + name.size() + 3);
    return head.substr(start, head.find("\r\n", start) - start);
}

// Form fields of a URL-encoded body, decoded.
std::map<std::string, std::string> FormOf(const std::string& body)
{
    std::map<std::string, std::string> fields;
    size_t at = 0;
    // With <= an empty last pair is visited too, and the step to end + 1 is what ends the loop.
    // For "a=1&b=2" (7 characters) the pairs start at 0 and 4, then at becomes 8 and the loop
    // stops. An empty body gives one entry with an empty name.
    while (at <= body.size()) {
        const size_t end = std::min(body.find('&', at), body.size());
        const std::string pair = body.substr(at, end - at);
        const size_t eq = pair.find('=');
        std::string value;
        UrlDecode(pair.substr(eq + 1), value);
        // Names are stored as they came; just the values are decoded. For a repeated name emplace
        // keeps the first value, so a later duplicate does not show up in the map.
        fields.emplace(pair.substr(0, eq), value);
        at = end + 1;
    }
    return fields;
}

// Fixture for the tests that talk to a capture server. The client is started once for the suite,
// while each test gets its own server and temporary folder. The usual order in a test is SetReply,
// then the call, then a look at what the server recorded.
class UploadAndDownloadFrame : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}, "IsCompressHttp=1\n"); }

    void SetUp() override
    {
        // The class keeps its session in static state that outlives a test, so it is set up again
        // before each one. Without this a test would inherit the previous test's server address,
        // or the example address that the header block test leaves behind. The last two arguments
        // are the device id and the session id.
        CIUploadAndDownload::InitIUploadAndDownload(kUser, m_server.Url(), kToken, "PC-1", "");
    }

    // The document of the last request (the class prolog cut off).
    std::string LastDocument(const char* prolog = kProlog)
    {
        // This waits for a first request and then takes the newest one. A test that has already
        // sent several therefore has to call it after a blocking call, when the request it means
        // is known to have arrived.
        EXPECT_TRUE(m_server.WaitFor(1));
        const auto requests = m_server.Requests();
        const std::string body = requests.back().body;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "begins with" check. The body is printed when it fails.
        EXPECT_EQ(body.rfind(prolog, 0), 0u) << body;
        return body.substr(std::string(prolog).size());
    }

    servertest::CaptureServer m_server;
    testsupport::TempDir m_dir;
};

// Compares the whole header block as one string, so both the lines and their order are fixed. A
// session id adds its line in front of the channel header and switches that header to the safe-box
// form. The device line stays even when the id is empty.
TEST_F(UploadAndDownloadFrame, HeaderBlockInTheClassOrder)
{
    const std::string agent = CAas::GetUserAgent();
    // Has to stop the test when it fails: the erase below would otherwise be given npos as its
    // position and throw.
    ASSERT_NE(agent.find("Accept-Encoding: gzip, deflate\r\n"), std::string::npos);
    std::string agentWithout = agent;
    // 32 is the length of the line searched for: 30 visible characters plus CR and LF. The class
    // block is expected to carry the user agent text without this line, because the download
    // header adds an Accept-Encoding line of its own when it wants one.
    agentWithout.erase(agentWithout.find("Accept-Encoding: gzip, deflate\r\n"), 32);
    // The credentials here are "pc:", the account and the token. The header of an upload transfer
    // has no "pc:" in front, so the two cannot share one expected string.
    const std::string head = "Content-Type: text/xml\r\nAuthorization:Basic " +
                             Base64(std::string("pc:") + kUser + ":" + kToken) + "\r\npragma: no-cache\r\n";
    CIUploadAndDownload::InitIUploadAndDownload(kUser, "http://ose.example", kToken, "PC-7", "");
    EXPECT_EQ(CUploadAndDownloadProbe::Session().m_strHttpHeader,
              head + CAas::GetChannelSrcHeader() + agentWithout + "x-deviceID: PC-7\r\n");
    // The second init must replace the first completely: the device id is empty now, and "PC-7"
    // must not survive from the call before.
    CIUploadAndDownload::InitIUploadAndDownload(kUser, "http://ose.example", kToken, "", "SID9");
    EXPECT_EQ(CUploadAndDownloadProbe::Session().m_strHttpHeader, head + "x-app-sessionid: SID9\r\n" +
                                                                      CAas::GetChannelSrcSafeBoxHeader() +
                                                                      agentWithout + "x-deviceID: \r\n");
    EXPECT_EQ(CUploadAndDownloadProbe::Session().m_strOseUrl, "http://ose.example");
    // Both inits were handed the token and built it into a header, so a log line that prints the
    // session would show up here.
    EXPECT_TRUE(servertest::SecretsInLogs().empty());
}

// Builds the header once with all values set and once with the optional ones emptied.
// Accept-Encoding, rangeType and Content-Encoding vanish when empty. The Range line does not: with
// both ends empty it is still written, as "bytes=-".
TEST_F(UploadAndDownloadFrame, UploadHeaderOptionalLines)
{
    tagMakeUploadFileHttpHeaderParam all;
    all.account = kUser;
    all.name = "报告 1.txt";
    all.rangeType = "1";
    all.rangeStart = "0";
    all.rangeEnd = "99";
    all.contentSize = "100";
    all.uploadTaskID = "T1";
    all.contentEncoding = "gzip";
    all.contentLength = "100";
    all.acceptEncoding = "gzip";
    tagMakeUploadFileHttpHeaderParam bare = all;
    bare.rangeType = bare.contentEncoding = bare.acceptEncoding = bare.rangeStart = bare.rangeEnd = "";
    // The parameters have no field for a token; the method takes it from CAas. The expected value
    // therefore asks CAas as well instead of using kToken.
    const std::string auth =
        "Authorization:Basic " + Base64(std::string(kUser) + ":" + CAas::GetToken()) + "\r\n";
    const struct
    {
        const char* name;
        tagMakeUploadFileHttpHeaderParam param;
        std::string expected;
    } cases[] = {
        {"every line", all,
         "Content-Type: name=" + AnsiToUtf8(all.name) + "\r\nAccept-Encoding: gzip\r\n" + auth +
             "rangeType: 1\r\nRange: bytes=0-99\r\ncontentSize: 100\r\nUploadtaskID: T1\r\n"
             "Content-Encoding: gzip\r\nContent-Length: 100\r\n"},
        {"optional lines left out, empty range kept", bare,
         "Content-Type: name=" + AnsiToUtf8(all.name) + "\r\n" + auth +
             "Range: bytes=-\r\ncontentSize: 100\r\nUploadtaskID: T1\r\nContent-Length: 100\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMakeUploadFileHttpHeaderRet ret;
        EXPECT_EQ(CIUploadAndDownload::MakeUploadFileHttpHeader(c.param, ret), 0);
        EXPECT_EQ(ret.header, c.expected);
    }
}

// Values go into the header as text, so a line end inside one would start a header line of its
// own, such as "x-evil: 1". The method must refuse the whole block with -1, whichever of its
// values carries the line end.
TEST_F(UploadAndDownloadFrame, UploadHeaderRefusesWhatWouldBreakIt)
{
    // In the control character row the literal is split in two because a hex escape takes as many
    // hex digits as follow. Written in one piece, "\x01b" would be the single character 0x1B and
    // the name would lose its "b".
    const struct
    {
        const char* name;
        std::string fileName;
        std::string rangeEnd;
    } cases[] = {
        {"line feed in the name", "a\nx-evil: 1", "9"},
        {"carriage return in the name", "a\rb", "9"},
        {"control character in the name",
         std::string("a\x01"
                     "b"),
         "9"},
        {"line end in another value", "a.txt", "9\r\nx-evil: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMakeUploadFileHttpHeaderParam param;
        param.account = kUser;
        param.name = c.fileName;
        param.rangeStart = "0";
        param.rangeEnd = c.rangeEnd;
        tagMakeUploadFileHttpHeaderRet ret;
        // Filled beforehand to prove that a refusal empties the result. A caller that ignores the
        // -1 then has no header left over from an earlier call to send.
        ret.header = "stale";
        EXPECT_EQ(CIUploadAndDownload::MakeUploadFileHttpHeader(param, ret), -1);
        EXPECT_TRUE(ret.header.empty());
    }
}

TEST_F(UploadAndDownloadFrame, SizesOfThreeGibibytesStayWhole)
{
    const int64_t size = 3LL << 30; // 3221225472: past both 2^31 and 2^32 / 4 * 3
    tagMakeUploadFileHttpHeaderParam param;
    param.account = kUser;
    param.name = "big.iso";
    // The last part of 61440 bytes: 3221225472 - 61440 = 3221164032, and it ends at size - 1 =
    // 3221225471. Held in a signed 32-bit integer, the size would turn into -1073741824.
    param.rangeStart = "3221164032";
    param.rangeEnd = std::to_string(size - 1);
    param.contentSize = std::to_string(size);
    param.contentLength = "61440";
    tagMakeUploadFileHttpHeaderRet ret;
    ASSERT_EQ(CIUploadAndDownload::MakeUploadFileHttpHeader(param, ret), 0);
    EXPECT_NE(ret.header.find("Range: bytes=3221164032-3221225471\r\n"), std::string::npos);
    EXPECT_NE(ret.header.find("contentSize: 3221225472\r\n"), std::string::npos);

    // The last byte is computed as size - 1 and the true flag adds the x-EventID line. There is no
    // special form for size 0, so the second call expects "0--1" and, with the flag false, no
    // event line.
    EXPECT_EQ(CIUploadAndDownload::SyncUploadServletHeader(size, "B", true),
              "X-Content-Size: 3221225472\r\nContent-Type: multipart/mixed;boundary=\"B\"\r\n"
              "Range: bytes=0-3221225471\r\nx-EventID:IGNORE_EVENT\r\n");
    EXPECT_EQ(CIUploadAndDownload::SyncUploadServletHeader(0, "B", false),
              "X-Content-Size: 0\r\nContent-Type: multipart/mixed;boundary=\"B\"\r\nRange: bytes=0--1\r\n");
}

TEST_F(UploadAndDownloadFrame, DownloadHeaderOptionalLines)
{
    // The expected texts are built around the block of the current session, so this test covers
    // the lines put in front of it and leaves its contents to the header block test.
    const std::string block = CUploadAndDownloadProbe::Session().m_strHttpHeader;
    // A start alone gives an open range, while an end without a start is ignored: the row with
    // "99" expects no Range line. 4294967296 is 2^32, the first offset that no longer fits 32
    // bits.
    const struct
    {
        const char* start;
        const char* end;
        const char* encoding;
        std::string expected;
    } cases[] = {
        {"", "", "", "Accept: text/xml, */*\r\n" + block},
        {"", "99", "", "Accept: text/xml, */*\r\n" + block},
        {"", "", "gzip", "Accept-Encoding: gzip\r\nAccept: text/xml, */*\r\n" + block},
        // Never gzip and a range at once: the range wins.
        {"4294967296", "", "gzip", "Range: bytes=4294967296-\r\nAccept: text/xml, */*\r\n" + block},
    };
    for (const auto& c : cases) {
        tagMakeDownloadFileHttpHeaderParam param;
        param.rangeStart = c.start;
        param.rangeEnd = c.end;
        param.acceptEncoding = c.encoding;
        tagMakeDownloadFileHttpHeaderRet ret;
        CIUploadAndDownload::MakeDownloadFileHttpHeader(param, ret);
        EXPECT_EQ(ret.header, c.expected);
    }
}

// Callbacks are plain function pointers and cannot capture anything, so the result travels through
// an object at file scope. The callback puts it there, and the test takes it out before it looks
// at the values.
servertest::CDelivery<std::pair<int, tagPcUploadFileRequestRet>> g_upload;
void OnUpload(int result, const tagPcUploadFileRequestRet& ret)
{
    g_upload.Put({result, ret});
}

// Sends one entry with its fields filled and one with little more than a name, to show which
// elements are written when empty and which are left out. It then sends the same parameters
// asynchronously and compares the two bodies.
TEST_F(UploadAndDownloadFrame, FirstUploadStepDocumentAndMethods)
{
    m_server.SetReply("<result resultCode=\"0\"/>");
    tagPcUploadFileRequestParam param;
    param.ownerMSISDN = kUser;
    param.fileCount = "2";
    param.totalSize = "5";
    tagUploadContentInfo full;
    full.contentName = "a&b.txt";
    full.contentSize = "3";
    full.resCID = {"R1", "R2"};
    full.digest = "D";
    full.updateContentID = "U";
    full.fileEtag = "E";
    full.fileVersion = "V";
    // Set on purpose although the first step does not send it: the list of child names below has
    // no contentID, so the element would be noticed if it were written.
    full.contentID = "never sent here";
    tagUploadContentInfo bare;
    bare.contentName = "b.txt";
    param.uploadContentList = {full, bare};
    param.parentCatalogID = "P";
    param.operation = 2;
    param.ignoreEvent = true;
    tagPcUploadFileRequestRet ret;
    ASSERT_EQ(CIUploadAndDownload::PcUploadFileRequest(param, ret, false), 0);
    const std::string doc = LastDocument();
    EXPECT_EQ(m_server.Requests().back().requestLine, "GET /devapp/IUploadAndDownload HTTP/1.1");
    EXPECT_NE(m_server.Requests().back().head.find("x-EventID:IGNORE_EVENT\r\n"), std::string::npos);
    // newCatalogName was not set above and is still expected, so this level writes its elements
    // even when they are empty. The order is part of the check, since the vectors are compared
    // element by element.
    EXPECT_EQ(ChildNames(doc, {}),
              (std::vector<std::string>{"ownerMSISDN", "fileCount", "totalSize", "uploadContentList",
                                        "newCatalogName", "parentCatalogID", "operation"}));
    EXPECT_EQ(ChildNames(doc, {"uploadContentList", "uploadContentInfo"}),
              (std::vector<std::string>{"contentName", "contentSize", "contentDesc", "contentTAGList",
                                        "comlexFlag", "comlexCID", "resCID", "digest", "updateContentID",
                                        "fileEtag", "fileVersion"}));
    // The lookups must follow the order of the document, because each search goes forward from the
    // child found last. After OutOfElem that child is the entry just left, so the next search for
    // uploadContentInfo lands on the second entry and not on the first again.
    CMarkup xml;
    xml.SetDoc(doc);
    xml.FindElem();
    xml.FindChildElem("uploadContentList");
    EXPECT_EQ(xml.GetChildAttrib("length"), "2");
    xml.IntoElem();
    xml.FindChildElem("uploadContentInfo");
    xml.IntoElem();
    EXPECT_TRUE(xml.FindChildElem("contentName"));
    EXPECT_EQ(xml.GetChildData(), "a&b.txt");
    xml.FindChildElem("resCID");
    EXPECT_EQ(xml.GetChildAttrib("length"), "2");
    xml.OutOfElem();
    xml.FindChildElem("uploadContentInfo");
    xml.IntoElem();
    xml.FindChildElem("resCID");
    EXPECT_EQ(xml.GetChildAttrib("length"), "0");
    EXPECT_FALSE(xml.FindChildElem("digest")); // left out when empty
    xml.OutOfElem();
    xml.OutOfElem();
    EXPECT_TRUE(xml.FindChildElem("operation"));
    EXPECT_EQ(xml.GetChildData(), "2");

    // The asynchronous form: the same body, as a POST, completing under kind 3000.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnUpload), EN_UPLOAD_UPLOAD_FILE);
    m_server.SetReply(
        "<result resultCode=\"0\"><uploadResult><uploadTaskID>T</uploadTaskID></uploadResult></result>");
    ret.lpFunction = &OnUpload;
    ASSERT_EQ(CIUploadAndDownload::PcUploadFileRequest(param, ret, true), 0);
    const auto delivered = g_upload.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.uploadTaskID, "T");
    ASSERT_EQ(m_server.Requests().size(), 2u);
    EXPECT_EQ(m_server.Requests()[1].requestLine, "POST /devapp/IUploadAndDownload HTTP/1.1");
    // The blocking form sent a GET and this one a POST, so an equal body shows that both build
    // their document the same way.
    EXPECT_EQ(m_server.Requests()[1].body, m_server.Requests()[0].body);
}

TEST_F(UploadAndDownloadFrame, FirstUploadStepReplies)
{
    const std::string entries =
        "<result resultCode=\"0\"><uploadResult><redirectionUrl>http://u/x</redirectionUrl>"
        "<uploadTaskID>T9</uploadTaskID><newContentIDList>"
        "<newContent><contentName>a</contentName><contentID>C1</contentID><isNeedUpload>1</isNeedUpload></"
        "newContent>"
        "<newContent><contentID>C2</contentID><isNeedUpload>0</isNeedUpload><fileEtag>E</fileEtag></"
        "newContent>"
        "<newContent><contentID>C3</contentID><isNeedUpload>yes</isNeedUpload></newContent>"
        "<newContent><contentID>C4</contentID></newContent>"
        "</newContentIDList></uploadResult></result>";
    m_server.SetReply(entries);
    tagPcUploadFileRequestRet ret;
    // An entry already in the list shows that the reader appends: C0 stays at index 0 and the four
    // entries of the reply follow, which makes five.
    ret.newContentIDList.push_back({"C0", "kept", true, "", "", ""});
    ASSERT_EQ(CIUploadAndDownload::PcUploadFileRequest({}, ret, false), 0);
    EXPECT_EQ(ret.uploadTaskID, "T9");
    EXPECT_EQ(ret.redirectionUrl, "http://u/x");
    ASSERT_EQ(ret.newContentIDList.size(), 5u);
    // Order is C0 (kept), C1 "1", C2 "0", C3 "yes", C4 without the element. A value other than "1"
    // means no upload here, while a missing element means upload.
    const bool need[] = {true, true, false, false, true}; // absent: still sent, never silently skipped
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(ret.newContentIDList[i].isNeedUpload, need[i]) << i;
    EXPECT_EQ(ret.newContentIDList[2].fileEtag, "E");

    // A server's -1 is a failure, whatever the reply text begins with.
    const struct
    {
        const char* reply;
        int expected;
    } codes[] = {
        {"<result resultCode=\"-1\" desc=\"busy\"/>", -1},
        {"<result resultCode=\"204009424\"/>", 204009424},
        {"not xml", -50},
        {"<other/>", -50},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.reply);
        m_server.SetReply(c.reply);
        tagPcUploadFileRequestRet untouched;
        EXPECT_EQ(CIUploadAndDownload::PcUploadFileRequest({}, untouched, false), c.expected);
        EXPECT_TRUE(untouched.uploadTaskID.empty());
    }
}

TEST_F(UploadAndDownloadFrame, UploadTaskQueryAndDeletion)
{
    m_server.SetReply(
        "<result resultCode=\"0\"><array length=\"1\"><uploadTaskInfo><uploadURL>U</uploadURL>"
        "<taskID>T</taskID><fileUploadInfos><fileUploadInfo><pgs>61440</pgs><fName>a</fName>"
        "<contentID>C</contentID></fileUploadInfo></fileUploadInfos></uploadTaskInfo></array></result>");
    tagSyncUploadTaskInfoPara query;
    query.account = kUser;
    std::vector<tagUploadTaskInfo> tasks;
    // With a null callback the query blocks and fills tasks before it returns. Given a callback,
    // as in the dispatcher test further down, it returns at once and the list goes to the
    // callback.
    ASSERT_EQ(CIUploadAndDownload::syncUploadTaskInfo(query, tasks, nullptr), 0);
    EXPECT_EQ(ChildNames(LastDocument(), {}), std::vector<std::string>{"account"}); // no list when empty
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].taskID, "T");
    ASSERT_EQ(tasks[0].fileUploadInfos.size(), 1u);
    EXPECT_EQ(tasks[0].fileUploadInfos[0].pgs, "61440");

    // The path is written only for an entry that has one. ChildNames shows taskID and contentID
    // for an entry without it, and the search for "/a/b" finds the one of the second entry.
    query.taskList = {{"T1", "C1", ""}, {"T2", "C2", "/a/b"}};
    ASSERT_EQ(CIUploadAndDownload::syncUploadTaskInfo(query, tasks, nullptr), 0);
    // The same reply is read again into the same vector, so 1 + 1 entries. A caller that reuses
    // its vector has to clear it first.
    EXPECT_EQ(tasks.size(), 2u); // appended
    const std::string doc = LastDocument();
    EXPECT_EQ(ChildNames(doc, {"taskList", "liteTaskInfo"}),
              (std::vector<std::string>{"taskID", "contentID"}));
    EXPECT_NE(doc.find("<path>/a/b</path>"), std::string::npos);

    // A reply without a result element gives -1 here, whereas the first upload step answers -50 to
    // the same text. A check for one particular value cannot be shared between the two methods.
    const struct
    {
        const char* reply;
        int expected;
    } deletions[] = {{"<result resultCode=\"0\"/>", 0}, {"<result resultCode=\"9\"/>", 9}, {"<other/>", -1}};
    for (const auto& d : deletions) {
        m_server.SetReply(d.reply);
        EXPECT_EQ(CIUploadAndDownload::delUploadTask(kUser, "T", "f", "", nullptr, false), d.expected)
            << d.reply;
    }
    // The empty fourth argument of delUploadTask leaves no element behind; just the account, the
    // task id and the file name are sent.
    EXPECT_EQ(ChildNames(LastDocument(), {}), (std::vector<std::string>{"account", "taskID", "fileName"}));
}

TEST_F(UploadAndDownloadFrame, DownloadAddressReplies)
{
    // Starts with an old address to show that it is cleared. A code of 0 with an empty address is
    // reported as 1, so the caller can tell "accepted but no address" from success (0) and from
    // the server's own code, such as 7.
    std::string address = "old";
    EXPECT_EQ(
        CIUploadAndDownload::ParseDownloadResponse("<result resultCode=\"0\"><String/></result>", address),
        1);
    EXPECT_TRUE(address.empty());
    EXPECT_EQ(CIUploadAndDownload::ParseDownloadResponse("<result resultCode=\"7\"/>", address), 7);
    EXPECT_EQ(CIUploadAndDownload::ParseDownloadResponse(
                  "<result resultCode=\"0\"><String>http://h/f?a=1&amp;token=x</String></result>", address),
              0);
    EXPECT_EQ(address, "http://h/f?a=1&token=x");

    // The reader serves three shapes of the same element. Item children fill the list; item tags
    // that arrive as escaped text are unescaped and read as items too; text without items is a
    // single address. In each shape the other result field stays empty.
    const struct
    {
        const char* name;
        std::string reply;
        std::string single;
        std::vector<std::string> items;
    } shapes[] = {
        {"two items",
         "<result resultCode=\"0\"><String><item>u1</item><item>u2</item></String></result>",
         "",
         {"u1", "u2"}},
        {"items as escaped text",
         "<result resultCode=\"0\"><String>&lt;item&gt;u1&lt;/item&gt;</String></result>",
         "",
         {"u1"}},
        {"a bare address",
         "<result resultCode=\"0\"><String>http://h/f?a=1&amp;b=2</String></result>",
         "http://h/f?a=1&b=2",
         {}},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        tagDownloadRequestRet ret;
        EXPECT_EQ(CIUploadAndDownload::ParseDownloadRequest(s.reply, ret), 0);
        EXPECT_EQ(ret.String, s.single);
        EXPECT_EQ(ret.item, s.items);
    }

    m_server.SetReply("<result resultCode=\"0\"><String>http://h/x</String></result>");
    DOWNLOADPARA param;
    param.MSISDN = kUser;
    param.contentID = "C";
    param.operation = 3;
    // Static so that a lambda without a capture can write it, which it must be to convert to a
    // function pointer. The start value differs from the expected 0, so a callback that did not
    // run is noticed. The value is read right after the call, so the blocking form must run its
    // callback before it returns.
    static int s_result = -100;
    EXPECT_EQ(CIUploadAndDownload::getDownloadUrl(
                  param, [](int result, const RealUrls&) { s_result = result; }, false),
              0);
    EXPECT_EQ(s_result, 0);
    EXPECT_EQ(ChildNames(LastDocument(), {}),
              (std::vector<std::string>{"appName", "MSISDN", "contentID", "OwnerMSISDN",
                                        "entryShareCatalogID", "operation", "fileVersion"}));
}

TEST_F(UploadAndDownloadFrame, DownloadTaskThatCannotStartIsEndedAtOnce)
{
    EXPECT_EQ(CIUploadAndDownload::pcDownloadFileRequest({}, nullptr, true), -1);
    tagTaskInfo task(m_dir.File("no/such/folder/file"), 0, 0, 0);
    ASSERT_TRUE(task.WaitTaskEvent(0)); // the record itself says it failed
    // The record was signalled when its file could not be made. Unless the event is reset, the
    // wait below would succeed on that old signal and prove nothing about the request, which has
    // to signal the record itself when it refuses.
    task.heventDelete->Reset();
    EXPECT_EQ(CIUploadAndDownload::pcDownloadFileRequest({}, &task, true), -1);
    EXPECT_TRUE(task.WaitTaskEvent(0));
    EXPECT_EQ(task.GetTaskState(), STATUS_FAILED);
    EXPECT_TRUE(m_server.Requests().empty()); // nothing sent

    // A reply without an address ends the task with the reply as its response.
    m_server.SetReply("<result resultCode=\"0\"/>");
    tagTaskInfo empty(m_dir.File("empty.bin"), 0, 0, 0);
    // Returns 0 because the request did go out. The failure is known only once the reply is read,
    // so it appears in the record's state and not in the return value.
    ASSERT_EQ(CIUploadAndDownload::pcDownloadFileRequest({}, &empty, true), 0);
    ASSERT_TRUE(empty.WaitTaskEvent(60000));
    EXPECT_EQ(empty.GetTaskState(), STATUS_FAILED);
    EXPECT_NE(empty.GetResponse().find("resultCode"), std::string::npos);
}

servertest::CDelivery<int> g_fileEx;

// The call itself returns 0 and the failure arrives through the callback as -1. A caller must wait
// for the callback even when the file could not be opened and nothing was sent.
TEST_F(UploadAndDownloadFrame, DownloadFileExIntoAFileThatCannotBeMadeReportsFailure)
{
    ASSERT_EQ(CIUploadAndDownload::downloadFileEx(
                  kUser, "C", "", m_dir.File("no/such/folder/f"),
                  [](int result, const tagDownloadFileExRet&) { g_fileEx.Put(result); }),
              0);
    EXPECT_EQ(g_fileEx.Take(), -1);
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(UploadAndDownloadFrame, SyncDiskRequestsWriteTheChecksumLists)
{
    // The explicit lengths are needed because the second piece contains zero bytes: built from a
    // plain C string it would be empty. The finished value has 4 + 4 + 9 = 17 bytes, so the
    // comparison with the file also catches a list cut short at a zero.
    const std::string sig1 = std::string("rs\x01\x47", 4) + std::string("\0\0\x08\0", 4) + "payload-1";
    m_server.SetReply(
        "<result resultCode=\"0\"><syncUploadFileRes><syncUploadRspList>"
        "<syncUlDlRsp><contentID>C1</contentID><fileSize>4294967296</fileSize><chunkSize>2048</chunkSize>"
        "<fileCheckSumList>" +
        Base64(sig1) +
        "</fileCheckSumList></syncUlDlRsp>"
        "<syncUlDlRsp><contentID>C2</contentID></syncUlDlRsp>"
        "<syncUlDlRsp><contentID>C3</contentID><fileCheckSumList>" +
        Base64("x") +
        "</fileCheckSumList></syncUlDlRsp>"
        "</syncUploadRspList></syncUploadFileRes></result>");
    testsupport::WriteFile(m_dir.File("two"), "stale content that must go");
    // Entry n of the reply belongs to localPaths[n]: its decoded checksum list is written into
    // that file, and the path is handed back with the entry. The order of the two lists is
    // therefore the only link between them.
    SyncUploadFileParam param;
    param.account = kUser;
    param.localPaths = {m_dir.File("one"), m_dir.File("two")};
    tagUploadContentInfo info;
    // The sync request sends contentID as the updateContentID element and ignores the
    // updateContentID and resCID given here. The two odd values are bait: the checks on the
    // document below look for C1 and for the absence of "never".
    info.contentID = "C1";
    info.updateContentID = "not this one";
    info.resCID = {"never"};
    param.uploadFileInfoList = {info};
    param.syncType = 1;
    static servertest::CDelivery<std::pair<int, SyncFileRsp>> s_rsp;
    // Its address is the caller's own pointer, expected back untouched in pUser. Because the call
    // is asynchronous, the variable has to live until the result has been taken, which happens
    // before this test ends.
    int user = 0;
    const int result = CIUploadAndDownload::syncUploadFile(
        param,
        [](int r, const SyncFileRsp& rsp) {
            s_rsp.Put({r, rsp});
        },
        true, &user);
    EXPECT_EQ(result, 0);
    const auto rsp = s_rsp.Take();
    ASSERT_TRUE(rsp);
    EXPECT_EQ(rsp->first, 0);
    EXPECT_EQ(rsp->second.pUser, &user);
    // Three entries for two files: the third is dropped (logged); the two files hold the decoded lists.
    ASSERT_EQ(rsp->second.rspList.size(), 2u);
    EXPECT_EQ(rsp->second.rspList[0].fileSize, "4294967296");
    EXPECT_EQ(rsp->second.rspList[0].localPath, m_dir.File("one"));
    EXPECT_EQ(rsp->second.rspList[1].localPath, m_dir.File("two"));
    EXPECT_EQ(testsupport::ReadFile(m_dir.File("one")), sig1);
    EXPECT_EQ(testsupport::ReadFile(m_dir.File("two")), ""); // no list: emptied

    const std::string doc = LastDocument();
    EXPECT_EQ(ChildNames(doc, {"syncUploadFileReq"}),
              (std::vector<std::string>{"account", "uploadFileInfoList", "syncType"}));
    // The same element as in the first upload step but in another order: updateContentID stands
    // before resCID here and after digest there.
    EXPECT_EQ(ChildNames(doc, {"syncUploadFileReq", "uploadFileInfoList", "uploadContentInfo"}),
              (std::vector<std::string>{"contentName", "contentSize", "contentDesc", "contentTAGList",
                                        "comlexFlag", "comlexCID", "updateContentID", "resCID", "digest",
                                        "fileEtag", "fileVersion"}));
    EXPECT_NE(doc.find("<updateContentID>C1</updateContentID>"), std::string::npos);
    EXPECT_EQ(doc.find("never"), std::string::npos);

    // A checksum file that cannot be written fails the call: nobody compares against a missing list.
    param.localPaths = {m_dir.File("no/such/folder/one")};
    m_server.SetReply("<result resultCode=\"0\"><syncUploadFileRes><syncUploadRspList><syncUlDlRsp>"
                      "<contentID>C1</contentID><fileCheckSumList>eA==</fileCheckSumList></syncUlDlRsp>"
                      "</syncUploadRspList></syncUploadFileRes></result>");
    EXPECT_EQ(CIUploadAndDownload::syncUploadFile(param, nullptr, false, nullptr), -1);

    // No local file for the first entry: the list ends there, empty.
    param.localPaths.clear();
    m_server.SetReply(
        "<result resultCode=\"0\"><syncUploadFileRes><syncUploadRspList><syncUlDlRsp>"
        "<contentID>C1</contentID></syncUlDlRsp></syncUploadRspList></syncUploadFileRes></result>");
    EXPECT_EQ(CIUploadAndDownload::syncUploadFile(
                  param,
                  [](int r, const SyncFileRsp& rsp) {
                      s_rsp.Put({r, rsp});
                  },
                  false, nullptr),
              0);
    const auto none = s_rsp.Take();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->second.rspList.empty());

    // A missing list element, an empty request list, and no callback at all.
    m_server.SetReply("<result resultCode=\"0\"><syncDownloadFileRes/></result>");
    SyncDownloadFilePara down;
    // A reply of code 0 whose list element is missing is -50, not an empty success. The request
    // itself still writes its empty list, with length 0.
    EXPECT_EQ(CIUploadAndDownload::syncDownloadFile(down, nullptr, false, nullptr), -50);
    EXPECT_NE(LastDocument().find("<downloadFileInfoList length=\"0\""), std::string::npos);
}

// The upload servlet posts a prepared local file as it is and reads a content id from the reply.
// The download servlet asks with an XML document and saves the answer as it comes into a local
// file, boundary lines included.
TEST_F(UploadAndDownloadFrame, ServletsOnTheWire)
{
    testsupport::WriteFile(m_dir.File("doc"), "--B\r\nbody\r\n--B--");
    SyncUploadServletPara up;
    up.url = m_server.Url() + "/servlet/up?taskID=1";
    up.boundary = "B";
    up.localFile = m_dir.File("doc");
    // The callback runs for failures too, with an empty contentID. Each round first sets "unset",
    // so a callback that was skipped cannot pass for one that delivered an empty id.
    const struct
    {
        const char* reply;
        int expected;
        const char* contentID;
    } replies[] = {
        {"<result resultCode=\"0\"><syncUploadRsp><contentID>C9</contentID></syncUploadRsp></result>", 0,
         "C9"},
        {"", -50, ""}, // an empty reply says nothing about the new version
        {"<result resultCode=\"0\"/>", -1, ""},
        {"<result resultCode=\"5\"/>", 5, ""},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.reply);
        m_server.SetReply(r.reply);
        static std::string s_content;
        s_content = "unset";
        EXPECT_EQ(
            CIUploadAndDownload::SyncUploadServlet(
                up, [](int, const SyncUploadServletRsp& rsp) { s_content = rsp.contentID; }, false, nullptr),
            r.expected);
        EXPECT_EQ(s_content, r.contentID);
    }
    const servertest::CapturedRequest sent = m_server.Requests().back();
    EXPECT_EQ(sent.requestLine, "POST /servlet/up?taskID=1 HTTP/1.1");
    EXPECT_EQ(sent.body, "--B\r\nbody\r\n--B--");
    // The file is 16 bytes long: 3 for "--B", 2 for the line end, 4 for "body", 2 for the line end
    // and 5 for "--B--". The range is counted from 0 and so ends at 15.
    EXPECT_EQ(HeaderValue(sent.head, "X-Content-Size"), "16");
    EXPECT_EQ(HeaderValue(sent.head, "Range"), "bytes=0-15");
    EXPECT_EQ(sent.head.find("Authorization"), std::string::npos); // the class block is not sent
    EXPECT_EQ(CIUploadAndDownload::SyncUploadServlet({m_server.Url(), "B", m_dir.File("none"), false},
                                                     nullptr, false, nullptr),
              -1);

    m_server.SetReply("--x\r\nRange: bytes=0-1\r\n\r\nab\r\n--x--");
    // The saved answer is shorter than these 100 bytes. If the file were overwritten without being
    // cut, a tail of "z" would remain and the comparison below would fail.
    testsupport::WriteFile(m_dir.File("answer"), std::string(100, 'z')); // stale and longer
    SyncDownloadServletPara down;
    down.localFile = m_dir.File("answer");
    down.url = m_server.Url() + "/servlet/down";
    down.completed = true;
    // The second range begins at 2^32 and covers 100 bytes (4294967395 - 4294967296 + 1), which
    // shows that offsets are written out in 64 bits.
    down.diffRangeList = {{0, 1}, {4294967296LL, 4294967395LL}};
    down.ignoreEvent = true;
    int user = 0;
    static servertest::CDelivery<std::pair<int, SyncDownloadServletRsp>> s_down;
    EXPECT_EQ(CIUploadAndDownload::SyncDownloadServlet(
                  down,
                  [](int r, const SyncDownloadServletRsp& rsp) {
                      s_down.Put({r, rsp});
                  },
                  false, &user),
              0);
    const auto got = s_down.Take();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, 0);
    EXPECT_EQ(got->second.pUser, &user);
    EXPECT_EQ(got->second.localFile, m_dir.File("answer"));
    EXPECT_EQ(testsupport::ReadFile(m_dir.File("answer")), "--x\r\nRange: bytes=0-1\r\n\r\nab\r\n--x--");
    const servertest::CapturedRequest asked = m_server.Requests().back();
    EXPECT_EQ(asked.requestLine, "GET /servlet/down HTTP/1.1");
    EXPECT_NE(asked.head.find("x-EventID:IGNORE_EVENT\r\n"), std::string::npos);
    // Unlike the upload servlet, this request carries the session's header block and with it the
    // account's credentials.
    EXPECT_NE(asked.head.find("Authorization:Basic "), std::string::npos);
    const std::string doc = asked.body.substr(std::string(kProlog).size());
    EXPECT_NE(doc.find("<diffRange>4294967296-4294967395</diffRange>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<diffRangeList length=\"2\""), std::string::npos);
    EXPECT_NE(doc.find("<completed>1</completed>"), std::string::npos);

    // The asynchronous form completes through the callback too.
    EXPECT_EQ(CIUploadAndDownload::SyncDownloadServlet(
                  down,
                  [](int r, const SyncDownloadServletRsp& rsp) {
                      s_down.Put({r, rsp});
                  },
                  true, &user),
              0);
    const auto later = s_down.Take();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->first, 0);
}

TEST_F(UploadAndDownloadFrame, OfflineBodiesEscapeTheirValues)
{
    m_server.SetReply("<result resultCode=\"0\"/>");
    // These bodies start with double quotes and no line end after the prolog. The whole text is
    // compared, down to the CRLF that the update body has at its end and the add body does not.
    const char* offlineProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    ADDOFFLINERET added;
    EXPECT_EQ(CIUploadAndDownload::addOffLineTask({kUser, "http://web.example/file.zip"}, added, false), 0);
    EXPECT_EQ(LastDocument(offlineProlog),
              std::string("<addOffLineTask><MSISDN>") + kUser +
                  "</MSISDN><url>http://web.example/file.zip</url></addOffLineTask>");
    // The address holds the characters that would break the document: left as they are, "&" would
    // start an entity and "<2>" an element.
    EXPECT_EQ(CIUploadAndDownload::addOffLineTask({kUser, "http://w/?a=1&b=<2>"}, added, false), 0);
    EXPECT_NE(LastDocument(offlineProlog).find("<url>http://w/?a=1&amp;b=&lt;2&gt;</url>"),
              std::string::npos);

    UPDATEOFFLINERET updated;
    EXPECT_EQ(CIUploadAndDownload::updateOffLineTask({{}, kUser, 3}, updated, false), 0);
    EXPECT_EQ(LastDocument(offlineProlog), std::string("<updateOffLineTask><MSISDN>") + kUser +
                                               "</MSISDN><array length=\"0\"></array><state>3</state>"
                                               "</updateOffLineTask>\r\n");

    std::vector<OFFLINE> list;
    const std::string three =
        "<result resultCode=\"0\"><array length=\"3\"><offLine><contentID>1</contentID>"
        "<dlUrl>x</dlUrl><decodeUrl>d</decodeUrl></offLine><offLine/><offLine/></array></result>";
    // The reply announces three entries and holds three: 1. The next one announces three and holds
    // two: 0, yet both are appended, which makes 3 + 2 = 5. The dlUrl of the first entry is not
    // taken over, while decodeUrl is.
    EXPECT_EQ(CIUploadAndDownload::ParseGetOfflineResponse(three, list), 1);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].dlUrl.empty());
    EXPECT_EQ(list[0].decodeUrl, "d");
    EXPECT_EQ(CIUploadAndDownload::ParseGetOfflineResponse(
                  "<result resultCode=\"0\"><array length=\"3\"><offLine/><offLine/></array></result>", list),
              0);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(CIUploadAndDownload::ParseGetOfflineResponse("", list), -50);
}

TEST_F(UploadAndDownloadFrame, FormPostsEncodeEveryValue)
{
    m_server.SetReply("<root><code>0</code></root>");
    tagFeedbackParam feedback;
    feedback.product = "brindle";
    feedback.clientType = "PC";
    // Chosen so that a value sent unencoded would fall apart: the body would then hold a second
    // field "token=x", and the content would end at "broken".
    feedback.content = "slow & broken&token=x";
    feedback.token = kToken;
    feedback.serverUrl = m_server.Url();
    EXPECT_EQ(CIUploadAndDownload::FeedBack(feedback, false), 0);
    const servertest::CapturedRequest sent = m_server.Requests().back();
    EXPECT_EQ(sent.requestLine, "POST /marketPlat/feedback.action HTTP/1.1");
    const auto form = FormOf(sent.body);
    EXPECT_EQ(form.at("content"), "slow & broken&token=x");
    EXPECT_EQ(form.at("token"), kToken);
    EXPECT_EQ(form.count("device") + form.count("browser"), 0u); // empty: left out
    EXPECT_EQ(form.count("os"), 1u);
    // The asynchronous form is refused with -1; this post is made in the blocking way.
    EXPECT_EQ(CIUploadAndDownload::FeedBack(feedback, true), -1);

    // A code of 0 is not enough for success: without a result, or with an empty one, the call
    // gives -1. Another code is passed through (12), and text that cannot be read is -1 as well.
    const struct
    {
        const char* reply;
        int expected;
    } logReplies[] = {
        {"<root><code>0</code><result><url>http://u?x=1&amp;taskID=T</url><fileId>F</fileId><taskId>T</"
         "taskId>"
         "</result></root>",
         0},
        {"<root><code>0</code></root>", -1}, // no result
        {"<root><code>12</code></root>", 12},
        {"<root><result/><code>0</code></root>", -1},
        {"garbage", -1},
    };
    tagUploadLogRequestParam log;
    log.fileName = "logs 1.zip";
    log.token = kToken;
    log.serverUrl = m_server.Url();
    for (const auto& r : logReplies) {
        SCOPED_TRACE(r.reply);
        m_server.SetReply(r.reply);
        tagUploadLogRequestRet ret;
        EXPECT_EQ(CIUploadAndDownload::UploadLogFileRequest(log, ret, false), r.expected);
        if (r.expected == 0) {
            EXPECT_EQ(ret.url, "http://u?x=1&taskID=T");
            EXPECT_EQ(ret.fileId, "F");
        }
    }
    EXPECT_EQ(FormOf(m_server.Requests().back().body).at("fileName"), "logs 1.zip");
    // Decoding alone would not notice a raw blank, as it would come through unchanged. So the body
    // is searched for one separately.
    EXPECT_EQ(m_server.Requests().back().body.find(' '), std::string::npos);
}

// The completion handlers are called directly with a null callback. There is nothing to compare
// afterwards: the test passes if none of them calls through the null pointer.
TEST_F(UploadAndDownloadFrame, CompletionsWithoutACallbackAreSkipped)
{
    const std::string reply = "<result resultCode=\"0\"/>";
    CIUploadAndDownload::PcUploadFileRequestCallBack(reply, 0, nullptr);
    CIUploadAndDownload::getUploadTaskCallback(reply, 0, nullptr);
    CIUploadAndDownload::delUploadTaskCallback(reply, -1, nullptr);
    SyncUploadServletPara up;
    testsupport::WriteFile(m_dir.File("doc"), "x");
    up.url = m_server.Url();
    up.localFile = m_dir.File("doc");
    // An empty syncUploadRsp element is enough for 0. The servlet test above gets -1 when the
    // element is missing altogether.
    m_server.SetReply("<result resultCode=\"0\"><syncUploadRsp/></result>");
    EXPECT_EQ(CIUploadAndDownload::SyncUploadServlet(up, nullptr, false, nullptr), 0);
}

// Shared by the five callbacks of the next test. Each compares what it received on the spot and
// puts 0 for a match and 1 otherwise, so one type of delivery serves five signatures. Each result
// must be taken before the next call, or two of them could be mixed up.
servertest::CDelivery<int> g_async;

TEST_F(UploadAndDownloadFrame, AsynchronousFormsCompleteThroughTheDispatcher)
{
    using Tasks = std::vector<tagUploadTaskInfo>;
    const CIUploadAndDownload::UploadTaskCallback onTasks = [](int r, Tasks& tasks) {
        g_async.Put(r == 0 && tasks.size() == 1 && tasks[0].taskID == "T" ? 0 : 1);
    };
    const CIUploadAndDownload::DelTaskCallback onDeleted = [](int& r) { g_async.Put(r == 7 ? 0 : 1); };
    const CIUploadAndDownload::DownloadUrlCallback onUrl = [](int r, const RealUrls& urls) {
        g_async.Put(r == 0 && urls.String == "http://h/u" ? 0 : 1);
    };
    void (*onRequest)(int, const tagDownloadRequestRet&) = [](int r, const tagDownloadRequestRet& ret) {
        g_async.Put(r == 0 && ret.String == "http://h/u" && ret.lpFunction != nullptr ? 0 : 1);
    };
    const CIUploadAndDownload::SyncUploadServletCallback onServlet = [](int r,
                                                                        const SyncUploadServletRsp& rsp) {
        g_async.Put(r == 0 && rsp.contentID == "C" && rsp.pUser == &g_async ? 0 : 1);
    };
    // The cast to void* drops the signature, so the compiler cannot notice a callback registered
    // under the wrong kind. The pairing of function and kind in these five lines has to be kept
    // right by hand.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(onTasks), EN_UPLOAD_GET_TASK_INFO);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(onDeleted), EN_UPLOAD_DELETE_TASK);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(onUrl), EN_DOWNLOAD_GETURL);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(onRequest), EN_DOWNLOAD_DOWNLOADREQUEST);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(onServlet), EN_SYNC_UPLOAD_SERVLET);

    m_server.SetReply(
        "<result resultCode=\"0\"><array><uploadTaskInfo><taskID>T</taskID></uploadTaskInfo></array>"
        "</result>");
    Tasks unused;
    // The vector is not looked at afterwards: in the asynchronous form the tasks reach the
    // callback, and the return value 0 says just that the request was started.
    ASSERT_EQ(CIUploadAndDownload::syncUploadTaskInfo({}, unused, onTasks), 0);
    EXPECT_EQ(g_async.Take(), 0);
    m_server.SetReply("<result resultCode=\"7\"/>");
    // The server answers 7, yet the call returns 0. The code arrives in the callback, which is why
    // onDeleted treats 7 as the match.
    ASSERT_EQ(CIUploadAndDownload::delUploadTask(kUser, "T", "f", "", onDeleted, true), 0);
    EXPECT_EQ(g_async.Take(), 0);
    m_server.SetReply("<result resultCode=\"0\"><String>http://h/u</String></result>");
    ASSERT_EQ(CIUploadAndDownload::getDownloadUrl({}, onUrl, true), 0);
    EXPECT_EQ(g_async.Take(), 0);
    tagDownloadRequestRet request;
    request.lpFunction = onRequest;
    ASSERT_EQ(CIUploadAndDownload::downloadRequest({}, request, true), 0);
    EXPECT_EQ(g_async.Take(), 0);
    m_server.SetReply(
        "<result resultCode=\"0\"><syncUploadRsp><contentID>C</contentID></syncUploadRsp></result>");
    testsupport::WriteFile(m_dir.File("doc"), "--B--");
    ASSERT_EQ(CIUploadAndDownload::SyncUploadServlet({m_server.Url(), "B", m_dir.File("doc"), false},
                                                     onServlet, true, &g_async),
              0);
    EXPECT_EQ(g_async.Take(), 0);
    // One request for each of the five calls above.
    EXPECT_TRUE(m_server.WaitFor(5));
}

// Runs in a fresh process (the class stays initialised for the life of a process once init ran): the
// guarded operations refuse with their values and send nothing.
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // Comes first because the checks after it mean something only while the class has not been
    // initialised. If the flag were set already, the calls would get past their guards.
    expect(!CUploadAndDownloadProbe::Session().m_bIsInit, "not initialised at start");
    tagPcUploadFileRequestRet upload;
    expect(CIUploadAndDownload::PcUploadFileRequest({}, upload, false) == -1, "PcUploadFileRequest -1");
    std::vector<tagUploadTaskInfo> tasks;
    expect(CIUploadAndDownload::syncUploadTaskInfo({}, tasks, nullptr) == -1, "syncUploadTaskInfo -1");
    expect(CIUploadAndDownload::delUploadTask("a", "t", "f", "", nullptr, false) == -1, "delUploadTask -1");
    tagDownloadRequestRet download;
    expect(CIUploadAndDownload::downloadRequest({}, download, false) == -1, "downloadRequest -1");
    SyncUploadFileParam up;
    // The two sync-disk calls answer -2 where the other guarded ones answer -1, so a caller that
    // tests for one value would miss the other.
    expect(CIUploadAndDownload::syncUploadFile(up, nullptr, false, nullptr) == -2, "syncUploadFile -2");
    SyncDownloadFilePara down;
    expect(CIUploadAndDownload::syncDownloadFile(down, nullptr, false, nullptr) == -2, "syncDownloadFile -2");
    // These have no guard of their own: the session's empty address makes the exchange fail, and the
    // failure is never read as a success.
    expect(CIUploadAndDownload::getDownloadUrl({}, nullptr, false) < 0, "getDownloadUrl fails");
    ADDOFFLINERET added;
    expect(CIUploadAndDownload::addOffLineTask({"a", "http://x/y"}, added, false) < 0,
           "addOffLineTask fails");
    GETOFFLINERET listed;
    expect(CIUploadAndDownload::getOffLine({"a", 0, 1, 10}, listed, false) < 0, "getOffLine fails");
    UPDATEOFFLINERET updated;
    expect(CIUploadAndDownload::updateOffLineTask({{}, "a", 1}, updated, false) < 0,
           "updateOffLineTask fails");
}

// A plain TEST, not one on the fixture above, whose SetUp would initialise the class first.
TEST(UploadAndDownloadBeforeInit, RefusesWithoutSending)
{
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

// Asynchronous completions are looked up by kind in the dispatch table. A kind added to this class
// needs a row there and an entry in this list; without a row FindDispatchEntry returns null.
TEST(UploadAndDownloadDispatch, EveryKindOfTheClassHasItsRow)
{
    for (const EN_CALLBACK kind : {EN_UPLOAD_UPLOAD_FILE, EN_UPLOAD_GET_TASK_INFO, EN_UPLOAD_DELETE_TASK,
                                   EN_UPLOAD_SYNC_FILE, EN_OFFLINE_ADD, EN_OFFLINE_GET, EN_OFFLINE_UPDATE,
                                   EN_DOWNLOAD_GETURL, EN_DOWNLOAD_DOWNLOADREQUEST, EN_SYNC_UPLOAD_SERVLET})
        EXPECT_NE(FindDispatchEntry(kind), nullptr) << kind;
    // The download servlet completes by its own callback, never through the dispatcher.
    EXPECT_EQ(FindDispatchEntry(EN_SYNC_DOWNLOAD_SERVLET), nullptr);
}

} // namespace
