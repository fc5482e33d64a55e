// The sharing exports against the local cloud, with a second account: a share link created, listed,
// renamed, opened, downloaded and saved by the other account, and deleted; a folder shared, found,
// accepted, listed, left and cancelled; share notices by SMS and e-mail; and the address book through
// the open platform's token. Each export's asynchronous form brings its own kind's record (with the user
// pointer where the kind carries one) from a transport thread and leaves the caller's record as it was;
// the blocking form fills the caller's record. No log holds a token or ticket.
#include "SdkAnswer.h"
#include "SdkCloud.h"
#include "server/PortalCloud.h"
#include "support/Json.h"
#include "support/SdkConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sdktest::CAnswer;
using servertest::kRootCatalog;

// Fixture for two accounts in one process. The exports take no session argument, so a request runs
// under whichever session was handed over last; a test therefore calls SignInA or SignInB before
// it acts for the other side, and the account named in the request has to match.
class SdkSharing : public sdktest::SdkCloudTest
{
protected:
    static constexpr const char* kAccountB = "13900000002";

    // The base goes first because it brings up m_cloud. Its fatal failures only return from the
    // base's own function, so the wrapper is what stops this one from going on without a cloud.
    // The account has to exist before a token is issued for it, and the token is registered as a
    // secret before a test can send it.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        ASSERT_TRUE(m_cloud.AddAccount(kAccountB, "b-password-9"));
        m_tokenB = m_cloud.IssueToken(kAccountB);
        ASSERT_FALSE(m_tokenB.empty());
        servertest::RememberSecret(m_tokenB);
    }

    void SignInA() { ASSERT_EQ(SetTokenInfo(Account(), m_token, "PC-SDK-A"), 0); }
    void SignInB() { ASSERT_EQ(SetTokenInfo(kAccountB, m_tokenB, "PC-SDK-B"), 0); }

    std::string m_tokenB;
};

