// CIMsg against the local cloud over loopback, signed in by the hand-over (CAas::SetTokenInfo, which
// re-initialises every server class): messages backed up and listed in pages of 200 into one record;
// one with two inline parts (behind MIME part headers holding "<") and one served by address read back
// into three files with the very bytes under the account's MMS folder (blocking, and asynchronously on
// a transport thread); a hostile message (id "../y", part "../../x") that writes nothing outside that
// folder; the changes (read flag, comment, folder, receipts, deletes, bulk management) and queries
// (contacts, info listing, unread count, online flag) with their result codes; and faults of the
// server. Every test ends by searching the library's logs and the local cloud's log for the session
// token.
#include "MsgProbe.h"
#include "support/Delivery.h"
#include "support/SignedInCloud.h"

#include "inc/server/src/IMsg.h"
#include "inc/server/src/ServerCallBack.h"
#include "platform/core/Folders.h"
#include "support/Http.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// Result codes CIMsg is expected to hand back unchanged: the first for a message id the cloud does
// not hold, the second for a query naming another account.
constexpr int kMessageMissing = 201009404;
constexpr int kForbidden = 200000403;

// Builds test bytes that can be made again from size and seed. The factor 131 is odd, so 256 bytes
// in a row take every value, zero included. The shift term stops each 256-byte block from
// repeating the last: with seed 1, index 0 gives 7 but index 256 gives 8, so swapped or lost
// blocks show up in a comparison.
std::string Binary(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// "2024010100" + four digits of n: times that sort as the messages were made.
std::string TimeOf(int n)
{
    // Ten fixed characters, four digits and the terminator take 15 of the 16 bytes. Keep n between
    // 0 and 9999: a fifth digit would make the text longer, and it would no longer sort by n.
    // TimeOf(419) is "20240101000419".
    char text[16];
    std::snprintf(text, sizeof text, "2024010100%04d", n);
    return text;
}

using testsupport::Tree;

// Filled by OnById and emptied by the test that waits for the asynchronous fetch. The pair holds
// the record by value, so the test does not depend on the reference the callback was given.
servertest::CDelivery<std::pair<int, tagGetUniMsgByIDRet>> g_byId;
void OnById(int result, const tagGetUniMsgByIDRet& ret)
{
    g_byId.Put({result, ret});
}

// Fixture whose helpers reach the cloud by two routes: Add and Fetch go through CIMsg, while
// PutRaw uses the control route, so a test can store a message without AddMsg taking part.
class MsgCloud : public servertest::SignedInCloudTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function, so the macro is
        // needed to stop here too. The next check makes sure the library's session points at the
        // local cloud before a test sends anything.
        ASSERT_NO_FATAL_FAILURE(SignedInCloudTest::SetUp());
        ASSERT_EQ(CMsgProbe::Session().m_strOseUrl, m_cloud.HttpUrl());
    }

    std::string MmsRoot() const
    {
        return plat::Folders::DocumentsDir() + "/Nimbra/" + m_cloud.Account() + "/MMS";
    }

    // The remainder of n by 3 picks the direction: 0 is sent by the account to 13700000000, while
    // 1 and 2 are received from 13800000001 and 13800000002. Messages 1 and 4 therefore share a
    // sender, which the contact counts rely on. Each message starts unread.
    tagAddMsgParam Message(int n, const std::string& folder = "inbox") const
    {
        tagAddMsgParam param;
        param.uniMsg.snd = n % 3 == 0 ? m_cloud.Account() : "1380000000" + std::to_string(n % 3);
        param.uniMsg.rcv = n % 3 == 0 ? "13700000000" : m_cloud.Account();
        param.uniMsg.ttl = "message " + std::to_string(n);
        param.uniMsg.txt = param.uniMsg.ttl;
        param.uniMsg.t = TimeOf(n);
        param.uniMsg.ctlg = folder;
        param.uniMsg.mType = "1";
        param.uniMsg.rdFlg = "0";
        param.usrType = "1";
        return param;
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure
    // the test goes on, possibly with an empty id.
    std::string Add(const tagAddMsgParam& param)
    {
        tagAddMsgRet ret;
        EXPECT_EQ(CIMsg::AddMsg(param, ret, false), 0);
        EXPECT_FALSE(ret.msgID.empty());
        return ret.msgID;
    }

    // Blocking fetch that passes the result code through unchecked, so the same helper serves the
    // tests that expect a failure. The caller owns ret and may read what a failed call left in it.
    int Fetch(const std::string& msgId, tagGetUniMsgByIDRet& ret)
    {
        tagGetUniMsgByIDParam param;
        param.account = m_cloud.Account();
        param.msgID = msgId;
        return CIMsg::GetUniMsgByID(param, ret, false, nullptr);
    }

    // A message stored exactly as given, through the control route; its id.
    std::string PutRaw(const std::string& json)
    {
        const testsupport::HttpReply reply = m_cloud.Control("POST", "/localcloud/control/messages", json);
        EXPECT_TRUE(reply.Ok() && reply.body.find("\"result\":0") != std::string::npos) << reply.body;
        const size_t at = reply.body.find("\"msg_id\":\"");
        // The searched key is 10 characters long, so the id starts at at + 10 and runs to the next
        // quote. This is a plain text search that undoes no JSON escapes. A reply without the key
        // gives an empty id.
        return at == std::string::npos ? std::string()
                                       : reply.body.substr(at + 10, reply.body.find('"', at + 10) - at - 10);
    }
};

