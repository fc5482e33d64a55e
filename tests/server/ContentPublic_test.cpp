// CIContent's public files, top lists, thumbnails, votes, statistics, virus check, counts and saves
// without the local cloud: the requests as they arrive at a capture server (root, children, list
// lengths and entries, the names with a blank), the operations that always block whatever the flag
// says and how they report a failed exchange, the readers of every reply (search order, appending,
// refusals, the vote readers looking inside result), the completions of kinds 2004 and 2005, the
// conversion of the counts exactly once, and the refusals before the first init.
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "WireDoc.h"
#include "WireSuite.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sent as the account in the requests, and also searched for in the raw bodies as the text between
// the MSISDN tags, so it must contain nothing that would be escaped in markup.
const char* const kUser = "13800138000";
const char* const kToken = "5D1C7A9B3E2F4A6C8E0B2D4F6A8C0E2B";
// The exact text a request body has to start with. It is compared byte for byte, handed to
// CWireDoc, and cut off by its length before CMarkup reads a body, so a change in quoting or
// spacing here breaks several checks at once.
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>";

using Names = std::vector<std::string>;

// Wraps a payload in a successful reply. The payload goes in unescaped, so it must already be
// well-formed markup; an empty one gives a success that carries nothing, which several readers are
// tested with.
std::string Ok(const std::string& payload)
{
    return "<result resultCode=\"0\">" + payload + "</result>";
}

// An address where nothing listens.
std::string DeadUrl()
{
    // The server gets a real address and is destroyed when the function returns. The returned
    // string is built before that, so the caller holds an address that was valid a moment ago.
    servertest::CaptureServer gone;
    return gone.Url();
}

class PublicWire : public servertest::WireSuite
{
protected:
    // Runs once before the first test of the suite, so the client is started before SetUp hands
    // CIContent an address.
    static void SetUpTestSuite() { StartClient({kToken}); }

    // CIContent keeps its address in static state, while each test has its own capture server.
    // Initialising again per test points the class at the current server and undoes a test that
    // switched to a dead address.
    void SetUp() override { CIContent::InitIContent(kUser, m_server.Url(), kToken, "PC-1F2E", ""); }

    // GoogleTest builds a new fixture object for each test, so the list of captured requests
    // starts empty. The tests rely on this when they compare absolute request counts.
    servertest::CaptureServer m_server;
};

