// Whole files: reading one into memory, and writing one so that a reader sees the old text or the new
// one, never a part: a temporary file beside it, synced, then renamed over it. Used for the local
// cloud's certificates, keys and its control token, its shared settings and its zip downloads.
#pragma once

#include <string>
#include <sys/types.h>

namespace localcloud {

// text as the file at path, created with mode from the start (0600 keeps a key private while it is
// written); false, and the old file left as it was, when any step fails.
bool WriteFileAtomic(const std::string& path, const std::string& text, mode_t mode);
// The whole file at path into data; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& data);

} // namespace localcloud
