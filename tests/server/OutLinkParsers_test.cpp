// CIOutLink without the local cloud: the header block, the guard before the first init, the request
// documents at a capture server (children in order, lists with "item" entries and their length, the
// device id of the three owner requests), the readers (any order inside records, the list order rules of
// a link level, sizes beyond 2 GiB, the 32-bit texts they pass through) and the completions through the
// dispatcher. Extraction codes never reach a log: neither the readers' own lines nor the transport's
// reply line, whose masking of a link change's "String" is checked here too.
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "ShareProbe.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/ServerCallBack.h"
#include "service/Redact.h"

#include <gtest/gtest.h>

namespace {

// CIOutLink is driven at three depths: whole calls against a capture server, readers given literal
// reply texts, and finished replies handed to registered callbacks. The wire tests need the client
// started once for the suite and an init before each test, because the header block is made from
// the arguments of that init. The reader tests need neither, as they pass text straight to the
// parse functions. The same return values run through all of them: -2 for a call before init, -50
// for a reply without a usable code or without the element the operation needs, and otherwise the
// code of the service.
const char* const kUser = "13800138000";
const char* const kToken = "7B2E1F0C3A9B7E21D4C68A1F0B2E3D4C";
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8'?>\r\n";
// Extraction codes of these tests: long enough to be searched for in the logs.
const char* const kCode = "Qz7xK2mPw9";
// Ten characters long, which is the number the masked form shows in the log test below.
const char* const kNewCode = "Vb4nR8tLs3";

std::vector<std::string> RequestChildren(const std::string& body, const char* request)
{
    // The prolog is cut off by length without being compared; a body shorter than the prolog would
    // make substr throw.
    return servertest::ChildNames(body.substr(std::string(kProlog).size()), {request});
}

class OutLinkWire : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken, kCode, kNewCode}); }

    // Each test has a new fixture object and so a new server, while the session set by init
    // outlives the test. Repeating the init points the client at the current server and undoes the
    // arguments another test used.
    void SetUp() override { CIOutLink::InitIOutLink(kUser, m_server.Url(), kToken, "PC-1F2E", ""); }

    servertest::CaptureServer m_server;
};

TEST_F(OutLinkWire, HeaderBlockHasNoAcceptLine)
{
    // Nothing is sent to this host, as only the header built from the arguments is read. The empty
    // device id still gets its line, just without a value.
    CIOutLink::InitIOutLink("u", "http://ose.example", "tk", "", "SID1");
    EXPECT_EQ(COutLinkProbe::Session().m_strHttpHeader,
              "Content-Type: text/xml\r\nAuthorization:Basic cGM6dTp0aw==\r\npragma: no-cache\r\n"
              "x-app-sessionid: SID1\r\nx-deviceID: \r\n" +
                  CAas::GetChannelSrcHeader() + CAas::GetUserAgent());
}

