// CIShare against the local cloud over loopback with two accounts: A invites B to a folder, B finds it
// among received shares with the total, cannot list it before accepting, accepts, lists its folders,
// leaves it and it is gone; the owner's view (sent shares, details), a refusal, cancelling, what one
// account may not do with another's items, paging, and the asynchronous forms through the dispatcher.
#include "support/Delivery.h"
#include "support/ShareCloud.h"

#include "inc/server/src/IShare.h"
#include "inc/server/src/ServerCallBack.h"

#include <algorithm>

namespace {

using servertest::ShareCloud;

// Builds the requests these tests repeat. Invite always names A as the sharer, while Received,
// Reply and ListFolders name B, so the matching account must be signed in before the call; the
// server refuses a sharer who is not the signed-in account. The helpers switch no account
// themselves, which keeps each change of sides visible in the test.
class Share : public ShareCloud
{
protected:
    tagGetShareListRsp Received(const std::string& status = "2", const std::string& start = "1",
                                const std::string& end = "200")
    {
        // The default status "2" lists shares with status "0" and "1" but not refused ones, which
        // need "3". The range counts from 1 and includes both ends.
        tagGetShareListReq req;
        req.account = kAccountB;
        req.sndRcv = "1";
        req.status = status;
        req.readStatus = "0";
        req.retrievalItem = "0";
        req.startRange = start;
        req.endRange = end;
        tagGetShareListRsp rsp;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failure the record comes back anyway, so callers check the list size before they index
        // it.
        EXPECT_EQ(CIShare::getShareList(req, rsp, nullptr, nullptr), 0);
        return rsp;
    }

    int Invite(const std::string& folderId, const std::vector<std::string>& sharees, tagInviteShareRet& ret,
               const std::string& oprType = "1")
    {
        tagInviteShareReq req;
        req.sharer = AccountA();
        for (const std::string& sharee : sharees)
            req.shareeInfoList.push_back({sharee, "1", "", "", oprType});
        // objType "2" stands for a folder here; the file in the sensitive word test is sent with
        // "1".
        req.sharingRscList = {{folderId, "2", ""}};
        req.ntfType = "0";
        // The return value tells only whether the request as a whole was accepted. What became of
        // each sharee is in ret, so a call may return 0 while shareResult holds an error.
        return CIShare::inviteShare(req, ret, nullptr, nullptr);
    }

    int Reply(const std::string& folderId, const std::string& status, const std::string& read)
    {
        // In these tests status "1" accepts and "3" refuses.
        tagReplyShareReq req;
        req.account = kAccountB;
        req.catalogIDList = {folderId};
        req.status = status;
        req.readStatus = read;
        req.replyAllFlag = "0";
        tagReplyShareRsp rsp;
        return CIShare::replyShare(req, rsp, nullptr, nullptr);
    }