TEST_F(MsgCloud, BackedUpMessagesListedInPagesOf200)
{
    constexpr int kCount = 420;
    std::vector<std::string> added;
    for (int n = 0; n < kCount; ++n)
        added.push_back(Add(Message(n, n % 2 ? "inbox" : "sent")));
    // A set drops duplicates, so equal sizes mean that the 420 ids are all different.
    EXPECT_EQ(std::set<std::string>(added.begin(), added.end()).size(), added.size());

    tagGetUniMsgParam param;
    param.account = m_cloud.Account();
    tagGetUniMsgRet ret;
    // The same record is passed each time and GetUniMsg appends to its list. Bounds are 1-based
    // and inclusive: 1-200, 201-400, then 401-600, which brings the last 20. The ASSERT on the
    // page size also ends the loop if a page comes back empty, as the list would then never reach
    // kCount.
    for (int first = 1; ret.msgLst.size() < static_cast<size_t>(kCount); first += 200) {
        param.bNum = std::to_string(first);
        param.eNum = std::to_string(first + 199);
        const size_t before = ret.msgLst.size();
        ASSERT_EQ(CIMsg::GetUniMsg(param, ret, false), 0);
        ASSERT_EQ(ret.msgLst.size() - before, std::min<size_t>(200, kCount - before)) << first;
        ASSERT_EQ(ret.count, std::to_string(kCount));
    }
    ASSERT_EQ(ret.msgLst.size(), static_cast<size_t>(kCount));
    // Still 420 after three calls, so the totals are replaced by each page and not added up as the
    // list is.
    EXPECT_EQ(ret.unrdMsgSum, std::to_string(kCount));
    // With no sort order given, messages come oldest first, which is the order they were added in.
    for (int n = 0; n < kCount; ++n) {
        EXPECT_EQ(ret.msgLst[n].msgID, added[n]);
        EXPECT_EQ(ret.msgLst[n].ttl, "message " + std::to_string(n));
        EXPECT_EQ(ret.msgLst[n].txt, ret.msgLst[n].ttl);
        EXPECT_EQ(ret.msgLst[n].t, TimeOf(n));
    }

    // Filters and the order: one folder, newest first.
    tagGetUniMsgParam sent;
    sent.ctlg = "sent";
    sent.srtDr = "1";
    sent.bNum = "1";
    sent.eNum = "3";
    tagGetUniMsgRet newest;
    ASSERT_EQ(CIMsg::GetUniMsg(sent, newest, false), 0);
    // The even n went to "sent", so it holds 210 messages. The newest are n = 418, 416 and 414,
    // which is why the indexes below step back by two.
    EXPECT_EQ(newest.count, std::to_string(kCount / 2));
    ASSERT_EQ(newest.msgLst.size(), 3u);
    EXPECT_EQ(newest.msgLst[0].msgID, added[kCount - 2]);
    EXPECT_EQ(newest.msgLst[1].msgID, added[kCount - 4]);

    // Another account's messages are refused.
    tagGetUniMsgParam foreign;
    foreign.account = "13911112222";
    tagGetUniMsgRet none;
    EXPECT_EQ(CIMsg::GetUniMsg(foreign, none, false), kForbidden);
}

