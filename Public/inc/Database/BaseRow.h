// tagBaseRow: one row of T_SYNC_BASE, the state of an item that both sides last agreed on.
#pragma once

#include <cstdint>
#include <string>

struct tagBaseRow
{
    std::string FILE_ID;
    std::string BASE_PARENTID;
    std::string BASE_NAME;
    std::string BASE_TYPE; // "D" folder, "F" file
    int64_t BASE_SIZE = 0;
    std::string BASE_RELPATH; // the folder holding the item, in the form of LOCAL_RELPATH
    std::string BASE_TIME;
    std::string BASE_ETAG;
    std::string BASE_FILEVERSION;
};
