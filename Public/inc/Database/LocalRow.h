// tagLocalRow: one row of T_SYNC_LOCAL (the local item table), as the scan, the tasks and the GUI
// exchange it. The field order is the record's own and differs from the table's column order
// (DEL_FLAG comes before CATALOG_NUM here); CLocalT maps the two.
#pragma once

#include <cstdint>
#include <string>

struct tagLocalRow
{
    int ID = 0; // assigned by the table (AUTOINCREMENT)
    std::string FILE_ID;
    std::string LOCAL_PARENTID;
    std::string LOCAL_NAME;
    std::string LOCAL_TYPE; // "D" folder, "F" file
    int64_t LOCAL_SIZE = 0;
    std::string LOCAL_RELPATH; // "/" + binding's REMOTE_ID + "/" + sub-folders, each with a trailing "/"
    std::string LOCAL_TIME;    // last-write time (UTC), 14 digits
    std::string LOCAL_ETAG;
    std::string LOCAL_FILEVERSION;
    std::string LOCAL_MODIFIED;
    std::string LOCAL_STATE;
    int DEL_FLAG = 0;
    int CATALOG_NUM = -1;
    std::string MD5;
    int SYNCSTATE = 4; // TASK_STATE: waiting
    int SHARE_STATUS = 0;
};