TEST_F(OutLinkWire, OwnerRequestsInOrderWithTheirDeviceIds)
{
    tagGetOutLinkParam create;
    create.account = kUser;
    create.encrypt = 1;
    create.coIDLst = {"200301", "200302"};
    // For this one request the value replaces the device id given at init. It travels in the
    // header, which is why the list of child elements expected below has no deviceID.
    create.deviceID = "VD-DEVICE-9";
    tagGetOutLinkRet created;
    EXPECT_EQ(CIOutLink::getOutLink(create, created, nullptr, nullptr), -50); // no getOutLinkRes

    tagDelOutLinkParam del;
    del.linkIDs = {"L1"};
    tagDelOutLinkRet deleted;
    // Deleting and changing need nothing but the result code, so a reply without an element of
    // their own is a success here.
    EXPECT_EQ(CIOutLink::delOutLink(del, deleted, nullptr), 0);

    tagModOutLinkReq mod;
    mod.linkID = "L1";
    mod.passwdOpr = 2;
    tagModOutLinkRes changed;
    EXPECT_EQ(CIOutLink::modOutLink(mod, changed, nullptr), 0);

    tagGetOutLinkLstReq list;
    list.eNum = 20;
    tagGetOutLinkLstRes listed;
    EXPECT_EQ(CIOutLink::getOutLinkLst(list, listed, nullptr), -50);

    // The two calls that returned -50 failed on the reply, after sending, so all four requests are
    // here in the order of the calls.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.requestLine, "POST /devapp/IOutLink HTTP/1.1");
        EXPECT_EQ(request.body.rfind(kProlog, 0), 0u) << request.body;
    }
    // Comparing vectors checks names and order together. Fields the caller left unset, such as
    // desc and viewerLst, still have their element.
    EXPECT_EQ(RequestChildren(requests[0].body, "getOutLinkReq"),
              (std::vector<std::string>{"account", "linkType", "encrypt", "coIDLst", "caIDLst", "pubType",
                                        "desc", "viewerLst", "dedicatedName"}));
    // The length attribute gives the number of item entries that follow, two for the two ids set
    // above.
    EXPECT_NE(requests[0].body.find("<coIDLst length=\"2\">\r\n<item>200301</item>\r\n<item>200302</item>"),
              std::string::npos);
    // An empty list is not left out; it is sent as a closed element of length 0.
    EXPECT_NE(requests[0].body.find("<caIDLst length=\"0\"/>"), std::string::npos);
    EXPECT_NE(requests[0].body.find("<pubType>1</pubType>"), std::string::npos); // the record's default
    EXPECT_NE(requests[0].head.find("x-deviceID: VD-DEVICE-9\r\n"), std::string::npos);
    EXPECT_EQ(RequestChildren(requests[1].body, "delOutLinkReq"),
              (std::vector<std::string>{"account", "linkIDs"}));
    // The delete record brings no device id, so the one from init is used.
    EXPECT_NE(requests[1].head.find("x-deviceID: PC-1F2E\r\n"), std::string::npos);
    EXPECT_EQ(RequestChildren(requests[2].body, "modOutLinkReq"),
              (std::vector<std::string>{"account", "linkID", "passwdOpr", "desc", "linkName"}));
    EXPECT_EQ(
        RequestChildren(requests[3].body, "getOutLinkLstReq"),
        (std::vector<std::string>{"account", "linkType", "srt", "srtDr", "bNum", "eNum", "bTime", "eTime"}));
    EXPECT_NE(requests[3].body.find("<eNum>20</eNum>"), std::string::npos);
}

TEST_F(OutLinkWire, VisitorRequestsInOrder)
{
    tagGetOutLinkInfoReq open;
    open.linkID = "L1";
    open.passwd = kCode;
    tagGetOutLinkInfoRes level;
    // All three visitor calls expect an element of their own in the reply and return -50 without
    // it; what matters here is the request each has sent.
    EXPECT_EQ(CIOutLink::getOutLinkInfo(open, level, nullptr), -50);
    tagDlFromOutLinkReq download;
    download.caIDLst = {"100201"};
    tagDlFromOutLinkRes address;
    EXPECT_EQ(CIOutLink::dlFromOutLink(download, address, nullptr), -50);
    tagDl2DFromOutLinkReq save;
    save.pCaID = "00019700101000000001";
    tagDl2DFromOutLinkRes saved;
    EXPECT_EQ(CIOutLink::dl2DFromOutLink(save, saved, nullptr), -50);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(RequestChildren(requests[0].body, "getOutLinkInfoReq"),
              (std::vector<std::string>{"account", "linkID", "passwd", "pCaID", "caSrt", "coSrt", "srtDr",
                                        "bNum", "eNum"}));
    EXPECT_EQ(RequestChildren(requests[1].body, "dlFromOutLinkReq"),
              (std::vector<std::string>{"account", "linkID", "coIDLst", "caIDLst"}));
    // Only folder ids were set for the download, so the file list goes out empty but present.
    EXPECT_NE(requests[1].body.find("<coIDLst length=\"0\"/>"), std::string::npos);
    EXPECT_EQ(RequestChildren(requests[2].body, "dl2DFromOutLinkReq"),
              (std::vector<std::string>{"account", "linkID", "pCaID", "coIDLst", "caIDLst"}));
}

