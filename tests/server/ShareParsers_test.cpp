// CIShare without the local cloud: the header block its init builds (and builds again while other
// threads copy the session: never a mixed one), the guard before the first init, the request documents
// as they arrive at a capture server (element order, list lengths, the id lists' blank-ended names, the
// second interface path, the device id handed to the transport), the readers' element-order rules and
// failure values, and the completions through the dispatcher carrying the caller's user pointer.
#include "CaptureServer.h"
#include "FreshProcess.h"
#include "SessionRace.h"
#include "ShareProbe.h"
#include "WireSuite.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IShare.h"
#include "inc/server/src/ServerCallBack.h"
#include "platform/markup/Markup.h"

#include <gtest/gtest.h>

namespace {

// The user and token given to the init here. Both travel in the session, so tests compare the
// stored block and the sent documents against these same constants.
const char* const kUser = "13800138000";
const char* const kToken = "6A1F0C3A9B7E21D4C68A1F0B2E3D4C5A";
// ChildNames cuts exactly this many characters off a body before it parses the rest. If the prolog
// the requests carry changes, this text must change with it.
const char* const kProlog = "<?xml version='1.0' encoding='UTF-8'?>\r\n";

// The names of an element's children, found by a path of names below the root.
std::vector<std::string> ChildNames(const std::string& body, const std::vector<std::string>& path)
{
    // The prolog is cut by length without being compared. A body shorter than the prolog makes
    // substr throw, so the invitation test first asserts that its body starts with it.
    CMarkup xml;
    xml.SetDoc(body.substr(std::string(kProlog).size()));
    xml.FindElem();
    // Each step enters the first child of that name. With two shareeInfo entries in a list, a path
    // ending in shareeInfo therefore describes the first one. A missing name is returned as the
    // single entry "<missing name>", so the failed comparison shows where the path broke off.
    for (const std::string& name : path) {
        if (!xml.FindChildElem(name))
            return {"<missing " + name + ">"};
        xml.IntoElem();
    }
    std::vector<std::string> names;
    // The loop starts at the first child of the element the path ended on, and the names come back
    // in document order. Comparing the whole vector thus checks order, absence of extra children
    // and presence in one go.
    while (xml.FindChildElem())
        names.push_back(xml.GetChildTagName());
    return names;
}

// Starts the client once per suite, not per test. ShareWire inherits this SetUpTestSuite, so it
// runs again for that suite. Tests here call InitIShare themselves with the values they want to
// see in the header block.
class ShareFrame : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}); }
};

TEST_F(ShareFrame, HeaderBlockHasNoAcceptLineAndTheSessionLineOnlyWhenGiven)
{
    // Read from CAas instead of written out, because these lines depend on the state of that
    // class. They are expected at the very end of the block.
    const std::string identity = CAas::GetChannelSrcHeader() + CAas::GetUserAgent();
    CIShare::InitIShare("u", "http://ose.example", "tk", "PC-7", "");
    // Comparing the whole block, not searching in it, is what proves that an empty fifth argument
    // leaves out the x-app-sessionid line altogether.
    EXPECT_EQ(CShareProbe::Session().m_strHttpHeader,
              "Content-Type: text/xml\r\nAuthorization:Basic cGM6dTp0aw==\r\npragma: no-cache\r\n"
              "x-deviceID: PC-7\r\n" +
                  identity);
    CIShare::InitIShare(kUser, "http://ose.example", kToken, "", "SID42");
    const tagServerBlock block = CShareProbe::Session();
    EXPECT_NE(block.m_strHttpHeader.find("pragma: no-cache\r\nx-app-sessionid: SID42\r\nx-deviceID: \r\n"),
              std::string::npos);
    EXPECT_EQ(block.m_strHttpHeader.find("Accept: text/xml"), std::string::npos);
    EXPECT_EQ(block.m_strOseUrl, "http://ose.example");
    EXPECT_EQ(block.m_strUser, kUser);
}

