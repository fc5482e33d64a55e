// The staging configuration handed to the log writer: a private temporary copy of the caller's
// configuration file (or an empty one) with the caller's "Key=Value,..." options written into one of
// its sections. Also the small INI reading the log writer does on it. Key and section names compare
// case-insensitively, as the configuration files' other readers do.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace XLOGGER {

class CStagingConfig
{
public:
    // Options texts this long or longer write no item at all.
    static constexpr size_t kOptionsLimit = 512;

    // Makes the staging file: a temporary file "XLg..." in the private temporary folder, a copy of
    // configFile when one is given, with the options written into `section` (null: the file's first
    // section; no configFile: "Default"). Returns false, after reporting why, when it cannot.
    static bool Make(const char* configFile, const char* section, const char* options,
                     std::string& stagingPath);

    // The first section's name, empty when the file has none.
    static std::string FirstSection(const std::string& path);
    // Sets key=value in the section, adding the section or the key when missing.
    static bool WriteItem(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& value);
    // The items of a section in file order (empty section name: the first section).
    static std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& path,
                                                                        const std::string& section);
};

} // namespace XLOGGER