TEST_F(MsgCloud, PartsInlineAndByAddressSavedWithTheirBytes)
{
    const std::string small = Binary(1200, 1);
    const std::string middle = Binary(20000, 2);
    const std::string large = Binary(150000, 3); // too large to travel inline
    const std::string title = "\xE5\xBD\xA9\xE4\xBF\xA1 with parts";
    tagAddMsgParam param = Message(1);
    param.uniMsg.ttl = title;
    const char* names[] = {"photo.jpg", "voice.amr", "video.3gp"};
    // The large part is placed second, between two inline ones, so the saving has to switch from
    // inline to address and back within one message.
    const std::string* contents[] = {&small, &large, &middle};
    for (int i = 0; i < 3; ++i) {
        tagMsgCtn part;
        part.sn = std::to_string(i + 1);
        part.name = names[i];
        part.type = "application/octet-stream";
        part.ctn = testsupport::Base64(*contents[i]);
        param.uniMsg.ctnLst.push_back(part);
    }
    const std::string id = Add(param);

    tagGetUniMsgByIDRet ret;
    ASSERT_EQ(Fetch(id, ret), 0);
    EXPECT_EQ(ret.uniMsg.msgID, id);
    EXPECT_EQ(ret.uniMsg.ttl, title); // travelled as Base64 with ttlType "4"
    EXPECT_EQ(ret.uniMsg.ttlType, "4");
    ASSERT_EQ(ret.uniMsg.ctnLst.size(), 3u);
    EXPECT_TRUE(ret.uniMsg.ctnLst[0].url.empty());
    EXPECT_FALSE(ret.uniMsg.ctnLst[1].url.empty());
    EXPECT_TRUE(ret.uniMsg.ctnLst[2].url.empty());
    const std::string folder = MmsRoot() + "/" + id;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ret.uniMsg.ctnLst[i].localPath, folder + "/" + names[i]);
        // The size is that of the decoded bytes: the first part reports 1200, although its Base64
        // text has 1600 characters.
        EXPECT_EQ(ret.uniMsg.ctnLst[i].size, std::to_string(contents[i]->size()));
        EXPECT_EQ(testsupport::ReadFile(folder + "/" + names[i]), *contents[i]) << names[i];
    }
    // An exact match of the folder's contents, so a leftover temporary or misnamed file fails the
    // test too.
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"photo.jpg", "voice.amr", "video.3gp"}));
    // That reply had MIME part headers with "<" behind its XML, as real servers write them.
    testsupport::HttpRequest raw;
    // Sent by hand because CIMsg returns only the parsed record, and the check needs the reply's
    // text. Without it, the fetch above could pass without having met the part headers.
    raw.method = "POST";
    raw.url = m_cloud.HttpUrl() + "/extIntf/IMessage";
    raw.headers = {testsupport::BasicAuthHeader(m_cloud.Account(), m_token)};
    raw.body = "<getUniMsgByID><account>" + m_cloud.Account() + "</account><msgID>" + id +
               "</msgID></getUniMsgByID>";
    EXPECT_NE(m_cloud.Send(raw).body.find("</result>\r\nContent-ID: <"), std::string::npos);

    // The asynchronous form saves on the transport thread and hands back the user pointer.
    fs::remove_all(folder);
    // The cast to void* drops the signature, so the compiler cannot check that OnById fits this
    // callback kind. The folder was removed first, so files found later must come from the
    // asynchronous call.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnById), EN_CALLBACK_GETUNIMSGBYID);
    int marker = 0;
    tagGetUniMsgByIDRet async;
    async.lpFunction = &OnById;
    tagGetUniMsgByIDParam byId;
    byId.msgID = id;
    // Zero here only means the request was started; the outcome of the fetch is the first member
    // of the delivered pair.
    ASSERT_EQ(CIMsg::GetUniMsgByID(byId, async, true, &marker), 0);
    auto delivered = g_byId.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &marker);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(testsupport::ReadFile(folder + "/" + names[i]), *contents[i]) << names[i];

    // A part refused by the server (its address gone wrong) ends the saving with -50.
    ASSERT_TRUE(m_cloud.Fault({.path = "/mms/part/*", .action = "status", .status = 404}));
    tagGetUniMsgByIDRet refused;
    EXPECT_EQ(Fetch(id, refused), -50);
    // Parts are saved in order, so the inline first part is already on disk and keeps its path,
    // while the second, refused by address, has none.
    EXPECT_FALSE(refused.uniMsg.ctnLst[0].localPath.empty());
    EXPECT_TRUE(refused.uniMsg.ctnLst[1].localPath.empty());
}

