// Records of the offline tasks (downloads the server performs from the web into the cloud disk), the
// log upload and the feedback of CIUploadAndDownload.
#pragma once

#include <string>
#include <vector>

struct ADDOFFLINEPARA
{
    std::string MSISDN;
    std::string url;
};

struct ADDOFFLINERET
{
    void (*lpFunction)(int result, const ADDOFFLINERET& ret) = nullptr;
};

struct GETOFFLINEPARA
{
    std::string MSISDN;
    int status = 0; // which tasks to list
    int startNumber = 0;
    int endNumber = 0;
};

struct OFFLINE
{
    std::string contentID;
    std::string dlUrl; // sent by updateOffLineTask; never read from a reply
    std::string decodeUrl;
    std::string urlHash;
    std::string priority;
    std::string ctnName;
    std::string state;
    std::string startTime;
    std::string createTime;
    std::string endTime;
    std::string revSize;
    std::string totalSize;
};

struct GETOFFLINERET
{
    std::vector<OFFLINE> offLine;
    void (*lpFunction)(int result, const GETOFFLINERET& ret) = nullptr;
};

struct UPDATEOFFLINEPARA
{
    std::vector<OFFLINE> offline;
    std::string MSISDN;
    int state = 0;
};

struct UPDATEOFFLINERET
{
    void (*lpFunction)(int result, const UPDATEOFFLINERET& ret) = nullptr;
};

// The form of the log upload; serverUrl is the feedback server's base address.
struct tagUploadLogRequestParam
{
    std::string product;
    std::string tokenType;
    std::string token;
    std::string fileName;
    std::string fileSize;
    std::string uploadType;
    std::string serverUrl;
};

struct tagUploadLogRequestRet
{
    std::string url; // where the log file's bytes go
    std::string fileId;
    std::string taskId;
};

struct tagFeedbackParam
{
    std::string product;
    std::string clientType;
    std::string clientVersion;
    std::string device; // sent only when not empty
    std::string os;
    std::string browser; // sent only when not empty
    std::string title;
    std::string content;
    std::string fileId;
    std::string tokenType;
    std::string token;
    std::string contentType;
    std::string serverUrl;
};
