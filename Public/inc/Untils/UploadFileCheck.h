// The checks the upload windows (and the virtual drive's folder services) make on a local file before
// anything goes to the server. No Qt; any thread.
//
// In use: Linux has no share modes, so a file counts as in use when another process holds a flock on it
// that the asked access conflicts with: an exclusive probe (the one-file window opens "without sharing")
// conflicts with any lock, a shared probe (the multi-file window allows other readers) only with an
// exclusive one. A file that cannot be opened for reading counts as in use too.
#pragma once

#include <cstdint>
#include <string>

// Files of 4 GB less one byte and more are refused.
inline constexpr uint64_t kMaxUploadSize = 0xFFFFFFFFull;

// The size of a regular file (links followed); false when it cannot be read or is no regular file.
bool ReadUploadFileSize(const std::string& path, uint64_t& size);
bool IsFileInUse(const std::string& path, bool exclusive);

// Whether the upload filter (the UploadFilterSuffix text of sdkconfig.ini) leaves the file out: the
// suffix of its name (from the last ".", the dot included) equals one of the filter's entries, case as
// written (".TMP" is not ".tmp"). Entries are separated by ";", ",", "|" or white space. A whole
// entry must match, so a suffix that is only part of a listed one (".t" of ".tmp") is uploaded; a name
// without a dot and an empty filter leave nothing out.
bool IsForbidSuffix(const std::string& path, const std::string& filter);

// What a local item is to an upload: a dot-name is hidden; an item whose attributes cannot be read
// (gone, no permission on its folder) is unreadable; a folder; a regular file, also through a link;
// anything else is a system item: a FIFO, a device, a socket, and a link to a folder, which is never
// followed (it may lead back up the tree). Nothing is opened, so a FIFO never blocks.
enum class UploadItemKind
{
    Unreadable,
    Hidden,
    System,
    Folder,
    File,
};
// unreadableFirst: an unreadable item counts as unreadable even with a dot-name (a dropped path); else
// a dot-name is hidden whatever it is (the items of a folder being walked).
UploadItemKind ClassifyUploadItem(const std::string& path, bool unreadableFirst);
