// The message interface's readers without a server: the message record in any order of its children,
// its Base64 title, its parts; the listing entries read by forward lookup (an element out of order is
// not seen); and one table of every reply parser's result for each kind of reply head (no root, a
// code, a missing or non-numeric code, success without the expected element).
#include "inc/server/src/IMsg.h"
#include "platform/markup/Markup.h"
#include "support/Http.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::Base64;

// Reads the document's root element (a uniMsg) with ParseUniMsg.
tagUniMsg ReadUniMsg(const std::string& doc)
{
    // The checks here are EXPECT, because ASSERT macros return without a value and this function
    // has to return a record. ParseUniMsg expects the position on the message element itself, so
    // FindElem must come before it.
    CMarkup xml;
    EXPECT_TRUE(xml.SetDoc(doc));
    EXPECT_TRUE(xml.FindElem("uniMsg"));
    tagUniMsg msg;
    ParseUniMsg(xml, msg);
    EXPECT_EQ(xml.GetTagName(), "uniMsg"); // the reader leaves the position on the message
    return msg;
}

// The reader comes in as a function pointer, so one frame serves each listing record. FindElem
// without a name accepts any root: the root's name is not part of what these tests check.
template <class Record> Record ReadEntry(const std::string& doc, void (*read)(CMarkup&, Record&))
{
    CMarkup xml;
    EXPECT_TRUE(xml.SetDoc(doc));
    EXPECT_TRUE(xml.FindElem());
    // Default constructed, so a field that is still "" afterwards is one the reader did not find.
    Record record;
    read(xml, record);
    return record;
}

TEST(MsgRecord, AnyOrderAndUnknownChildrenGiveTheSameMessage)
{
    // One child for each simple field the loop below checks. There is no "txt" and no "ctnLst"
    // here, which the last two checks of that loop rely on.
    const std::string children[] = {
        "<msgID>M1</msgID>",
        "<snd>13800000001</snd>",
        "<rcv>13800000002</rcv>",
        "<ttl>hello</ttl>",
        "<t>20240102030405</t>",
        "<ctlg>C7</ctlg>",
        "<rdFlg>1</rdFlg>",
        "<cmnt>note</cmnt>",
        "<duration>12</duration>",
        "<channel>pc</channel>",
        "<deDuplicateSrvFlag>1</deDuplicateSrvFlag>",
    };
    // forward keeps the array's order. backward opens with an unknown element, then runs from
    // deDuplicateSrvFlag up to msgID with an empty "other" behind each child, so the reader has to
    // match by name, not by place.
    std::string forward = "<uniMsg>";
    std::string backward = "<uniMsg><unknown>x</unknown>";
    for (const std::string& child : children)
        forward += child;
    for (auto it = std::rbegin(children); it != std::rend(children); ++it)
        backward += *it + "<other/>";
    const tagUniMsg a = ReadUniMsg(forward + "</uniMsg>");
    const tagUniMsg b = ReadUniMsg(backward + "</uniMsg>");
    // Both messages pass through the same checks, so a field that depends on the order of the
    // children fails for one of the two.
    for (const tagUniMsg* msg : {&a, &b}) {
        EXPECT_EQ(msg->msgID, "M1");
        EXPECT_EQ(msg->snd, "13800000001");
        EXPECT_EQ(msg->rcv, "13800000002");
        EXPECT_EQ(msg->t, "20240102030405");
        EXPECT_EQ(msg->ctlg, "C7");
        EXPECT_EQ(msg->rdFlg, "1");
        EXPECT_EQ(msg->cmnt, "note");
        EXPECT_EQ(msg->duration, "12");
        EXPECT_EQ(msg->channel, "pc");
        EXPECT_EQ(msg->deDuplicateSrvFlag, "1");
        EXPECT_EQ(msg->ttl, "hello");
        // No "txt" was sent: the reader fills txt from the title.
        EXPECT_EQ(msg->txt, "hello");
        EXPECT_TRUE(msg->ctnLst.empty());
    }
    // The first of equally named children counts.
    EXPECT_EQ(ReadUniMsg("<uniMsg><msgID>first</msgID><msgID>second</msgID></uniMsg>").msgID, "first");
}

