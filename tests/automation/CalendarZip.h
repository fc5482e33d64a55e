// Calendar archives as the cloud hands them out: zip files whose entries carry the names and bytes a
// test gives (minizip, deflated), written to a path of the test's choice. No entries: an empty archive.
#pragma once

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace mosseltest {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

inline bool WriteZip(const std::string& path, const ZipEntries& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION) == ZIP_OK &&
             zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace mosseltest
