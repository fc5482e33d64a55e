// CFileVersionOpr: exported for the GUI's file-version window and other callers. Each method takes
// UTF-16 text, converts it to the ANSI code page, fills the SDK's request record, passes the caller's
// callback through with a null user pointer and returns the SDK's result (0 sent or done, -1 when the
// call raised, else the server's or library's code). GetFileVerInfo, MgtFileVerInfo, SyncDirFileInfo and
// DownloadFileRequest answer later on a service-library thread, after the object may be gone;
// SyncUploadFileInfo and SyncDownloadFileInfo call back before they return.
#pragma once

#include "sdk/KestrelSdk.h"

#include "engine/TansyiApi.h"

#include <string>
#include <vector>

class TANSYI_API CFileVersionOpr
{
public:
    using FileVerInfoCallback = void (*)(int result, std::vector<tagGetContentInfoRet>& versions, void* user);
    using MgtFileVerCallback = void (*)(int result, const tagMgtFileVersionRet& ret);
    using SyncDirFileInfoCallback = void (*)(int result, const tagSyncDirFileInfoRet& ret);
    using SyncFileCallback = void (*)(int result, const SyncFileRsp& rsp);
    using DownloadRequestCallback = void (*)(int result, const tagDownloadRequestRet& ret);

    CFileVersionOpr();
    ~CFileVersionOpr();
    CFileVersionOpr(const CFileVersionOpr& other);
    CFileVersionOpr& operator=(const CFileVersionOpr& other);

    // The versions of a cloud file, one tagContentInfo each.
    int GetFileVerInfo(std::u16string account, std::u16string contentId, FileVerInfoCallback callback);
    // Acts on the given versions (each record's contentID and fileVersion are sent) with operation code opr.
    int MgtFileVerInfo(std::u16string account, std::u16string opr, std::vector<tagContentInfo> versions,
                       MgtFileVerCallback callback);
    // The folders' changes since the object's sync token (empty: from the start).
    int SyncDirFileInfo(std::u16string account, std::vector<std::u16string> folderIds,
                        SyncDirFileInfoCallback callback);
    // The checksum lists for uploads of the given files, as the version operations ask them (sync type 2).
    int SyncUploadFileInfo(std::u16string account, std::vector<tagUploadContentInfo> files,
                           SyncFileCallback callback);
    // The checksum lists of the files' current versions, one entry per id in order.
    int SyncDownloadFileInfo(std::u16string account, std::vector<std::u16string> contentIds,
                             SyncFileCallback callback);
    // The download address of one version of a file.
    int DownloadFileRequest(std::u16string account, std::u16string contentId, std::u16string fileVersion,
                            DownloadRequestCallback callback);

private:
    std::u16string m_strSyncToken; // sent by SyncDirFileInfo; nothing in the class sets it
};