TEST(MsgRecord, TitleDecodingAndTextCopy)
{
    // Six bytes for the two Chinese characters and seven for ", world" make 13 bytes, so the
    // Base64 form has 20 characters including its padding.
    const std::string text = "\xE4\xBD\xA0\xE5\xA5\xBD, world"; // UTF-8; the code page is UTF-8 here
    // Only the exact type "4" switches decoding on. "QUJDRA" has six characters and "QU*D" has
    // four with one outside the alphabet; both give an empty title, not the raw text. The NUL case
    // passes the length 5 explicitly, since a std::string built from the bare literal would
    // already end at "ab".
    struct tagCase
    {
        const char* what;
        std::string children;
        // Expected value of both ttl and txt.
        std::string ttl;
    } cases[] = {
        {"Base64 with type 4", "<ttlType>4</ttlType><ttl>" + Base64(text) + "</ttl>", text},
        {"type 04 is no Base64 mark", "<ttlType>04</ttlType><ttl>" + Base64(text) + "</ttl>", Base64(text)},
        {"no type", "<ttl>" + Base64(text) + "</ttl>", Base64(text)},
        {"length no multiple of four", "<ttlType>4</ttlType><ttl>QUJDRA</ttl>", ""},
        {"a character outside the alphabet", "<ttlType>4</ttlType><ttl>QU*D</ttl>", ""},
        {"reply txt differs", "<ttl>title</ttl><txt>body</txt>", "title"},
        {"decoded up to the first NUL",
         "<ttlType>4</ttlType><ttl>" + Base64(std::string("ab\0cd", 5)) + "</ttl>", "ab"},
    };
    for (const tagCase& c : cases) {
        const tagUniMsg msg = ReadUniMsg("<uniMsg><msgID>M</msgID>" + c.children + "</uniMsg>");
        EXPECT_EQ(msg.ttl, c.ttl) << c.what;
        // Compared with the title on purpose: with "title" and "body" in the reply, txt still
        // becomes "title".
        EXPECT_EQ(msg.txt, c.ttl) << c.what;
    }
}

TEST(MsgRecord, PartsInDocumentOrder)
{
    // A list element that holds no part gives no part.
    EXPECT_TRUE(ReadUniMsg("<uniMsg><ctnLst length=\"0\"/></uniMsg>").ctnLst.empty());
    // The first part has its url and name ahead of sn and the second starts with sn, so the fields
    // of a part are found in any order. The "other" element between the parts must neither count
    // as a part nor end the list.
    const tagUniMsg msg =
        ReadUniMsg("<uniMsg><ctnLst length=\"2\">"
                   "<msgCtn><url>http://a/1</url><name>one.jpg</name><sn>1</sn><ctn>QUJD</ctn><size>3</size>"
                   "<localPath>/etc/passwd</localPath><phyFileID>P1</phyFileID></msgCtn>"
                   "<other/>"
                   "<msgCtn><sn>2</sn><name>two.txt</name><type>text/plain</type><cid>c2</cid></msgCtn>"
                   "</ctnLst><msgID>M</msgID></uniMsg>");
    // ASSERT, because the lines below index the vector. The declared length agrees with the two
    // msgCtn elements, while the list has three children.
    ASSERT_EQ(msg.ctnLst.size(), 2u);
    EXPECT_EQ(msg.msgID, "M"); // elements behind the parts are still read
    EXPECT_EQ(msg.ctnLst[0].sn, "1");
    EXPECT_EQ(msg.ctnLst[0].name, "one.jpg");
    EXPECT_EQ(msg.ctnLst[0].url, "http://a/1");
    EXPECT_EQ(msg.ctnLst[0].size, "3");
    EXPECT_EQ(msg.ctnLst[0].phyFileID, "P1");
    // The first part of the reply did carry ctn and localPath. The reader leaves both fields
    // empty, and code that uses a received part cannot expect content or a path from them.
    EXPECT_TRUE(msg.ctnLst[0].ctn.empty());
    EXPECT_TRUE(msg.ctnLst[0].localPath.empty());
    EXPECT_EQ(msg.ctnLst[1].sn, "2");
    EXPECT_EQ(msg.ctnLst[1].name, "two.txt");
    EXPECT_EQ(msg.ctnLst[1].type, "text/plain");
    EXPECT_EQ(msg.ctnLst[1].cid, "c2");
    // The second part names no url; nothing is carried over from the part before it.
    EXPECT_TRUE(msg.ctnLst[1].url.empty());
}