TEST_F(PublicWire, RequestDocuments)
{
    // One expected list in a request: the element path leading to it, its length attribute as
    // text, and the texts of its entries in order. The names of the entry elements are not covered
    // here and are checked after the loop.
    struct tagList
    {
        Names path;
        std::string length;
        Names entries;
    };
    // One call and the document it must produce. The children are compared in order and with
    // repeats, so an element name may stand twice; an empty lists member means that only the root
    // and the children are compared.
    struct tagCase
    {
        const char* what;
        std::function<int()> send;
        const char* root;
        Names children;
        std::vector<tagList> lists;
    };
    // The lambdas in the table capture these records by reference, so they have to be declared
    // before it and live until the loop has run. Their contents are not examined, since this test
    // looks at the requests only.
    tagSetCtnCtlgOpenRet opened;
    tagCancelCtnCtlgOpenRet cancelled;
    tagGetOpenCtnByTypeRet openList;
    tagGetTopnRet top;
    tagGetThbnlURLRet thumbnail;
    tagGetMutiCtnThbnlURLsRet thumbnails;
    tagSubmitCntVoteRet voted;
    tagGetCntVoteInfoRet votes;
    tagGetCntStatisticsRet stats;
    tagClearVirusRet cleared;
    tagDownloadToDiskRet saved;
    tagGetCntNumGroupBySuffixRet counts;
    // The position of a case matters: the checks after the loop pick requests by index (0, 1, 2,
    // 4, 5, 7 and 11). A new case belongs at the end, or those indexes have to move with it.
    const tagCase cases[] = {
        {"open two files, no folder",
         [&] {
             // An empty folder list is still sent as a ctlgIDs element with length "0"; it is not
             // left out.
             return CIContent::SetCtnCtlgOpen({kUser, "1", {"F1", "F2"}, {}, "0", "1"}, opened, false);
         },
         "setCtnCtlgOpen",
         {"MSISDN", "openType", "ctnIDs", "ctlgIDs", "noSendFeed", "sendAuditFlag"},
         {{{"ctnIDs"}, "2", {"F1", "F2"}}, {{"ctlgIDs"}, "0", {}}}},
        {"withdraw a folder",
         [&] {
             return CIContent::CancelCtnCtlgOpen({kUser, {}, {"C1"}}, cancelled, false);
         },
         "cancelCtnCtlgOpen",
         {"MSISDN", "ctnIDs", "ctlgIDs"},
         {{{"ctnIDs"}, "0", {}}, {{"ctlgIDs"}, "1", {"C1"}}}},
        {"public list, every element also when empty",
         [&] {
             return CIContent::GetOpenCtnByType({kUser, "", "", "1", "", "", "", "1", "20", ""}, openList,
                                                false);
         },
         "getOpenCtnByType",
         {"MSISDN", "ownerMSISDN", "isSumnum", "type", "suffix", "srtType", "srtDrct", "startNumber",
          "endNumber", "auditType"},
         {}},
        {"top list",
         [&] {
             return CIContent::GetTopn({"1", "2", "3", "1", "10"}, top, false);
         },
         "getTopn",
         {"ctnType", "oprType", "period", "startNumber", "endNumber"},
         {}},
        {"one file's thumbnails",
         [&] {
             return CIContent::GetThbnlURL({kUser, "F1", {"120x90", "64"}, "c", "f", "jpg", "n"}, thumbnail,
                                           false);
         },
         "getThbnlURL",
         {"msisdn", "contentID", "array", "cutType", "filterType", "suffix", "needType"},
         {{{"array"}, "2", {"120x90", "64"}}}},
        {"several files' thumbnails",
         [&] {
             // The request has two children named array, and the lookup by path yields the first,
             // the one with the three files. The second, with the sizes, is therefore read
             // separately with CMarkup at the end of the test.
             return CIContent::GetMutiCtnThbnlURLs({kUser, {"F1", "F2", "F3"}, {"32"}, "", "", "", ""},
                                                   thumbnails, false);
         },
         "getMutiCtnThbnlURLs",
         {"msisdn", "array", "array", "cutType", "filterType", "suffix", "needType"},
         {{{"array"}, "3", {"F1", "F2", "F3"}}}},
        {"vote",
         [&] {
             return CIContent::SubmitCntVote({kUser, "F1", "1"}, voted, false);
         },
         "submitCntVote",
         {"msisdn", "contentID", "action"},
         {}},
        {"vote counts of three files",
         [&] {
             return CIContent::GetCntVoteInfo({{"F1", "F2", "F3"}}, votes, false);
         },
         "getCntVoteInfo",
         {"array"},
         {{{"array"}, "3", {"F1", "F2", "F3"}}}},
        {"vote counts of none",
         [&] { return CIContent::GetCntVoteInfo({}, votes, false); },
         "getCntVoteInfo",
         {"array"},
         {{{"array"}, "0", {}}}},
        {"statistics",
         [&] { return CIContent::GetCntStatistics({"F1"}, stats, false); },
         "getCntStatistics",
         {"contentID"},
         {}},
        {"virus clean-up",
         [&] {
             return CIContent::ClearVirus({kUser, "F1"}, cleared, false);
         },
         "clearVirus",
         {"userMSISDN", "contentID"},
         {}},
        {"save into the disk, no folder named",
         [&] {
             return CIContent::DownloadToDisk({kUser, {"F1"}, "", "E1"}, saved, false);
         },
         "downloadToDisk",
         {"MSISDN", "ctnIDs", "ctlgID", "entryID"},
         {{{"ctnIDs"}, "1", {"F1"}}}},
        {"counts by suffix",
         [&] {
             return CIContent::GetCntNumGroupBySuffix({kUser, "C1"}, counts, false);
         },
         "getCntNumGroupBySuffix",
         {"account", "contentID"},
         {}},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The server's list only grows, so the size before the call shows that the call sent
        // exactly one request and that the last entry belongs to it.
        const size_t before = m_server.Requests().size();
        EXPECT_EQ(c.send(), 0);
        const auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const servertest::CapturedRequest& request = requests.back();
        EXPECT_EQ(request.requestLine, "POST /devapp/IContent HTTP/1.1");
        // Compares one character more than the prolog, which must be the "<" of the root element.
        // A line break or a blank between the two would fail here.
        EXPECT_EQ(request.body.compare(0, std::string(kProlog).size() + 1, std::string(kProlog) + "<"), 0)
            << request.body;
        EXPECT_EQ(request.head.find("x-EventID"), std::string::npos);
        servertest::CWireDoc doc(request.body, kProlog);
        EXPECT_EQ(doc.Root(), c.root);
        EXPECT_EQ(doc.ChildNames(), c.children);
        for (const tagList& list : c.lists) {
            const servertest::tagWireList sent = doc.List(list.path);
            EXPECT_EQ(sent.length, list.length) << list.path.back();
            EXPECT_EQ(sent.entries, list.entries) << list.path.back();
        }
    }
    // Fetched once more after the loop, because the list inside the loop is local to each round.
    // One request per case is what makes the index equal to the position in the table.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), std::size(cases));

    // "MSISDN " keeps its blank in both tags where the requests name it so; elsewhere there is none.
    for (size_t i : {0u, 1u})
        EXPECT_NE(requests[i].body.find("<MSISDN >" + std::string(kUser) + "</MSISDN >"), std::string::npos);
    // The raw body is searched because CWireDoc reports the name as MSISDN with or without the
    // blank, so the child lists above cannot tell the two spellings apart.
    for (size_t i : {2u, 11u})
        EXPECT_NE(requests[i].body.find("<MSISDN>" + std::string(kUser) + "</MSISDN>"), std::string::npos);
    // The list check compared only the texts of the entries. From here on their element names are
    // checked too, since they differ by request: id for files to open, picSize for sizes, item for
    // the files of a vote query.
    servertest::CWireDoc open(requests[0].body, kProlog);
    EXPECT_EQ(open.ChildNames({"ctnIDs"}), (Names{"id", "id"}));
    EXPECT_EQ(open.Text({"sendAuditFlag"}), "1");
    servertest::CWireDoc list(requests[2].body, kProlog);
    EXPECT_EQ(list.Text({"ownerMSISDN"}), "");
    EXPECT_EQ(list.Text({"endNumber"}), "20");
    servertest::CWireDoc one(requests[4].body, kProlog);
    EXPECT_EQ(one.ChildNames({"array"}), (Names{"picSize", "picSize"}));
    EXPECT_EQ(one.Text({"suffix"}), "jpg");
    EXPECT_EQ(servertest::CWireDoc(requests[7].body, kProlog).ChildNames({"array"}),
              (Names{"item", "item", "item"}));
    servertest::CWireDoc save(requests[11].body, kProlog);
    EXPECT_EQ(save.Text({"ctlgID"}), "");
    EXPECT_EQ(save.Text({"entryID"}), "E1");

    // The thumbnails of several files: the files' array first, then the sizes' array.
    CMarkup xml;
    // The prolog is cut off so that CMarkup starts at the root. Each FindChildElem call goes on
    // from the last match, so the second call reaches the second array; IntoElem then makes that
    // array the current element, and its own children can be searched.
    ASSERT_TRUE(xml.SetDoc(requests[5].body.substr(std::string(kProlog).size())));
    xml.FindElem();
    ASSERT_TRUE(xml.FindChildElem("array"));
    ASSERT_TRUE(xml.FindChildElem("array"));
    EXPECT_EQ(xml.GetChildAttrib("length"), "1");
    xml.IntoElem();
    ASSERT_TRUE(xml.FindChildElem("picSize"));
    EXPECT_EQ(xml.GetChildData(), "32");
}

