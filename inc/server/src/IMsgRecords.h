// Request and result records of the message interface CIMsg (IMsg.h). Every text field of a request
// record is sent as the element of the same name, an empty text as an empty element; a list field
// becomes one element with a "length" attribute and one child per item. The client checks none of the
// codes and flags: their meaning is the server's.
//
// lpFunction is the caller's result function: before an asynchronous call the caller stores it there
// and registers it with the completion dispatcher under the operation's kind; the operation sends the
// request under it as key and reads nothing else of the record. No operation writes it.
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/MsgInfo.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

struct tagSetMsgStatusParam
{
    std::string MSISDN;
    std::vector<std::string> msgID;
    std::string readFlg;
    std::string logType;
    std::string msgIdType;
};

struct tagSetMsgStatusRet
{
    void (*lpFunction)(int result, const tagSetMsgStatusRet& ret) = nullptr;
};

struct tagGetMessageInfoExParam
{
    std::string ownerMSISDN;
    std::string catalogID;
    std::string onlyMsgNum;
    std::string messageType;
    std::string messageSortType;
    std::string logType;
    std::string delFlg;
    std::string sortDirection;
    std::string messageStatus;
    std::string ETag_Catalog;
    std::string startNumber;
    std::string endNumber;
    std::vector<std::string> MSISDN;
    std::string bTime;
    std::string eTime;
};

struct tagGetMessageInfoExRet
{
    std::string nodeCount;
    std::string unreadMsgSum;
    std::vector<tagCatalogInfo> catalogInfo;
    std::vector<tagMessageInfo> messageInfo;
    std::string parentcatalogID;
    std::string ETag_Catalog;
};

struct tagDelMsgParam
{
    std::string ownerMSISDN;
    std::string catalogID;
    std::string logType;
};

// Nothing of it is read or written: deleting by folder answers with the result alone.
struct tagDelMsgRet
{
    void (*lpFunction)(int result, const tagDelMsgRet& ret) = nullptr;
};

struct tagDelCatalogMsgParam
{
    std::string ownerMSISDN;
    std::vector<std::string> catalogIDs;
    std::vector<std::string> msgIDs;
};

struct tagDelCatalogMsgRet
{
    void (*lpFunction)(int result, const tagDelCatalogMsgRet& ret) = nullptr;
};

struct tagAddMsgParam
{
    tagUniMsg uniMsg; // duration, channel, deDuplicateSrvFlag, ttlType, phyFileID, localPath not sent
    std::string usrType;
};

struct tagAddMsgRet
{
    std::string msgID; // the server's id of the backed-up message
    tagMsgDiskInfo diskInfo;
    void (*lpFunction)(int result, const tagAddMsgRet& ret) = nullptr;
};

struct tagGetUniMsgByIDParam
{
    std::string account;
    std::string msgID;
};

// pUser: the user pointer of an asynchronous call, stored by the dispatcher.
struct tagGetUniMsgByIDRet : tagRetHead
{
    tagUniMsg uniMsg; // its parts carry localPath once saved
    std::vector<tagMsgRcvRpt> rcvRpt;
    void (*lpFunction)(int result, const tagGetUniMsgByIDRet& ret) = nullptr;
};

// bNum and eNum: the first and last position (from 1) of the wanted part of the result; callers page
// through a result with them, 200 at a time.
struct tagGetUniMsgParam
{
    std::string account;
    std::string ctlg;
    std::string numFlg;
    std::string mType;
    std::string srt;
    std::string lType;
    std::string dFlg;
    std::string srtDr;
    std::string rdFlg;
    std::string bNum;
    std::string eNum;
    std::string snd;
    std::string rcv;
    std::string bTime;
    std::string eTime;
    std::string impt;
    std::string t;
    std::string channelList;
    std::string threadFlag;
};

struct tagGetUniMsgRet
{
    std::string count; // messages of the whole result, whatever the page
    std::string unrdMsgSum;
    std::vector<tagCatalogInfo> ctlgList; // no operation fills it
    std::vector<tagUniMsg> msgLst;
    void (*lpFunction)(int result, const tagGetUniMsgRet& ret) = nullptr;
};

struct tagGetUnreadMsgSumParam
{
    std::string ownerMSISDN;
    std::string messageType;
};

struct tagGetUnreadMsgSumRet
{
    std::string msgSum;
    void (*lpFunction)(int result, const tagGetUnreadMsgSumRet& ret) = nullptr;
};

struct tagSetMsgCmtParam
{
    std::string MSISDN;
    std::vector<std::string> msgIDList;
    std::string cmnt;
};

struct tagSetMsgCmtRet
{
    void (*lpFunction)(int result, const tagSetMsgCmtRet& ret) = nullptr;
};

struct tagGetOnlineMsgFlgParam
{
    std::string ownerMsisdn;
};

struct tagGetOnlineMsgFlgRet
{
    int onlineMsgFlg = 0;
    void (*lpFunction)(int result, const tagGetOnlineMsgFlgRet& ret) = nullptr;
};

struct tagMvMsgParam
{
    std::string account;
    std::string dstCltg;
    std::vector<std::string> msgID;
};

struct tagMvMsgRet
{
    void (*lpFunction)(int result, const tagMvMsgRet& ret) = nullptr;
};

struct tagGetMsgContactsParam
{
    std::string MSISDN;
    std::string catalogID;
    std::string logType;
    std::string operation;
    std::string startNum;
    std::string endNum;
    std::string reFreshFlag;
    std::string msgType;
};

struct tagGetMsgContactsRet
{
    std::vector<tagMsgContact> array;
    void (*lpFunction)(int result, const tagGetMsgContactsRet& ret) = nullptr;
};

struct tagSetRptParam
{
    std::string msgID;
    std::vector<tagMsgRcvRpt> rcvRpt;
};

struct tagSetRptRet
{
    void (*lpFunction)(int result, const tagSetRptRet& ret) = nullptr;
};

struct tagMgtMessageInfoParam
{
    std::string ownerMSISDN;
    std::vector<std::string> catalogID;
    std::vector<std::string> messageID;
    int operate = 0;
    int logType = 0;
    int msgIdType = 0;
    int msgType = 0;
    std::string contact;
};

// The result function is the call's callback argument, not a field.
struct tagMgtMessageInfoRet : tagRetHead
{
    std::string desc;
};
