// CGetLocalBaseInfo: what every collector of the machine report shares. Collectors read the machine's
// own files (/proc, /sys, /etc) below a root, "/" unless told otherwise, so tests run them over fixture
// trees. A value the machine has no source for is left out of its group; a collector that finds
// nothing leaves its map empty, and the report then leaves out the section.
#pragma once

#include "InfoMaps.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class CGetLocalBaseInfo
{
public:
    explicit CGetLocalBaseInfo(std::string root = "/");

    // "name<sep>value" lines (/proc/meminfo, /proc/<pid>/status, os-release) as a map with both sides
    // trimmed; the first of a repeated name wins.
    static std::map<std::string, std::string> Fields(const std::string& text, char sep);
    // The leading decimal number of a text ("16318916 kB" -> 16318916); false when there is none.
    static bool Number(const std::string& text, uint64_t& value);

protected:
    // path (absolute, as on the machine) below the root.
    std::string Under(std::string_view path) const;
    bool AtMachineRoot() const { return m_root == "/"; }
    // The whole file below the root; false when it cannot be read.
    bool ReadText(std::string_view path, std::string& text) const;
    // The first line of a one-value file (/proc/sys/..., /sys/...), empty when it cannot be read.
    std::string ReadLine(std::string_view path) const;

    // Assigns the value (UTF-8) to key in the group, adding the group and key when missing.
    static void Put(InfoGroupMap& map, std::u16string_view group, std::u16string_view key,
                    std::string_view value);
    static void Put(InfoMap& keys, std::u16string_view key, std::string_view value);

private:
    std::string m_root;
};
