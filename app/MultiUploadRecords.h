// The records of a multi-file upload: what was selected and found below the selected folders
// (UploadItem, UploadFolder) and what became of each item (UploadResult, handed to the result window).
// No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file, or an item of the selection that is not traversed.
struct UploadItem
{
    enum : int
    {
        kUpload = -1,
        kSystem = 1, // not a regular file or folder (device, socket, pipe)
        kHidden = 2, // a dot-name
        kEmpty = 3,
        kTooLarge = 4,
        kInUse = 5, // cannot be opened, or another process holds an exclusive flock on it
    };
    std::string path;
    uint64_t size = 0;
    int kind = kUpload;
};

// One folder to upload into.
struct UploadFolder
{
    std::string catalogId; // the root: the target; a sub-folder: empty until it is made on the server
    std::string localPath; // the root: the target's display name
    std::vector<UploadItem> files;
    std::vector<UploadFolder> folders;
};

// One line of the result, successes included.
struct UploadResult
{
    enum : int
    {
        kResumeFailed = 8, // the transfer still failed after the resumptions
    };
    std::string localPath;
    std::string name; // empty for items refused before upload
    std::string time; // "%04d%02d%02d%02d%02d%02d", local time
    std::string id;   // the uploaded file's content id or the made folder's catalog id
    int isFolder = 0;
    int replaced = 0;
    int code = 0; // 0 success, an item kind, the SDK's result, or kResumeFailed
};