TEST_F(SdkSharing, AShareLinkIsMadeOpenedSavedAndDeleted)
{
    const std::string album = MakeFolder(kRootCatalog, "Album");
    const std::vector<std::string> files = PutFiles(album, {"a.jpg"});
    ASSERT_EQ(files.size(), 1u);
    // Only the address matters: a pUser equal to &marker shows that this call's pointer came back.
    // The value is not read.
    int marker = 0;

    tagGetOutLinkParam create;
    create.account = Account();
    create.caIDLst = {album};
    // Stays default-constructed for the whole exchange. It is checked after the callback has
    // arrived, so an export that also wrote its answer here would be noticed.
    tagGetOutLinkRet untouched;
    // With a callback, 0 only means the request was started; the outcome is in the record that
    // Take returns. Callback and Take are paired by record type, so each answer is taken before
    // the next request of the same type goes out.
    ASSERT_EQ(GetOutLink(create, untouched, CAnswer<tagGetOutLinkRet>::Callback(), &marker), 0);
    const auto created = CAnswer<tagGetOutLinkRet>::Take();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->pUser, &marker);
    EXPECT_TRUE(untouched.getOutLinkResSet.empty());
    ASSERT_EQ(created->getOutLinkResSet.size(), 1u);
    const std::string link = created->getOutLinkResSet[0].linkID;

    // The answer to the rename is checked only for its arrival. The proof that the name changed is
    // the listing below, which has to show one link called Holiday.
    tagModOutLinkReq rename;
    rename.account = Account();
    rename.linkID = link;
    rename.linkName = "Holiday";
    tagModOutLinkRes renamed;
    ASSERT_EQ(ModOutLink(rename, renamed, CAnswer<tagModOutLinkRes>::Callback()), 0);
    ASSERT_TRUE(CAnswer<tagModOutLinkRes>::Take());
    tagGetOutLinkLstReq list;
    list.account = Account();
    tagGetOutLinkLstRes listed;
    ASSERT_EQ(GetOutLinkLst(list, listed, CAnswer<tagGetOutLinkLstRes>::Callback()), 0);
    const auto links = CAnswer<tagGetOutLinkLstRes>::Take();
    ASSERT_TRUE(links);
    ASSERT_EQ(links->outLinks.size(), 1u);
    EXPECT_EQ(links->outLinks[0].lkName, "Holiday");
    EXPECT_TRUE(listed.outLinks.empty());

    // The visitor opens the link, asks for the file's address and saves the file into their own disk.
    SignInB();
    tagGetOutLinkInfoReq open;
    open.account = kAccountB;
    open.linkID = link;
    tagGetOutLinkInfoRes opened;
    ASSERT_EQ(GetOutLinkInfo(open, opened, CAnswer<tagGetOutLinkInfoRes>::Callback()), 0);
    const auto level = CAnswer<tagGetOutLinkInfoRes>::Take();
    ASSERT_TRUE(level);
    // The link was made for the album, yet the opened level holds a.jpg: the visitor sees the
    // folder's contents, not the folder as an entry.
    ASSERT_EQ(level->coLst.size(), 1u);
    EXPECT_EQ(level->coLst[0].coName, "a.jpg");
    // These request records are filled by position, so the order of the struct's fields matters
    // here. The file ids are the ones PutFiles returned for the owner's album.
    tagDlFromOutLinkReq download{kAccountB, link, files, {}};
    tagDlFromOutLinkRes address;
    ASSERT_EQ(DlFromOutLink(download, address, CAnswer<tagDlFromOutLinkRes>::Callback()), 0);
    const auto redirected = CAnswer<tagDlFromOutLinkRes>::Take();
    ASSERT_TRUE(redirected);
    // The download address carries a ticket in its query. It is registered as a secret here so
    // that the log search at the end of the test covers it as well.
    EXPECT_TRUE(servertest::RememberQueryValue(redirected->redrUrl, "ticket")) << redirected->redrUrl;
    tagDl2DFromOutLinkReq save{kAccountB, link, kRootCatalog, files, {}};
    tagDl2DFromOutLinkRes saved;
    ASSERT_EQ(Dl2DFromOutLink(save, saved, CAnswer<tagDl2DFromOutLinkRes>::Callback()), 0);
    const auto copied = CAnswer<tagDl2DFromOutLinkRes>::Take();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->fNum, 1);
    // Read back from the cloud for the second account, independently of the callback's count. The
    // exact set shows that the file landed directly in the visitor's root and that nothing else,
    // such as the album folder, came along.
    EXPECT_EQ(Names(kRootCatalog, kAccountB), std::set<std::string>{"a.jpg"});

    // The link belongs to the first account, so its session has to be back before the link is
    // deleted and the owner's list is read.
    SignInA();
    tagDelOutLinkParam del{"", Account(), {link}};
    tagDelOutLinkRet deleted;
    ASSERT_EQ(DelOutLink(del, deleted, CAnswer<tagDelOutLinkRet>::Callback()), 0);
    ASSERT_TRUE(CAnswer<tagDelOutLinkRet>::Take());
    // A null callback selects the blocking form, so the list can be read as soon as the call
    // returns, with no Take in between.
    ASSERT_EQ(GetOutLinkLst(list, listed, nullptr), 0);
    EXPECT_TRUE(listed.outLinks.empty());
}