TEST_F(PublicWire, OperationsWithoutAnAsynchronousFormBlockAndAFailedExchangeIsMinusOne)
{
    // The flag asks for the asynchronous form, yet the record is filled when the call returns.
    // That is only possible if the call waited for the reply.
    m_server.SetReply(Ok("<array><topTbl><ctnType>1</ctnType><count>0</count></topTbl></array>"));
    tagGetTopnRet top;
    ASSERT_EQ(CIContent::GetTopn({}, top, true), 0);
    ASSERT_EQ(top.topTbl.size(), 1u);
    EXPECT_EQ(top.topTbl[0].ctnType, "1");
    // With the same flag, a refusal by the server comes back as the return value of the call
    // itself.
    m_server.SetReply("<result resultCode=\"204029400\"/>");
    tagClearVirusRet cleared;
    EXPECT_EQ(CIContent::ClearVirus({}, cleared, true), 204029400);
    EXPECT_EQ(m_server.Requests().size(), 2u);

    // From here on nothing answers, so the calls below fail in the exchange and not in a reader.
    // They also add nothing to the two requests that m_server has captured.
    CIContent::InitIContent(kUser, DeadUrl(), kToken, "", "");
    tagSetCtnCtlgOpenRet opened;
    tagCancelCtnCtlgOpenRet cancelled;
    tagGetOpenCtnByTypeRet openList;
    tagGetThbnlURLRet thumbnail;
    tagSubmitCntVoteRet voted;
    tagGetCntVoteInfoRet votes;
    tagGetCntStatisticsRet stats;
    tagDownloadToDiskRet saved;
    // The parameters are left empty, since no request arrives anywhere; only the return value
    // counts. The first entry passes true for the flag, so a failed exchange is reported directly
    // in that case as well.
    const std::pair<const char*, std::function<int()>> blocking[] = {
        {"open", [&] { return CIContent::SetCtnCtlgOpen({}, opened, true); }},
        {"withdraw", [&] { return CIContent::CancelCtnCtlgOpen({}, cancelled, false); }},
        {"public list", [&] { return CIContent::GetOpenCtnByType({}, openList, false); }},
        {"top list", [&] { return CIContent::GetTopn({}, top, false); }},
        {"one file's thumbnails", [&] { return CIContent::GetThbnlURL({}, thumbnail, false); }},
        {"vote", [&] { return CIContent::SubmitCntVote({}, voted, false); }},
        {"vote counts", [&] { return CIContent::GetCntVoteInfo({}, votes, false); }},
        {"statistics", [&] { return CIContent::GetCntStatistics({}, stats, false); }},
        {"virus clean-up", [&] { return CIContent::ClearVirus({}, cleared, false); }},
        {"save", [&] { return CIContent::DownloadToDisk({}, saved, false); }},
    };
    for (const auto& [what, send] : blocking)
        EXPECT_EQ(send(), -1) << what;

    // The two with an asynchronous form report the transport's own status.
    tagGetMutiCtnThbnlURLsRet thumbnails;
    // The value must be negative but not -50, which the reader of this reply returns for text it
    // cannot read. This shows that the failure comes from the exchange and that no attempt to
    // parse an empty reply has replaced it.
    const int thumbnailStatus = CIContent::GetMutiCtnThbnlURLs({}, thumbnails, false);
    EXPECT_LT(thumbnailStatus, 0);
    EXPECT_NE(thumbnailStatus, -50);
    tagGetCntNumGroupBySuffixRet counts;
    // The same dead address must give the same status for both operations, whatever number the
    // transport uses.
    EXPECT_EQ(CIContent::GetCntNumGroupBySuffix({}, counts, false), thumbnailStatus);
    EXPECT_TRUE(thumbnails.thbnlURL.empty());
    EXPECT_TRUE(counts.String.empty());

    // Binding to the album application sends nothing; the header getter hands out the current block.
    CIContent::InitIContent(kUser, m_server.Url(), kToken, "PC-1F2E", "");
    // CIContent points at the live server again, so a request sent by one of these four calls
    // would be captured. The count has to stay at the 2 from the start of the test.
    CIContent::BindContentandApp();
    CIContent::Notify();
    CIContent::NotifyCtnAuditResult();
    CIContent::CntAutoAuditNotify();
    EXPECT_EQ(m_server.Requests().size(), 2u);
    // The device is the one from the latest initialisation; the one before it, for the dead
    // address, had passed an empty device.
    EXPECT_NE(CIContent::GetHttpHeader().find("x-deviceID: PC-1F2E\r\n"), std::string::npos);
}

