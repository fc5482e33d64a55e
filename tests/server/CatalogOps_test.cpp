// CICatalog's folder changes without the local cloud: the requests as they arrive at a capture server
// (path, documents, lists with their length, the ignore-event line: exactly one line more, and never
// for the blocking virtual-folder form), the readers of every change reply (element order, missing
// parts, refusals), the blocking forms reading their reply, and the refusal before the first init of
// every change, the delete and the virtual folders included.
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ICatalog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const char* const kUser = "13800138000";
const char* const kToken = "7A1C3E5B9D2F4A6C8E0B1D3F5A7C9E1B";
// The exact opening expected of each request body, single quotes and line break included.
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n";

using Names = std::vector<std::string>;

// The client is started once for the suite with the token in use, while each test gets a capture
// server of its own, because gtest builds a new fixture per test. The tests then compare what the
// client sent with what they expect on the wire.
class CatalogOpsWire : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}); }

    // Runs for each test, since each new capture server has its own address and the client must be
    // pointed at it before anything is sent.
    void SetUp() override { CICatalog::init(kUser, m_server.Url(), kToken, "PC-1F2E", ""); }

    servertest::CaptureServer m_server;
};

TEST_F(CatalogOpsWire, RequestDocuments)
{
    // One request and what must arrive. The wrapper is the path of elements below the root that
    // leads to the element whose children are compared; when it is empty, the root's own children
    // are. Children are compared in order, so a swapped element fails.
    struct tagCase
    {
        const char* what;
        std::function<int()> send;
        const char* path;
        const char* root;
        Names wrapper;
        Names children;
        bool ignoreEvent;
    };
    // The cases capture these records by reference, so they are declared before the table and
    // outlive every call. Their contents are not checked here.
    tagCreateCatalogRet created;
    tagCreatMultiCatalogRet multi;
    tagCopyContentCatalogRet copied;
    tagMoveContentCatalogRet moved;
    tagUpdateCatalogInfoRet renamed;
    tagQryCtnCtlgCountRet counted;
    DELCATALOGRET deleted;
    MgtVirDirInfoRsp virtualRsp;
    // The order of the table counts: the list checks after the loop pick requests by position, 2
    // for the multi-create, 3 for the copy, 8 for the delete and 9 for the virtual folder. Add a
    // new case at the end or adjust those numbers.
    const tagCase cases[] = {
        {"create, no path, ignoring events",
         [&] {
             // The values are parent, name, owner, type, path and the ignore-event mark. The path
             // is empty here, and its element must be missing from the request.
             return CICatalog::CreateCatalog({"P1", "new", kUser, "0", "", true}, created, false);
         },
         "/devapp/ICatalog",
         "creatCatalog",
         {},
         {"parentcatalogID", "newcatalogName", "ownerMSISDN", "catalogType"},
         true},
        {"create with path",
         [&] {
             // Here the type is empty, yet its element is still expected. In a creation only an
             // empty path is left out.
             return CICatalog::CreateCatalog({"P1", "new", kUser, "", "/a", false}, created, false);
         },
         "/devapp/ICatalog",
         "creatCatalog",
         {},
         {"parentcatalogID", "newcatalogName", "ownerMSISDN", "catalogType", "path"},
         false},
        {"multi-create",
         [&] {
             return CICatalog::creatMultiCatalog({kUser, {{"P1", {"a", "b", "c"}, ""}}}, multi, false);
         },
         "/devapp/ICatalog",
         "creatMultiCatalog",
         {"creatMultiCatalogReq"},
         {"account", "newCtlgLst"},
         false},
        {"copy without files",
         [&] {
             // No files are given, but the list element must be sent all the same. Its length of 0
             // is checked after the loop.
             return CICatalog::CopyContentCatalog({kUser, {}, {"C1", "C2"}, "T", true}, copied, false);
         },
         "/devapp/ICatalog",
         "copyContentCatalog",
         {},
         {"msisdn", "contentInfoList", "catalogInfoList", "newCatalogID"},
         true},
        {"move",
         [&] {
             // The folder list and the ignore-event mark are left at their defaults: the list
             // still appears as an element, and no extra header line is sent.
             tagMoveContentCatalogParam param;
             param.msisdn = kUser;
             param.contentInfoList = {"F1"};
             param.newCatalogID = "T";
             return CICatalog::MoveContentCatalog(param, moved, false);
         },
         "/devapp/ICatalog",
         "moveContentCatalog",
         {},
         {"msisdn", "contentInfoList", "catalogInfoList", "newCatalogID"},
         false},
        {"rename, no type, no path",
         [&] {
             // Unlike a creation, a rename leaves out an empty type as well as an empty path.
             return CICatalog::UpdateCatalogInfo({kUser, "C1", "name", "", "", false}, renamed, false);
         },
         "/devapp/ICatalog",
         "updateCatalogInfo",
         {},
         {"MSISDN", "catalogID", "catalogName"},
         false},
        {"rename with type and path",
         [&] {
             return CICatalog::UpdateCatalogInfo({kUser, "C1", "name", "1", "/p", true}, renamed, false);
         },
         "/devapp/ICatalog",
         "updateCatalogInfo",
         {},
         {"MSISDN", "catalogID", "catalogName", "catalogType", "path"},
         true},
        {"count",
         [&] { return CICatalog::QryCtnCtlgCount({kUser}, counted, false); },
         "/devapp/ICatalog",
         "qryCtnCtlgCount",
         {},
         {"msisdn"},
         false},
        {"delete, to the file interface",
         [&] {
             // The one case in the table with a different path, although the call belongs to the
             // same class as the others.
             return CICatalog::delCatalogContent({kUser, {"C1"}, {"F1", "F2"}}, deleted, false);
         },
         "/devapp/IContent",
         "delCatalogContent",
         {},
         {"ownerMSISDN", "catalogIDs", "contentIDs"},
         false},
        {"virtual folder, ignoring events",
         [&] {
             return CICatalog::mgtVirDirInfo({kUser, "V", {"C1"}, {}, 2, true}, nullptr, false, nullptr);
         },
         "/devapp/ICatalog",
         "mgtVirDirInfo",
         {"mgtVirDirInfoReq"},
         {"account", "virCatalogID", "catalogIDList", "contentIDList", "opr"},
         true},
        {"blocking virtual folder: never the ignore-event line",
         [&] {
             // The mark is set to true in this request, and the expected value is still false.
             // This form must drop it, where the case above sends it.
             return CICatalog::SyncMgtVirDirInfo({kUser, "V", {}, {"F1"}, 2, true}, virtualRsp);
         },
         "/devapp/ICatalog",
         "mgtVirDirInfo",
         {"mgtVirDirInfoReq"},
         {"account", "virCatalogID", "catalogIDList", "contentIDList", "opr"},
         false},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Stops at the first call that fails, because Last() would then return the request of an
        // earlier case. The calls block, so the request has arrived by the time it is read.
        ASSERT_EQ(c.send(), 0);
        const servertest::CapturedRequest request = m_server.Last();
        EXPECT_EQ(request.requestLine, std::string("POST ") + c.path + " HTTP/1.1");
        servertest::CWireDoc doc(request.body, kProlog);
        EXPECT_TRUE(doc.PrologOk()) << request.body;
        EXPECT_EQ(doc.Root(), c.root);
        EXPECT_EQ(doc.ChildNames(c.wrapper), c.children);
        const auto lines = servertest::HeadLines(request.head);
        // Counts whole lines that match exactly, so a line sent twice fails just like a missing
        // one.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "x-EventID:IGNORE_EVENT"), c.ignoreEvent ? 1 : 0);
    }

    // Lists carry their length and one child per entry; numbers are decimal text.
    const auto requests = m_server.Requests();
    // One request per case, no more and no fewer. The positions used below rely on this.
    ASSERT_EQ(requests.size(), std::size(cases));
    servertest::CWireDoc multiDoc(requests[2].body, kProlog);
    // The length counts the entries of its own list: one parent here, and three names in the list
    // inside it.
    EXPECT_EQ(multiDoc.List({"creatMultiCatalogReq", "newCtlgLst"}).length, "1");
    EXPECT_EQ(multiDoc.ChildNames({"creatMultiCatalogReq", "newCtlgLst", "newCtlg"}),
              (Names{"prtCtlgID", "childCtlgNmLst"}));
    const servertest::tagWireList names =
        multiDoc.List({"creatMultiCatalogReq", "newCtlgLst", "newCtlg", "childCtlgNmLst"});
    EXPECT_EQ(names.length, "3");
    EXPECT_EQ(names.entries, (Names{"a", "b", "c"}));
    servertest::CWireDoc copyDoc(requests[3].body, kProlog);
    EXPECT_EQ(copyDoc.List({"contentInfoList"}).length, "0");
    EXPECT_TRUE(copyDoc.List({"contentInfoList"}).entries.empty());
    EXPECT_EQ(copyDoc.List({"catalogInfoList"}).entries, (Names{"C1", "C2"}));
    // Entries are named ID in this request, while the virtual-folder request below calls them
    // catalogID. The names belong to the request and cannot be shared between the two.
    EXPECT_EQ(copyDoc.ChildNames({"catalogInfoList"}), (Names{"ID", "ID"}));
    servertest::CWireDoc deleteDoc(requests[8].body, kProlog);
    EXPECT_EQ(deleteDoc.List({"contentIDs"}).length, "2");
    servertest::CWireDoc virtualDoc(requests[9].body, kProlog);
    EXPECT_EQ(virtualDoc.Text({"mgtVirDirInfoReq", "opr"}), "2");
    EXPECT_EQ(virtualDoc.ChildNames({"mgtVirDirInfoReq", "catalogIDList"}), Names{"catalogID"});
    EXPECT_EQ(virtualDoc.List({"mgtVirDirInfoReq", "contentIDList"}).length, "0");
}

