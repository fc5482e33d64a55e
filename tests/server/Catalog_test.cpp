// CICatalog's frame without the local cloud: the header block its init builds (byte for byte, with and
// without session id and device id), the init through CAas::InitServer's list, the guard before the
// first init, and the requests as they arrive at a capture server (documents, header lines, the
// blocking form's reading of the reply, transport failures).
#include "CaptureServer.h"
#include "CatalogProbe.h"
#include "FreshProcess.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/ServerInits.h"
#include "platform/markup/Markup.h"
#include "support/Http.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks CICatalog from both ends: the CatalogFrame tests read the header block that init stores,
// and the CatalogWire tests send requests built on that block to a capture server and compare what
// arrives. The session belongs to the class and not to an object, so a later init replaces the
// URL, credential and ids of an earlier one, and the tests initialise again before they look at
// it. The state before the first init cannot be had again in the same process, which is why that
// check runs in one of its own.
const char* const kUser = "13800138000";
const char* const kToken = "5F0C3A9B7E21D4C68A1F0B2E3D4C5A69";
const char* const kOtherToken = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
// Compared byte for byte, so the single quotes, the space before the closing mark and the CRLF all
// count. Its length is also where the tests cut a body to get at the bare document.
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n";

using testsupport::Base64;

using servertest::ChildNames;

class CatalogFrame : public servertest::WireSuite
{
protected:
    // GoogleTest runs this once per suite, so once for CatalogFrame and once more for CatalogWire,
    // which inherits it. Both tokens are handed over because the re-init test signs in with the
    // second one.
    static void SetUpTestSuite() { StartClient({kToken, kOtherToken}, "IsCompressHttp=1\n"); }
};

TEST_F(CatalogFrame, HeaderBlockByteForByte)
{
    // The block ends with these two CAas lines. The channel line is pinned to its literal below,
    // which leaves the user agent as the one part taken over unchecked.
    const std::string identity = CAas::GetChannelSrcHeader() + CAas::GetUserAgent();
    ASSERT_EQ(CAas::GetChannelSrcHeader(), "x-orvenna-channelSrc:3100\r\n");
    const std::string authorization =
        "Authorization:Basic " + Base64(std::string("pc:") + kUser + ":" + kToken);
    struct tagCase
    {
        const char* sessionId;
        const char* deviceId;
        std::string expected;
    };
    // The two ids behave differently when empty: without a session id its line is left out, while
    // the x-deviceID line stays with an empty value. When both are present the session line comes
    // first.
    const tagCase cases[] = {
        {"", "",
         "Content-Type: text/xml\r\n" + authorization + "\r\npragma: no-cache\r\nx-deviceID: \r\n" +
             "Accept: text/xml\r\n" + identity},
        {"", "PC-1F2E",
         "Content-Type: text/xml\r\n" + authorization +
             "\r\npragma: no-cache\r\nx-deviceID: PC-1F2E\r\nAccept: text/xml\r\n" + identity},
        {"SID42", "",
         "Content-Type: text/xml\r\n" + authorization +
             "\r\npragma: no-cache\r\nx-app-sessionid: SID42\r\nx-deviceID: \r\nAccept: text/xml\r\n" +
             identity},
        {"SID42", "PC-1F2E",
         "Content-Type: text/xml\r\n" + authorization +
             "\r\npragma: no-cache\r\nx-app-sessionid: SID42\r\nx-deviceID: PC-1F2E\r\nAccept: text/xml\r\n" +
             identity},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "session '" << c.sessionId << "', device '" << c.deviceId << "'");
        // The device id goes before the session id here, the reverse of the order in tagCase. Both
        // are strings, so a swap would compile and show up only in the compared block.
        CICatalog::init(kUser, "http://ose.example", kToken, c.deviceId, c.sessionId);
        const tagServerBlock block = CCatalogProbe::Session();
        EXPECT_EQ(block.m_strHttpHeader, c.expected);
        EXPECT_EQ(block.m_strUser, kUser);
        EXPECT_EQ(block.m_strOseUrl, "http://ose.example");
        EXPECT_TRUE(block.m_bIsInit);
    }
    // A credential of a known form, so the Base64 itself is checked too.
    CICatalog::init("u", "http://ose.example", "tk", "", "");
    // The credential is "pc:u:tk", seven bytes: "pc:" gives cGM6, "u:t" gives dTp0 and the single
    // "k" gives aw==, padding included.
    const std::string start =
        "Content-Type: text/xml\r\nAuthorization:Basic cGM6dTp0aw==\r\npragma: no-cache\r\n";
    // Compares the front of the block alone, since the device, Accept and CAas lines that follow
    // are covered by the cases above.
    EXPECT_EQ(CCatalogProbe::Session().m_strHttpHeader.substr(0, start.size()), start);
    // Comes last so that the log lines of all five init calls above are included.
    EXPECT_TRUE(servertest::SecretsInLogs().empty());
}