TEST(PublicReaders, PublicListsInTheirOrder)
{
    // The same record goes through the successive replies, so the sizes below are running totals:
    // folders go 1, 2, 2 and files 1, 1, 3.
    tagGetOpenCtnByTypeRet ret;
    ASSERT_EQ(
        CIContent::ParseGetOpenCtnByType(
            Ok("<getDiskResult><parentCatalogID>P</parentCatalogID><nodeCount>3</nodeCount><catalogList>"
               "<catalogInfo><catalogID>C0</catalogID><catalogName>first</catalogName><openType>2</openType>"
               "<parentCatalogId>P</parentCatalogId></catalogInfo></catalogList><contentList><contentInfo>"
               "<contentID>F1</contentID><updateTime>20240101000000</updateTime><uploadTime>20230101000000"
               "</uploadTime><ownerUserId>U</ownerUserId><openType>1</openType></contentInfo>"
               "</contentList></getDiskResult>"),
            ret),
        0);
    EXPECT_EQ(ret.parentCatalogID, "P");
    EXPECT_EQ(ret.nodeCount, "3");
    ASSERT_EQ(ret.catalogList.size(), 1u);
    EXPECT_EQ(ret.catalogList[0].catalogName, "first");
    EXPECT_EQ(ret.catalogList[0].catalogID, ""); // it stood before catalogName
    EXPECT_EQ(ret.catalogList[0].openType, "2");
    // In a folder entry the reply spells the element parentCatalogId, while the head of the list
    // uses parentCatalogID. The reader has to know both spellings.
    EXPECT_EQ(ret.catalogList[0].parentCatalogID, "P");
    ASSERT_EQ(ret.contentList.size(), 1u);
    EXPECT_EQ(ret.contentList[0].updateTime, "20240101000000");
    EXPECT_EQ(ret.contentList[0].uploadTime, "20230101000000");
    EXPECT_EQ(ret.contentList[0].ownerUserId, "U");
    EXPECT_EQ(ret.contentList[0].openType, "1");

    // Files listed before the folders are not seen; without folders they are; lists append.
    ASSERT_EQ(
        CIContent::ParseGetOpenCtnByType(Ok("<getDiskResult><contentList><contentInfo/></contentList>"
                                            "<catalogList><catalogInfo/></catalogList></getDiskResult>"),
                                         ret),
        0);
    // The search only moves forward. Once catalogList has been found, a contentList in front of it
    // is already behind the reader, so the folder is added and the file is not.
    EXPECT_EQ(ret.catalogList.size(), 2u);
    EXPECT_EQ(ret.contentList.size(), 1u);
    ASSERT_EQ(
        CIContent::ParseGetOpenCtnByType(
            Ok("<getDiskResult><contentList><contentInfo/><contentInfo/></contentList></getDiskResult>"),
            ret),
        0);
    // The two new files join the one from the first reply. This reply has no catalogList, and the
    // failed search for it does not move the position, so contentList is still found. The parent
    // read from the first reply stays, because this one brings none.
    EXPECT_EQ(ret.contentList.size(), 3u);
    EXPECT_EQ(ret.parentCatalogID, "P");

    // Two kinds of failure are kept apart: a readable reply with a refusal returns the server's
    // code, and text without a result element returns -1. Neither adds anything to the lists.
    EXPECT_EQ(CIContent::ParseGetOpenCtnByType("<result resultCode=\"204009406\"/>", ret), 204009406);
    EXPECT_EQ(CIContent::ParseGetOpenCtnByType("-19", ret), -1);
    EXPECT_EQ(ret.contentList.size(), 3u);

    tagSetCtnCtlgOpenRet opened;
    ASSERT_EQ(
        CIContent::ParseSetCtnCtlgOpen(
            Ok("<array><contentAuditResult><contentID>F1</contentID><auditResult>0</auditResult>"
               "</contentAuditResult><contentAuditResult><auditResult>2</auditResult></contentAuditResult>"
               "</array>"),
            opened),
        0);
    ASSERT_EQ(opened.contentAuditResult.size(), 2u);
    EXPECT_EQ(opened.contentAuditResult[0].contentID, "F1");
    EXPECT_EQ(opened.contentAuditResult[1].auditResult, "2");
    // A success without the audit array is accepted, so callers cannot count on having one entry
    // per opened file.
    EXPECT_EQ(CIContent::ParseSetCtnCtlgOpen(Ok(""), opened), 0);
    EXPECT_EQ(CIContent::ParseSetCtnCtlgOpen("<html/>", opened), -1);
    tagCancelCtnCtlgOpenRet cancelled;
    EXPECT_EQ(CIContent::ParseCancelCtnCtlgOpen(Ok(""), cancelled), 0);
    EXPECT_EQ(CIContent::ParseCancelCtnCtlgOpen("", cancelled), -1);
}

