// CMappedFile: reads a whole existing file through a read-only memory mapping for the digest helpers of
// CToolsHelp, and releases the mapping and the file when it goes out of scope. It never creates or
// changes the file it maps.
#pragma once

#include <cstddef>
#include <cstdint>

class CMappedFile
{
public:
    CMappedFile() = default;
    ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    // The file's bytes, or null when it is missing, unreadable or empty; size receives its length
    // whenever the file could be opened.
    const unsigned char* MapFile(const char* path, int64_t& size);

private:
    int m_fd = -1;
    void* m_view = nullptr;
    size_t m_length = 0;
};