// Sends the same copy twice with only the mark changed. The bodies must be equal, and the second
// head, once the extra line is taken out, must equal the first line for line.
TEST_F(CatalogOpsWire, IgnoreEventAddsExactlyOneHeaderLine)
{
    tagCopyContentCatalogParam param;
    param.msisdn = kUser;
    param.contentInfoList = {"F1"};
    param.newCatalogID = "T";
    tagCopyContentCatalogRet ret;
    ASSERT_EQ(CICatalog::CopyContentCatalog(param, ret, false), 0);
    param.ignoreEvent = true;
    ASSERT_EQ(CICatalog::CopyContentCatalog(param, ret, false), 0);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);
    std::vector<std::string> marked = servertest::HeadLines(requests[1].head);
    const auto line = std::find(marked.begin(), marked.end(), "x-EventID:IGNORE_EVENT");
    // Must hold before the erase, which is not allowed on the end iterator.
    ASSERT_NE(line, marked.end());
    marked.erase(line);
    EXPECT_EQ(marked, servertest::HeadLines(requests[0].head));
}

// A good reply fills the record first, and that record is then passed to every refused creation,
// so a refusal that wrote or cleared anything would show as an id other than C9.
TEST_F(CatalogOpsWire, BlockingFormsReadTheReplyAndKeepTheRecordOnRefusal)
{
    m_server.SetReply("<result resultCode=\"0\"><catalogInfo><catalogName>新建</catalogName>"
                      "<catalogID>C9</catalogID><dirEtag>41</dirEtag></catalogInfo></result>");
    tagCreateCatalogRet created;
    ASSERT_EQ(CICatalog::CreateCatalog({"P", "新建", kUser, "", "", false}, created, false), 0);
    EXPECT_EQ(created.catalogInfo.catalogID, "C9");
    EXPECT_EQ(created.catalogInfo.catalogName, "新建");
    EXPECT_EQ(created.catalogInfo.dirEtag, "41");

    // Three ways to fail: a refusal with a record in its body that must not be read, a result
    // without a resultCode, and a body that is no result at all. The first gives the server's
    // code, the other two give -50.
    const std::pair<const char*, int> refusals[] = {
        {"<result resultCode=\"204009405\" "
         "desc=\"exists\"><catalogInfo><catalogID>X</catalogID></catalogInfo>"
         "</result>",
         204009405},
        {"<result><catalogInfo/></result>", -50},
        {"<html>busy</html>", -50},
    };
    for (const auto& [reply, code] : refusals) {
        SCOPED_TRACE(reply);
        m_server.SetReply(reply);
        EXPECT_EQ(CICatalog::CreateCatalog({}, created, false), code);
        EXPECT_EQ(created.catalogInfo.catalogID, "C9");
        // The same reply also goes to the calls that return only a code, so every form is shown to
        // read the result code in the same way.
        DELCATALOGRET deleted;
        EXPECT_EQ(CICatalog::delCatalogContent({}, deleted, false), code);
        EXPECT_EQ(CICatalog::mgtVirDirInfo({}, nullptr, false, nullptr), code);
        MgtVirDirInfoRsp rsp;
        EXPECT_EQ(CICatalog::SyncMgtVirDirInfo({}, rsp), code);
    }
}