TEST(MsgRecord, ForwardLookupOfListingEntries)
{
    // Each search goes on from the element found last. With the children in the reader's own
    // order, all of them are seen.
    const tagMessageInfo inOrder = ReadEntry<tagMessageInfo>(
        "<messageInfo><messageID>1</messageID><senderMSISDN>s</senderMSISDN><readFlag>0</readFlag>"
        "<sendTime>20240101000000</sendTime><cmnt>c</cmnt><sendstate>2</sendstate><filterID>f</filterID>"
        "</messageInfo>",
        &ParseMessageInfo);
    EXPECT_EQ(inOrder.messageID, "1");
    EXPECT_EQ(inOrder.readFlag, "0");
    EXPECT_EQ(inOrder.sendTime, "20240101000000");
    EXPECT_EQ(inOrder.sendstate, "2");
    EXPECT_EQ(inOrder.filterID, "f");

    // sendTime before readFlag: the search for sendTime starts behind readFlag and misses it.
    const tagMessageInfo swapped = ReadEntry<tagMessageInfo>(
        "<messageInfo><messageID>1</messageID><sendTime>20240101000000</sendTime><readFlag>0</readFlag>"
        "<logType>3</logType></messageInfo>",
        &ParseMessageInfo);
    EXPECT_EQ(swapped.readFlag, "0");
    EXPECT_EQ(swapped.sendTime, "");
    // A search that finds nothing leaves the position where it was: after the miss on sendTime the
    // reader still stands on readFlag, so logType behind it is found.
    EXPECT_EQ(swapped.logType, "3");

    // The listing's folders: isShared before updateTime, parentCatalogId into parentCatalogID.
    const tagCatalogInfo folder = ReadEntry<tagCatalogInfo>(
        "<catalogInfo><catalogID>C</catalogID><catalogName>inbox</catalogName><isShared>0</isShared>"
        "<updateTime>U</updateTime><parentCatalogId>P</parentCatalogId></catalogInfo>",
        &ParseMsgCatalogInfo);
    EXPECT_EQ(folder.catalogName, "inbox");
    EXPECT_EQ(folder.isShared, "0");
    EXPECT_EQ(folder.updateTime, "U");
    EXPECT_EQ(folder.parentCatalogID, "P");
    const tagCatalogInfo folderSwapped = ReadEntry<tagCatalogInfo>(
        "<catalogInfo><catalogID>C</catalogID><updateTime>U</updateTime><isShared>0</isShared></catalogInfo>",
        &ParseMsgCatalogInfo);
    // isShared is looked up first and found behind updateTime. The next search starts there, so
    // updateTime is missed although the document has it.
    EXPECT_EQ(folderSwapped.isShared, "0");
    EXPECT_EQ(folderSwapped.updateTime, "");

    const tagMsgDiskInfo disk = ReadEntry<tagMsgDiskInfo>(
        "<diskInfo><oSize>2</oSize><cSize>1</cSize><sz>3</sz></diskInfo>", &ParseMsgDiskInfo);
    // cSize is the first lookup and skips over oSize to reach it.
    EXPECT_EQ(disk.cSize, "1");
    EXPECT_EQ(disk.oSize, ""); // stands before cSize: not seen
    EXPECT_EQ(disk.sz, "3");
}

TEST(MsgRecord, ContactContentDecoding)
{
    const std::string text = "\xE4\xBD\xA0\xE5\xA5\xBD";
    // The content stands ahead of its type here and behind it in the two records below. Decoding
    // works either way, so it has to wait until both elements have been looked up.
    const tagMsgContact decoded = ReadEntry<tagMsgContact>(
        "<msgContact><msgCtnt>" + Base64(text) +
            "</msgCtnt><MSISDN>138</MSISDN><msgCtntType>4</msgCtntType><msgNum>2</msgNum></msgContact>",
        &ParseMsgContact);
    EXPECT_EQ(decoded.msgCtnt, text);
    EXPECT_EQ(decoded.MSISDN, "138");
    EXPECT_EQ(decoded.msgNum, "2");
    // "abc" has three characters, no multiple of four, so type 4 gives an empty content instead of
    // the undecoded text.
    const tagMsgContact broken = ReadEntry<tagMsgContact>(
        "<msgContact><msgCtntType>4</msgCtntType><msgCtnt>abc</msgCtnt></msgContact>", &ParseMsgContact);
    EXPECT_EQ(broken.msgCtnt, "");
    // The same "abc" with type 1 is plain text and stays as it is.
    const tagMsgContact plain = ReadEntry<tagMsgContact>(
        "<msgContact><msgCtntType>1</msgCtntType><msgCtnt>abc</msgCtnt></msgContact>", &ParseMsgContact);
    EXPECT_EQ(plain.msgCtnt, "abc");
}