TEST(PublicReaders, TopListsAndThumbnails)
{
    tagGetTopnRet top;
    ASSERT_EQ(
        CIContent::ParseGetTopn(
            Ok("<array><topTbl><ctnType>1</ctnType><oprType>2</oprType><period>0</period><count>7</count>"
               "</topTbl><topTbl><ctnType>4</ctnType><recLst><topRec><id>F1</id><msisdn>138</msisdn>"
               "<accum>9</accum><ctnName>a.txt</ctnName></topRec><topRec><id>F2</id></topRec></recLst>"
               "<count>2</count></topTbl></array>"),
            top),
        0);
    ASSERT_EQ(top.topTbl.size(), 2u);
    EXPECT_EQ(top.topTbl[0].oprType, "2");
    EXPECT_EQ(top.topTbl[0].period, "0");
    // The search for recLst fails without moving on, so count is found in its normal place. If
    // recLst is found, only what follows it is searched, which is why the later reply with count
    // in front yields an empty text.
    EXPECT_EQ(top.topTbl[0].count, "7"); // no recLst: count is still read
    EXPECT_TRUE(top.topTbl[0].recLst.empty());
    ASSERT_EQ(top.topTbl[1].recLst.size(), 2u);
    EXPECT_EQ(top.topTbl[1].recLst[0].accum, "9");
    EXPECT_EQ(top.topTbl[1].recLst[0].ctnName, "a.txt");
    EXPECT_EQ(top.topTbl[1].recLst[1].id, "F2");
    EXPECT_EQ(top.topTbl[1].count, "2");
    // count standing before recLst is not seen.
    ASSERT_EQ(CIContent::ParseGetTopn(Ok("<array><topTbl><count>5</count><recLst/></topTbl></array>"), top),
              0);
    EXPECT_EQ(top.topTbl.back().count, "");
    EXPECT_EQ(CIContent::ParseGetTopn("nothing", top), -1);

    tagGetThbnlURLRet one;
    ASSERT_EQ(CIContent::ParseGetThbnlURL(Ok("<array><item>u1</item><item>u2</item></array>"), one), 0);
    EXPECT_EQ(one.item, (Names{"u1", "u2"}));
    // A code other than 0 ends the reading before the array, although the reply contains one. The
    // item x is dropped and the two earlier addresses remain.
    EXPECT_EQ(
        CIContent::ParseGetThbnlURL("<result resultCode=\"5\"><array><item>x</item></array></result>", one),
        5);
    EXPECT_EQ(one.item.size(), 2u);
    EXPECT_EQ(CIContent::ParseGetThbnlURL("<other/>", one), -1);

    tagGetMutiCtnThbnlURLsRet several;
    ASSERT_EQ(
        CIContent::ParseGetMutiCtnThbnlURLs(
            Ok("<array><thbnlURL><contentID>F1</contentID><url><item>a</item><item>b</item></url></thbnlURL>"
               "<thbnlURL><contentID>F2</contentID></thbnlURL></array>"),
            several),
        0);
    ASSERT_EQ(several.thbnlURL.size(), 2u);
    EXPECT_EQ(several.thbnlURL[0].url, (Names{"a", "b"}));
    EXPECT_EQ(several.thbnlURL[1].contentID, "F2");
    EXPECT_TRUE(several.thbnlURL[1].url.empty());
    // url is searched behind contentID.
    ASSERT_EQ(
        CIContent::ParseGetMutiCtnThbnlURLs(
            Ok("<array><thbnlURL><url><item>z</item></url><contentID>F3</contentID></thbnlURL></array>"),
            several),
        0);
    EXPECT_EQ(several.thbnlURL.back().contentID, "F3");
    EXPECT_TRUE(several.thbnlURL.back().url.empty());
    // An unreadable reply gives -50 here, while the reader for a single file returns -1 for the
    // same text. The record keeps its three entries, two from the first reply and one from the
    // second.
    EXPECT_EQ(CIContent::ParseGetMutiCtnThbnlURLs("<other/>", several), -50);
    EXPECT_EQ(several.thbnlURL.size(), 3u);
}