    int ListFolders(const std::string& folderId, std::vector<std::string>& names)
    {
        tagGetCatalogInfosReq req;
        req.account = kAccountB;
        req.ctlgID = folderId;
        req.order = "0";
        req.orderField = "0";
        req.startRange = "1";
        req.endRange = "200";
        tagGetCatalogInfosRes res;
        const int result = CIShare::getCatalogInfos(req, res, nullptr, nullptr);
        // Names are added to what the vector already holds. A refused listing leaves the list
        // empty and adds nothing.
        for (const tagCatalogInfo& info : res.catalogInfoList)
            names.push_back(info.catalogName);
        return result;
    }
};

TEST_F(Share, InvitedFolderIsReceivedAcceptedListedAndLeft)
{
    const std::string team = MakeFolder(AccountA(), kRoot, "Team");
    // MakeFolder returns an empty string when the control route gave no id, and the steps below
    // would then work on no folder.
    ASSERT_FALSE(team.empty());
    MakeFolders(AccountA(), team, {"Plans", "Drafts"});
    MakeFiles(AccountA(), team, {"readme.txt"}, "hello");

    tagInviteShareRet invited;
    // One known and one unknown account in a single invitation: the call succeeds, each sharee
    // gets an answer in the order asked, and the one failure also becomes the overall shareResult.
    ASSERT_EQ(Invite(team, {kAccountB, "13900009999"}, invited), 0);
    ASSERT_EQ(invited.shareRspInfoList.size(), 2u);
    EXPECT_EQ(invited.shareRspInfoList[0].sharer, AccountA());
    EXPECT_EQ(invited.shareRspInfoList[0].shareeInfo.sharee, kAccountB);
    EXPECT_EQ(invited.shareRspInfoList[0].shareeInfo.status, "0");
    EXPECT_EQ(invited.shareRspInfoList[0].result, "0");
    EXPECT_EQ(invited.shareRspInfoList[1].result, "9430"); // no such account
    EXPECT_EQ(invited.shareResult, "9430");

    SignInB();
    tagGetShareListRsp received = Received();
    EXPECT_EQ(received.totalNums, "1");
    ASSERT_EQ(received.detailShareRspInfoList.size(), 1u);
    const tagDetailShareRspInfo& entry = received.detailShareRspInfoList[0];
    EXPECT_EQ(entry.shareInfo.sharer, AccountA());
    EXPECT_EQ(entry.shareInfo.shareRscID.objID, team);
    EXPECT_EQ(entry.shareInfo.shareRscID.objType, "2");
    EXPECT_EQ(entry.shareInfo.shareRscID.name, "Team");
    ASSERT_EQ(entry.shareInfo.shareeInfoList.size(), 1u); // a sharee sees their own membership
    EXPECT_EQ(entry.shareInfo.shareeInfoList[0].status, "0");
    EXPECT_EQ(entry.shareInfo.shareeInfoList[0].readStus, "2"); // not read yet
    EXPECT_EQ(entry.catalogInfo.catalogID, team);
    EXPECT_EQ(entry.catalogInfo.catalogName, "Team");
    EXPECT_EQ(entry.catalogInfo.owner, AccountA());
    EXPECT_EQ(entry.catalogInfo.isShared, "1");

    std::vector<std::string> names;
    EXPECT_EQ(ListFolders(team, names), 204009409); // not yet accepted
    ASSERT_EQ(Reply(team, "1", "1"), 0);
    received = Received();
    ASSERT_EQ(received.detailShareRspInfoList.size(), 1u);
    EXPECT_EQ(received.detailShareRspInfoList[0].shareInfo.shareeInfoList[0].status, "1");
    EXPECT_EQ(received.detailShareRspInfoList[0].shareInfo.shareeInfoList[0].readStus, "1");
    ASSERT_EQ(ListFolders(team, names), 0);
    // Only folders are listed, so readme.txt is missing. They come back by name, although Plans
    // was created before Drafts.
    EXPECT_EQ(names, (std::vector<std::string>{"Drafts", "Plans"}));

    SignInA(); // the owner's side: the sent share with its sharee, and the details
    tagGetShareListReq sentReq;
    sentReq.account = AccountA();
    // "0" asks for sent shares, where Received uses "1". The other fields keep the record's
    // defaults.
    sentReq.sndRcv = "0";
    tagGetShareListRsp sent;
    ASSERT_EQ(CIShare::getShareList(sentReq, sent, nullptr, nullptr), 0);
    EXPECT_EQ(sent.totalNums, "1");
    ASSERT_EQ(sent.detailShareRspInfoList.size(), 1u);
    ASSERT_EQ(sent.detailShareRspInfoList[0].shareInfo.shareeInfoList.size(), 1u);
    EXPECT_EQ(sent.detailShareRspInfoList[0].shareInfo.shareeInfoList[0].sharee, kAccountB);
    // One, not two: the unknown account from the invitation left no sharee behind.
    EXPECT_EQ(sent.detailShareRspInfoList[0].catalogInfo.shareDoneeCount, "1");
    tagGetShareInfoReq infoReq{AccountA(), {{team, "2", ""}}};
    tagGetShareInfoRsp info;
    ASSERT_EQ(CIShare::getShareInfo(infoReq, info, nullptr, nullptr), 0);
    ASSERT_EQ(info.shareInfoList.size(), 1u);
    EXPECT_EQ(info.shareInfoList[0].shareRscID.name, "Team");
    ASSERT_EQ(info.shareInfoList[0].shareeInfoList.size(), 1u);
    EXPECT_EQ(info.shareInfoList[0].shareeInfoList[0].status, "1");

    SignInB();
    tagLeaveShareReq leave;
    leave.account = kAccountB;
    leave.catalogIDList = {team};
    tagLeaveShareRsp left;
    ASSERT_EQ(CIShare::leaveShare(leave, left, nullptr, nullptr), 0);
    received = Received();
    EXPECT_EQ(received.totalNums, "0");
    EXPECT_TRUE(received.detailShareRspInfoList.empty());
    names.clear();
    EXPECT_EQ(ListFolders(team, names), 204009409);
    EXPECT_EQ(CIShare::leaveShare(leave, left, nullptr, nullptr), 204009407); // nothing left to leave
}

TEST_F(Share, AnItemWhoseNameHoldsASensitiveWordIsSharedWithNobody)
{
    const std::string team = MakeFolder(AccountA(), kRoot, "Team");
    tagInviteShareRet invited;
    // The folder is shared first as a control, so that the final count of 1 shows the file was
    // held back and not that sharing failed altogether.
    ASSERT_EQ(Invite(team, {kAccountB}, invited), 0);
    const std::vector<std::string> files = MakeFiles(AccountA(), kRoot, {"含敏感词.txt"}, "text");
    ASSERT_EQ(files.size(), 1u);
    tagInviteShareReq req;
    req.sharer = AccountA();
    req.shareeInfoList = {{kAccountB, "1", "", "", "1"}};
    req.sharingRscList = {{files[0], "1", ""}};
    req.ntfType = "0";
    tagInviteShareRet refused;
    // The refusal is not the return value. It stands in shareResult and in the sharee's own
    // answer.
    ASSERT_EQ(CIShare::inviteShare(req, refused, nullptr, nullptr), 0);
    EXPECT_EQ(refused.shareResult, "9470");
    ASSERT_EQ(refused.shareRspInfoList.size(), 1u);
    EXPECT_EQ(refused.shareRspInfoList[0].result, "9470");

    SignInB(); // only the folder reached B
    EXPECT_EQ(Received().totalNums, "1");
}

TEST_F(Share, RefusalCancellationAndOtherAccountsItems)
{
    const std::string team = MakeFolder(AccountA(), kRoot, "Team");
    tagInviteShareRet invited;
    ASSERT_EQ(Invite(team, {kAccountB}, invited), 0);
    tagInviteShareRet self;
    ASSERT_EQ(Invite(team, {AccountA()}, self), 0);
    EXPECT_EQ(self.shareResult, "204009152"); // not with oneself
    tagInviteShareRet root;
    // Refused as a whole, by the return value, whereas the invitation to oneself above returns 0
    // and reports its error in the record.
    EXPECT_EQ(Invite(kRoot, {kAccountB}, root), 204009459);

    SignInB();
    ASSERT_EQ(Reply(team, "3", ""), 0); // refused: gone from the usual listing, there when asked for
    EXPECT_EQ(Received().totalNums, "0");
    EXPECT_EQ(Received("3").totalNums, "1");
    // B cannot share, cancel or see A's folder as its own.
    tagInviteShareRet foreign;
    tagInviteShareReq req;
    req.sharer = kAccountB;
    req.shareeInfoList = {{AccountA(), "1", "", "", "1"}};
    req.sharingRscList = {{team, "2", ""}};
    // Here B names itself as sharer, but the folder is not B's. Below, the same request names A
    // while B is signed in, which fails with a different code because the sharer is not the
    // signed-in account.
    EXPECT_EQ(CIShare::inviteShare(req, foreign, nullptr, nullptr), 204009406);
    req.sharer = AccountA();
    EXPECT_EQ(CIShare::inviteShare(req, foreign, nullptr, nullptr), 200000403);
    tagCancelShareReq cancel;
    cancel.sharer = kAccountB;
    cancel.sharingRscID = {team, "2", ""};
    tagCancelShareRet cancelled;
    EXPECT_EQ(CIShare::cancelShare(cancel, cancelled, nullptr, nullptr), 204009407);

    SignInA(); // invited again after the refusal, then the share ends for everybody
    ASSERT_EQ(Invite(team, {kAccountB}, invited), 0);
    SignInB();
    EXPECT_EQ(Received().totalNums, "1");
    SignInA();
    // Only the sharer changes. The folder id set for B's attempt is still in the record, so the
    // same cancellation now succeeds for the owner.
    cancel.sharer = AccountA();
    ASSERT_EQ(CIShare::cancelShare(cancel, cancelled, nullptr, nullptr), 0);
    SignInB();
    EXPECT_EQ(Received().totalNums, "0");
    // Once the share is cancelled there is no invitation left that B could accept.
    EXPECT_EQ(Reply(team, "1", "1"), 204009407);
}

TEST_F(Share, ReceivedSharesComeInPagesWithTheirTotal)
{
    const std::vector<std::string> folders = MakeFolders(AccountA(), kRoot, {"One", "Two", "Three"});
    ASSERT_EQ(folders.size(), 3u);
    // One invitation per folder, so the shares have a definite order for the newest-first check
    // below.
    for (const std::string& folder : folders) {
        tagInviteShareRet invited;
        ASSERT_EQ(Invite(folder, {kAccountB}, invited), 0);
    }
    SignInB();
    // Entries 2 to 3 of three. Newest first the list is Three, Two, One, so the page holds Two and
    // One, and index 1 is folders[0]. The total counts the whole list, not the page.
    const tagGetShareListRsp page = Received("2", "2", "3");
    EXPECT_EQ(page.totalNums, "3");
    ASSERT_EQ(page.detailShareRspInfoList.size(), 2u);
    // Newest first: the second page entry is the first folder shared.
    EXPECT_EQ(page.detailShareRspInfoList[1].shareInfo.shareRscID.objID, folders[0]);
}

// Carry the result from the callback to the waiting test, as the callbacks are plain functions
// without access to its locals.
servertest::CDelivery<std::pair<int, tagGetShareListRsp>> g_list;
servertest::CDelivery<std::pair<int, void*>> g_reply;

void OnList(int result, const tagGetShareListRsp& rsp)
{
    g_list.Put({result, rsp});
}
void OnReply(int result, const tagReplyShareRsp& rsp)
{
    g_reply.Put({result, rsp.pUser});
}

TEST_F(Share, AsynchronousFormsCompleteThroughTheDispatcher)
{
    const std::string team = MakeFolder(AccountA(), kRoot, "Team");
    tagInviteShareRet invited;
    ASSERT_EQ(Invite(team, {kAccountB}, invited), 0);
    SignInB();
    int marker = 0;
    // Registered before the calls, with the same addresses that are passed to them, so that the
    // dispatcher knows the record type when a reply arrives.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnList), EN_SHARE_GETSHARELIST);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnReply), EN_SHARE_REPLYSHARE);

    tagGetShareListReq req;
    req.account = kAccountB;
    req.sndRcv = "1";
    tagGetShareListRsp untouched;
    // In this form 0 means only that the request was started. Result and record go to the
    // callback, and the record passed in stays as it was.
    ASSERT_EQ(CIShare::getShareList(req, untouched, &OnList, &marker), 0);
    const auto listed = g_list.Take();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->first, 0);
    EXPECT_EQ(listed->second.pUser, &marker);
    EXPECT_EQ(listed->second.totalNums, "1");
    EXPECT_TRUE(untouched.totalNums.empty());

    // The Explorer extension marks received shares read asynchronously.
    tagReplyShareReq read;
    read.account = kAccountB;
    read.catalogIDList = {team};
    read.readStatus = "1";
    read.replyAllFlag = "0";
    tagReplyShareRsp rsp;
    ASSERT_EQ(CIShare::replyShare(read, rsp, &OnReply, &marker), 0);
    const auto replied = g_reply.Take();
    ASSERT_TRUE(replied.has_value());
    EXPECT_EQ(replied->first, 0);
    EXPECT_EQ(replied->second, &marker);
    // The mark was "2" before, as the first test shows. Using at() makes an empty list throw
    // instead of reading past its end.
    EXPECT_EQ(Received().detailShareRspInfoList.at(0).shareInfo.shareeInfoList.at(0).readStus, "1");
}

} // namespace