// Every parser on one reply; the record is a fresh one of the parser's type.
using Parser = std::function<int(const std::string&)>;

// The parsers do not agree on their results, so each row states the three values that differ.
// Results that are equal for all parsers are written directly in the test.
struct tagParser
{
    const char* name;
    // Hides the record type, so that parsers with different records fit into one array. Only the
    // result code comes out.
    Parser parse;
    int noRoot;  // a reply without the root "result" (also one that is not XML)
    int ok;      // resultCode "0" and no further element
    int refused; // resultCode "1234"
};

// Record must be named by the caller, since it appears in no parameter; Fn is deduced from the
// function. The lambda makes a new record on each call, so one reply's fields cannot influence the
// next result.
template <class Record, class Fn> Parser Make(Fn fn)
{
    return [fn](const std::string& reply) {
        Record record;
        return fn(reply, record);
    };
}

// Most rows give -50, 0 and the server's own 1234. The exceptions: DelMsg and GetOnlinMsgFlg
// report a missing root as -1; GetUnreadMsgSum and GetOnlinMsgFlg give -1 when a successful reply
// has no value; SetMsgCmt and MvMsg turn a refusal into -1, SetRpt into -50. Callers that compare
// codes depend on these values.
const tagParser T_PARSERS[] = {
    {"SetMsgStatus", Make<tagSetMsgStatusRet>(&CIMsg::ParseSetMsgStatusRet), -50, 0, 1234},
    {"GetMessageInfoEx", Make<tagGetMessageInfoExRet>(&CIMsg::ParseGetMessageInfoExRet), -50, 0, 1234},
    {"DelMsg", Make<tagDelMsgRet>(&CIMsg::ParseDelMsgRet), -1, 0, 1234},
    {"DelCatalogMsg", Make<tagDelCatalogMsgRet>(&CIMsg::ParseDelCatalogMsgRet), -50, 0, 1234},
    {"AddMsg", Make<tagAddMsgRet>(&CIMsg::ParseAddMsgRet), -50, 0, 1234},
    {"GetUniMsgByID", Make<tagGetUniMsgByIDRet>(&CIMsg::ParseGetUniMsgByIDRet), -50, 0, 1234},
    {"GetUniMsg", Make<tagGetUniMsgRet>(&CIMsg::ParseGetUniMsgRet), -50, 0, 1234},
    {"GetUnreadMsgSum", Make<tagGetUnreadMsgSumRet>(&CIMsg::ParseGetUnreadMsgSumRet), -50, -1, 1234},
    {"SetMsgCmt", Make<tagSetMsgCmtRet>(&CIMsg::ParseSetMsgCmtRet), -50, 0, -1},
    {"GetOnlinMsgFlg", Make<tagGetOnlineMsgFlgRet>(&CIMsg::ParseGetOnlinMsgFlgRet), -1, -1, 1234},
    {"MvMsg", Make<tagMvMsgRet>(&CIMsg::ParseMvMsgRet), -50, 0, -1},
    {"GetMsgContacts", Make<tagGetMsgContactsRet>(&CIMsg::ParseGetMsgContactsRet), -50, 0, 1234},
    {"SetRpt", Make<tagSetRptRet>(&CIMsg::ParseSetRptRet), -50, 0, -50},
    {"MgtMessageInfo", Make<tagMgtMessageInfoRet>(&CIMsg::ParseMgtMessageInfo), -50, 0, 1234},
};

