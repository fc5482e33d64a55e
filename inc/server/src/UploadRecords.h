// Records of the upload side of CIUploadAndDownload: the first upload step (request, reply entries),
// the transfer header's input and output, and the query of pending upload tasks. They cross the SDK
// unchanged, so their field order is part of the interface. Numbers are decimal texts chosen by the
// caller (sizes of any length, 64-bit included) and pass through unchanged.
#pragma once

#include <string>
#include <vector>

// One file of a first upload step; also the entry of SyncUploadFileParam.
struct tagUploadContentInfo
{
    std::string contentID; // sent only by syncUploadFile, as its "updateContentID"
    std::string contentName;
    std::string contentSize;
    std::string contentDesc;
    std::string contentTAGList;
    std::string comlexFlag;
    std::string comlexCID;
    std::vector<std::string> resCID;
    std::string digest; // MD5, 32 hex digits
    std::string updateContentID;
    std::string fileEtag;
    std::string fileVersion;
};

struct tagPcUploadFileRequestParam
{
    std::string ownerMSISDN;
    std::string fileCount;
    std::string totalSize;
    std::vector<tagUploadContentInfo> uploadContentList;
    std::string newCatalogName;
    std::string parentCatalogID;
    int operation = 0;
    std::string path; // sent only when not empty
    bool ignoreEvent = false;
};

// One "newContent" of the first step's reply.
struct tagNewContent
{
    std::string contentID;
    std::string contentName;
    // False only when the reply says so with a value other than "1": the server holds the content and
    // no bytes are sent. An entry without the element keeps true, so a file is never left unsent.
    bool isNeedUpload = true;
    std::string fileEtag;
    std::string fileVersion;
    std::string overridenFlag;
};

struct tagPcUploadFileRequestRet
{
    std::string uploadTaskID;
    std::string redirectionUrl; // where the bytes go
    std::vector<tagNewContent> newContentIDList;
    void (*lpFunction)(int result, const tagPcUploadFileRequestRet& ret) = nullptr;
};

// Input of MakeUploadFileHttpHeader.
struct tagMakeUploadFileHttpHeaderParam
{
    std::string account;
    std::string name;
    std::string rangeType;
    std::string rangeStart;
    std::string rangeEnd;
    std::string contentSize;
    std::string uploadTaskID;
    std::string contentEncoding;
    std::string contentLength;
    std::string sessionID; // the SDK's; not read here
    std::string acceptEncoding;
};

struct tagMakeUploadFileHttpHeaderRet
{
    std::string header;
};

struct tagLiteTaskInfo
{
    std::string taskID;
    std::string contentID;
    std::string path; // sent only when not empty
};

struct tagSyncUploadTaskInfoPara
{
    std::string account;
    std::vector<tagLiteTaskInfo> taskList; // empty: every pending task
    bool ignoreEvent = false;
};

struct tagFileUploadInfo
{
    std::string fName;
    std::string pgs; // bytes the server holds so far
    std::string contentID;
    std::string strReserved; // left empty
};

struct tagUploadTaskInfo
{
    std::string taskID;
    std::string uploadURL;
    std::vector<tagFileUploadInfo> fileUploadInfos;
};
