// Names the engine gives to conflict copies: a conflicting folder gets "_conflict_" and a local-time
// stamp, a conflicting file "(冲突备份 <stamp>)" before its extension. The tracker ignores changes to
// items whose names carry either marker, and a copy of a copy is stamped again instead of gaining a
// second marker.
#pragma once

#include <ctime>
#include <string>

// True when the name holds "冲突备份" or "_conflict_2" (the folder marker and a stamp of 2000-2999).
bool IsConflictName(const std::string& name);

// The new name of a conflicting folder: name + "_conflict_" + "%04d%02d%02d%02d%02d%02d", the name cut
// to keep it within the file system's limit. A name that holds a folder marker already gets its stamp
// replaced after the last marker.
std::string MakeConflictName(const std::string& name, std::time_t when = std::time(nullptr));

// The new name of a conflicting file, given without its extension (the caller appends it):
// name + "(冲突备份 %04d-%02d-%02d %02d：%02d：%02d)". A name that holds "冲突备份" already gets the text
// after its last marker restamped; one that holds only the folder marker is returned unchanged.
std::string MakeConflictBackupName(const std::string& name, std::time_t when = std::time(nullptr));

// The conflict copy's name of a file, given whole (stem and extension): MakeConflictBackupName of the
// stem, then the extension. A name the marker would take past the file system's limit keeps the marker
// and the extension whole and has its stem cut (plat::FitName).
std::string ConflictCopyFileName(const std::string& fileName, std::time_t when = std::time(nullptr));