TEST(PublicReaders, VotesStatisticsVirusSavesAndCounts)
{
    // The vote readers find cntVoteInfo inside result, one entry per reply.
    tagSubmitCntVoteRet voted;
    ASSERT_EQ(
        CIContent::ParseSubmitCntVote(Ok("<cntVoteInfo><contentID>F1</contentID><propCount>3</propCount>"
                                         "<denyCount>1</denyCount></cntVoteInfo>"),
                                      voted),
        0);
    EXPECT_EQ(voted.propCount, "3");
    EXPECT_EQ(voted.denyCount, "1");
    EXPECT_EQ(CIContent::ParseSubmitCntVote("<result resultCode=\"204029400\"/>", voted), 204029400);

    tagGetCntVoteInfoRet votes;
    // The reply holds F1 and F2, but each reading takes only the first cntVoteInfo. Reading it
    // twice therefore gives two entries, both for F1, and F2 does not appear at all.
    const std::string two = Ok("<cntVoteInfo><contentID>F1</contentID><propCount>2</propCount></cntVoteInfo>"
                               "<cntVoteInfo><contentID>F2</contentID></cntVoteInfo>");
    ASSERT_EQ(CIContent::ParseGetCntVoteInfo(two, votes), 0);
    ASSERT_EQ(CIContent::ParseGetCntVoteInfo(two, votes), 0);
    ASSERT_EQ(votes.cntVoteInfo.size(), 2u);
    EXPECT_EQ(votes.cntVoteInfo[1].contentID, "F1");
    EXPECT_EQ(votes.cntVoteInfo[1].denyCount, "");
    ASSERT_EQ(CIContent::ParseGetCntVoteInfo(Ok(""), votes), 0);
    EXPECT_EQ(votes.cntVoteInfo.size(), 2u); // nothing to read, nothing added
    EXPECT_EQ(CIContent::ParseGetCntVoteInfo("", votes), -1);

    tagGetCntStatisticsRet stats;
    ASSERT_EQ(CIContent::ParseGetCntStatistics(
                  Ok("<cntVoteInfo><contentID>F1</contentID><propCount>1</propCount><denyCount>2</denyCount>"
                     "<accumbr>3</accumbr><accumcmt>4</accumcmt></cntVoteInfo>"),
                  stats),
              0);
    ASSERT_EQ(stats.cntVoteInfo.size(), 1u);
    EXPECT_EQ(stats.cntVoteInfo[0].accumcmt, "4");
    EXPECT_EQ(stats.cntVoteInfo[0].accumdl, "");

    tagClearVirusRet cleared;
    ASSERT_EQ(CIContent::ParseClearVirus(Ok("<int>17</int>"), cleared), 0);
    EXPECT_EQ(cleared.intValue, "17");
    ASSERT_EQ(CIContent::ParseClearVirus(Ok(""), cleared), 0);
    // The reader leaves the value alone if the reply has no int element. A record used twice thus
    // still shows the 17 of the earlier reply, even though the call reports success.
    EXPECT_EQ(cleared.intValue, "17");
    EXPECT_EQ(CIContent::ParseClearVirus("<x/>", cleared), -1);

    tagDownloadToDiskRet saved;
    EXPECT_EQ(CIContent::ParseDownloadToDisk(Ok(""), saved), 0);
    EXPECT_EQ(CIContent::ParseDownloadToDisk("<result resultCode=\"204009424\"/>", saved), 204009424);
    EXPECT_EQ(CIContent::ParseDownloadToDisk("", saved), -1);

    tagGetCntNumGroupBySuffixRet counts;
    ASSERT_EQ(CIContent::ParseGetCntNumGroupBySuffixRet(Ok("<String>jpg:2;txt:1</String>"), counts), 0);
    EXPECT_EQ(counts.String, "jpg:2;txt:1"); // handed on as it stands
    EXPECT_EQ(CIContent::ParseGetCntNumGroupBySuffixRet("<nothing/>", counts), -50);
    EXPECT_EQ(counts.String, "jpg:2;txt:1");
}

