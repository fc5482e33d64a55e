// tagRemoteRow: one row of T_SYNC_REMOTE (the remote item table) as the listing, the comparison and the
// tasks exchange it. The table's DEL_FLAG has no field here: it lives only in the table.
#pragma once

#include <cstdint>
#include <string>

struct tagRemoteRow
{
    std::string REMOTE_ID;
    std::string REMOTE_PARENTID;
    std::string REMOTE_NAME;
    std::string REMOTE_TYPE; // "D" folder, "F" file
    int64_t REMOTE_SIZE = 0;
    std::string REMOTE_PATH; // "/" + binding's REMOTE_ID + "/" + sub-folders, each with a trailing "/"
    std::string REMOTE_ETAG;
    std::string REMOTE_FILEVERSION;
    std::string MD5;
    std::string TOMBSTONED; // "1": the server reports the item deleted, "0": present
};