TEST_F(MsgCloud, HostileMessageWritesNothingOutsideTheMmsFolder)
{
    const std::string documents = plat::Folders::DocumentsDir();
    fs::create_directories(documents);
    // Taken before the fetch, so the loop below judges only what has appeared since.
    const std::set<std::string> before = Tree(documents);
    const std::string id = PutRaw("{\"account\":\"" + m_cloud.Account() +
                                  "\",\"msg_id\":\"../y\",\"ttl\":\"hostile\",\"parts\":["
                                  "{\"name\":\"../../x\",\"sn\":\"1\",\"base64\":\"" +
                                  testsupport::Base64("inline") +
                                  "\"},"
                                  "{\"name\":\"../../../z\",\"sn\":\"2\",\"base64\":\"" +
                                  testsupport::Base64("by address") + "\",\"by_url\":true}]}");
    // If the cloud altered the id, the fetch would no longer carry the path steps this test is
    // about.
    ASSERT_EQ(id, "../y");

    tagGetUniMsgByIDRet ret;
    ASSERT_EQ(Fetch(id, ret), 0);
    // The expected names keep the length of the originals: leading dots and each slash become
    // underscores, while later dots stay. "../y" gives "___y" and "../../x" gives "___.._x".
    const std::string folder = MmsRoot() + "/___y";
    EXPECT_EQ(testsupport::ReadFile(folder + "/___.._x"), "inline");
    EXPECT_EQ(testsupport::ReadFile(folder + "/___.._.._z"), "by address");
    const std::string mms = fs::relative(MmsRoot(), documents).string();
    for (const std::string& entry : Tree(documents)) {
        if (before.count(entry) || entry.rfind("Tansy", 0) == 0)
            continue;
        // The first half admits the parent folders of the MMS root, whose paths are beginnings of
        // it, such as "Nimbra"; the second admits what lies inside it.
        EXPECT_TRUE(mms.rfind(entry, 0) == 0 || entry.rfind(mms + "/", 0) == 0) << entry;
    }
    // Where the raw names would have led: "MMS/../y" is the account's own "y", and "../../x" from
    // there is "Nimbra/x". The third name would end in the documents folder itself, which the loop
    // covers.
    EXPECT_FALSE(fs::exists(documents + "/Nimbra/" + m_cloud.Account() + "/y"));
    EXPECT_FALSE(fs::exists(documents + "/Nimbra/x"));
}

