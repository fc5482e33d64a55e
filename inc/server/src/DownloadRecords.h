// Records of the download side of CIUploadAndDownload: the first download step in its three shapes
// (one address into a transfer record, one address, a list of addresses), the transfer header's input
// and output, and the result of downloadFileEx.
#pragma once

#include <string>
#include <vector>

struct DOWNLOADPARA
{
    std::string appName;
    std::string MSISDN;
    std::string contentID;
    std::string OwnerMSISDN;
    std::string entryShareCatalogID;
    int operation = 0;
    std::string fileVersion;
    std::string path;         // sent only when not empty
    bool ignoreEvent = false; // read by pcDownloadFileRequest only
};

// As DOWNLOADPARA, with the operation as text.
struct tagDownloadRequestParam
{
    std::string appName;
    std::string MSISDN;
    std::string contentID;
    std::string OwnerMSISDN;
    std::string entryShareCatalogID;
    std::string operation;
    std::string fileVersion;
    std::string path;
    bool ignoreEvent = false;
};

struct tagDownloadRequestRet
{
    std::string String;            // the address when the reply carries no list
    std::vector<std::string> item; // the addresses of the reply's list, in order
    void (*lpFunction)(int result, const tagDownloadRequestRet& ret) = nullptr;
};

struct RealUrls
{
    std::string String;
};

// Input of MakeDownloadFileHttpHeader; the account, token and fifth field are not read.
struct tagMakeDownloadFileHttpHeaderParam
{
    std::string account;
    std::string token;
    std::string rangeStart;
    std::string rangeEnd;
    std::string contentSize;
    std::string acceptEncoding;
};

struct tagMakeDownloadFileHttpHeaderRet
{
    std::string header;
};

struct tagDownloadFileExRet
{
    std::string localPath;
};
