// A zip archive of stored (uncompressed) entries, built in memory: what a share link's download hands
// out when several items or a folder are chosen. No compression and no ZIP64, so the sizes it takes
// stay below 4 GiB (callers cap far lower).
#pragma once

#include <string>
#include <vector>

namespace localcloud {

struct CZipEntry
{
    std::string name; // the path inside the archive, '/' separated, UTF-8
    std::string path; // the file to read
};

class CStoredZip
{
public:
    // The archive of the entries in order; false when a file cannot be read.
    static bool Build(const std::vector<CZipEntry>& entries, std::string& out);
    // The CRC-32 of the zip format (polynomial 0xEDB88320).
    static unsigned long Crc32(const std::string& data);
};

} // namespace localcloud