TEST_F(CatalogFrame, ReinitialisedWithEverySessionThroughTheServerList)
{
    const std::vector<std::string> names = CServerInits::Names();
    const auto user = std::find(names.begin(), names.end(), "CIUser");
    const auto catalog = std::find(names.begin(), names.end(), "CICatalog");
    // Only the catalog position needs this check. If CIUser were missing, its position would be
    // end(), which is not below the catalog's, and the order check would fail by itself; a missing
    // CICatalog would let it pass.
    ASSERT_NE(catalog, names.end());
    EXPECT_LT(user, catalog); // slot order

    InitEveryClass(kUser, "http://second.example", kOtherToken, "DEV9");
    const tagServerBlock block = CCatalogProbe::Session();
    EXPECT_EQ(block.m_strOseUrl, "http://second.example");
    // The other token sets this session apart from one left by an earlier init with kToken.
    EXPECT_NE(block.m_strHttpHeader.find(Base64(std::string("pc:") + kUser + ":" + kOtherToken)),
              std::string::npos);
    EXPECT_NE(block.m_strHttpHeader.find("x-deviceID: DEV9\r\n"), std::string::npos);
    // InitEveryClass is given no session id, so the line has to be absent, as for an empty id
    // passed to init.
    EXPECT_EQ(block.m_strHttpHeader.find("x-app-sessionid"), std::string::npos);
}

// Runs in a fresh process (the class is initialised once for the life of a process): every listing
// refuses with its own value, writes nothing into the record and starts nothing.
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // Comes first because the refusals below mean nothing if the class is already initialised.
    expect(!CCatalogProbe::Session().m_bIsInit, "not initialised at start");
    tagGetDiskParam page;
    tagGetDiskRet pageRet;
    // A marker value: it shows that a refused call neither fills nor clears the record.
    pageRet.nodeCount = "kept";
    // The refusal value depends on the method: GetDisk and GetRecursiveDisk give -2,
    // GetWholeCatalog and syncDirFileInfo give -1. The first two take the blocking form when the
    // function is null, the other two choose it by a bool.
    expect(CICatalog::GetDisk(page, pageRet, nullptr, nullptr) == -2, "GetDisk blocking -2");
    expect(CICatalog::GetDisk(page, pageRet, &servertest::NeverCalled<tagGetDiskRet>, nullptr) == -2,
           "GetDisk async -2");
    expect(pageRet.nodeCount == "kept", "GetDisk leaves the record");
    tagGetRecursiveDiskRet recursive;
    expect(CICatalog::GetRecursiveDisk({}, recursive, nullptr, nullptr) == -2, "GetRecursiveDisk -2");
    tagGetWholeCatalogRet whole;
    expect(CICatalog::GetWholeCatalog({}, whole, false, nullptr) == -1, "GetWholeCatalog blocking -1");
    expect(CICatalog::GetWholeCatalog({}, whole, true, nullptr) == -1, "GetWholeCatalog async -1");
    tagSyncDirFileInfoRet sync;
    expect(CICatalog::syncDirFileInfo({}, sync, false, nullptr) == -1, "syncDirFileInfo blocking -1");
    expect(CICatalog::syncDirFileInfo({}, sync, true, nullptr) == -1, "syncDirFileInfo async -1");
    expect(servertest::SdkLogText().find("Not Init!") != std::string::npos, "\"Not Init!\" logged");
}

