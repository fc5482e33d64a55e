// The request and result records of CIContent (IContent.h), grouped by the source file of the
// operations that use them. Those the SDK facade passes on cross it unchanged, so their field order is
// part of the interface. Texts are the system code page's; numbers, flags and times stay the server's
// texts.
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/ContentInfo.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

// ---- One file's record and its versions (IContent.cpp)

// Request of GetContentInfo and getFileVerInfo. path is sent only when not empty.
struct tagGetContentInfoParam
{
    std::string contentID;
    std::string entryShareCatalogID; // the shared folder the file is reached through (GetContentInfo only)
    std::string ownerMSISDN;
    std::string path;
    bool ignoreEvent = false; // GetContentInfo only
};

struct tagGetContentInfoRet
{
    tagContentInfo contentInfo;
    void (*lpFunction)(int result, const tagGetContentInfoRet& ret) = nullptr;
};

// Restores ("1") or deletes ("2") stored versions; of each entry only contentID and fileVersion go out.
struct tagMgtFileVersionParam
{
    std::string account;
    std::vector<tagContentInfo> liteFileVerInfoList;
    std::string opr;
};

// The head alone: the completion puts the caller's user pointer into pUser.
struct tagMgtFileVersionRet : tagRetHead
{
};

struct tagGetCtnOutAccessInfoParam
{
    std::string MSISDN; // not sent: the request names the class's signed-in user
    std::vector<std::string> contentIDs;
};

// The first file the reply describes.
struct tagGetCtnOutAccessInfoRet
{
    std::string contentID;
    std::string contentName;
    std::string contentType;
    std::string thumbnailURL;
    std::string bigthumbnailURL;
    std::string presentURL;
    std::string updateTime;
    std::string ownerUserID;
    std::string openType;
    std::string auditResult;
    std::string contentSize;
    std::string originURL;
};

// Folders, files and addresses deleted in one request; every list is sent, empty ones with length 0.
struct tagDelCatalogContentParam
{
    std::string ownerMSISDN;
    std::vector<std::string> catalogIDs;
    std::vector<std::string> contentIDs;
    std::vector<std::string> contentURLs;
    bool ignoreEvent = false;
};

struct tagDelCatalogContentRet
{
};

// ---- Lists, links and save addresses (IContentLists.cpp)

// One page of the account's files of a content type; tag is sent only when not empty.
struct tagGetContentInfosByTypeParam
{
    std::string userMSISDN;
    std::string isSumnum;
    std::string contentType;
    std::string contentSortType;
    std::string sortDirection;
    std::string startNumber;
    std::string endNumber;
    std::string channelList;
    std::string tag;
};

struct tagGetContentInfosByTypeRet
{
    std::vector<tagContentInfo> contentList; // appended page by page
    void (*lpFunction)(int result, const tagGetContentInfosByTypeRet& ret) = nullptr;
    int length = 0;    // the "length" attribute of the reply's getDiskResult
    int nodeCount = 0; // the reply's nodeCount
};

struct tagGetAllContentInfosBySuffixParam
{
    std::string MSISDN;
    std::string isSumnum;
    std::string contentType;
    std::string contentSuffix;
    std::string contentSortType;
    std::string sortDirection;
    std::string startNumber;
    std::string endNumber;
    std::string channelList;
    std::string tag; // sent only when not empty
};

struct tagGetAllContentInfosBySuffixRet
{
    std::string nodeCount;
    std::vector<tagContentInfo> contentList; // appended page by page
    void (*lpFunction)(int result, const tagGetAllContentInfosBySuffixRet& ret) = nullptr;
};

struct tagAddLinkParam
{
    std::string MSISDN;
    std::string catalogID; // the folder that receives the links
    std::vector<std::string> contentIDs;
    std::string entryShareCatalogID;
    std::string entryType;
};

struct tagAddLinkRet
{
};

struct tagGetSaveUrlParam
{
    std::string MSISDN;
    std::string catalogID;
    std::string contentID;
    std::string contentName;
};

struct tagGetSaveUrlRet
{
    std::string saveUrl;
    std::string contentID;
    std::string contentName;
};

// ---- Names, descriptions and tags (IContentUpdate.cpp)

// path is sent only when not empty.
struct tagUpdateContentInfoParam
{
    std::string MSISDN;
    std::string contentID;
    std::string contentName; // the new name, sent as it stands
    std::string Desc;
    std::vector<std::string> tagList;
    std::string path;
    bool ignoreEvent = false;
};

struct tagUpdateContentInfoRet : tagRetHead
{
    void (*lpFunction)(int result, const tagUpdateContentInfoRet& ret) = nullptr;
    std::string fileEtag; // the file's new entity tag
};

// One file of a multi-update. The name goes out without its extension (the server keeps the file's
// own); a dot-name such as ".profile" has none and goes out whole.
struct tagUpdtCntntInfo
{
    std::string contentID;
    std::string contentName;
    std::string desc;
    std::vector<std::string> tagList;
};

struct tagUpdateMultiContentInfoParam
{
    std::string account;
    std::vector<tagUpdtCntntInfo> updtCntntInfoSet;
};

struct tagLiteContentVerInfo
{
    std::string contentID;
    std::string fileVersion;
};

