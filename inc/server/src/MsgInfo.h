// The records of the message interface (CIMsg, IMsg.h): one backed-up message (tagUniMsg) with its
// attachments (tagMsgCtn), a delivery receipt, the disk figures of a backup, one entry of the
// message-info listing and one message contact; MsgInfo.cpp holds their readers. The records cross the
// SDK facade unchanged, so their field order is part of the interface.
//
// Texts are the server's texts as received, after the reply's conversion to the system code page;
// numbers, flags, sizes and times stay text and are passed through.
#pragma once

#include <string>
#include <vector>

class CMarkup;
struct tagCatalogInfo;

// One part of an MMS.
struct tagMsgCtn
{
    std::string sn;
    std::string name; // the file name the part is saved under (reduced to one safe name first)
    std::string size;
    std::string type;
    std::string url; // where the content is fetched from; empty: it follows the reply's XML
    std::string cid;
    std::string ctn;       // the content as a backup sends it; never read from replies
    std::string phyFileID; // read from replies; never sent
    std::string localPath; // the saved file; set when the part was saved, neither sent nor read
};

// One message as the server keeps it.
struct tagUniMsg
{
    std::string msgID; // also names the folder the message's attachments are saved in
    std::string oID;
    std::string usr;
    std::string rcv;
    std::string snd;
    std::string ttl; // Base64 in a reply when ttlType is "4"; decoded by the reader
    std::string mType;
    std::string drct;
    std::string lType;
    std::string t; // yyyyMMddHHmmss
    std::string sz;
    std::string osz;
    std::string flt;
    std::string cc;
    std::string bcc;
    std::string ctlg;
    std::string txt; // after reading, always equal to ttl
    std::string txtType;
    std::string mCls;
    std::string mdType;
    std::string pID;
    std::string impt;
    std::string dFlg;
    std::string rdFlg;
    std::string rpFlg;
    std::string state;
    std::string fwdFlg;
    std::string cmnt;
    std::string cNum;
    std::string attachInfo;
    std::string duration; // read from replies, not sent by a backup
    std::string channel;  // read from replies, not sent by a backup
    std::vector<tagMsgCtn> ctnLst;
    std::string deDuplicateSrvFlag; // read from replies, not sent by a backup
    std::string ttlType;            // read from replies, not sent by a backup
};

// One delivery receipt ("msgRcvRpt").
struct tagMsgRcvRpt
{
    std::string rcv;
    std::string stat;
};

// The "diskInfo" of a backup's reply.
struct tagMsgDiskInfo
{
    std::string cSize;
    std::string oSize;
    std::string sz;
};

// One entry of the message-info listing ("messageInfo").
struct tagMessageInfo
{
    std::string messageID;
    std::string senderMSISDN;
    std::string receiverMSISDN;
    std::string messageTitle;
    std::string messageContent;
    std::string messageSize;
    std::string messageBodyURL;
    std::string messageType;
    std::string msgorigin;
    std::string logType;
    std::string oprType;
    std::string readFlag;
    std::string sendTime;
    std::string filterType;
    std::string cmnt;
    std::string filterID;
    std::string sendstate;
};

// One correspondent with the counts and the latest content of the messages filed under it.
struct tagMsgContact
{
    std::string MSISDN;
    std::string msgNum;
    std::string unReadMsgNum;
    std::string maxTime;
    std::string msgType;
    std::string msgCtnt; // decoded from Base64 when msgCtntType is "4"
    std::string msgCtntType;
};

// Readers. Each starts on the element it reads as the main position (the caller found and entered it)
// and leaves the position on that element with no child position, so the caller goes on with the
// element's following siblings once it has left it.
//
// Any order of children (the first of equally named ones counts, absent ones give empty texts):
void ParseUniMsg(CMarkup& xml, tagUniMsg& msg);
void ParseMsgRcvRpt(CMarkup& xml, tagMsgRcvRpt& rpt);
void ParseMsgContact(CMarkup& xml, tagMsgContact& contact);
// Forward lookup: children are found only in the order given below; one that stands before the child
// found last is not seen and its field keeps its value.
//   messageInfo: messageID, senderMSISDN, receiverMSISDN, messageTitle, messageContent, messageSize,
//                messageBodyURL, messageType, readFlag, sendTime, logType, oprType, msgorigin,
//                filterType, cmnt, sendstate, filterID
//   diskInfo:    cSize, oSize, sz
// The listing's folder entries are read by ParseMsgCatalogInfo (CatalogInfo.h).
void ParseMessageInfo(CMarkup& xml, tagMessageInfo& info);
void ParseMsgDiskInfo(CMarkup& xml, tagMsgDiskInfo& disk);

// A Base64 text field ("ttl" with ttlType "4", "msgCtnt" with msgCtntType "4"): the decoded bytes up to
// the first NUL, taken as UTF-8 and converted to the system code page, into out. A text whose length is
// no multiple of four, or that holds a character outside the alphabet, decodes to nothing. False (out
// untouched) only when no decode buffer could be had.
bool DecodeBase64Text(const std::string& text, std::string& out);