// One folder id, team, runs through every step, and each step needs the one before it. Leaving
// ends only the receiver's side: the owner still reads the share afterwards, which is why there is
// something left to cancel.
TEST_F(SdkSharing, ASharedFolderIsFoundAcceptedListedLeftAndCancelled)
{
    const std::string team = MakeFolder(kRootCatalog, "Team");
    MakeFolders(team, {"Plans"});
    int marker = 0;

    tagInviteShareReq invite;
    invite.sharer = Account();
    invite.shareeInfoList = {{kAccountB, "1", "", "", "1"}};
    invite.sharingRscList = {{team, "2", ""}};
    invite.ntfType = "0";
    tagInviteShareRet invited;
    ASSERT_EQ(InviteShare(invite, invited, CAnswer<tagInviteShareRet>::Callback(), &marker), 0);
    const auto sent = CAnswer<tagInviteShareRet>::Take();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pUser, &marker);
    EXPECT_EQ(sent->shareResult, "0");

    SignInB();
    // The same query is used three times, twice before the reply and once after leaving, so the
    // change from one share to none comes from the steps in between and not from different search
    // terms.
    tagGetShareListReq received;
    received.account = kAccountB;
    received.sndRcv = "1";
    // Blocking: the caller's record is filled.
    tagGetShareListRsp shares;
    ASSERT_EQ(GetShareList(received, shares, nullptr, &marker), 0);
    ASSERT_EQ(shares.detailShareRspInfoList.size(), 1u);
    EXPECT_EQ(shares.detailShareRspInfoList[0].catalogInfo.catalogName, "Team");
    // Asynchronous: the callback's record carries the user pointer, the caller's stays as it was.
    ASSERT_EQ(GetShareList(received, shares, CAnswer<tagGetShareListRsp>::Callback(), &marker), 0);
    const auto found = CAnswer<tagGetShareListRsp>::Take();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pUser, &marker);
    EXPECT_EQ(found->totalNums, "1");
    // The record still holds the one entry from the blocking call. Had the asynchronous call
    // touched it, a clear would leave 0 entries and an append would make 2.
    EXPECT_EQ(shares.detailShareRspInfoList.size(), 1u);

    tagReplyShareReq accept{kAccountB, {team}, {}, "1", "1", "0"};
    tagReplyShareRsp accepted;
    ASSERT_EQ(ReplyShare(accept, accepted, CAnswer<tagReplyShareRsp>::Callback(), &marker), 0);
    EXPECT_EQ(CAnswer<tagReplyShareRsp>::Take()->pUser, &marker);
    // The receiver lists the folder under the owner's own id and finds the Plans subfolder that
    // was made before the invitation.
    tagGetCatalogInfosReq folders{kAccountB, team, "0", "0", "1", "200"};
    tagGetCatalogInfosRes inside;
    ASSERT_EQ(GetCatalogInfos(folders, inside, CAnswer<tagGetCatalogInfosRes>::Callback(), &marker), 0);
    const auto listed = CAnswer<tagGetCatalogInfosRes>::Take();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->catalogInfoList.size(), 1u);
    EXPECT_EQ(listed->catalogInfoList[0].catalogName, "Plans");
    tagLeaveShareReq leave{kAccountB, {team}, {}};
    tagLeaveShareRsp left;
    ASSERT_EQ(LeaveShare(leave, left, CAnswer<tagLeaveShareRsp>::Callback(), &marker), 0);
    EXPECT_EQ(CAnswer<tagLeaveShareRsp>::Take()->pUser, &marker);
    // A fresh record, so the count can only come from this call. totalNums is text, hence the
    // comparison with "0" where it was "1" before.
    tagGetShareListRsp after;
    ASSERT_EQ(GetShareList(received, after, nullptr, nullptr), 0);
    EXPECT_EQ(after.totalNums, "0");

    // The owner reads the share, then ends it.
    SignInA();
    tagGetShareInfoReq about{Account(), {{team, "2", ""}}};
    tagGetShareInfoRsp info;
    ASSERT_EQ(GetShareInfo(about, info, CAnswer<tagGetShareInfoRsp>::Callback(), &marker), 0);
    const auto described = CAnswer<tagGetShareInfoRsp>::Take();
    ASSERT_TRUE(described);
    ASSERT_EQ(described->shareInfoList.size(), 1u);
    EXPECT_EQ(described->shareInfoList[0].shareRscID.name, "Team");
    tagCancelShareReq cancel{"", Account(), {team, "2", ""}};
    tagCancelShareRet cancelled;
    ASSERT_EQ(CancelShare(cancel, cancelled, CAnswer<tagCancelShareRet>::Callback(), &marker), 0);
    EXPECT_EQ(CAnswer<tagCancelShareRet>::Take()->pUser, &marker);
    // The identical request is sent again, this time blocking, because only then does the return
    // value carry the cloud's refusal; with a callback it would only tell whether the request was
    // started.
    EXPECT_NE(CancelShare(cancel, cancelled, nullptr, nullptr), 0) << "no such share any more";
}

TEST_F(SdkSharing, NoticesDoNotHandTheUserPointerBack)
{
    // A real address is passed although null is expected back; passing null would let the checks
    // succeed even if the pointer were handed through.
    int marker = 0;
    tagSendNotifySMSReq sms{Account(), 1, "L-1", {"13900000003"}};
    tagSendNotifySMSRet smsRet;
    ASSERT_EQ(sendNotifySMS(sms, smsRet, CAnswer<tagSendNotifySMSRet>::Callback(), &marker), 0);
    const auto texted = CAnswer<tagSendNotifySMSRet>::Take();
    ASSERT_TRUE(texted);
    EXPECT_EQ(texted->pUser, nullptr);

    tagSendNotifyEmailReq email{Account(), 1, "L-1", {"friend@example.com"}};
    tagSendNotifyEmailRet emailRet;
    ASSERT_EQ(sendNotifyEmail(email, emailRet, CAnswer<tagSendNotifyEmailRet>::Callback(), &marker), 0);
    EXPECT_EQ(CAnswer<tagSendNotifyEmailRet>::Take()->pUser, nullptr);
    // Everything else in the request stays as it was when it succeeded, so the empty receiver list
    // alone causes the error. The blocking form returns that error directly.
    email.recvEmail.clear();
    EXPECT_EQ(sendNotifyEmail(email, emailRet, nullptr, nullptr), 200000400) << "a notice without receivers";
}

