// Records of the sync-disk transfers of CIUploadAndDownload: the requests that return the checksum
// lists of the server's copies (syncUploadFile, syncDownloadFile) and the two delta servlets. Sizes and
// ranges are 64-bit: the engine moves files of 4 GB and more.
#pragma once

#include "inc/server/src/ServerDefine.h"
#include "inc/server/src/UploadRecords.h"

#include <cstdint>
#include <string>
#include <vector>

struct SyncUploadFileParam
{
    // Files that receive the decoded checksum lists of the reply, one per reply entry, in order.
    std::vector<std::string> localPaths;
    std::string account;
    std::vector<tagUploadContentInfo> uploadFileInfoList;
    int syncType = 0; // 1 delta upload, 2 the version operations
    bool ignoreEvent = false;
};

struct tagLiteFileVerInfo
{
    std::string contentID;
    std::string fileVersion;
};

struct SyncDownloadFilePara
{
    std::vector<std::string> localPaths;
    std::string account;
    std::vector<tagLiteFileVerInfo> downloadFileInfoList;
    bool ignoreEvent = false;
};

struct SyncUlDlRsp
{
    std::string contentID;
    std::string contentName;
    std::string taskID;
    std::string redirectionUrl; // the servlet of this entry
    std::string fileSize;
    std::string chunkSize;
    std::string localPath; // the file that holds this entry's checksum list; empty when none was written
    std::string fileEtag;
    std::string fileVersion;
};

struct SyncFileRsp : tagRetHead
{
    std::vector<SyncUlDlRsp> rspList;
};

struct SyncUploadServletPara
{
    std::string url;
    std::string boundary;  // the multipart boundary the document uses
    std::string localFile; // the prepared multipart/mixed document
    bool ignoreEvent = false;
};

struct SyncUploadServletRsp : tagRetHead
{
    std::string contentID;
};

// A byte range, end inclusive.
struct tagDiffRange
{
    int64_t start = 0;
    int64_t end = 0;
};

struct SyncDownloadServletPara
{
    std::string localFile; // receives the servlet's answer
    std::string url;
    bool completed = false;
    std::vector<tagDiffRange> diffRangeList;
    bool ignoreEvent = false;
};

struct SyncDownloadServletRsp : tagRetHead
{
    std::string localFile;
};