// Every sign-in and token refresh runs the init again while other threads send requests: a request
// copies one whole session, never the user of one and the header block of another.
TEST_F(ShareFrame, InitAgainWhileRequestsCopyTheSession)
{
    const char* const tokens[] = {kToken, "0C3A9B7E21D4C68A1F0B2E3D4C5A6A1F"};
    // StartClient was given only kToken, so the second token has to be registered here.
    servertest::RememberSecret(tokens[1]);
    // The user is passed as the device id too, so it stands both in m_strUser and in the
    // x-deviceID line of the header block. A copy mixing two sessions then shows two different
    // users. The index i picks the token and must stay 0 or 1, as the array has two entries.
    const auto init = [&](const std::string& user, const std::string& address, int i) {
        CIShare::InitIShare(user, address, tokens[i], user, "");
    };
    EXPECT_EQ(servertest::MixedSessionCopies(init, &CShareProbe::Session), 0);
}

// Runs in a fresh process (the class is initialised once for the life of a process).
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    // The record is filled beforehand so that a write by the refused call would show: "kept" has
    // to survive the -2.
    tagInviteShareRet invite;
    invite.shareResult = "kept";
    expect(CIShare::inviteShare({}, invite, nullptr, nullptr) == -2, "inviteShare -2");
    expect(invite.shareResult == "kept", "inviteShare leaves the record");
    tagCancelShareRet cancel;
    expect(CIShare::cancelShare({}, cancel, nullptr, nullptr) == -2, "cancelShare -2");
    // This call passes a callback, to cover the asynchronous form. The refusal comes back as the
    // return value, and the callback must not run as well.
    tagLeaveShareRsp leave;
    expect(CIShare::leaveShare({}, leave, &servertest::NeverCalled<tagLeaveShareRsp>, nullptr) == -2,
           "leaveShare async -2");
    tagReplyShareRsp reply;
    expect(CIShare::replyShare({}, reply, nullptr, nullptr) == -2, "replyShare -2");
    tagGetShareListRsp list;
    expect(CIShare::getShareList({}, list, nullptr, nullptr) == -2, "getShareList -2");
    tagGetShareInfoRsp info;
    expect(CIShare::getShareInfo({}, info, nullptr, nullptr) == -2, "getShareInfo -2");
    tagGetCatalogInfosRes folders;
    expect(CIShare::getCatalogInfos({}, folders, nullptr, nullptr) == -2, "getCatalogInfos -2");
}