struct tagUpdateMultiContentInfoRet
{
    void (*lpFunction)(int result, const tagUpdateMultiContentInfoRet& ret) = nullptr;
    std::vector<tagLiteContentVerInfo> liteContentInfoList; // appended reply by reply
};

// ---- Public files, top lists and thumbnails (IContentOpen.cpp)

// Files and folders opened to the public with openType; every list is sent, empty ones with length 0.
struct tagSetCtnCtlgOpenParam
{
    std::string MSISDN;
    std::string openType;
    std::vector<std::string> ctnIDs;
    std::vector<std::string> ctlgIDs;
    std::string noSendFeed;
    std::string sendAuditFlag;
};

struct tagContentAuditResult
{
    std::string contentID;
    std::string auditResult;
};

struct tagSetCtnCtlgOpenRet
{
    std::vector<tagContentAuditResult> contentAuditResult; // appended
};

struct tagCancelCtnCtlgOpenParam
{
    std::string MSISDN;
    std::vector<std::string> ctnIDs;
    std::vector<std::string> ctlgIDs;
};

struct tagCancelCtnCtlgOpenRet
{
};

// One page of an owner's public folders and files.
struct tagGetOpenCtnByTypeParam
{
    std::string MSISDN;
    std::string ownerMSISDN;
    std::string isSumnum;
    std::string type;
    std::string suffix;
    std::string srtType;
    std::string srtDrct;
    std::string startNumber;
    std::string endNumber;
    std::string auditType;
};

struct tagGetOpenCtnByTypeRet
{
    std::string parentCatalogID;
    std::string nodeCount;
    std::vector<tagCatalogInfo> catalogList; // appended
    std::vector<tagContentInfo> contentList; // appended
};

struct tagGetTopnParam
{
    std::string ctnType;
    std::string oprType;
    std::string period;
    std::string startNumber;
    std::string endNumber;
};

struct tagTopRec
{
    std::string id;
    std::string userID;
    std::string entryID;
    std::string msisdn;
    std::string accumbr;
    std::string accumcmt;
    std::string accumclt;
    std::string accum;
    std::string ctnName;
};

struct tagTopTbl
{
    std::string ctnType;
    std::string oprType;
    std::string period;
    std::string count;
    std::vector<tagTopRec> recLst;
};

struct tagGetTopnRet
{
    std::vector<tagTopTbl> topTbl; // appended
};

// Sizes, cut and filter are the caller's texts, sent unchanged.
struct tagGetThbnlURLParam
{
    std::string msisdn;
    std::string contentID;
    std::vector<std::string> picSize;
    std::string cutType;
    std::string filterType;
    std::string suffix;
    std::string needType;
};

struct tagGetThbnlURLRet
{
    std::vector<std::string> item; // one address per size, appended
};

struct tagGetMutiCtnThbnlURLsParam
{
    std::string msisdn;
    std::vector<std::string> contentid;
    std::vector<std::string> picSize;
    std::string cutType;
    std::string filterType;
    std::string suffix;
    std::string needType;
};

struct tagThbnlURL
{
    std::string contentID;
    std::vector<std::string> url; // one address per size
};

struct tagGetMutiCtnThbnlURLsRet
{
    std::vector<tagThbnlURL> thbnlURL; // appended
    void (*lpFunction)(int result, const tagGetMutiCtnThbnlURLsRet& ret) = nullptr;
};

// ---- Votes, statistics, virus check, counts and saving to the disk (IContentVote.cpp)

struct tagSubmitCntVoteParam
{
    std::string msisdn;
    std::string contentID;
    std::string action;
};

struct tagSubmitCntVoteRet
{
    std::string contentID;
    std::string propCount;
    std::string denyCount;
};

struct tagGetCntVoteInfoParam
{
    std::vector<std::string> item; // file ids
};

struct tagCntVoteInfo
{
    std::string contentID;
    std::string propCount;
    std::string denyCount;
};

struct tagGetCntVoteInfoRet
{
    std::vector<tagCntVoteInfo> cntVoteInfo; // one entry per reply, appended
};

struct tagGetCntStatisticsParam
{
    std::string contentID;
};

struct tagCntStatistics
{
    std::string contentID;
    std::string propCount;
    std::string denyCount;
    std::string accumbr;
    std::string accumcmt;
    std::string accumdl;
};

struct tagGetCntStatisticsRet
{
    std::vector<tagCntStatistics> cntVoteInfo; // one entry per reply, appended
};

struct tagClearVirusParam
{
    std::string userMSISDN;
    std::string contentID;
};

struct tagClearVirusRet
{
    std::string intValue; // the reply's "int" as text
};

struct tagGetCntNumGroupBySuffixParam
{
    std::string account;
    std::string contentID;
};

// String is the server's text as it stands (converted to the system code page), not split here.
struct tagGetCntNumGroupBySuffixRet
{
    std::string String;
    void (*lpFunction)(int result, const tagGetCntNumGroupBySuffixRet& ret) = nullptr;
};

struct tagDownloadToDiskParam
{
    std::string MSISDN;
    std::vector<std::string> ctnIDs;
    std::string ctlgID; // the receiving folder; sent also when empty
    std::string entryID;
};

struct tagDownloadToDiskRet
{
};
