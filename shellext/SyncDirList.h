// The bound sync folders as "SyncDirPath" lists them (every folder followed by ";", written by the GUI
// program and the engine) and how a path relates to them. Paths are compared byte for byte (names are
// case-sensitive), "/" separates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shellex {

// The pieces of the value in stored order; a piece of fewer than minChars characters is dropped. A
// last piece without its ";" counts as a folder.
std::vector<std::string> SplitSyncDirPath(std::string_view value, size_t minChars);

// The path lies strictly below the folder.
bool IsBelowFolder(std::string_view folder, std::string_view path);

// How a path relates to the folders, the first folder that decides: 1 the path is a folder, -1 it lies
// inside one, -2 it contains one, 0 none of these.
int SyncDirRelation(const std::vector<std::string>& folders, std::string_view path);

// "SyncDirPath" of the user's hive, empty when the key or the value is missing.
std::string ReadSyncDirPath();

} // namespace shellex