TEST(MsgParsers, ResultOfEveryReplyHead)
{
    for (const tagParser& p : T_PARSERS) {
        // Adds the parser's name to a failure, as the lines below are the same for every row.
        SCOPED_TRACE(p.name);
        // Well-formed and with code 0, yet without success: the root's name decides before the
        // code is looked at.
        EXPECT_EQ(p.parse("<reply resultCode=\"0\"/>"), p.noRoot);
        EXPECT_EQ(p.parse("-14"), p.noRoot); // a transport's failure text
        EXPECT_EQ(p.parse(""), p.noRoot);
        EXPECT_EQ(p.parse("<result resultCode=\"0\"/>"), p.ok);
        EXPECT_EQ(p.parse("<result resultCode=\"1234\" desc=\"refused\"/>"), p.refused);
        // A head that says nothing readable is a parse error, never success.
        EXPECT_EQ(p.parse("<result/>"), -50);
        // DelMsg and GetOnlinMsgFlg answer -50 here as well; their -1 is for a missing root.
        EXPECT_EQ(p.parse("<result resultCode=\"\"/>"), -50);
        EXPECT_EQ(p.parse("<result resultCode=\"abc\"/>"), -50);
        // The whole attribute has to be a number: "12x" must not pass as 12.
        EXPECT_EQ(p.parse("<result resultCode=\"12x\"/>"), -50);
    }
}

TEST(MsgParsers, RepliesReadAsFarAsTheyGo)
{
    tagGetUnreadMsgSumRet unread;
    EXPECT_EQ(CIMsg::ParseGetUnreadMsgSumRet("<result resultCode=\"0\"><int>7</int></result>", unread), 0);
    // The sum stays text, while onlineMsgFlg below is converted to a number.
    EXPECT_EQ(unread.msgSum, "7");

    tagGetOnlineMsgFlgRet online;
    EXPECT_EQ(CIMsg::ParseGetOnlinMsgFlgRet("<result resultCode=\"0\"><int>1</int></result>", online), 0);
    EXPECT_EQ(online.onlineMsgFlg, 1);

    tagMgtMessageInfoRet managed;
    EXPECT_EQ(
        CIMsg::ParseMgtMessageInfo("<result resultCode=\"9\"><desc>not allowed</desc></result>", managed), 9);
    // The description is read although the code is a refusal, so the caller can show the reason.
    EXPECT_EQ(managed.desc, "not allowed");

    tagAddMsgRet added;
    EXPECT_EQ(
        CIMsg::ParseAddMsgRet("<result resultCode=\"0\"><addMsgRt><msgID>M9</msgID><diskInfo><cSize>1</cSize>"
                              "<oSize>2</oSize><sz>3</sz></diskInfo></addMsgRt></result>",
                              added),
        0);
    EXPECT_EQ(added.msgID, "M9");
    EXPECT_EQ(added.diskInfo.sz, "3");
    tagAddMsgRet swapped;
    // The result is still 0: an element out of order is lost without any error code.
    EXPECT_EQ(CIMsg::ParseAddMsgRet("<result resultCode=\"0\"><addMsgRt><diskInfo><sz>3</sz></diskInfo>"
                                    "<msgID>M9</msgID></addMsgRt></result>",
                                    swapped),
              0);
    EXPECT_EQ(swapped.msgID, "M9");
    EXPECT_EQ(swapped.diskInfo.sz, ""); // diskInfo stands before msgID: not seen

    // unreadMsgSum before nodeCount is not seen; the lists are read in document order.
    tagGetMessageInfoExRet listing;
    // Two levels are both called messageInfo: the outer element is the list, the inner ones are
    // its entries. After the miss on unreadMsgSum the search goes on from nodeCount, so everything
    // behind it is still read.
    EXPECT_EQ(
        CIMsg::ParseGetMessageInfoExRet(
            "<result resultCode=\"0\"><messageSet><unreadMsgSum>4</unreadMsgSum><nodeCount>9</nodeCount>"
            "<catalogIDList><catalogInfo><catalogID>A</catalogID></catalogInfo><catalogInfo>"
            "<catalogID>B</catalogID></catalogInfo></catalogIDList><messageInfo><messageInfo>"
            "<messageID>1</messageID></messageInfo><messageInfo><messageID>2</messageID></messageInfo>"
            "</messageInfo><parentcatalogID>P</parentcatalogID><ETag_Catalog>E</ETag_Catalog>"
            "</messageSet></result>",
            listing),
        0);
    EXPECT_EQ(listing.nodeCount, "9");
    EXPECT_EQ(listing.unreadMsgSum, "");
    ASSERT_EQ(listing.catalogInfo.size(), 2u);
    EXPECT_EQ(listing.catalogInfo[1].catalogID, "B");
    ASSERT_EQ(listing.messageInfo.size(), 2u);
    EXPECT_EQ(listing.messageInfo[1].messageID, "2");
    // The listing's own element is spelled parentcatalogID, a folder entry's parentCatalogId; the
    // two names are not interchangeable.
    EXPECT_EQ(listing.parentcatalogID, "P");
    EXPECT_EQ(listing.ETag_Catalog, "E");

    // Pages of a listing are appended to one record.
    tagGetUniMsgRet pages;
    // count is 3 while the page holds two messages: it is stored as sent and not compared with the
    // list.
    const std::string page = "<result resultCode=\"0\"><uniMsgSet><count>3</count><unrdMsgSum>1</unrdMsgSum>"
                             "<msgLst><uniMsg><msgID>a</msgID></uniMsg><uniMsg><msgID>b</msgID></uniMsg>"
                             "</msgLst></uniMsgSet></result>";
    EXPECT_EQ(CIMsg::ParseGetUniMsgRet(page, pages), 0);
    EXPECT_EQ(CIMsg::ParseGetUniMsgRet(page, pages), 0);
    // Two messages from each of two calls, without removing duplicates: a, b, a, b. A caller
    // starting a new listing needs a fresh record.
    ASSERT_EQ(pages.msgLst.size(), 4u);
    EXPECT_EQ(pages.msgLst[3].msgID, "b");
    // The totals are replaced by each page, not summed: 3 and not 6.
    EXPECT_EQ(pages.count, "3");
    EXPECT_EQ(pages.unrdMsgSum, "1");

    tagGetMsgContactsRet contacts;
    EXPECT_EQ(CIMsg::ParseGetMsgContactsRet("<result resultCode=\"0\"><array><msgContact><MSISDN>1</MSISDN>"
                                            "</msgContact><msgContact><MSISDN>2</MSISDN></msgContact></array>"
                                            "</result>",
                                            contacts),
              0);
    ASSERT_EQ(contacts.array.size(), 2u);
    EXPECT_EQ(contacts.array[1].MSISDN, "2");
}