TEST(ShareBeforeInit, EveryOperationRefusesWithoutSending)
{
    // The other tests of this program initialise CIShare, and after that -2 can no longer be
    // provoked in this process, whatever order the tests run in.
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

// Points CIShare at a capture server of its own for each test. The fixture object is new for every
// test, so m_server exists before SetUp asks for its address, and Requests() holds only what the
// running test sent. The init must be repeated each time, since the address belongs to the new
// server.
class ShareWire : public ShareFrame
{
protected:
    void SetUp() override { CIShare::InitIShare(kUser, m_server.Url(), kToken, "PC-1F2E", ""); }

    servertest::CaptureServer m_server;
};

// Sends one invitation with empty lists and one with entries, then compares the two captured
// requests. The replies do not matter beyond the first result; the documents and heads do.
TEST_F(ShareWire, InvitationDocumentWithAndWithoutEntries)
{
    tagInviteShareReq empty;
    empty.sharer = kUser;
    empty.ntfType = "0";
    tagInviteShareRet ret;
    EXPECT_EQ(CIShare::inviteShare(empty, ret, nullptr, nullptr), -50); // the canned reply has no part

    // Copied from the empty request, so sharer and ntfType are the same in both and only the
    // device and the lists differ.
    tagInviteShareReq full = empty;
    full.deviceID = "VD-DEVICE-9";
    // The fifth value is oprType, which differs between the two entries, while the third and
    // fourth, status and readStus, stay empty. The empty ones must still appear as elements in the
    // document.
    full.shareeInfoList = {{"13900000001", "1", "", "", "1"}, {"13900000002", "1", "", "", "2"}};
    full.sharingRscList = {{"100201", "2", "NAME-NOT-SENT"}};
    CIShare::inviteShare(full, ret, nullptr, nullptr);

    const auto requests = m_server.Requests();
    // Stops the test here if a request is missing, because the lines below index the vector. Index
    // 0 is the empty invitation, index 1 the full one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "POST /devapp/brume_share.IShare HTTP/1.1");
    ASSERT_EQ(requests[0].body.rfind(kProlog, 0), 0u) << requests[0].body;
    // Exactly two children: the record's deviceID is no part of the document and shows up only in
    // the request head.
    EXPECT_EQ(ChildNames(requests[0].body, {"inviteShareReq"}),
              (std::vector<std::string>{"inviteInfo", "ntfType"}));
    EXPECT_EQ(ChildNames(requests[0].body, {"inviteShareReq", "inviteInfo"}),
              (std::vector<std::string>{"sharer", "shareeInfoList", "sharingRscList"}));
    // An empty list is not left out. It goes out as an empty element with length 0.
    EXPECT_NE(requests[0].body.find("<shareeInfoList length=\"0\"/>"), std::string::npos);
    EXPECT_NE(requests[0].body.find("<sharingRscList length=\"0\"/>"), std::string::npos);
    // The frame's own device line goes out unless the record names a device.
    EXPECT_NE(requests[0].head.find("x-deviceID: PC-1F2E\r\n"), std::string::npos);

    EXPECT_NE(requests[1].body.find("<shareeInfoList length=\"2\">"), std::string::npos);
    EXPECT_EQ(ChildNames(requests[1].body, {"inviteShareReq", "inviteInfo", "shareeInfoList", "shareeInfo"}),
              (std::vector<std::string>{"sharee", "role", "status", "readStus", "oprType"}));
    // The third value of the entry, the name, has no element: only objID and objType are sent. The
    // search for NAME-NOT-SENT below makes sure it stands nowhere else in the body either.
    EXPECT_EQ(ChildNames(requests[1].body, {"inviteShareReq", "inviteInfo", "sharingRscList", "dirFileID"}),
              (std::vector<std::string>{"objID", "objType"}));
    EXPECT_EQ(requests[1].body.find("NAME-NOT-SENT"), std::string::npos);
    EXPECT_NE(requests[1].head.find("x-deviceID: VD-DEVICE-9\r\n"), std::string::npos);
    // The record's device replaces the one from the init. Without this check a head with both
    // device lines would pass.
    EXPECT_EQ(requests[1].head.find("PC-1F2E"), std::string::npos);
}

// Sends six operations in a fixed order and then reads the captured requests by index: 0 leave, 1
// reply, 2 cancel, 3 share list, 4 share details, 5 folders. A call added in between shifts the
// indexes below.
TEST_F(ShareWire, LeaveReplyCancelAndListingDocuments)
{
    tagLeaveShareReq leave;
    leave.account = kUser;
    leave.catalogIDList = {"100201", "100202"};
    tagLeaveShareRsp leaveRet;
    // The same canned reply gives 0 here and -50 for the listings further down. Leave, reply and
    // cancel need only the result code, while the listings also need a part of the document that
    // this reply lacks.
    EXPECT_EQ(CIShare::leaveShare(leave, leaveRet, nullptr, nullptr), 0);

    tagReplyShareReq reply;
    reply.account = kUser;
    reply.contentIDList = {"200301"};
    reply.status = "1";
    reply.readStatus = "1";
    reply.replyAllFlag = "0";
    tagReplyShareRsp replyRet;
    EXPECT_EQ(CIShare::replyShare(reply, replyRet, nullptr, nullptr), 0);

    tagCancelShareReq cancel;
    cancel.sharer = kUser;
    cancel.sharingRscID = {"100201", "2", "NAME-NOT-SENT"};
    tagCancelShareRet cancelRet;
    EXPECT_EQ(CIShare::cancelShare(cancel, cancelRet, nullptr, nullptr), 0);

    tagGetShareListReq list;
    list.account = kUser;
    list.sndRcv = "1";
    list.status = "2";
    tagGetShareListRsp listRet;
    EXPECT_EQ(CIShare::getShareList(list, listRet, nullptr, nullptr), -50);
    tagGetShareInfoRsp infoRet;
    EXPECT_EQ(CIShare::getShareInfo({kUser, {}}, infoRet, nullptr, nullptr), -50);
    // The account is left unset on purpose of nothing else but the folder id; its element is still
    // expected in the document below.
    tagGetCatalogInfosReq folders;
    folders.ctlgID = "100201";
    tagGetCatalogInfosRes foldersRet;
    EXPECT_EQ(CIShare::getCatalogInfos(folders, foldersRet, nullptr, nullptr), -50);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    // The id lists' names end in a blank, which stands in the start tag only.
    EXPECT_NE(requests[0].body.find("<catalogIDList  length=\"2\">\r\n<String>100201</String>\r\n"
                                    "<String>100202</String>\r\n</catalogIDList>"),
              std::string::npos)
        << requests[0].body;
    // The blank-ended name is kept for an empty list too, so two blanks stand before length in
    // this form as well.
    EXPECT_NE(requests[0].body.find("<contentIDList  length=\"0\"/>"), std::string::npos);
    EXPECT_EQ(ChildNames(requests[0].body, {"leaveShareReq"}),
              (std::vector<std::string>{"account", "catalogIDList", "contentIDList"}));
    // The read mark goes before the answer.
    EXPECT_EQ(ChildNames(requests[1].body, {"replyShareReq"}),
              (std::vector<std::string>{"account", "catalogIDList", "contentIDList", "readStatus", "status",
                                        "replyAllFlag"}));
    EXPECT_EQ(ChildNames(requests[2].body, {"cancelShareReq", "sharingRscID"}),
              (std::vector<std::string>{"objID", "objType"}));
    EXPECT_EQ(requests[2].body.find("NAME-NOT-SENT"), std::string::npos);
    EXPECT_EQ(ChildNames(requests[3].body, {"getShareListReq"}),
              (std::vector<std::string>{"account", "sndRcv", "pageToken", "status", "readStatus",
                                        "retrievalItem"}));
    // In the record these four are plain fields next to the others; the document groups them under
    // pageToken.
    EXPECT_EQ(ChildNames(requests[3].body, {"getShareListReq", "pageToken"}),
              (std::vector<std::string>{"order", "orderField", "startRange", "endRange"}));
    EXPECT_NE(requests[3].body.find("<startRange>-1</startRange>"),
              std::string::npos); // the record's defaults
    // The request was built with an empty id list, which again goes out as an element of length 0.
    EXPECT_NE(requests[4].body.find("<shareRscIDList length=\"0\"/>"), std::string::npos);
    // Of the six operations only this one goes to the ICatalog path; the invitation test shows the
    // IShare path.
    EXPECT_EQ(requests[5].requestLine, "POST /devapp/brume_nd.ICatalog HTTP/1.1");
    EXPECT_EQ(ChildNames(requests[5].body, {"getCatalogInfosReq"}),
              (std::vector<std::string>{"account", "ctlgID", "pageToken"}));
}

// The replies of the readers, and what they leave in the record.
TEST(ShareReaders, HeadOfEveryReply)
{
    struct tagCase
    {
        const char* reply;
        int result;
    };
    // A numeric code is handed on unchanged, so 204009407 comes back as 204009407. Where no code
    // can be read, because it is absent, empty, in a foreign document or the reply is blank, the
    // result is -50. Content below the root is ignored, as the first case shows.
    const tagCase cases[] = {
        {"<result resultCode=\"0\"><anything/></result>", 0},
        {"<result resultCode=\"204009407\"/>", 204009407},
        {"<result/>", -50}, // no code is no success
        {"<result resultCode=\"\"/>", -50},
        {"<html>busy</html>", -50},
        {"", -50},
    };
    for (const tagCase& c : cases) {
        // Adds the reply text to a failure message, which otherwise would not tell which row of
        // the table failed.
        SCOPED_TRACE(c.reply);
        tagCancelShareRet cancel;
        tagLeaveShareRsp leave;
        tagReplyShareRsp reply;
        EXPECT_EQ(CIShare::ParseCancelShare(c.reply, cancel), c.result);
        EXPECT_EQ(CIShare::ParseleaveShare(c.reply, leave), c.result);
        EXPECT_EQ(CIShare::ParseReplyShare(c.reply, reply), c.result);
    }
}

TEST(ShareReaders, InvitationAnswersInTheirOrder)
{
    // The first answer is complete, with oprType ahead of sharee to show that both are found in
    // that order. The second has its result before shareeInfo and no sharer, role or status, so a
    // value left over from the first would be noticed.
    tagInviteShareRet ret;
    ASSERT_EQ(
        CIShare::ParseInviteShare(
            "<result resultCode=\"0\"><inviteShareRes><shareRspInfoList length=\"2\">"
            "<shareRspInfo><sharer>A</sharer><shareeInfo><oprType>1</oprType><sharee>B</sharee>"
            "<role>1</role><status>0</status><readStus>0</readStus></shareeInfo><result>0</result>"
            "</shareRspInfo>"
            "<shareRspInfo><result>9430</result><shareeInfo><sharee>C</sharee></shareeInfo>"
            "</shareRspInfo></shareRspInfoList><shareResult>9430</shareResult></inviteShareRes></result>",
            ret),
        0);
    ASSERT_EQ(ret.shareRspInfoList.size(), 2u);
    EXPECT_EQ(ret.shareRspInfoList[0].sharer, "A");
    EXPECT_EQ(ret.shareRspInfoList[0].shareeInfo.sharee, "B");
    EXPECT_EQ(ret.shareRspInfoList[0].shareeInfo.oprType, "1");
    EXPECT_EQ(ret.shareRspInfoList[0].result, "0");
    // Nothing of the first answer leaks into the second; a result before shareeInfo is not seen.
    EXPECT_EQ(ret.shareRspInfoList[1].sharer, "");
    EXPECT_EQ(ret.shareRspInfoList[1].shareeInfo.role, "");
    EXPECT_EQ(ret.shareRspInfoList[1].result, "");
    // Here shareResult stands after the list and is read. The same code in the second entry's
    // misplaced result was passed over.
    EXPECT_EQ(ret.shareResult, "9430");

    tagInviteShareRet early;
    ASSERT_EQ(
        CIShare::ParseInviteShare("<result resultCode=\"0\"><inviteShareRes><shareResult>0</shareResult>"
                                  "<shareRspInfoList/></inviteShareRes></result>",
                                  early),
        0);
    EXPECT_EQ(early.shareResult, ""); // before the list: not seen
    tagInviteShareRet none;
    // Without inviteShareRes the reply counts as broken and gives -50. With an empty
    // inviteShareRes it is a success with no answers.
    EXPECT_EQ(CIShare::ParseInviteShare("<result resultCode=\"0\"/>", none), -50);
    EXPECT_EQ(CIShare::ParseInviteShare("<result resultCode=\"0\"><inviteShareRes/></result>", none), 0);
    EXPECT_TRUE(none.shareRspInfoList.empty());
}

TEST(ShareReaders, ShareListEntriesNeedAFolderOrFileBehindTheShare)
{
    tagGetShareListRsp ret;
    // One entry is there before the parse. The reader adds behind it instead of clearing, so the
    // parsed entries start at index 1.
    ret.detailShareRspInfoList.resize(1); // readers append
    const char* const reply =
        "<result resultCode=\"0\"><getShareListRsp><detailShareRspInfoList>"
        "<detailShareRspInfo><shareInfo><sharer>A</sharer><shareeInfoList><shareeInfo><sharee>B</sharee>"
        "</shareeInfo></shareeInfoList><shareRscID><name>docs</name><objID>100201</objID><objType>2</objType>"
        "</shareRscID><shareType>1</shareType></shareInfo><catalogInfo><catalogID>100201</catalogID>"
        "<catalogName>docs</catalogName></catalogInfo></detailShareRspInfo>"
        "<detailShareRspInfo><shareInfo><sharer>A</sharer></shareInfo></detailShareRspInfo>"
        "<detailShareRspInfo><catalogInfo><catalogID>lost</catalogID></catalogInfo><shareInfo/>"
        "</detailShareRspInfo>"
        "<detailShareRspInfo><shareInfo/><contentInfo><contentID>200301</contentID></contentInfo>"
        "</detailShareRspInfo>"
        "</detailShareRspInfoList><totalNums>4</totalNums></getShareListRsp></result>";
    ASSERT_EQ(CIShare::ParseGetShareList(reply, ret), 0);
    // Of the four entries two are kept: the first, with a catalogInfo after its shareInfo, and the
    // fourth, with a contentInfo. The second has neither, and in the third catalogInfo comes
    // before shareInfo and is not seen. With the entry already present that makes 1 + 2 = 3.
    ASSERT_EQ(ret.detailShareRspInfoList.size(), 3u);
    const tagDetailShareRspInfo& folder = ret.detailShareRspInfoList[1];
    EXPECT_EQ(folder.shareInfo.sharer, "A");
    ASSERT_EQ(folder.shareInfo.shareeInfoList.size(), 1u);
    EXPECT_EQ(folder.shareInfo.shareeInfoList[0].sharee, "B");
    EXPECT_EQ(folder.shareInfo.shareRscID.objID, "100201");
    EXPECT_EQ(folder.shareInfo.shareRscID.name, "docs");
    EXPECT_EQ(folder.shareInfo.shareType, "1");
    EXPECT_EQ(folder.catalogInfo.catalogName, "docs");
    EXPECT_EQ(ret.detailShareRspInfoList[2].contentInfo.contentID, "200301");
    // The total is the text from the reply, not a count of the kept entries: it says 4 although
    // two were added.
    EXPECT_EQ(ret.totalNums, "4");

    tagGetShareListRsp late;
    ASSERT_EQ(CIShare::ParseGetShareList("<result resultCode=\"0\"><getShareListRsp><totalNums>4</totalNums>"
                                         "<detailShareRspInfoList/></getShareListRsp></result>",
                                         late),
              0);
    EXPECT_EQ(late.totalNums, ""); // before the list: not seen
    // A reply without the list is still a success, and its total is read. So totalNums is missed
    // only when a list follows it, as in the case above.
    tagGetShareListRsp noList;
    ASSERT_EQ(
        CIShare::ParseGetShareList(
            "<result resultCode=\"0\"><getShareListRsp><totalNums>0</totalNums></getShareListRsp></result>",
            noList),
        0);
    EXPECT_EQ(noList.totalNums, "0");
    EXPECT_EQ(CIShare::ParseGetShareList("<result resultCode=\"0\"/>", noList), -50);
}

TEST(ShareReaders, ShareDetailsKeepEachRecordsOwnSharees)
{
    // The first record has two sharees, the second three. If the sharee list were carried over
    // from one record to the next, the second would end up with five.
    tagGetShareInfoRsp ret;
    ASSERT_EQ(
        CIShare::ParseGetShareInfo(
            "<result resultCode=\"0\"><getShareInfoRes><shareInfoList>"
            "<shrInfo><shareeInfoList><shareeInfo><sharee>1</sharee></shareeInfo><shareeInfo><sharee>2"
            "</sharee></shareeInfo></shareeInfoList><shareRscID><objID>X</objID></shareRscID>"
            "<shareType>0</shareType><sharer>A</sharer></shrInfo>"
            "<shrInfo><shareeInfoList><shareeInfo/><shareeInfo/><shareeInfo><role>9</role></shareeInfo>"
            "</shareeInfoList><shareType>0</shareType><shareRscID><objID>Y</objID></shareRscID></shrInfo>"
            "</shareInfoList></getShareInfoRes></result>",
            ret),
        0);
    ASSERT_EQ(ret.shareInfoList.size(), 2u);
    EXPECT_EQ(ret.shareInfoList[0].shareeInfoList.size(), 2u);
    EXPECT_EQ(ret.shareInfoList[0].sharer, "A"); // sharer may stand anywhere
    EXPECT_EQ(ret.shareInfoList[0].shareType, "0");
    // Empty shareeInfo elements count as entries, so the one with the role is at index 2.
    ASSERT_EQ(ret.shareInfoList[1].shareeInfoList.size(), 3u);
    EXPECT_EQ(ret.shareInfoList[1].shareeInfoList[2].role, "9");
    EXPECT_EQ(ret.shareInfoList[1].shareRscID.objID, "Y");
    EXPECT_EQ(ret.shareInfoList[1].shareType, ""); // before shareRscID: not seen

    // Unlike the share list, this reader demands its list: a getShareInfoRes without shareInfoList
    // gives -50.
    tagGetShareInfoRsp missing;
    EXPECT_EQ(CIShare::ParseGetShareInfo("<result resultCode=\"0\"><getShareInfoRes/></result>", missing),
              -50);
    EXPECT_EQ(CIShare::ParseGetShareInfo("<result resultCode=\"0\"/>", missing), -50);
    // With a code other than 0 the code is returned and the rest is not read. The reply holds a
    // shrInfo, yet the record must stay empty.
    EXPECT_EQ(CIShare::ParseGetShareInfo("<result resultCode=\"204009409\"><getShareInfoRes><shareInfoList>"
                                         "<shrInfo/></shareInfoList></getShareInfoRes></result>",
                                         missing),
              204009409);
    EXPECT_TRUE(missing.shareInfoList.empty());
}

TEST(ShareReaders, FoldersOfASharedFolderDoNotLeakIntoEachOther)
{
    // The second folder names only its id. Its name and owner must come out empty, not as the "a"
    // and "A" of the folder before it.
    tagGetCatalogInfosRes ret;
    ASSERT_EQ(
        CIShare::ParseGetCatalogInfos(
            "<result resultCode=\"0\"><getCatalogInfosRes><catalogInfoList>"
            "<catalogInfo><catalogID>1</catalogID><catalogName>a</catalogName><owner>A</owner></catalogInfo>"
            "<catalogInfo><catalogID>2</catalogID></catalogInfo>"
            "</catalogInfoList></getCatalogInfosRes></result>",
            ret),
        0);
    ASSERT_EQ(ret.catalogInfoList.size(), 2u);
    EXPECT_EQ(ret.catalogInfoList[0].owner, "A");
    EXPECT_EQ(ret.catalogInfoList[1].catalogID, "2");
    EXPECT_EQ(ret.catalogInfoList[1].catalogName, "");
    EXPECT_EQ(ret.catalogInfoList[1].owner, "");
    tagGetCatalogInfosRes missing;
    EXPECT_EQ(CIShare::ParseGetCatalogInfos("<result resultCode=\"0\"/>", missing), -50);
}

// The completions of the share kinds carry the caller's user pointer in the record.
struct tagSeen
{
    // Counts completions, so that one delivered twice is noticed. Nothing sets it back, so another
    // test using these records would have to compare with the count before its own call.
    int calls = 0;
    int result = 0;
    void* user = nullptr;
    std::string totalNums;
};
// Globals, because the dispatcher takes plain function addresses, which cannot capture anything
// from the test.
tagSeen g_list;
tagSeen g_leave;

void OnList(int result, const tagGetShareListRsp& ret)
{
    // The new record is built completely, with the old count plus one, before it is assigned.
    g_list = {g_list.calls + 1, result, ret.pUser, ret.totalNums};
}
void OnLeave(int result, const tagLeaveShareRsp& ret)
{
    g_leave = {g_leave.calls + 1, result, ret.pUser, {}};
}

TEST(ShareDispatch, CompletionsCarryTheUserPointerAndTheResult)
{
    int marker = 0;
    // The dispatcher call below names no kind, only the function's address. The kind registered
    // here for that address tells which reader and which record type fit, so a wrong kind would
    // call the function with the wrong record.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnList), EN_SHARE_GETSHARELIST);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnLeave), EN_SHARE_LEAVESHARE);
    CServerCallBack::AsyncServerCallback("<result resultCode=\"0\"><getShareListRsp><detailShareRspInfoList/>"
                                         "<totalNums>3</totalNums></getShareListRsp></result>",
                                         0, reinterpret_cast<void*>(&OnList), &marker, "");
    // Checked directly after the call without waiting: the dispatcher runs the callback before it
    // returns.
    ASSERT_EQ(g_list.calls, 1);
    EXPECT_EQ(g_list.result, 0);
    EXPECT_EQ(g_list.user, &marker);
    EXPECT_EQ(g_list.totalNums, "3");

    // An empty reply given to a reader would yield -50. Getting -1 shows that the transport's
    // result was passed on instead, and the user pointer has to arrive in this case too.
    CServerCallBack::AsyncServerCallback("", -1, reinterpret_cast<void*>(&OnLeave), &marker, "");
    ASSERT_EQ(g_leave.calls, 1);
    EXPECT_EQ(g_leave.result, -1); // the transport's failure, nothing parsed
    EXPECT_EQ(g_leave.user, &marker);
}

} // namespace