// The address book signs in to the open platform with the account portal's ticket, which the programs
// hand over with SetTokenInfoEx; both sides check signatures with the shipped application pair.
class SdkAddressBook : public SdkSharing
{
protected:
    // Extends the inherited settings instead of replacing them, so the list still holds the base's
    // entries; SetUp uses it both for the secrets and for the configuration it writes.
    SdkKeys ClientKeys() const override
    {
        SdkKeys keys = SdkSharing::ClientKeys();
        for (const char* key : {"PellowOPApp_key", "PellowOPApp_secret"})
            keys.emplace_back(key, portaltest::ShippedSetting(key));
        return keys;
    }

    void SetUp() override
    {
        // Done before the base's SetUp, which already starts the SDK and so may write log lines.
        // Channel is left out because a registered value must not appear in a log, and this one is
        // an ordinary setting.
        for (const auto& [key, value] : ClientKeys())
            if (key != "Channel")
                servertest::RememberSecret(value);
        ASSERT_NO_FATAL_FAILURE(SdkSharing::SetUp());
        // Needs the data directory of the cloud that the base has just started. It puts the same
        // application pair there, so that the cloud checks signatures with the values the client
        // signs with.
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_cloud.DataDir(), ClientKeys()).empty());
        bool parsed = false;
        const Json::Value session =
            testsupport::ParseJson(m_cloud
                                       .Control("POST", "/localcloud/control/sessions",
                                                "{\"account\":\"" + Account() + "\",\"kind\":\"st\"}")
                                       .body,
                                   &parsed);
        ASSERT_TRUE(parsed);
        tagSetTokenInfoExParam tokens;
        tokens.strUser = Account();
        tokens.strToken = m_token;
        tokens.strDeviceID = "PC-SDK-A";
        tokens.strBrindleHao = session["token"].asString();
        // JsonCpp gives an empty string for a missing member, so this also catches an answer that
        // parsed but held no token.
        ASSERT_FALSE(tokens.strBrindleHao.empty());
        servertest::RememberSecret(tokens.strBrindleHao);
        // Hands over the account's existing token again, now together with the portal's ticket
        // that the address book needs.
        ASSERT_EQ(SetTokenInfoEx(tokens), 0);
    }
};

TEST_F(SdkAddressBook, GroupsAndContactsComeWithThePlatformsToken)
{
    // Served as given; the control route's answer is checked by the shaper.
    m_disk.Send("POST", "/localcloud/control/addressbook",
                "{\"account\":\"" + Account() +
                    R"(","groups":[{"groupId":"g1","isFake":0,"totalCount":1,"groupName":"Family"}],)"
                    R"("items":[{"contactId":"1","groups":["1"],"name":"Ann","mobile":["13900000003"]}]})");
    int marker = 0;

    // Fetched in the blocking form so that both values are at hand and registered as secrets
    // before the list requests are made.
    tagAuthGetTokenRet token;
    ASSERT_EQ(authGetToken({}, token, nullptr, &marker), 0);
    servertest::RememberSecret(token.access_token);
    servertest::RememberSecret(token.access_secret);
    ASSERT_FALSE(token.access_token.empty());

    tagGroupGetListRet groups;
    ASSERT_EQ(groupGetList({}, groups, CAnswer<tagGroupGetListRet>::Callback(), &marker), 0);
    const auto listed = CAnswer<tagGroupGetListRet>::Take();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->pUser, &marker);
    ASSERT_EQ(listed->groups.size(), 1u);
    EXPECT_EQ(listed->groups[0].groupName, "Family");
    // The caller's record stays empty although the callback's record held the Family group.
    EXPECT_TRUE(groups.groups.empty());

    tagItemGetListRet items;
    ASSERT_EQ(itemGetList({}, items, CAnswer<tagItemGetListRet>::Callback(), &marker), 0);
    const auto contacts = CAnswer<tagItemGetListRet>::Take();
    ASSERT_TRUE(contacts);
    EXPECT_EQ(contacts->pUser, &marker);
    ASSERT_EQ(contacts->items.size(), 1u);
    EXPECT_EQ(contacts->items[0].name, "Ann");
    // The whole list is compared, so an extra or missing number would fail as well as a wrong one.
    EXPECT_EQ(contacts->items[0].mobile, std::vector<std::string>{"13900000003"});
}

} // namespace
