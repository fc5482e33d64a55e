// The last step of every download into a local file (the download task, the version download): the
// finished temporary file takes the target's place, and nothing that stands there is lost.
//
// - An empty file at the target is replaced.
// - A file with the temporary file's content already is kept, and the temporary file removed.
// - Any other file is first renamed to its conflict-backup name in the same folder.
// The temporary file reaches the disk before it is renamed, and the rename never replaces a file: one
// that appears meanwhile (or could not be moved aside) stays, and so does the temporary file. The file
// filter is told what was placed, so that a change of it before the task ends is the user's.
#pragma once

#include <string>

// True when the target holds the temporary file's content (tempMd5, 32 hex digits, any case) afterwards.
bool PlaceDownloadedFile(const std::string& temp, const std::string& target, const std::string& tempMd5);
