// CIContent without the local cloud: the header block its init builds (byte for byte), its place in
// CAas::InitServer's list, the refusal before the first init, the requests as they arrive at a capture
// server (the prolog without a line break, element names that end in a blank, lists with their
// length, optional elements, the names of a multi-update without their extension, dot-names whole),
// the operations that always block, and the readers of every reply the class reads.
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/ServerInits.h"
#include "support/Http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Test access to CIContent's session (the class names CContentProbe as a friend).
struct CContentProbe
{
    // Returns the block by value, so a test holds a snapshot that a later init does not change.
    static tagServerBlock Session() { return CIContent::Session(); }
};

namespace {

const char* const kUser = "13800138000";
const char* const kToken = "3C5E7A9B1D2F4A6C8E0B2D4F6A8C0E2B";
// Ends right after "?>" with no line break. The request test both compares against it and strips
// it by its length, so it must match the sent text exactly.
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>";

using Names = std::vector<std::string>;

using testsupport::Base64;

// The client is started once for the suite, while each test gets its own capture server. The
// request counts in the tests are therefore absolute numbers that start at zero.
class ContentWire : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}); }

    // CIContent keeps its session in static state, so whatever address the previous test left
    // behind must be replaced before each test. The member server already exists at this point,
    // which makes its address valid here.
    void SetUp() override { CIContent::InitIContent(kUser, m_server.Url(), kToken, "PC-1F2E", ""); }

    servertest::CaptureServer m_server;
};

// Each init is followed by a look at the stored session. No request is sent, so the addresses used
// here need no server behind them.
TEST_F(ContentWire, HeaderBlockByteForByte)
{
    // Taken from CAas at run time, so the test fixes only where these lines stand in the block, at
    // its very end, and not what they say.
    const std::string identity = CAas::GetChannelSrcHeader() + CAas::GetUserAgent();
    // The Base64 text covers three parts joined by colons: the literal pc, the user and the token.
    // There is no blank between "Authorization:" and "Basic".
    const std::string authorization =
        "Authorization:Basic " + Base64(std::string("pc:") + kUser + ":" + kToken);
    // The part that does not depend on the device or the session id. Both comparisons below share
    // it, so a change in the order of these lines fails both.
    const std::string start = "Content-Type: text/xml\r\nUser-Agent: OMBRA 2.0/PC 2.3.0310\r\n" +
                              authorization + "\r\npragma: no-cache\r\n";
    // With both ids empty the two lines behave differently: the session line disappears
    // altogether, while the device line stays with nothing after its colon and blank.
    CIContent::InitIContent(kUser, "http://ose.example", kToken, "", "");
    EXPECT_EQ(CContentProbe::Session().m_strHttpHeader, start + "x-deviceID: \r\n" + identity);
    // With both ids given, the session line comes before the device line.
    CIContent::InitIContent(kUser, "http://ose.example", kToken, "PC-1F2E", "SID42");
    const tagServerBlock block = CContentProbe::Session();
    EXPECT_EQ(block.m_strHttpHeader, start + "x-app-sessionid: SID42\r\nx-deviceID: PC-1F2E\r\n" + identity);
    // The comparison above takes the identity part as it comes from CAas, so an Accept line inside
    // that part would pass it. This check excludes one anywhere in the block.
    EXPECT_EQ(block.m_strHttpHeader.find("Accept:"), std::string::npos);
    EXPECT_EQ(block.m_strOseUrl, "http://ose.example");
    EXPECT_EQ(block.m_strUser, kUser);

    // Every sign-in re-initialises the class, after the folder class, without a session id.
    const std::vector<std::string> names = CServerInits::Names();
    const auto catalog = std::find(names.begin(), names.end(), "CICatalog");
    const auto content = std::find(names.begin(), names.end(), "CIContent");
    // An assertion that stops the test, because the order check below means something only when
    // CIContent is in the list.
    ASSERT_NE(content, names.end());
    // Also proves that CICatalog is listed: if it were missing, its iterator would be the end,
    // which is never less than a found position.
    EXPECT_LT(catalog, content);
    // The session still holds SID42 from the init above. That its line is gone afterwards shows
    // that the header is built anew and nothing is carried over from the earlier one.
    InitEveryClass(kUser, "http://second.example", kToken, "DEV9");
    EXPECT_EQ(CContentProbe::Session().m_strOseUrl, "http://second.example");
    EXPECT_EQ(CContentProbe::Session().m_strHttpHeader.find("x-app-sessionid"), std::string::npos);
    // Placed last so that it covers what all the inits above have logged.
    EXPECT_TRUE(servertest::SecretsInLogs().empty());
}