TEST_F(MsgCloud, ChangesAndQueries)
{
    // The steps below build on each other, so their order matters. At the start a, b and c are in
    // the inbox, d is in "x", and all four are unread.
    const std::string a = Add(Message(1));      // from 13800000001
    const std::string b = Add(Message(2));      // from 13800000002
    const std::string c = Add(Message(3));      // to 13700000000
    const std::string d = Add(Message(4, "x")); // from 13800000001, another folder
    const std::string& self = m_cloud.Account();

    tagGetUnreadMsgSumParam unreadParam;
    unreadParam.ownerMSISDN = self;
    tagGetUnreadMsgSumRet unread;
    ASSERT_EQ(CIMsg::GetUnreadMsgSum(unreadParam, unread, false), 0);
    EXPECT_EQ(unread.msgSum, "4");

    tagSetMsgStatusParam status;
    status.MSISDN = self;
    status.msgID = {a, b};
    status.readFlg = "1";
    tagSetMsgStatusRet statusRet;
    ASSERT_EQ(CIMsg::SetMsgStatus(status, statusRet, false), 0);
    ASSERT_EQ(CIMsg::GetUnreadMsgSum(unreadParam, unread, false), 0);
    EXPECT_EQ(unread.msgSum, "2");
    status.msgID = {a, "no-such-message"};
    // One unknown id is enough for the whole call to report the server's code, even beside a valid
    // one.
    EXPECT_EQ(CIMsg::SetMsgStatus(status, statusRet, false), kMessageMissing);

    tagSetMsgCmtParam comment;
    comment.MSISDN = self;
    comment.msgIDList = {c};
    comment.cmnt = "remember";
    tagSetMsgCmtRet commentRet;
    ASSERT_EQ(CIMsg::SetMsgCmt(comment, commentRet, false), 0);
    comment.msgIDList = {"no-such-message"};
    EXPECT_EQ(CIMsg::SetMsgCmt(comment, commentRet, false), -1); // any refusal is -1

    tagMvMsgParam move;
    move.account = self;
    move.dstCltg = "archive";
    move.msgID = {c};
    tagMvMsgRet moveRet;
    ASSERT_EQ(CIMsg::MvMsg(move, moveRet, false), 0);

    tagSetRptParam receipts;
    receipts.msgID = c;
    receipts.rcvRpt = {{"13700000000", "delivered"}, {"13700000001", "pending"}};
    tagSetRptRet receiptsRet;
    ASSERT_EQ(CIMsg::SetRpt(receipts, receiptsRet, false), 0);
    receipts.msgID = "no-such-message";
    // A missing message shows differently by call: SetMsgStatus gives the server's code, SetMsgCmt
    // gives -1 and SetRpt gives -50.
    EXPECT_EQ(CIMsg::SetRpt(receipts, receiptsRet, false), -50);

    tagGetUniMsgByIDRet fetched;
    // One fetch reads back the comment, the move and the receipts together, and shows that the
    // refused calls in between did not disturb them.
    ASSERT_EQ(Fetch(c, fetched), 0);
    EXPECT_EQ(fetched.uniMsg.cmnt, "remember");
    EXPECT_EQ(fetched.uniMsg.ctlg, "archive");
    ASSERT_EQ(fetched.rcvRpt.size(), 2u);
    EXPECT_EQ(fetched.rcvRpt[0].rcv, "13700000000");
    EXPECT_EQ(fetched.rcvRpt[0].stat, "delivered");

    tagGetMsgContactsParam contactsParam;
    contactsParam.MSISDN = self;
    contactsParam.startNum = "1";
    contactsParam.endNum = "10";
    tagGetMsgContactsRet contacts;
    ASSERT_EQ(CIMsg::GetMsgContacts(contactsParam, contacts, false), 0);
    // Messages are grouped by the other party across folders: 13800000001 has a and d, 13700000000
    // has c, 13800000002 has b. Since a was marked read, only d counts as unread for the first.
    ASSERT_EQ(contacts.array.size(), 3u);
    EXPECT_EQ(contacts.array[0].MSISDN, "13800000001"); // latest first (message 4)
    EXPECT_EQ(contacts.array[0].msgNum, "2");
    EXPECT_EQ(contacts.array[0].unReadMsgNum, "1");
    EXPECT_EQ(contacts.array[0].msgCtnt, "message 4");
    EXPECT_EQ(contacts.array[1].MSISDN, "13700000000");

    tagGetMessageInfoExParam infoParam;
    infoParam.ownerMSISDN = self;
    infoParam.catalogID = "inbox";
    infoParam.startNumber = "1";
    infoParam.endNumber = "10";
    tagGetMessageInfoExRet info;
    ASSERT_EQ(CIMsg::GetMessageInfoEx(infoParam, info), 0);
    // The inbox is down to a and b, since c moved to "archive" and d was never there. Both were
    // marked read, hence no unread ones.
    EXPECT_EQ(info.nodeCount, "2");
    EXPECT_EQ(info.unreadMsgSum, "0");
    ASSERT_EQ(info.messageInfo.size(), 2u);
    EXPECT_EQ(info.messageInfo[0].messageID, a);
    EXPECT_EQ(info.messageInfo[0].readFlag, "1");
    EXPECT_EQ(info.messageInfo[0].sendTime, TimeOf(1));
    EXPECT_EQ(info.parentcatalogID, "inbox");
    EXPECT_FALSE(info.ETag_Catalog.empty());
    EXPECT_EQ(info.catalogInfo.size(), 3u); // archive, inbox, x

    tagGetOnlineMsgFlgParam onlineParam;
    onlineParam.ownerMsisdn = self;
    tagGetOnlineMsgFlgRet online;
    ASSERT_EQ(CIMsg::GetOnlineMsgFlg(onlineParam, online, false), 0);
    EXPECT_EQ(online.onlineMsgFlg, 1);

    tagMgtMessageInfoParam manage;
    manage.ownerMSISDN = self;
    manage.contact = "13800000001";
    manage.operate = 1;
    tagMgtMessageInfoRet managed;
    ASSERT_EQ(CIMsg::MgtMessageInfo(manage, managed, nullptr, nullptr), 0);
    // The contact matches a and d, in two different folders.
    EXPECT_EQ(managed.desc, "2 messages");
    manage.operate = 9;
    EXPECT_EQ(CIMsg::MgtMessageInfo(manage, managed, nullptr, nullptr), 200000400);
    EXPECT_FALSE(managed.desc.empty()); // read whatever the code

    tagDelMsgParam delByFolder;
    delByFolder.ownerMSISDN = self;
    delByFolder.catalogID = "x";
    tagDelMsgRet delRet;
    ASSERT_EQ(CIMsg::DelMsg(delByFolder, delRet, false), 0);
    tagGetUniMsgByIDRet gone;
    EXPECT_EQ(Fetch(d, gone), kMessageMissing);

    tagDelCatalogMsgParam delCatalog;
    delCatalog.ownerMSISDN = self;
    delCatalog.catalogIDs = {"archive"};
    // Folders and single ids go in one request: "archive" removes c and the id removes a. Unlike
    // SetMsgStatus, the unknown id does not make this call fail, and only b is left.
    delCatalog.msgIDs = {a, "no-such-message"};
    tagDelCatalogMsgRet delCatalogRet;
    ASSERT_EQ(CIMsg::DelCatalogMsg(delCatalog, delCatalogRet, false), 0);
    EXPECT_EQ(Fetch(a, gone), kMessageMissing);
    EXPECT_EQ(Fetch(c, gone), kMessageMissing);
    tagGetUniMsgParam all;
    tagGetUniMsgRet left;
    ASSERT_EQ(CIMsg::GetUniMsg(all, left, false), 0);
    ASSERT_EQ(left.msgLst.size(), 1u);
    EXPECT_EQ(left.msgLst[0].msgID, b);

    manage.operate = 3;
    // The record is reused, so the old contact has to go for the request to name b by its id
    // alone.
    manage.contact.clear();
    manage.messageID = {b};
    ASSERT_EQ(CIMsg::MgtMessageInfo(manage, managed, nullptr, nullptr), 0);
    // A fresh record, because GetUniMsg appends and the earlier one still lists b.
    tagGetUniMsgRet empty;
    ASSERT_EQ(CIMsg::GetUniMsg(all, empty, false), 0);
    EXPECT_EQ(empty.count, "0");
}

