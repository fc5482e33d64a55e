// The request and result records of CIOutLink (IOutLink.h): creating, changing, listing and deleting
// share links, and opening them from the visitor's side. Records cross the SDK facade unchanged, so
// their field order is part of the interface.
//
// Texts are the system code page's; codes and times stay the server's and pass through. Sizes are
// 64-bit: a link may hold files (and a folder far more) beyond 2 GiB. Only tagGetOutLinkRet and
// tagDelOutLinkRet begin with tagRetHead.
#pragma once

#include "inc/server/src/ServerDefine.h"

#include <cstdint>
#include <string>
#include <vector>

struct tagGetOutLinkParam
{
    std::string deviceID; // handed to the transport: when not empty it rewrites the device and channel lines
    std::string account;
    int linkType = 0;
    int encrypt = 0; // 1: the link is guarded by an extraction code
    std::vector<std::string> coIDLst;
    std::vector<std::string> caIDLst;
    int pubType = 1;
    std::string desc;
    std::vector<std::string> viewerLst;
    std::string dedicatedName;
};

// One created link. passwd is its extraction code (empty when it has none): a secret, never logged.
struct tagGetOutLinkResOne
{
    std::string objID;
    std::string linkID;
    std::string linkUrl;
    std::string linkUrlMin;
    std::string passwd;
};

struct tagGetOutLinkRet : tagRetHead
{
    std::vector<tagGetOutLinkResOne> getOutLinkResSet; // one per created link, reply order
};

struct tagDelOutLinkParam
{
    std::string deviceID;
    std::string account;
    std::vector<std::string> linkIDs;
};

struct tagDelOutLinkRet : tagRetHead // pUser stays null: delOutLink passes no user value
{
};

struct tagModOutLinkReq
{
    std::string deviceID;
    std::string account;
    std::string linkID;
    int passwdOpr = 0; // 1 removes the extraction code, 2 makes the server produce a new one
    std::string desc;
    std::string linkName;
};

// String: after passwdOpr 2 the link's new extraction code (a secret, never logged).
struct tagModOutLinkRes
{
    std::string String;
};

struct tagGetOutLinkLstReq
{
    std::string account;
    int linkType = 0;
    int srt = 0;
    int srtDr = 0;
    int bNum = 0; // the page's first link, counted from 1
    int eNum = 0; // the page's last link
    std::string bTime;
    std::string eTime;
};

// One link of a listing.
struct tagOutLink
{
    std::string linkID;
    int encrypt = 0;
    std::string url;
    std::string linkUrlMin;
    std::string lkName;
    std::string ctTime;
    std::string lastUdTime;
    std::string lastAudTime;
    int fNum = 0;
    int64_t tolSize = 0;
    std::string audRes;
    std::string audDesc;
    int linkType = 0;
    int objType = 0;
    int coType = 0;
    std::string desc;
    int pubType = 0;
    int dlTimes = 0;
    std::string smallThumbnail;
};

struct tagGetOutLinkLstRes
{
    std::string count; // the server's text, not converted
    std::vector<tagOutLink> outLinks;
};

// Opening a link: one folder level of it. passwd is the code the visitor entered (a secret).
struct tagGetOutLinkInfoReq
{
    std::string account;
    std::string linkID;
    std::string passwd;
    std::string pCaID; // the link's folder whose level is asked for
    int caSrt = 0;
    int coSrt = 0;
    int srtDr = 0;
    int bNum = 0;
    int eNum = 0;
};

struct tagOutLinkCaInfo
{
    std::string caID;
    std::string caName;
    std::string ctTime;
    std::string udTime;
    int dlTimes = 0;
};

struct tagOutLinkCoInfo
{
    std::string coID;
    std::string coName;
    int coType = 0;
    std::string coSuffix;
    int64_t coSize = 0;
    std::string udTime;
    std::string thumbnailURL;
    std::string bthumbnailURL;
    std::string presentURL;
    std::string presentLURL;
    std::string presentHURL;
    int safestate = 0;
    int auditResult = 0;
    int transferstate = 0;
    int dlTimes = 0;
};

struct tagGetOutLinkInfoRes
{
    std::string pCaID;
    int nodNum = 0;
    std::vector<tagOutLinkCaInfo> caLst;
    std::vector<tagOutLinkCoInfo> coLst;
    std::string nikeName;
    std::string isCreator;
    std::string lkName;
    std::string ctTime;
    int dlTimes = 0;
    std::string desc;
};

struct tagDlFromOutLinkReq
{
    std::string account;
    std::string linkID;
    std::vector<std::string> coIDLst;
    std::vector<std::string> caIDLst;
};

struct tagDlFromOutLinkRes
{
    std::string redrUrl; // where the download is redirected
};

// Saving a link's items into a folder of one's own disk.
struct tagDl2DFromOutLinkReq
{
    std::string account;
    std::string linkID;
    std::string pCaID; // the receiving folder of the caller's disk
    std::vector<std::string> coIDLst;
    std::vector<std::string> caIDLst;
};

struct tagDl2DFromOutLinkRes
{
    std::string result;
    int fNum = 0;
    int64_t tolSize = 0;
};