// Every case sends one request, which is checked at once for its general shape. The details of
// single documents are checked after the loop, by the position of the case in the table.
TEST_F(ContentWire, RequestDocuments)
{
    struct tagCase
    {
        // Shown in the failure trace, since all cases share the same assertions.
        const char* what;
        std::function<int()> send;
        const char* root;
        // The path of elements below the root that leads to the children to compare. When empty,
        // the children of the root itself are compared.
        Names wrapper;
        // The exact child names in document order, so an extra, missing or moved element fails the
        // case.
        Names children;
        // Whether the request must carry the event header. It is expected once or not at all.
        bool ignoreEvent;
    };
    // The lambdas capture these results by reference, so they are declared outside the table and
    // live until the loop is done. Their contents are not checked in this test.
    tagGetContentInfoRet info;
    std::vector<tagGetContentInfoRet> versions;
    tagGetCtnOutAccessInfoRet access;
    tagDelCatalogContentRet deleted;
    tagGetContentInfosByTypeRet byType;
    tagGetAllContentInfosBySuffixRet bySuffix;
    tagAddLinkRet linked;
    tagGetSaveUrlRet saved;
    tagUpdateContentInfoRet updated;
    tagUpdateMultiContentInfoRet multi;
    // The empty version list is deliberate: the list element must still be sent, with a length of
    // 0, as checked on the fourth request below.
    tagMgtFileVersionParam manage{kUser, {}, "2"};
    // The checks after the loop address requests by index, for example 3 for the version
    // management and 12 for the multi-update. A case inserted in the middle shifts them, so a new
    // one belongs at the end.
    const tagCase cases[] = {
        {"file information, ignoring events",
         [&] {
             // The empty path leaves its element out, and the closing true shows up as a header
             // line instead of an element.
             return CIContent::GetContentInfo({"F1", "S1", kUser, "", true}, info, false);
         },
         "getContentInfo",
         {},
         {"ContentID", "entryShareCatalogID", "ownerMSISDN"},
         true},
        {"file information with path",
         [&] {
             // The counterpart of the first case: the empty share id is still sent as an element,
             // so of these two only the path is optional.
             return CIContent::GetContentInfo({"F1", "", kUser, "/p", false}, info, false);
         },
         "getContentInfo",
         {},
         {"ContentID", "entryShareCatalogID", "ownerMSISDN", "path"},
         false},
        {"versions (the flag is not sent)",
         [&] {
             // The same record as in the first case, flag included, but here neither the event
             // header nor the share id reaches the request.
             return CIContent::getFileVerInfo({"F1", "S1", kUser, "", true}, versions, nullptr, false,
                                              nullptr);
         },
         "getFileVerInfo",
         {"getFileVerInfoReq"},
         {"account", "contentID"},
         false},
        {"no versions to manage",
         [&] { return CIContent::mgtFileVerInfo(manage, nullptr, false, nullptr); },
         "mgtFileVer",
         {"mgtFileVerReq"},
         {"account", "liteFileVerInfoList", "opr"},
         false},
        {"outside access",
         [&] {
             // The operation is called in its asynchronous form, yet the loop reads the request
             // straight after it. This works because the call blocks regardless of the flag.
             return CIContent::GetCtnOutAccessInfo({"ignored", {"F1", "F2"}}, access, true);
         },
         "getCtnOutAccessInfo",
         {},
         {"MSISDN", "contentIDs"},
         false},
        {"delete with empty lists",
         [&] {
             // All three lists are empty and must still appear as elements, in this order.
             return CIContent::DelCatalogContent({kUser, {}, {}, {}, true}, deleted, false);
         },
         "delCatalogContent",
         {},
         {"ownerMSISDN", "catalogIDs", "contentIDs", "contentURLs"},
         true},
        {"by type without tag",
         [&] {
             // Both closing strings are empty, yet channelList is sent and only tag is left out.
             return CIContent::GetContentInfosByType({kUser, "0", "1", "0", "0", "1", "50", "", ""}, byType,
                                                     false);
         },
         "getContentInfosByType",
         {},
         {"userMSISDN", "isSumnum", "contentType", "contentSortType", "sortDirection", "startNumber",
          "endNumber", "channelList"},
         false},
        {"by suffix with tag",
         [&] {
             // Here the tag is filled and follows channelList, which is again sent although it is
             // empty.
             return CIContent::GetAllContentInfosBySuffix(
                 {kUser, "0", "1", "jpg", "0", "0", "1", "50", "", "trip"}, bySuffix, false);
         },
         "getAllContentInfosBySuffix",
         {},
         {"MSISDN", "isSumnum", "contentType", "contentSuffix", "contentSortType", "sortDirection",
          "startNumber", "endNumber", "channelList", "tag"},
         false},
        {"link",
         [&] {
             return CIContent::AddLink({kUser, "C1", {"F1"}, "S1", "1"}, linked, false);
         },
         "addLink",
         {},
         {"MSISDN", "catalogID", "contentIDs", "entryShareCatalogID", "entryType"},
         false},
        {"save address",
         [&] {
             return CIContent::GetSaveUrl({kUser, "C1", "F1", "a.txt"}, saved, false);
         },
         "getSaveUrl",
         {},
         {"MSISDN", "catalogID", "contentID", "contentName"},
         false},
        {"update without tags or path",
         [&] {
             // An empty tag list and an empty path are treated differently: tagList is sent with
             // length 0, while path is dropped.
             return CIContent::UpdateContentInfo({kUser, "F1", "b.txt", "d", {}, "", true}, updated, false,
                                                 nullptr);
         },
         "updateContentInfo",
         {},
         {"MSISDN", "contentID", "contentName", "Desc", "tagList"},
         true},
        {"update with tags and path",
         [&] {
             return CIContent::UpdateContentInfo({kUser, "F1", "b.txt", "d", {"t1", "t2"}, "/p", false},
                                                 updated, false, nullptr);
         },
         "updateContentInfo",
         {},
         {"MSISDN", "contentID", "contentName", "Desc", "tagList", "path"},
         false},
        {"multi-update",
         [&] {
             // The four names cover the cases of cutting an extension: several dots, no dot, a
             // leading dot only, and a dot at the end.
             return CIContent::UpdateMultiContentInfo({kUser,
                                                       {{"F1", "a.b.c", "", {}},
                                                        {"F2", "README", "", {"t"}},
                                                        {"F3", ".profile", "", {}},
                                                        {"F4", "x.", "", {}}}},
                                                      multi, false);
         },
         "updateMultiContentInfo",
         {},
         {"account", "updtCntntInfoSet"},
         false},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The result code is ignored, because this test looks only at what arrived at the server.
        c.send();
        // Relies on the call having blocked until its request was captured; otherwise this would
        // be the request of the case before.
        const servertest::CapturedRequest request = m_server.Last();
        // All operations post to the same path, so the root element is what tells them apart.
        EXPECT_EQ(request.requestLine, "POST /devapp/IContent HTTP/1.1");
        // The document follows the prolog directly.
        EXPECT_EQ(request.body.compare(0, std::string(kProlog).size() + 1, std::string(kProlog) + "<"), 0)
            << request.body;
        servertest::CWireDoc doc(request.body, kProlog);
        EXPECT_EQ(doc.Root(), c.root);
        EXPECT_EQ(doc.ChildNames(c.wrapper), c.children);
        const auto lines = servertest::HeadLines(request.head);
        // Counts whole header lines, so a header sent twice fails as well as a missing one.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "x-EventID:IGNORE_EVENT"), c.ignoreEvent ? 1 : 0);
    }
    const auto requests = m_server.Requests();
    // One request per case, without repeats. It has to stop the test, since the indexes below
    // would otherwise run past the end of the list.
    ASSERT_EQ(requests.size(), std::size(cases));

    // Names with a blank keep it in both tags; other names have none.
    EXPECT_NE(requests[0].body.find("<ownerMSISDN >" + std::string(kUser) + "</ownerMSISDN >"),
              std::string::npos);
    EXPECT_NE(requests[4].body.find("<MSISDN >" + std::string(kUser) + "</MSISDN >"), std::string::npos)
        << "the class's user, not the record's text";
    EXPECT_NE(requests[6].body.find("<userMSISDN >"), std::string::npos);
    EXPECT_NE(requests[10].body.find("<MSISDN >"), std::string::npos);
    // This operation spells the element with a capital C and without a blank, unlike contentID in
    // the other documents.
    EXPECT_NE(requests[0].body.find("<ContentID>F1</ContentID>"), std::string::npos);

    servertest::CWireDoc manageDoc(requests[3].body, kProlog);
    EXPECT_EQ(manageDoc.List({"mgtFileVerReq", "liteFileVerInfoList"}).length, "0");
    EXPECT_EQ(manageDoc.Text({"mgtFileVerReq", "opr"}), "2");
    servertest::CWireDoc deleteDoc(requests[5].body, kProlog);
    for (const char* list : {"catalogIDs", "contentIDs", "contentURLs"})
        EXPECT_EQ(deleteDoc.List({list}).length, "0") << list;
    servertest::CWireDoc updateDoc(requests[10].body, kProlog);
    EXPECT_EQ(updateDoc.List({"tagList"}).length, "0");
    servertest::CWireDoc taggedDoc(requests[11].body, kProlog);
    // The entries hold the texts of the tags; the next check covers the element names around them.
    EXPECT_EQ(taggedDoc.List({"tagList"}).entries, (Names{"t1", "t2"}));
    EXPECT_EQ(taggedDoc.ChildNames({"tagList"}), (Names{"tag", "tag"}));

    // Multi-update: names without extension; a dot-name and a name without dot whole.
    servertest::CWireDoc multiDoc(requests[12].body, kProlog);
    EXPECT_EQ(multiDoc.List({"updtCntntInfoSet"}).length, "4");
    EXPECT_EQ(multiDoc.ChildNames({"updtCntntInfoSet", "updtCntntInfo"}),
              (Names{"contentID", "contentName", "desc", "tagList"}));
    // The name of every entry is needed here, so the document is walked by hand.
    CMarkup xml;
    // The prolog is cut off by its length, which leaves the root element as the start of the text.
    ASSERT_TRUE(xml.SetDoc(requests[12].body.substr(std::string(kProlog).size())));
    xml.FindElem();
    xml.FindChildElem("updtCntntInfoSet");
    // Makes the set the current element, so that the loop searches among its entries.
    xml.IntoElem();
    Names sent;
    while (xml.FindChildElem("updtCntntInfo")) {
        xml.IntoElem();
        xml.FindChildElem("contentName");
        sent.push_back(xml.GetChildData());
        // Goes back to the set with the entry just read as the position, so the next search
        // continues behind it. Without this step the loop would search inside the entry and end
        // after the first name.
        xml.OutOfElem();
    }
    // The cut is at the last dot: "a.b.c" becomes "a.b" and "x." becomes "x". In ".profile" the
    // only dot is the first character, and cutting there would leave an empty name.
    EXPECT_EQ(sent, (Names{"a.b", "README", ".profile", "x"}));
}