TEST_F(MsgCloud, ServerFaults)
{
    const std::string id = Add(Message(1));
    tagGetUniMsgByIDRet ret;
    // Each fault is used up by the fetch that follows it, as the plain fetch further down succeeds
    // without anything being reset. An unreadable reply gives -50, while a result code set by the
    // server comes back as it is.
    ASSERT_TRUE(m_cloud.Fault({.path = "/extIntf/IMessage", .root = "getUniMsgByID", .action = "garbage"}));
    EXPECT_EQ(Fetch(id, ret), -50);
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/extIntf/IMessage", .root = "getUniMsgByID", .action = "result", .resultCode = 4321}));
    EXPECT_EQ(Fetch(id, ret), 4321);
    ASSERT_TRUE(m_cloud.Fault({.path = "/extIntf/IMessage", .root = "getUniMsgByID", .action = "drop"}));
    // Only a bound is checked for the dropped connection, so the exact transport code is left
    // open. The record has been through three failed fetches by now and must still have no id.
    EXPECT_LT(Fetch(id, ret), -1);
    EXPECT_TRUE(ret.uniMsg.msgID.empty());
    ASSERT_EQ(Fetch(id, ret), 0);
    EXPECT_EQ(ret.uniMsg.msgID, id);

    // A session that ended: the server's refusal comes back as its code.
    ASSERT_TRUE(m_cloud.ExpireToken(m_token));
    tagGetUniMsgByIDRet refused;
    EXPECT_EQ(Fetch(id, refused), 200000401);
}

} // namespace