// What a result function of the two asynchronous kinds received; each test starts from a fresh one.
template <class Record> struct tagSeen
{
    // A count, not a flag, so that a second delivery for the same completion would show.
    int calls = 0;
    int result = 0;
    Record record;
};
// The result functions are plain function pointers and cannot carry a test object, so what they
// receive is kept in globals. A test has to reset the one it uses before it triggers a completion.
tagSeen<tagGetMutiCtnThbnlURLsRet> g_thumbnails;
void OnThumbnails(int result, const tagGetMutiCtnThbnlURLsRet& ret)
{
    // The braces on the right are evaluated in full before the assignment, so the old count is
    // still there to be increased. The record is replaced as a whole, and nothing of the previous
    // delivery is left in it.
    g_thumbnails = {g_thumbnails.calls + 1, result, ret};
}
tagSeen<tagGetCntNumGroupBySuffixRet> g_counts;
void OnCounts(int result, const tagGetCntNumGroupBySuffixRet& ret)
{
    g_counts = {g_counts.calls + 1, result, ret};
}

TEST(PublicDispatch, ThumbnailsAndCountsReachTheirFunctionsOnce)
{
    // The address of the result function is the key. AddCallback ties it to a kind, and
    // AsyncServerCallback is later given only the address, from which the matching reader has to
    // be found; registration therefore comes first.
    void* thumbnailKey = reinterpret_cast<void*>(&OnThumbnails);
    void* countKey = reinterpret_cast<void*>(&OnCounts);
    CServerCallBack::AddCallback(thumbnailKey, EN_CONTENT_GET_THUMBNAIL);
    CServerCallBack::AddCallback(countKey, EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX);
    g_thumbnails = {};
    g_counts = {};

    // The function has run by the time this call returns, so the record can be checked directly
    // without waiting.
    CServerCallBack::AsyncServerCallback(
        Ok("<array><thbnlURL><contentID>F1</contentID><url><item>http://t/1</item></url></thbnlURL></array>"),
        0, thumbnailKey, nullptr, "");
    ASSERT_EQ(g_thumbnails.calls, 1);
    EXPECT_EQ(g_thumbnails.result, 0);
    ASSERT_EQ(g_thumbnails.record.thbnlURL.size(), 1u);
    EXPECT_EQ(g_thumbnails.record.thbnlURL[0].url, Names{"http://t/1"});
    EXPECT_EQ(g_thumbnails.record.lpFunction, nullptr);
    // A failed exchange still reaches the function, with its status and an empty record. The F1
    // entry of the first delivery must not show up again.
    CServerCallBack::AsyncServerCallback("", -1, thumbnailKey, nullptr, "");
    EXPECT_EQ(g_thumbnails.calls, 2);
    EXPECT_EQ(g_thumbnails.result, -1);
    EXPECT_TRUE(g_thumbnails.record.thbnlURL.empty());
    // The exchange itself succeeded with 0, but the text cannot be read, so the -50 of the reader
    // is what the function receives.
    CServerCallBack::AsyncServerCallback("<html/>", 0, thumbnailKey, nullptr, "");
    EXPECT_EQ(g_thumbnails.result, -50);

    CServerCallBack::AsyncServerCallback(Ok("<String>png:4</String>"), 0, countKey, nullptr, "");
    ASSERT_EQ(g_counts.calls, 1);
    EXPECT_EQ(g_counts.result, 0);
    EXPECT_EQ(g_counts.record.String, "png:4");
    EXPECT_EQ(reinterpret_cast<void*>(g_counts.record.lpFunction), countKey); // the counts carry it
    CServerCallBack::AsyncServerCallback("<result resultCode=\"200000403\"/>", 0, countKey, nullptr, "");
    EXPECT_EQ(g_counts.calls, 2);
    EXPECT_EQ(g_counts.result, 200000403);
    EXPECT_TRUE(g_counts.record.String.empty());
}