// Passes true for the asynchronous flag and then checks results that can exist only if the call
// has waited for the reply.
TEST_F(ContentWire, OperationsWithoutAnAsynchronousFormBlockAndReadTheReply)
{
    m_server.SetReply(
        "<result resultCode=\"0\"><saveUrlInfo><saveUrl>http://up</saveUrl><contentID>F7</contentID>"
        "<contentName>n</contentName></saveUrlInfo></result>");
    tagGetSaveUrlRet saved;
    // An assertion that stops the test, as the record read below is filled only by a successful
    // reply.
    ASSERT_EQ(CIContent::GetSaveUrl({}, saved, true), 0);
    EXPECT_EQ(saved.saveUrl, "http://up");
    EXPECT_EQ(m_server.Requests().size(), 1u);

    // A bare root with a code is enough: each of the three calls below must return this very
    // number, which it can know only from the reply.
    m_server.SetReply("<result resultCode=\"204029400\"/>");
    tagAddLinkRet linked;
    EXPECT_EQ(CIContent::AddLink({}, linked, true), 204029400);
    tagDelCatalogContentRet deleted;
    EXPECT_EQ(CIContent::DelCatalogContent({}, deleted, true), 204029400);
    tagGetCtnOutAccessInfoRet access;
    EXPECT_EQ(CIContent::GetCtnOutAccessInfo({}, access, true), 204029400);
    // One request from the save address and three from the refused calls.
    EXPECT_EQ(m_server.Requests().size(), 4u);

    // Without a reply they report a reply without its root.
    std::string deadUrl;
    {
        // Destroyed at the end of this block while its address lives on in deadUrl, which gives an
        // address where the server is no longer running.
        servertest::CaptureServer gone;
        deadUrl = gone.Url();
    }
    CIContent::InitIContent(kUser, deadUrl, kToken, "", "");
    // The same -1 that the readers of these two operations' replies are expected to give for a
    // document without its root.
    EXPECT_EQ(CIContent::AddLink({}, linked, false), -1);
    EXPECT_EQ(CIContent::GetSaveUrl({}, saved, false), -1);
    tagGetContentInfoRet info;
    // This operation reports the failed transfer with a negative code of its own. It must differ
    // from -50, which its reader returns when a reply lacks the root, so that the two failures can
    // be told apart.
    const int blocked = CIContent::GetContentInfo({}, info, false);
    EXPECT_LT(blocked, 0);
    EXPECT_NE(blocked, -50);

    // The album application's removal sends nothing.
    CIContent::InitIContent(kUser, m_server.Url(), kToken, "", "");
    CIContent::DeleteContentFromApp();
    EXPECT_EQ(m_server.Requests().size(), 4u);
}