// Calls the readers directly on texts, with no server and no init. Most records are used for
// several replies on purpose, since what is left from the reply before shows whether a reader
// appends, overwrites or keeps.
TEST(CatalogOpsReaders, RepliesOfEveryChange)
{
    // Creation: the reply's folder, or an emptied record when the reply has none.
    tagCreateCatalogRet created;
    // A value that must disappear. A successful reply without a folder empties the record, whereas
    // a refusal leaves it alone.
    created.catalogInfo.catalogID = "old";
    EXPECT_EQ(CICatalog::ParseCreateCatalogRet("<result resultCode=\"0\"/>", created), 0);
    EXPECT_EQ(created.catalogInfo.catalogID, "");

    // Trees: nodes in reply order with their entity tags; a missing part appends nothing.
    tagCreatMultiCatalogRet multi;
    // The first node has its tag before its id and has no name, and the second has an id only, so
    // the reader must cope with both order and gaps. The nested list must end up under its own
    // parent, not beside it.
    ASSERT_EQ(
        CICatalog::ParseCreatMultiCatalog(
            "<result resultCode=\"0\"><creatMultiCatalogRes><ctlgNodeList>"
            "<catalogNode><dirEtag>5</dirEtag><catalogID>P</catalogID><childNodeList><catalogNode>"
            "<catalogName>a</catalogName><catalogID>A</catalogID></catalogNode></childNodeList></catalogNode>"
            "<catalogNode><catalogID>Q</catalogID></catalogNode></ctlgNodeList></creatMultiCatalogRes></"
            "result>",
            multi),
        0);
    ASSERT_EQ(multi.ctlgNodeList.size(), 2u);
    EXPECT_EQ(multi.ctlgNodeList[0].dirEtag, "5");
    ASSERT_EQ(multi.ctlgNodeList[0].childNodeList.size(), 1u);
    EXPECT_EQ(multi.ctlgNodeList[0].childNodeList[0].catalogName, "a");
    EXPECT_EQ(multi.ctlgNodeList[1].catalogID, "Q");
    // Both replies are successes that lack the list, one at the outer level and one inside. The
    // two nodes read before must remain.
    for (const char* reply :
         {"<result resultCode=\"0\"/>", "<result resultCode=\"0\"><creatMultiCatalogRes/></result>"})
        EXPECT_EQ(CICatalog::ParseCreatMultiCatalog(reply, multi), 0);
    EXPECT_EQ(multi.ctlgNodeList.size(), 2u);

    // Copy: the items, appended.
    tagCopyContentCatalogRet copied;
    // An entry from before the call, which must still come first when the two new ids are added
    // behind it.
    copied.array = {"earlier"};
    EXPECT_EQ(CICatalog::ParseCopyContentCatalogRet(
                  "<result resultCode=\"0\"><array><item>N1</item><item>N2</item></array></result>", copied),
              0);
    EXPECT_EQ(copied.array, (Names{"earlier", "N1", "N2"}));

    // Move: entries in any inner order; folders only behind the files' list.
    tagMoveContentCatalogRet moved;
    EXPECT_EQ(CICatalog::ParseMoveContentCatalogRet(
                  "<result resultCode=\"0\"><moveContentCatalogRes><liteContentInfoList><liteContentInfo>"
                  "<path>/a/f</path><fileEtag>7</fileEtag><contentID>F</contentID></liteContentInfo>"
                  "</liteContentInfoList><liteCatalogInfoList><liteCatalogInfo><dirEtag>8</dirEtag>"
                  "<catalogID>C</catalogID></liteCatalogInfo></liteCatalogInfoList></moveContentCatalogRes>"
                  "</result>",
                  moved),
              0);
    ASSERT_EQ(moved.liteContentInfoList.size(), 1u);
    EXPECT_EQ(moved.liteContentInfoList[0].contentID, "F");
    EXPECT_EQ(moved.liteContentInfoList[0].fileEtag, "7");
    EXPECT_EQ(moved.liteContentInfoList[0].path, "/a/f");
    ASSERT_EQ(moved.liteCatalogInfoList.size(), 1u);
    EXPECT_EQ(moved.liteCatalogInfoList[0].dirEtag, "8");
    // The same two lists the other way round. The file is still read, but the folder, standing
    // before the files' list, is passed over without an error. The missing path ends as an empty
    // string.
    tagMoveContentCatalogRet reversed;
    EXPECT_EQ(CICatalog::ParseMoveContentCatalogRet(
                  "<result resultCode=\"0\"><moveContentCatalogRes><liteCatalogInfoList><liteCatalogInfo>"
                  "<catalogID>C</catalogID></liteCatalogInfo></liteCatalogInfoList><liteContentInfoList>"
                  "<liteContentInfo><contentID>F</contentID></liteContentInfo></liteContentInfoList>"
                  "</moveContentCatalogRes></result>",
                  reversed),
              0);
    EXPECT_EQ(reversed.liteContentInfoList.size(), 1u);
    EXPECT_TRUE(reversed.liteCatalogInfoList.empty());
    EXPECT_EQ(reversed.liteContentInfoList[0].path, "");

    // Rename: the new tag, or empty when the part has none.
    tagUpdateCatalogInfoRet renamed;
    EXPECT_EQ(
        CICatalog::ParseUpdateCatalogInfoRet(
            "<result "
            "resultCode=\"0\"><updateCatalogInfoRes><dirEtag>12</dirEtag></updateCatalogInfoRes></result>",
            renamed),
        0);
    EXPECT_EQ(renamed.dirEtag, "12");
    // The record holds 12 from the reply above. A part without a tag replaces it with an empty
    // string and does not keep the old value.
    EXPECT_EQ(CICatalog::ParseUpdateCatalogInfoRet(
                  "<result resultCode=\"0\"><updateCatalogInfoRes/></result>", renamed),
              0);
    EXPECT_EQ(renamed.dirEtag, "");

    // Count: only ctlgCount present keeps ctnCount; ctlgCount before ctnCount is not seen.
    tagQryCtnCtlgCountRet counted;
    // Set by hand to show that a missing ctnCount leaves the old number: after this reply the
    // record holds 9 and 4.
    counted.ctnCount = 9;
    EXPECT_EQ(
        CICatalog::ParseQryCtnCtlgCountRet(
            "<result resultCode=\"0\"><userCtnCtlg><ctlgCount>4</ctlgCount></userCtnCtlg></result>", counted),
        0);
    EXPECT_EQ(counted.ctnCount, 9);
    EXPECT_EQ(counted.ctlgCount, 4);
    // With the folders first, the reader takes ctnCount 2 and does not go back for ctlgCount 1.
    // The record therefore holds 2 and, from the reply before, 4.
    EXPECT_EQ(
        CICatalog::ParseQryCtnCtlgCountRet("<result resultCode=\"0\"><userCtnCtlg><ctlgCount>1</ctlgCount>"
                                           "<ctnCount>2</ctnCount></userCtnCtlg></result>",
                                           counted),
        0);
    EXPECT_EQ(counted.ctnCount, 2);
    EXPECT_EQ(counted.ctlgCount, 4);

    // Refusals and unreadable replies leave records as they were.
    EXPECT_EQ(CICatalog::ParseCopyContentCatalogRet(
                  "<result resultCode=\"204009477\"><array><item>X</item></array></result>", copied),
              204009477);
    // Still the three entries earlier, N1 and N2. The X in the refused reply was not added.
    EXPECT_EQ(copied.array.size(), 3u);
    EXPECT_EQ(CICatalog::ParseQryCtnCtlgCountRet("not xml", counted), -50);
    EXPECT_EQ(CICatalog::ParseDelCatalog("<result resultCode=\"204009517\"/>"), 204009517);
    MgtVirDirInfoRsp rsp;
    // A success needs no further parts here, but the root must be a result: the reply below has
    // another root and gives -50.
    EXPECT_EQ(CICatalog::ParseMgtVirDirInfo("<result resultCode=\"0\"/>", rsp), 0);
    EXPECT_EQ(CICatalog::ParseMgtVirDirInfo("<ok/>", rsp), -50);
}

