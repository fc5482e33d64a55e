// The request and result records of CIShare (IShare.h): invitations, answers, leaving, and the share
// listings. Records cross the SDK facade unchanged, so their field order is part of the interface.
//
// Texts are the system code page's; numbers, flags and states stay the server's texts and pass through
// unchanged. Result records begin with tagRetHead: the completion dispatcher stores the caller's user
// pointer there for every kind of this class.
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/ContentInfo.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

// One sharee of a share (element "shareeInfo").
struct tagShareeInfo
{
    std::string sharee;   // the invited account
    std::string role;     // the sharee's rights, as the server numbers them
    std::string status;   // the invitation's state for this sharee
    std::string readStus; // whether the sharee has read the invitation
    std::string oprType;  // the operation on this sharee ("1" add, "2" remove)
};

// One shared folder or file. objType: "1" a file, "2" a folder. name is only read from share records,
// never sent.
struct tagShareRscID
{
    std::string objID;
    std::string objType;
    std::string name;
};

struct tagInviteShareReq
{
    std::string deviceID; // handed to the transport: when not empty it rewrites the device and channel lines
    std::string sharer;
    std::vector<tagShareeInfo> shareeInfoList;
    std::vector<tagShareRscID> sharingRscList; // objID and objType are sent
    std::string ntfType;                       // how the sharees are told
};

// The server's answer for one sharee (element "shareRspInfo").
struct tagShareRspInfo
{
    std::string sharer;
    tagShareeInfo shareeInfo; // the sharee as the server recorded it
    std::string result;       // the outcome for this sharee
};

struct tagInviteShareRet : tagRetHead
{
    std::vector<tagShareRspInfo> shareRspInfoList; // reply order
    std::string shareResult;                       // the overall outcome ("0" success)
};

struct tagCancelShareReq
{
    std::string deviceID; // as in tagInviteShareReq
    std::string sharer;
    tagShareRscID sharingRscID; // the shared resource to end; name not sent
};

struct tagCancelShareRet : tagRetHead
{
};

struct tagLeaveShareReq
{
    std::string account;                    // the sharee's own account
    std::vector<std::string> catalogIDList; // received shared folders
    std::vector<std::string> contentIDList; // received shared files
};

struct tagLeaveShareRsp : tagRetHead
{
};

// Sent in the order account, lists, readStatus, status, replyAllFlag (not the declared order).
struct tagReplyShareReq
{
    std::string account;
    std::vector<std::string> catalogIDList;
    std::vector<std::string> contentIDList;
    std::string status;       // the answer: accepted or refused, as the server numbers it
    std::string readStatus;   // the read mark
    std::string replyAllFlag; // whether the answer applies to every received share
};

struct tagReplyShareRsp : tagRetHead
{
};

// One share ("shrInfo" in a details reply, "shareInfo" in a list reply).
struct tagShrInfo
{
    std::string sharer;
    std::vector<tagShareeInfo> shareeInfoList; // reply order
    tagShareRscID shareRscID;
    std::string shareType;
};

// One entry of the share list: the share and the shared folder or file.
struct tagDetailShareRspInfo
{
    tagShrInfo shareInfo;
    tagCatalogInfo catalogInfo;
    tagContentInfo contentInfo;
};

struct tagGetShareListReq
{
    std::string account;
    std::string sndRcv; // "1" shares received, else shares sent
    std::string order = "0";
    std::string orderField = "0";
    std::string startRange = "-1"; // the page's first entry, counted from 1
    std::string endRange = "-1";   // the page's last entry
    std::string status;            // filter on the invitation's state
    std::string readStatus;        // filter on the read mark
    std::string retrievalItem;
};

struct tagGetShareListRsp : tagRetHead
{
    std::vector<tagDetailShareRspInfo> detailShareRspInfoList;
    std::string totalNums; // entries on the server, for paging
};

struct tagGetShareInfoReq
{
    std::string account;
    std::vector<tagShareRscID> shareRscIDList; // objID and objType are sent
};

struct tagGetShareInfoRsp : tagRetHead
{
    std::vector<tagShrInfo> shareInfoList;
};

struct tagGetCatalogInfosReq
{
    std::string account;
    std::string ctlgID; // the shared folder (or a folder inside it) to list
    std::string order;
    std::string orderField;
    std::string startRange;
    std::string endRange;
};

struct tagGetCatalogInfosRes : tagRetHead
{
    std::vector<tagCatalogInfo> catalogInfoList;
};