// The readers are static and work on plain text, so these tests need neither the fixture nor an
// init.
TEST(ContentReaders, FileInformationAndVersions)
{
    tagGetContentInfoRet info;
    // A value set beforehand shows whether a reader leaves a field alone or clears it when the
    // reply has no such element.
    info.contentInfo.contentName = "kept";
    EXPECT_EQ(CIContent::ParseGetContentInfoRet("<result resultCode=\"0\"/>", info), 0);
    EXPECT_EQ(info.contentInfo.contentName, "kept");
    // Of two contentInfo elements the first one counts.
    EXPECT_EQ(
        CIContent::ParseGetContentInfoRet("<result resultCode=\"0\"><contentInfo><contentName>n</contentName>"
                                          "</contentInfo><contentInfo><contentName>second</contentName>"
                                          "</contentInfo></result>",
                                          info),
        0);
    EXPECT_EQ(info.contentInfo.contentName, "n");
    EXPECT_EQ(CIContent::ParseGetContentInfoRet("<result resultCode=\"204029400\"/>", info), 204029400);
    EXPECT_EQ(CIContent::ParseGetContentInfoRet("<other/>", info), -50);

    // Versions: a refusal passes its code on and keeps the list; a reply replaces it.
    std::vector<tagGetContentInfoRet> list(1);
    // The result element is present in this reply, yet the non-zero code wins and the list is not
    // touched.
    EXPECT_EQ(CIContent::ParseFileVarInfo("<result resultCode=\"9\"><getFileVerInfoRes/></result>", list), 9);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(CIContent::ParseFileVarInfo("no xml", list), -50);
    EXPECT_EQ(CIContent::ParseFileVarInfo(
                  "<result resultCode=\"0\"><getFileVerInfoRes><fileVerInfoList><contentInfo><fileVersion>2"
                  "</fileVersion></contentInfo><contentInfo><fileVersion>1</fileVersion></contentInfo>"
                  "</fileVerInfoList></getFileVerInfoRes></result>",
                  list),
              0);
    // Two entries and not three: the old one is gone. The order of the reply is kept.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].contentInfo.fileVersion, "2");
    EXPECT_EQ(list[1].contentInfo.fileVersion, "1");
    // A successful reply without a list also replaces the old one, so the list ends up empty.
    EXPECT_EQ(CIContent::ParseFileVarInfo("<result resultCode=\"0\"/>", list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(CIContent::ParseMgtFileVarInfo("<result resultCode=\"0\"/>"), 0);
    EXPECT_EQ(CIContent::ParseMgtFileVarInfo("<result resultCode=\"204029401\"/>"), 204029401);
    // A root without a result code counts as no valid reply, just like a missing root.
    EXPECT_EQ(CIContent::ParseMgtFileVarInfo("<result/>"), -50);

    // Outside access: the first entry only, each element searched behind the one found last.
    tagGetCtnOutAccessInfoRet access;
    // In the reply below originURL stands before contentID. The search for it starts behind
    // contentID and finds nothing, so this value survives, while contentSize, which stands after
    // contentID, is read.
    access.originURL = "kept";
    EXPECT_EQ(
        CIContent::ParseGetCtnOutAccessInfoRet(
            "<result resultCode=\"0\"><array><contentOutAccInfo><originURL>u</originURL><contentID>F1"
            "</contentID><contentSize>3</contentSize></contentOutAccInfo><contentOutAccInfo><contentID>F2"
            "</contentID></contentOutAccInfo></array></result>",
            access),
        0);
    EXPECT_EQ(access.contentID, "F1");
    EXPECT_EQ(access.contentSize, "3");
    EXPECT_EQ(access.originURL, "kept");
    // A missing root gives -1 here, whereas the file information and version readers give -50.
    EXPECT_EQ(CIContent::ParseGetCtnOutAccessInfoRet("<html/>", access), -1);
    tagDelCatalogContentRet deleted;
    EXPECT_EQ(CIContent::ParseDelCatalogContentRet("", deleted), -1);
    EXPECT_EQ(CIContent::ParseDelCatalogContentRet("<result resultCode=\"0\"/>", deleted), 0);
}

TEST(ContentReaders, ListsLinksAndSaveAddresses)
{
    // The length stands on contentList and the count in nodeCount, with different numbers, so a
    // mix-up of the two would show.
    const std::string page =
        "<result resultCode=\"0\"><getDiskResult><nodeCount>12</nodeCount><contentList length=\"3\">"
        "<contentInfo><contentID>A</contentID></contentInfo><contentInfo><contentID>B</contentID></"
        "contentInfo>"
        "<contentInfo><contentID>C</contentID></contentInfo></contentList></getDiskResult></result>";
    tagGetContentInfosByTypeRet byType;
    ASSERT_EQ(CIContent::ParseGetContentInfosByType(page, byType), 0);
    EXPECT_EQ(byType.nodeCount, 12);
    EXPECT_EQ(byType.length, 0); // the attribute is read on getDiskResult only
    EXPECT_EQ(byType.contentList.size(), 3u);
    // The same record is used again: 3 entries from the first page and 3 from the second. A caller
    // that wants a single page has to pass a fresh record.
    ASSERT_EQ(CIContent::ParseGetContentInfosByType(page, byType), 0);
    EXPECT_EQ(byType.contentList.size(), 6u); // pages append
    tagGetContentInfosByTypeRet withLength;
    // The reply is accepted with code 0 although its list is passed over, so a caller sees a count
    // of 7 with no entries.
    ASSERT_EQ(
        CIContent::ParseGetContentInfosByType(
            "<result resultCode=\"0\"><getDiskResult length=\"2\"><contentList><contentInfo/></contentList>"
            "<nodeCount>7</nodeCount></getDiskResult></result>",
            withLength),
        0);
    EXPECT_EQ(withLength.nodeCount, 7);
    EXPECT_EQ(withLength.length, 0); // contentList before nodeCount is not seen, nor is the length read
    EXPECT_TRUE(withLength.contentList.empty());

    tagGetAllContentInfosBySuffixRet bySuffix;
    // The count is text in this record, not a number as in the listing by type. Without a
    // nodeCount element it keeps its value, and the list is still found.
    bySuffix.nodeCount = "kept";
    ASSERT_EQ(CIContent::ParseGetAllContentInfosBySuffix(
                  "<result resultCode=\"0\"><getDiskResult><contentList><contentInfo/></contentList>"
                  "</getDiskResult></result>",
                  bySuffix),
              0);
    EXPECT_EQ(bySuffix.nodeCount, "kept");
    EXPECT_EQ(bySuffix.contentList.size(), 1u);
    EXPECT_EQ(CIContent::ParseGetAllContentInfosBySuffix("<result resultCode=\"5\"/>", bySuffix), 5);

    tagAddLinkRet linked;
    EXPECT_EQ(CIContent::ParseAddLink("<result resultCode=\"204009531\"/>", linked), 204009531);
    EXPECT_EQ(CIContent::ParseAddLink("", linked), -1);

    tagGetSaveUrlRet saved;
    // The reply overwrites this value, while the name placed in front of the address is missed and
    // stays empty.
    saved.saveUrl = "kept";
    EXPECT_EQ(CIContent::ParseGetSaveUrl("<result resultCode=\"0\"><saveUrlInfo><contentName>n</contentName>"
                                         "<saveUrl>u</saveUrl></saveUrlInfo></result>",
                                         saved),
              0);
    EXPECT_EQ(saved.saveUrl, "u");
    EXPECT_EQ(saved.contentName, ""); // placed before saveUrl: not seen
}

TEST(ContentReaders, Updates)
{
    tagUpdateContentInfoRet updated;
    ASSERT_EQ(
        CIContent::ParseUpdateContentInfo(
            "<result "
            "resultCode=\"0\"><updateContentInfoRes><fileEtag>31</fileEtag></updateContentInfoRes></result>",
            updated),
        0);
    EXPECT_EQ(updated.fileEtag, "31");
    // An answer without the tag element is still a success and leaves the value from the reply
    // before.
    EXPECT_EQ(CIContent::ParseUpdateContentInfo("<result resultCode=\"0\"><updateContentInfoRes/></result>",
                                                updated),
              0);
    EXPECT_EQ(updated.fileEtag, "31");
    EXPECT_EQ(CIContent::ParseUpdateContentInfo("<nothing/>", updated), -50);

    tagUpdateMultiContentInfoRet multi;
    // The second entry has no fileVersion, which checks that the version of the first does not
    // leak into it.
    const char* const reply = "<result resultCode=\"0\"><updateMultiContentInfoRes><liteContentInfoList>"
                              "<liteContentInfo><fileVersion>4</fileVersion><contentID>F1</contentID>"
                              "</liteContentInfo><liteContentInfo><contentID>F2</contentID></liteContentInfo>"
                              "</liteContentInfoList></updateMultiContentInfoRes></result>";
    ASSERT_EQ(CIContent::ParseUpdateMultiContentInfoRet(reply, multi), 0);
    // Read twice into the same record on purpose: 2 and 2 entries give 4, so this reader appends.
    ASSERT_EQ(CIContent::ParseUpdateMultiContentInfoRet(reply, multi), 0);
    ASSERT_EQ(multi.liteContentInfoList.size(), 4u);
    EXPECT_EQ(multi.liteContentInfoList[0].contentID, "F1");
    EXPECT_EQ(multi.liteContentInfoList[0].fileVersion, "4");
    EXPECT_EQ(multi.liteContentInfoList[1].fileVersion, "");
    EXPECT_EQ(CIContent::ParseUpdateMultiContentInfoRet("<result resultCode=\"0\"/>", multi), 0);
    // A missing root gives -1 here but -50 for the update of a single file.
    EXPECT_EQ(CIContent::ParseUpdateMultiContentInfoRet("<nothing/>", multi), -1);
    EXPECT_EQ(CIContent::ParseUpdateMultiContentInfoRet("<result resultCode=\"3\"/>", multi), 3);
    // None of the three replies above, a success without a list, a foreign root and a refusal, has
    // changed the entries.
    EXPECT_EQ(multi.liteContentInfoList.size(), 4u);
}

// Runs in a fresh process (the class is initialised once for the life of a process).
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // The results go through the checker object that is passed in, not through the test macros,
    // because this runs in a process of its own.
    tagGetContentInfoRet info;
    expect(CIContent::GetContentInfo({}, info, false) == -2, "GetContentInfo -2");
    std::vector<tagGetContentInfoRet> list;
    // The two version operations refuse with -1, the other operations checked here with -2. The
    // refusal is the direct return value even in the asynchronous form.
    expect(CIContent::getFileVerInfo({}, list, nullptr, true, nullptr) == -1, "getFileVerInfo -1");
    expect(CIContent::mgtFileVerInfo({}, nullptr, false, nullptr) == -1, "mgtFileVerInfo -1");
    tagGetCtnOutAccessInfoRet access;
    expect(CIContent::GetCtnOutAccessInfo({}, access, false) == -2, "GetCtnOutAccessInfo -2");
    tagDelCatalogContentRet deleted;
    expect(CIContent::DelCatalogContent({}, deleted, false) == -2, "DelCatalogContent -2");
    tagGetContentInfosByTypeRet byType;
    expect(CIContent::GetContentInfosByType({}, byType, true) == -2, "GetContentInfosByType -2");
    tagGetAllContentInfosBySuffixRet bySuffix;
    expect(CIContent::GetAllContentInfosBySuffix({}, bySuffix, false) == -2, "GetAllContentInfosBySuffix -2");
    tagAddLinkRet linked;
    expect(CIContent::AddLink({}, linked, false) == -2, "AddLink -2");
    tagGetSaveUrlRet saved;
    expect(CIContent::GetSaveUrl({}, saved, false) == -2, "GetSaveUrl -2");
    tagUpdateContentInfoRet updated;
    expect(CIContent::UpdateContentInfo({}, updated, true, nullptr) == -2, "UpdateContentInfo -2");
    tagUpdateMultiContentInfoRet multi;
    expect(CIContent::UpdateMultiContentInfo({}, multi, false) == -2, "UpdateMultiContentInfo -2");
    // There is no result to compare; the call only has to return without an init before it.
    CIContent::DeleteContentFromApp();
}

TEST(ContentBeforeInit, EveryOperationRefusesWithoutSending)
{
    // The other tests of this program initialise the class, and that state cannot be undone, so
    // the state before the first init exists only in a new process.
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

} // namespace
