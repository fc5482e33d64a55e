// File pieces shared by the delta documents and the rebuild of incremental transfers: a descriptor that
// closes itself, and a copy of a byte range from one file into another in 64 KiB pieces that fails on a
// short read instead of writing less than the block list names.
#pragma once

#include <cstdint>
#include <string>

// Results of the delta helpers; 0 is success.
enum DELTA_RESULT
{
    DELTA_OK = 0,
    DELTA_ERR_OPEN = -1,       // a file cannot be opened
    DELTA_ERR_TOO_LARGE = -2,  // a file or the new version reaches kDeltaSizeLimit: transfer it whole
    DELTA_ERR_SHORT_READ = -3, // a file holds fewer bytes than a block names
    DELTA_ERR_WRITE = -4,      // writing, syncing or renaming failed
    DELTA_ERR_ANSWER = -5,     // the server's answer breaks its layout or lacks a requested range
    DELTA_ERR_CHANGED = -6,    // the local file changed while it was being rebuilt
    DELTA_ERR_MD5 = -7,        // the rebuilt file is not the version it should be
    DELTA_ERR_BLOCKS = -8,     // a block with a negative offset or a length below 1
};

// Delta transfers are for files below 2 GiB: the server's side counts in 32-bit signed offsets.
inline constexpr int64_t kDeltaSizeLimit = int64_t{1} << 31;
// Every file content moves in pieces of this size.
inline constexpr int64_t kDeltaPieceSize = 64 * 1024;

class CFileHandle
{
public:
    CFileHandle() = default;
    explicit CFileHandle(int fd) : m_fd(fd) {}
    ~CFileHandle() { Close(); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    // 0, or -1 when the close reported an error (a write that failed late).
    int Close();

private:
    int m_fd = -1;
};

// Opens an existing file for reading; the handle is empty when it cannot be opened.
int OpenForReading(const std::string& path);
// Copies length bytes of `from` at offset to the end of `to`. DELTA_OK, DELTA_ERR_SHORT_READ when `from`
// ends early, DELTA_ERR_WRITE when `to` takes fewer bytes.
int CopyRange(int from, int64_t offset, int64_t length, int to);
// Writes all of text. DELTA_OK or DELTA_ERR_WRITE.
int WriteText(int to, const std::string& text);
