// What the analysis and its folder merge share about the rows of the three tables: an item's path,
// digest comparison and the "no task" type.
#pragma once

#include "Public/inc/Database/BaseRow.h"
#include "Public/inc/Database/LocalRow.h"
#include "Public/inc/Database/RemoteRow.h"

#include <string>

namespace analyze {

// The type of a task row the analysis has not given a task (the row's default).
constexpr int kNoTask = 22;

// An item's path: its folder path followed by its name.
inline std::string ItemPath(const tagLocalRow& row)
{
    return row.LOCAL_RELPATH + row.LOCAL_NAME;
}
inline std::string ItemPath(const tagRemoteRow& row)
{
    return row.REMOTE_PATH + row.REMOTE_NAME;
}
inline std::string ItemPath(const tagBaseRow& row)
{
    return row.BASE_RELPATH + row.BASE_NAME;
}

// Digests as the server and the local hashing write them may differ in the case of their hex digits.
bool SameDigest(const std::string& a, const std::string& b);

} // namespace analyze