void CheckBeforeInit(servertest::CChildChecks& expect)
{
    tagGetOutLinkRet created;
    // The refusal comes before the parameters matter, so default records are enough.
    expect(CIOutLink::getOutLink({}, created, nullptr, nullptr) == -2, "getOutLink -2");
    tagDelOutLinkRet deleted;
    expect(CIOutLink::delOutLink({}, deleted, nullptr) == -2, "delOutLink -2");
    tagModOutLinkRes changed;
    changed.String = "kept";
    // In the asynchronous form the refusal is returned directly, and the callback given here must
    // not run as well.
    expect(CIOutLink::modOutLink({}, changed, &servertest::NeverCalled<tagModOutLinkRes>) == -2,
           "modOutLink async -2");
    // The text set beforehand shows that a refused call does not clear the caller's record.
    expect(changed.String == "kept", "modOutLink leaves the record");
    tagGetOutLinkLstRes listed;
    expect(CIOutLink::getOutLinkLst({}, listed, nullptr) == -2, "getOutLinkLst -2");
    tagGetOutLinkInfoRes level;
    expect(CIOutLink::getOutLinkInfo({}, level, nullptr) == -2, "getOutLinkInfo -2");
    tagDlFromOutLinkRes address;
    expect(CIOutLink::dlFromOutLink({}, address, nullptr) == -2, "dlFromOutLink -2");
    tagDl2DFromOutLinkRes saved;
    expect(CIOutLink::dl2DFromOutLink({}, saved, nullptr) == -2, "dl2DFromOutLink -2");
}

