// The names of an MMS message's attachment files: which parts are pictures, the extension a content
// type gives, and the one path component a part's name becomes inside the MMS file's folder.
#pragma once

#include <string>

namespace mms {

// The type's text before its first "/" (at a position above 0) is exactly "image".
bool isImageType(const std::string& type);
// ".html", ".xml", ".css" or ".txt" for the types that have one; empty for any other.
std::string extensionForType(const std::string& type);
// The name with its last extension (a "." above position 0) replaced by the type's extension, or the
// extension appended; the name unchanged for a type without one.
std::string attachFileName(const std::string& type, const std::string& name);
// A part's name as it may stand in the MMS file: only its last "/"-separated component names a file.
std::string lastComponent(const std::string& name);
// name with "-n" before its last extension ("note-2.txt", "-2.txt" for ".txt"), for a name already taken.
std::string numberedName(const std::string& name, int n);

} // namespace mms