TEST(CatalogBeforeInit, RefusesWithoutSending)
{
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

class CatalogWire : public CatalogFrame
{
protected:
    // Each test gets a new fixture object and with it a new server, so the session must be pointed
    // at that server's URL again before a request is made.
    void SetUp() override { CICatalog::init(kUser, m_server.Url(), kToken, "PC-1F2E", ""); }

    servertest::CaptureServer m_server;
};

TEST_F(CatalogWire, PageRequestDocumentAndHeader)
{
    m_server.SetReply(
        "<result resultCode=\"0\"><getDiskResult><parentCatalogID>P</parentCatalogID>"
        "<nodeCount>1</nodeCount><catalogList><catalogInfo><catalogID>C1</catalogID></catalogInfo>"
        "</catalogList><contentList/></getDiskResult></result>");
    tagGetDiskParam param;
    param.MSISDN = kUser;
    param.catalogID = "00019700101000000001";
    param.startNumber = "1";
    param.endNumber = "200";
    // The spare fields are filled so that they would be noticed in the body if the request wrote
    // them.
    param.spare = "SPARE-NOT-SENT";
    param.spareFlag = true;
    tagGetDiskRet ret;
    ASSERT_EQ(CICatalog::GetDisk(param, ret, nullptr, nullptr), 0);
    ASSERT_EQ(ret.catalogList.size(), 1u);
    EXPECT_EQ(ret.catalogList[0].catalogID, "C1");
    EXPECT_EQ(ret.parentCatalogID, "P");

    // A non-empty path adds one element behind the usual twelve, which the second request shows.
    param.path = "/docs";
    ASSERT_EQ(CICatalog::GetDisk(param, ret, nullptr, nullptr), 0);
    EXPECT_EQ(ret.catalogList.size(), 2u); // appended behind the first page

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const servertest::CapturedRequest& first = requests[0];
    EXPECT_EQ(first.requestLine, "POST /devapp/ICatalog HTTP/1.1");
    // rfind from position 0 is a test for "starts with". It asserts because the cuts below rely on
    // the prolog being there.
    ASSERT_EQ(first.body.rfind(kProlog, 0), 0u) << first.body;
    // Eight of these twelve are not set by the test; their elements are written all the same, in
    // this order.
    const std::vector<std::string> sent = {"MSISDN",          "catalogID",       "entryShareCatalogID",
                                           "filterType",      "catalogSortType", "contentType",
                                           "contentSortType", "sortDirection",   "startNumber",
                                           "endNumber",       "channelList",     "catalogType"};
    EXPECT_EQ(ChildNames(first.body.substr(std::string(kProlog).size())), sent);
    EXPECT_EQ(first.body.find("SPARE-NOT-SENT"), std::string::npos);
    std::vector<std::string> withPath = sent;
    withPath.push_back("path");
    EXPECT_EQ(ChildNames(requests[1].body.substr(std::string(kProlog).size())), withPath);

    // Every line of the block goes out as it stands; the transport adds no device or channel line.
    const std::string block = CCatalogProbe::Session().m_strHttpHeader;
    // Takes the block line by line, CRLF included, and looks for each piece anywhere in the head,
    // so the order of lines is not checked here. The walk counts on the block ending in CRLF,
    // which brings the last step to block.size().
    for (size_t at = 0; at < block.size();) {
        const size_t end = block.find("\r\n", at) + 2;
        EXPECT_NE(first.head.find(block.substr(at, end - at)), std::string::npos)
            << block.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(first.head.find("x-EventID"), std::string::npos);
}

TEST_F(CatalogWire, WrappedRequestDocuments)
{
    tagSyncDirFileInfoParam sync;
    sync.account = kUser;
    sync.catalogIDList = {"100201", "100202"};
    sync.syncToken = "17";
    tagSyncDirFileInfoRet syncRet;
    EXPECT_EQ(CICatalog::syncDirFileInfo(sync, syncRet, false, nullptr), -50); // the reply lacks the part

    tagGetRecursiveDiskParam recursive;
    recursive.depth = "3";
    tagGetRecursiveDiskRet recursiveRet;
    EXPECT_EQ(CICatalog::GetRecursiveDisk(recursive, recursiveRet, nullptr, nullptr), -50);

    tagGetWholeCatalogParam whole;
    whole.ownerMSISDN = kUser;
    tagGetWholeCatalogRet wholeRet;
    EXPECT_EQ(CICatalog::GetWholeCatalog(whole, wholeRet, false, nullptr), 0); // no tree: nothing to read

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const size_t prolog = std::string(kProlog).size();
    // The second argument names the wrapper to step into, so the names listed are those inside
    // syncDirFileInfoReq and not the root's own child.
    EXPECT_EQ(ChildNames(requests[0].body.substr(prolog), {"syncDirFileInfoReq"}),
              (std::vector<std::string>{"account", "catalogIDList", "syncToken"}));
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc(requests[0].body.substr(prolog)));
    ASSERT_TRUE(xml.FindElem("syncDirFileInfo") && xml.FindChildElem("syncDirFileInfoReq"));
    // IntoElem makes the child just found the current element; the next FindChildElem then
    // searches inside it. The same step is repeated for the list below.
    xml.IntoElem();
    ASSERT_TRUE(xml.FindChildElem("catalogIDList"));
    // The length attribute is the number of ids, two for "100201" and "100202".
    EXPECT_EQ(xml.GetChildAttrib("length"), "2");
    xml.IntoElem();
    std::vector<std::string> ids;
    // Each call moves on to the next catalogID and returns false after the last, which ends the
    // loop.
    while (xml.FindChildElem("catalogID"))
        ids.push_back(xml.GetChildData());
    EXPECT_EQ(ids, sync.catalogIDList);

    EXPECT_EQ(ChildNames(requests[1].body.substr(prolog), {"getRecursiveDiskReq"}),
              (std::vector<std::string>{"account", "catalogID", "catalogSortType", "contentSortType",
                                        "sortDirection", "depth"}));
    // This document has no wrapper: its element sits directly under the root.
    EXPECT_EQ(ChildNames(requests[2].body.substr(prolog)), (std::vector<std::string>{"ownerMSISDN"}));
}

TEST_F(CatalogWire, BlockingReadsTheReplyOnceAndKeepsTheRecordOnRefusal)
{
    // nodeCount says 2 while the list holds one entry, so the count of files read must come from
    // the elements.
    const char* const page =
        "<result resultCode=\"0\"><getDiskResult><parentCatalogID>P</parentCatalogID>"
        "<nodeCount>2</nodeCount><contentList><contentInfo><contentName>名字.txt</contentName>"
        "</contentInfo></contentList></getDiskResult></result>";
    struct tagCase
    {
        std::string reply;
        int result;
        size_t files;
    };
    // A numeric code from the server is returned as it is, and its payload stays unread: the 9 in
    // the refused reply must not reach the record. Replies without a usable code all end as -50.
    const tagCase cases[] = {
        {page, 0, 1},
        {"<result resultCode=\"204009406\" desc=\"no such folder\"><getDiskResult><nodeCount>9</nodeCount>"
         "</getDiskResult></result>",
         204009406, 0},
        {"<result><getDiskResult/></result>", -50, 0},                 // no resultCode: not a success
        {"<result resultCode=\"\"><getDiskResult/></result>", -50, 0}, // empty code
        {"<result resultCode=\"ok\"><getDiskResult/></result>", -50, 0},
        {"<html>busy</html>", -50, 0},
        {"", -50, 0},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.reply);
        m_server.SetReply(c.reply);
        tagGetDiskRet ret;
        ret.nodeCount = "kept";
        EXPECT_EQ(CICatalog::GetDisk({}, ret, nullptr, nullptr), c.result);
        // GetDisk appends to the list, so a reply read twice would give 2 here instead of 1. It
        // asserts because the first entry is indexed below.
        ASSERT_EQ(ret.contentList.size(), c.files);
        if (c.result == 0) {
            EXPECT_EQ(ret.nodeCount, "2");
            EXPECT_EQ(ret.contentList[0].contentName, "名字.txt");
        } else {
            EXPECT_EQ(ret.nodeCount, "kept");
        }
    }
}

TEST_F(CatalogWire, TransportFailureIsReturnedAndNothingIsRead)
{
    std::string deadUrl;
    {
        servertest::CaptureServer gone; // its port is closed once it is destroyed
        deadUrl = gone.Url();
    }
    // Replaces the URL set by SetUp, whose server is still running and would answer.
    CICatalog::init(kUser, deadUrl, kToken, "", "");
    tagGetDiskRet ret;
    ret.nodeCount = "kept";
    const int result = CICatalog::GetDisk({}, ret, nullptr, nullptr);
    EXPECT_LT(result, 0);
    // -50 stands for a reply that cannot be read, so a failed connection has to give some other
    // negative value.
    EXPECT_NE(result, -50);
    EXPECT_EQ(ret.nodeCount, "kept");
    tagGetWholeCatalogRet whole;
    // A reply without a tree counts as 0 for this method, so the failed transport must be told
    // apart from an empty answer.
    EXPECT_LT(CICatalog::GetWholeCatalog({}, whole, false, nullptr), 0);
}

} // namespace