TEST(OutLinkBeforeInit, EveryOperationRefusesWithoutSending)
{
    // An init lasts for the rest of the process, so after any wire test the -2 could no longer be
    // seen here; a fresh process makes the check independent of the test order.
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

TEST(OutLinkReaders, CreatedLinksAndTheirCodes)
{
    tagGetOutLinkRet ret;
    // An unknown element stands before getOutLinkRes, and the fields of the first entry run from
    // passwd to objID, so the reader has to go by name and not by place. The second entry has
    // nothing but its linkID.
    ASSERT_EQ(
        CIOutLink::ParseGetOutLink(std::string("<result resultCode=\"0\"><other/><getOutLinkRes>"
                                               "<getOutLinkResSet><getOutLinkResOne><passwd>") +
                                       kCode +
                                       "</passwd><linkUrlMin>m</linkUrlMin><linkUrl>u</linkUrl><linkID>L1"
                                       "</linkID><objID>O1</objID></getOutLinkResOne><getOutLinkResOne>"
                                       "<linkID>L2</linkID></getOutLinkResOne></getOutLinkResSet>"
                                       "</getOutLinkRes></result>",
                                   ret),
        0);
    ASSERT_EQ(ret.getOutLinkResSet.size(), 2u);
    EXPECT_EQ(ret.getOutLinkResSet[0].objID, "O1");
    EXPECT_EQ(ret.getOutLinkResSet[0].linkUrl, "u");
    EXPECT_EQ(ret.getOutLinkResSet[0].linkUrlMin, "m");
    EXPECT_EQ(ret.getOutLinkResSet[0].passwd, kCode);
    // A field missing from an entry stays empty and does not keep the value of the entry before
    // it.
    EXPECT_EQ(ret.getOutLinkResSet[1].passwd, "");

    tagGetOutLinkRet none;
    // An empty getOutLinkRes is a success without links, whereas the next case, where the element
    // is absent, is an error.
    EXPECT_EQ(CIOutLink::ParseGetOutLink("<result resultCode=\"0\"><getOutLinkRes/></result>", none), 0);
    EXPECT_EQ(CIOutLink::ParseGetOutLink("<result resultCode=\"0\"/>", none), -50);
    // The reply carries an entry next to an error code: the code is returned and the entry is not
    // read.
    EXPECT_EQ(CIOutLink::ParseGetOutLink("<result resultCode=\"200000400\"><getOutLinkRes><getOutLinkResSet>"
                                         "<getOutLinkResOne/></getOutLinkResSet></getOutLinkRes></result>",
                                         none),
              200000400);
    EXPECT_EQ(CIOutLink::ParseGetOutLink("<result><getOutLinkRes/></result>", none), -50);
    // The same record went through all four replies, so this shows that none of them added a link.
    EXPECT_TRUE(none.getOutLinkResSet.empty());
}

TEST(OutLinkReaders, ChangedCodeOnlyDirectlyUnderTheResult)
{
    tagModOutLinkRes ret;
    ASSERT_EQ(CIOutLink::ParseModOutLink(
                  std::string("<result resultCode=\"0\"><String>") + kNewCode + "</String></result>", ret),
              0);
    EXPECT_EQ(ret.String, kNewCode);
    tagModOutLinkRes nested;
    // A String one level deeper is ignored without being an error: the call still returns 0 and
    // the field stays empty.
    ASSERT_EQ(
        CIOutLink::ParseModOutLink("<result resultCode=\"0\"><x><String>no</String></x></result>", nested),
        0);
    EXPECT_EQ(nested.String, "");
    tagDelOutLinkRet deleted;
    EXPECT_EQ(CIOutLink::ParseDelOutLink("<result resultCode=\"0\"/>", deleted), 0);
    // A code other than 0 is passed on unchanged for the caller to interpret.
    EXPECT_EQ(CIOutLink::ParseDelOutLink("<result resultCode=\"204009408\"/>", deleted), 204009408);
}

TEST(OutLinkReaders, LinkListKeepsTheCountTextAndReadsSizesBeyond2GiB)
{
    tagGetOutLinkLstRes ret;
    ASSERT_EQ(
        CIOutLink::ParseGetOutLinkLst(
            "<result resultCode=\"0\"><getOutLinkLstRes><outLinks><outLink><tolSize>5368709120</tolSize>"
            "<linkID>L1</linkID><fNum>3</fNum><encrypt>1</encrypt><objType>2</objType><dlTimes>7x</dlTimes>"
            "<lkName>docs</lkName></outLink><outLink><linkID>L2</linkID></outLink></outLinks>"
            "<count>many</count></getOutLinkLstRes></result>",
            ret),
        0);
    // The count is kept as the text that arrived, so a word in place of a number does not fail the
    // reply.
    EXPECT_EQ(ret.count, "many");
    ASSERT_EQ(ret.outLinks.size(), 2u);
    // 5368709120 is 5 GiB, beyond the 2147483647 a signed 32-bit number can hold, so the size must
    // not pass through an int.
    EXPECT_EQ(ret.outLinks[0].tolSize, 5368709120LL);
    EXPECT_EQ(ret.outLinks[0].fNum, 3);
    EXPECT_EQ(ret.outLinks[0].encrypt, 1);
    EXPECT_EQ(ret.outLinks[0].objType, 2);
    EXPECT_EQ(ret.outLinks[0].dlTimes, 7); // leading digits, as the C conversion reads them
    EXPECT_EQ(ret.outLinks[0].lkName, "docs");
    // Numbers missing from an entry read as 0, even though the entry before it had them.
    EXPECT_EQ(ret.outLinks[1].fNum, 0);
    EXPECT_EQ(ret.outLinks[1].tolSize, 0);
    tagGetOutLinkLstRes none;
    // A reply without outLinks is a valid empty list, and its count is still read.
    EXPECT_EQ(CIOutLink::ParseGetOutLinkLst("<result resultCode=\"0\"><getOutLinkLstRes><count>0</count>"
                                            "</getOutLinkLstRes></result>",
                                            none),
              0);
    EXPECT_EQ(none.count, "0");
    EXPECT_EQ(CIOutLink::ParseGetOutLinkLst("<result resultCode=\"0\"/>", none), -50);
}

TEST(OutLinkReaders, LinkLevelReadsFoldersThenFilesThenTheOwner)
{
    // These fields belong to the level itself and are expected in every row below, wherever the
    // lists and the owner stand.
    const std::string tail =
        "<isCreator>0</isCreator><lkName>n</lkName><ctTime>t</ctTime><dlTimes>4</dlTimes>"
        "<desc>d</desc>";
    // One row holds the children of the level and what must be read from them: the number of
    // folders, the number of files, the owner's name and the parent id.
    struct tagCase
    {
        std::string body;
        size_t folders;
        size_t files;
        const char* nikeName;
        // The default lets the rows whose body has no pCaID leave out the last value.
        const char* pCaID = "";
    };
    const std::string folders = "<caLst><outLinkCaInfo><caName>f</caName><caID>C1</caID><dlTimes>2</dlTimes>"
                                "</outLinkCaInfo></caLst>";
    // The second entry is empty but still counts, so a body whose files are read gives two.
    const std::string files = "<coLst><outLinkCoInfo><coSize>3221225472</coSize><coID>F1</coID><coName>a.txt"
                              "</coName><coType>1</coType></outLinkCoInfo><outLinkCoInfo/></coLst>";
    // Files are read only if they follow the folders, and the owner only if it follows the lists
    // that are present. In the second row the name comes first and stays empty while both lists
    // are read; in the third the files come first, so their count is 0 but the name after the
    // folders is found. Without lists the name is read as well.
    const tagCase cases[] = {
        {folders + files + "<nikeName>A</nikeName>" + tail + "<nodNum>3</nodNum><pCaID>P</pCaID>", 1, 2, "A",
         "P"},
        {"<nikeName>A</nikeName>" + folders + files + tail, 1, 2, ""},  // the owner before the lists
        {files + folders + "<nikeName>A</nikeName>" + tail, 1, 0, "A"}, // files before folders: not read
        {tail + "<nikeName>A</nikeName>", 0, 0, "A"},                   // no lists
    };
    for (const tagCase& c : cases) {
        // All rows share the assertions below, so the body is added to each failure message to
        // tell which row failed.
        SCOPED_TRACE(c.body);
        tagGetOutLinkInfoRes ret;
        ASSERT_EQ(CIOutLink::ParseGetOutLinkInfo("<result resultCode=\"0\"><getOutLinkInfoRes>" + c.body +
                                                     "</getOutLinkInfoRes></result>",
                                                 ret),
                  0);
        EXPECT_EQ(ret.caLst.size(), c.folders);
        EXPECT_EQ(ret.coLst.size(), c.files);
        EXPECT_EQ(ret.nikeName, c.nikeName);
        EXPECT_EQ(ret.isCreator, "0");
        EXPECT_EQ(ret.lkName, "n");
        EXPECT_EQ(ret.ctTime, "t");
        EXPECT_EQ(ret.dlTimes, 4);
        EXPECT_EQ(ret.desc, "d");
        if (c.folders == 1) {
            EXPECT_EQ(ret.caLst[0].caID, "C1");
            // The folder has a dlTimes of 2 and the level one of 4, which shows that the reader
            // does not mix up the two elements of the same name.
            EXPECT_EQ(ret.caLst[0].dlTimes, 2);
        }
        if (c.files == 2) {
            // 3221225472 is 3 GiB, again more than a signed 32-bit number holds.
            EXPECT_EQ(ret.coLst[0].coSize, 3221225472LL);
            EXPECT_EQ(ret.coLst[0].coType, 1);
            // The empty entry is kept as a record with empty fields instead of being skipped.
            EXPECT_EQ(ret.coLst[1].coID, "");
        }
        EXPECT_EQ(ret.pCaID, c.pCaID); // anywhere among the children
    }
    tagGetOutLinkInfoRes missing;
    EXPECT_EQ(CIOutLink::ParseGetOutLinkInfo("<result resultCode=\"0\"/>", missing), -50);
    // The element is missing here too, but the service's own code takes precedence over -50.
    EXPECT_EQ(CIOutLink::ParseGetOutLinkInfo("<result resultCode=\"204009511\"/>", missing), 204009511);
}

TEST(OutLinkReaders, DownloadAddressAndSavedFiles)
{
    tagDlFromOutLinkRes address;
    ASSERT_EQ(CIOutLink::ParseDlFromOutLink("<result resultCode=\"0\"><dlFromOutLinkRes><redrUrl>http://x/y"
                                            "</redrUrl></dlFromOutLinkRes></result>",
                                            address),
              0);
    EXPECT_EQ(address.redrUrl, "http://x/y");
    tagDl2DFromOutLinkRes saved;
    ASSERT_EQ(
        CIOutLink::ParseDl2DFromOutLink("<result resultCode=\"0\"><dl2DFromOutLinkRes><tolSize>4294967296"
                                        "</tolSize><result>0</result></dl2DFromOutLinkRes></result>",
                                        saved),
        0);
    // This is the child inside dl2DFromOutLinkRes, kept as text. The root element has the same
    // name but supplies only the return value.
    EXPECT_EQ(saved.result, "0");
    EXPECT_EQ(saved.fNum, 0);
    // 4294967296 is 2 to the power of 32, which a conversion through 32 bits would turn into 0.
    EXPECT_EQ(saved.tolSize, 4294967296LL);
    EXPECT_EQ(CIOutLink::ParseDlFromOutLink("<result resultCode=\"0\"/>", address), -50);
    EXPECT_EQ(CIOutLink::ParseDl2DFromOutLink("<result resultCode=\"0\"/>", saved), -50);
}

TEST(OutLinkLog, ALinkChangesCodeIsMaskedWhereverARepliesLineIsLogged)
{
    // The line break between the root tag and String is part of the test: the mask has to apply
    // across white space.
    const std::string reply =
        std::string("<result resultCode=\"0\">\r\n<String>") + kNewCode + "</String></result>";
    const std::string masked = RedactSecrets(reply);
    EXPECT_EQ(masked.find(kNewCode), std::string::npos) << masked;
    // The number in brackets is the length of the hidden code, so the log still shows that one
    // arrived and how long it was.
    EXPECT_NE(masked.find("<String>***(10)</String>"), std::string::npos) << masked;
    // Elsewhere String is a list entry and stays readable.
    const std::string ids = "<catalogIDList  length=\"1\"><String>100201</String></catalogIDList>";
    EXPECT_EQ(RedactSecrets(ids), ids);
    // The tag name has to match in full: resultX merely begins like result, so the String after it
    // is left alone.
    EXPECT_EQ(RedactSecrets("<resultX><String>100201</String>"), "<resultX><String>100201</String>");
}

// The completions: getOutLink carries the user value, the visitor's kinds have no head.
struct tagSeen
{
    int calls = 0;
    int result = 0;
    void* user = nullptr;
    size_t entries = 0;
};
// The callbacks are plain function pointers without state of their own, so what they see is kept
// in globals for the test to read.
tagSeen g_created;
tagSeen g_level;

void OnCreated(int result, const tagGetOutLinkRet& ret)
{
    // The list on the right is evaluated before the assignment, so the old call count is read
    // before the record is replaced.
    g_created = {g_created.calls + 1, result, ret.pUser, ret.getOutLinkResSet.size()};
}
void OnLevel(int result, const tagGetOutLinkInfoRes& ret)
{
    g_level = {g_level.calls + 1, result, nullptr, ret.coLst.size()};
}

TEST(OutLinkDispatch, CompletionsOfTheLinkKinds)
{
    int marker = 0;
    // The dispatcher is later given only the address of the function. Registering that address
    // with its kind is what lets it choose the reader and the record type for the reply.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnCreated), EN_OUTLINK_GETOUTLINK);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnLevel), EN_OUTLINK_GETOUTLINKINFO);
    // No request is made; the reply text is handed in directly and the callback has run by the
    // time this returns, so the counts can be checked without waiting.
    CServerCallBack::AsyncServerCallback("<result resultCode=\"0\"><getOutLinkRes><getOutLinkResSet>"
                                         "<getOutLinkResOne><linkID>L</linkID></getOutLinkResOne>"
                                         "</getOutLinkResSet></getOutLinkRes></result>",
                                         0, reinterpret_cast<void*>(&OnCreated), &marker, "");
    ASSERT_EQ(g_created.calls, 1);
    EXPECT_EQ(g_created.result, 0);
    // The pointer given to the dispatcher must come back in the record, since it is how a caller
    // recognises its own request.
    EXPECT_EQ(g_created.user, &marker);
    EXPECT_EQ(g_created.entries, 1u);
    // A reply with an error code still has to reach the callback, with the code as its result, or
    // the caller would wait for an answer that never comes.
    CServerCallBack::AsyncServerCallback("<result resultCode=\"204009511\"/>", 0,
                                         reinterpret_cast<void*>(&OnLevel), nullptr, "");
    ASSERT_EQ(g_level.calls, 1);
    EXPECT_EQ(g_level.result, 204009511);
}

} // namespace