// Runs in a fresh process (the class is initialised once for the life of a process): every change
// refuses with its own value and sends nothing (no server is listening anyway).
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // The record gets an id first, to show that neither the blocking nor the asynchronous refusal
    // touches it. No result function is set, so the asynchronous form has to report the refusal
    // through its own return value.
    tagCreateCatalogRet created;
    created.catalogInfo.catalogID = "kept";
    expect(CICatalog::CreateCatalog({}, created, false) == -2, "CreateCatalog -2");
    expect(CICatalog::CreateCatalog({}, created, true) == -2, "CreateCatalog async -2");
    expect(created.catalogInfo.catalogID == "kept", "the record stays");
    tagCreatMultiCatalogRet multi;
    // This call refuses with -1, where all the others here use -2. A caller that tests for one
    // value only would miss the other.
    expect(CICatalog::creatMultiCatalog({}, multi, false) == -1, "creatMultiCatalog -1");
    tagCopyContentCatalogRet copied;
    expect(CICatalog::CopyContentCatalog({}, copied, false) == -2, "CopyContentCatalog -2");
    tagMoveContentCatalogRet moved;
    expect(CICatalog::MoveContentCatalog({}, moved, true) == -2, "MoveContentCatalog -2");
    tagUpdateCatalogInfoRet renamed;
    expect(CICatalog::UpdateCatalogInfo({}, renamed, false) == -2, "UpdateCatalogInfo -2");
    tagQryCtnCtlgCountRet counted;
    expect(CICatalog::QryCtnCtlgCount({}, counted, false) == -2, "QryCtnCtlgCount -2");
    DELCATALOGRET deleted;
    expect(CICatalog::delCatalogContent({}, deleted, false) == -2, "delCatalogContent -2");
    expect(CICatalog::delCatalogContent({}, deleted, true) == -2, "delCatalogContent async -2");
    expect(CICatalog::mgtVirDirInfo({}, nullptr, true, nullptr) == -2, "mgtVirDirInfo -2");
    MgtVirDirInfoRsp rsp;
    expect(CICatalog::SyncMgtVirDirInfo({}, rsp) == -2, "SyncMgtVirDirInfo -2");
}

TEST(CatalogOpsBeforeInit, EveryChangeRefusesWithoutSending)
{
    // The fixture's SetUp calls init, so in this process the outcome would depend on which tests
    // ran earlier. The child process starts without that state.
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

} // namespace
