// UploadResultItem: one file or folder an upload job handled, in walk order; the result dialog lists
// the failed ones and the timeline event takes the successful top-level ones.
#pragma once

#include <cstdint>
#include <string>

// The error code of a file of 4 GiB or more, refused before its announcement (no server code is 4).
inline constexpr int32_t kUploadOverSizeCode = 4;

struct UploadResultItem
{
    std::string localPath;
    std::string name;
    std::string time; // local "%04d%02d%02d%02d%02d%02d" when the item was finished
    std::string id;   // content id of a file, catalog id of a folder; empty before the server gave one
    int32_t isFolder = 0;
    int32_t overridden = 0; // the upload replaced a file of the same name (kept as a history version)
    // 0 success; 1 failed locally or after all retries; -1 a folder not attempted; else the server's code.
    int32_t errorCode = 0;
};
