// The system's profile calls over INI files: GetPrivateProfileString / Int / SectionNames and
// WritePrivateProfileString, with their lookup rules (IniFile.h) and results.
//
// Each call reads the file afresh, so a change made by another process is seen at once. Writers take
// a named mutex keyed by the file's real path around load, change and save, so concurrent writers in
// any thread or process lose nothing; the file is replaced atomically, so readers need no lock. A
// write to a missing file creates it (not its folder). Relative paths are taken from the current
// folder.
#pragma once

#include "platform/ini/IniFile.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// The value, or def when the file, section or key is missing; at most maxChars bytes.
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def,
                             const std::string& path, size_t maxChars = IniFile::kNoLimit);
// The number the key holds, else def (missing key, or text that is not a number).
int GetProfileInt(std::string_view section, std::string_view key, int def, const std::string& path);
// What the system's call gives for a null section (all section names) or a null key (the key names
// of a section), as a list.
std::vector<std::string> GetProfileSectionNames(const std::string& path);
std::vector<std::string> GetProfileKeyNames(std::string_view section, const std::string& path);
std::vector<std::pair<std::string, std::string>> GetProfileSection(std::string_view section,
                                                                   const std::string& path);

// True when the file holds the change. The system's call deletes with a null value or key; here
// that is DeleteProfileKey and DeleteProfileSection (true also when there was nothing to delete).
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);
bool DeleteProfileKey(std::string_view section, std::string_view key, const std::string& path);
bool DeleteProfileSection(std::string_view section, const std::string& path);

// The named mutex that guards writes to path (exposed for callers that read, change and write
// several values as one step).
std::string ProfileLockName(const std::string& path);

} // namespace plat
