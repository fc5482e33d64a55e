// Rows for the storage tests, which run the tables of a real user database (CUserDB) on a file in the
// test's own folder.
#pragma once

#include "Public/inc/Database/LocalRow.h"

#include <string>

// A file row of T_SYNC_LOCAL in the folder `relPath`.
inline tagLocalRow LocalFile(const std::string& relPath, const std::string& name,
                             const std::string& fileId = {})
{
    tagLocalRow row;
    row.LOCAL_RELPATH = relPath;
    row.LOCAL_NAME = name;
    row.LOCAL_TYPE = "F";
    row.FILE_ID = fileId.empty() ? relPath + name : fileId;
    row.CATALOG_NUM = 1;
    return row;
}
