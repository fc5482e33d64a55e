// Moving, copying and discarding files without ever overwriting what is already there. Sync code
// must not lose a file that appeared at a target between its check and its move, so every call
// here that is not meant to replace refuses an existing target instead of replacing it.
// Each call returns 0, or the errno of what failed.
#pragma once

#include <string>

namespace plat {

// Renames from to to; EEXIST when to exists (file, folder or link). Where the file system cannot
// rename without replacing, a file is linked and unlinked and a folder moved onto a fresh empty
// folder made for it, which keeps the same guarantee.
int RenameNoReplace(const std::string& from, const std::string& to);

// Copies a regular file's bytes, permission bits and modification time to a new file to (EEXIST
// when it exists), synced to disk before returning. A copy that fails leaves no partial target.
int CopyFileNoReplace(const std::string& from, const std::string& to);

// Moves from over to in one step (both on one file system): the call for putting a finished
// temporary file in place where replacing the old content is the intent.
int ReplaceFile(const std::string& from, const std::string& to);

// Moves a file or folder to the desktop's Trash, with the info file that lets it be restored: the
// user's Trash under the data folder when the item is on that file system, else the volume's own
// (".Trash/<uid>" when the volume has a sticky ".Trash", else ".Trash-<uid>"). Nothing is copied
// across file systems: EXDEV when the volume has no usable Trash. trashedAs, when given, gets the
// path the item now has.
int MoveToTrash(const std::string& path, std::string* trashedAs = nullptr);

} // namespace plat