TEST(MsgParsers, MessageByIdWithoutDetailSavesNothing)
{
    tagGetUniMsgByIDRet ret;
    // A value set beforehand shows whether the parser writes to the message at all. The result is
    // 0 in spite of the missing detail, so 0 alone does not prove that a message arrived.
    ret.uniMsg.msgID = "kept";
    EXPECT_EQ(CIMsg::ParseGetUniMsgByIDRet("<result resultCode=\"0\"><uniMsgDtlWithAtt/></result>", ret), 0);
    EXPECT_EQ(ret.uniMsg.msgID, "kept");
    EXPECT_TRUE(ret.rcvRpt.empty());

    // With the detail: the message, then the receipts behind it; a message without parts saves nothing.
    tagGetUniMsgByIDRet full;
    EXPECT_EQ(CIMsg::ParseGetUniMsgByIDRet(
                  "<result resultCode=\"0\"><uniMsgDtlWithAtt><uniMsgDtl><uniMsg><msgID>M</msgID></uniMsg>"
                  "<rcvRpt><msgRcvRpt><stat>ok</stat><rcv>r1</rcv></msgRcvRpt><msgRcvRpt><rcv>r2</rcv>"
                  "</msgRcvRpt></rcvRpt></uniMsgDtl></uniMsgDtlWithAtt></result>",
                  full),
              0);
    EXPECT_EQ(full.uniMsg.msgID, "M");
    ASSERT_EQ(full.rcvRpt.size(), 2u);
    EXPECT_EQ(full.rcvRpt[0].rcv, "r1");
    // stat stands ahead of rcv in this receipt, and both are read.
    EXPECT_EQ(full.rcvRpt[0].stat, "ok");
    // The second receipt has no stat and does not inherit "ok" from the first.
    EXPECT_EQ(full.rcvRpt[1].stat, "");
}

} // namespace
