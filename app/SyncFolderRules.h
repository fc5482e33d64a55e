// What every sync-folder dialog checks of a local path, written once (no Qt): whether a path is, lies
// inside or holds a registered sync folder ("SyncDirPath"), the syntax a local sync path must have, the
// whole check of a typed path, the default parent folder proposed for a new one, and the two file
// helpers of the binding (making a folder with its parents, counting the files below one).
//
// Paths are absolute Linux paths with "/" separators, compared byte for byte (case-sensitively).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace syncrules {

// `path` is `folder` or lies inside it. A trailing "/" of either is not part of the name, and "/"
// holds everything.
bool IsAtOrBelow(const std::string& path, const std::string& folder);

// -1 when one of the two is the other or lies inside it, else 0 (the order does not matter).
int IsCanSync(const std::string& path, const std::string& registered);

// The entries of a "SyncDirPath" value: the texts before each ";" (empty ones skipped, a text after the
// last ";" ignored).
std::vector<std::string> SplitSyncDirPath(const std::string& value);

// The nesting check over a "SyncDirPath" value: -1 when the path is, lies inside or holds one of its
// folders (`except`, when not empty, is passed over: a folder that is being moved), else 0.
int FindCloudFile(const std::string& path, const std::string& syncDirPath, const std::string& except = {});
// The same over the value stored now (HKCU "SOFTWARE\Quorlane\Tansy", "SyncDirPath"); 0 when there is
// none.
int FindCloudFile(const std::string& path);
// The stored value; "" when there is none.
std::string ReadSyncDirPath();

// Removes the space characters (only those) at both ends.
std::string TrimSpaces(const std::string& text);

// The syntax of a local sync path: absolute; not "/" alone; no empty component ("//") and no trailing
// "/"; no component that ends in "." (so no "." or ".." either); none of * ? " < > |; every component
// at most NAME_MAX bytes and the whole below PATH_MAX.
bool NameCheck(const std::string& path);

// Whether the path lies on a removable-media mount point (below /media, /mnt or /run/media/<user>)
// that is not among the mounted roots: the drive is not there.
bool OnMissingMount(const std::string& path, const std::vector<std::string>& mountRoots);

enum class EPathCheck
{
    Accepted,     // a folder, or nothing yet (made when it is bound)
    Invalid,      // NameCheck refuses it
    MissingDrive, // on a mount point that is not there
    NotAFolder,   // a file (or anything but a folder) is in its place or in the place of a parent
};
// The whole check of a typed path (already trimmed); mountRoots as Untils::GetLogicalDriveRoots gives.
EPathCheck CheckLocalPath(const std::string& path, const std::vector<std::string>& mountRoots);

// `folder` + "/" + `name` ("/" + name below the root; the folder alone when name is empty).
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder above a path ("/" for a folder right below the root); the path itself when it has no "/".
std::string ParentOf(const std::string& path);

// The suffixes of the catalog ids of the phone folders whose bound local folder gives the default
// parent, in the order they are looked for.
extern const char* const kDefaultParentSuffixes[4];
// The default parent folder: the folder above `boundPath` (a phone folder's local folder), or, when
// that is empty, `maxFreeRoot` followed by "Brindle同步文件夹".
std::string DefaultSyncParent(const std::string& boundPath, const std::string& maxFreeRoot);

// Makes the folder with every missing parent. True when the folder was made by this call (false for
// an empty path, a failure, or a folder that was there already).
bool CreateFileEx(const std::string& path);

// The number of entries that are not folders in the folder and every folder below it. Symbolic links
// are counted as entries and never followed (a link loop cannot make it run for ever).
int64_t CountDirectory(const std::string& path);

} // namespace syncrules
