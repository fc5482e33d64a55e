// tagSyncDirRow: one binding of a local folder to a cloud folder, a row of T_SYNC_DIR_MAP.
#pragma once

#include <string>

struct tagSyncDirRow
{
    int ID = 0;
    std::string REMOTE_ID;  // the bound cloud folder; empty in a row that binds nothing
    std::string LOCAL_PATH; // the bound local folder, full path without a trailing "/"
    std::string TOKEN;      // change token of the last incremental listing; "0": next listing is full

    // All four fields: the scan queue refuses a binding only when an equal one waits, so the same
    // folder with a newer token is queued again.
    bool operator==(const tagSyncDirRow&) const = default;
};