// The counts reach the caller converted exactly once, in both forms (a second conversion of GBK text
// as if it were UTF-8 would garble it).
TEST_F(PublicWire, CountsAreConvertedOnceInBothForms)
{
    // The code page is a setting for the whole process. The member initialiser saves the current
    // one before the constructor body switches to GBK, and the destructor restores it even when a
    // failed ASSERT leaves the test early.
    struct CCodePage
    {
        std::string previous = plat::TextCodec::AnsiCodePage();
        CCodePage() { plat::TextCodec::SetAnsiCodePage("GBK"); }
        ~CCodePage() { plat::TextCodec::SetAnsiCodePage(previous); }
    } gbkForThisTest;
    const std::string utf8 = "文档:2;jpg:1";
    const std::string gbk = Utf8ToAnsi(utf8);
    // Without a visible difference the test would prove nothing. In UTF-8 the two Chinese
    // characters take 6 bytes and the text 14; in GBK they take 4 and the text 12.
    ASSERT_NE(gbk, utf8);
    m_server.SetReply(Ok("<String>" + utf8 + "</String>"));
    tagGetCntNumGroupBySuffixRet blocking;
    EXPECT_EQ(CIContent::GetCntNumGroupBySuffix({kUser, ""}, blocking, false), 0);
    EXPECT_EQ(blocking.String, gbk);

    void* countKey = reinterpret_cast<void*>(&OnCounts);
    CServerCallBack::AddCallback(countKey, EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX);
    g_counts = {};
    // The text is passed in as UTF-8, just as the server sent it in the blocking case, so the
    // conversion must happen on the way to the function. The expected result is the same GBK text.
    CServerCallBack::AsyncServerCallback(Ok("<String>" + utf8 + "</String>"), 0, countKey, nullptr, "");
    EXPECT_EQ(g_counts.calls, 1);
    EXPECT_EQ(g_counts.record.String, gbk);
}

// Runs in a fresh process (the class is initialised once for the life of a process).
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // The parameters are empty because the refusal must come before they matter. The two
    // operations with an asynchronous form are called with the flag set, so even then the refusal
    // is the return value and not a later delivery.
    tagSetCtnCtlgOpenRet opened;
    expect(CIContent::SetCtnCtlgOpen({}, opened, false) == -2, "SetCtnCtlgOpen -2");
    tagCancelCtnCtlgOpenRet cancelled;
    expect(CIContent::CancelCtnCtlgOpen({}, cancelled, false) == -2, "CancelCtnCtlgOpen -2");
    tagGetOpenCtnByTypeRet openList;
    expect(CIContent::GetOpenCtnByType({}, openList, false) == -2, "GetOpenCtnByType -2");
    tagGetTopnRet top;
    expect(CIContent::GetTopn({}, top, false) == -2, "GetTopn -2");
    tagGetThbnlURLRet thumbnail;
    expect(CIContent::GetThbnlURL({}, thumbnail, false) == -2, "GetThbnlURL -2");
    tagGetMutiCtnThbnlURLsRet thumbnails;
    expect(CIContent::GetMutiCtnThbnlURLs({}, thumbnails, true) == -2, "GetMutiCtnThbnlURLs -2");
    tagSubmitCntVoteRet voted;
    expect(CIContent::SubmitCntVote({}, voted, false) == -2, "SubmitCntVote -2");
    tagGetCntVoteInfoRet votes;
    expect(CIContent::GetCntVoteInfo({}, votes, false) == -2, "GetCntVoteInfo -2");
    tagGetCntStatisticsRet stats;
    expect(CIContent::GetCntStatistics({}, stats, false) == -2, "GetCntStatistics -2");
    tagClearVirusRet cleared;
    expect(CIContent::ClearVirus({}, cleared, false) == -2, "ClearVirus -2");
    tagGetCntNumGroupBySuffixRet counts;
    expect(CIContent::GetCntNumGroupBySuffix({}, counts, true) == -2, "GetCntNumGroupBySuffix -2");
    tagDownloadToDiskRet saved;
    // Saving into the disk reports -1 before the first init, where the other requests in this
    // function report -2.
    expect(CIContent::DownloadToDisk({}, saved, false) == -1, "DownloadToDisk -1");
    // Binding before the first init has to be harmless, and it must not create a header block
    // either, which the next check shows.
    CIContent::BindContentandApp();
    expect(CIContent::GetHttpHeader().empty(), "no header block before init");
}

TEST(PublicBeforeInit, EveryRequestRefusesWithoutSending)
{
    // The fixture of the tests above initialises CIContent in this process, after which the state
    // before init cannot be reached again. That is why the checks run in a process of their own
    // and report through the object passed to them.
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

} // namespace
