// The package file's state header (DownloadState.h).
#include "upgrade/DownloadState.h"

#include "platform/core/FileIo.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The header is stored little-endian, as the machines this runs on keep it in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the header's counts are little-endian");

// Reads by absolute offset, so the descriptor's position doesn't matter. A short read counts as
// failure but may already have overwritten part of header.
bool ReadHeader(int fd, tagDownloadState& header)
{
    return pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
}

} // namespace

tagDownloadState ZeroState()
{
    tagDownloadState header;
    std::memset(&header, 0, sizeof header);
    return header;
}

std::string StateText(const char (&field)[64])
{
    // The search for the NUL stops at 63 bytes, so a field with no terminator still gives a
    // bounded string.
    return std::string(field, strnlen(field, sizeof field - 1));
}

void SetStateText(char (&field)[64], const std::string& text)
{
    // Clearing first leaves no tail of a longer old text and keeps the last byte NUL; a 70-byte
    // text is cut to 63.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

int WriteStateHeader(const char* path, tagDownloadState* header)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    // Read into a separate struct so that a short read leaves the caller's header intact for the
    // write below.
    tagDownloadState stored;
    if (ReadHeader(fd, stored))
        *header = stored;
    const bool written = pwrite(fd, header, sizeof *header, 0) == static_cast<ssize_t>(sizeof *header);
    close(fd);
    return written ? 1 : 0;
}

bool ReadDownloadState(const std::string& path, tagDownloadState& header, std::string& digest,
                       std::string& version)
{
    header = ZeroState();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        digest.clear();
        version.clear();
        return false;
    }
    // A short file may have filled some fields, so they are all zeroed again.
    if (!ReadHeader(fd, header))
        header = ZeroState();
    close(fd);
    digest = StateText(header.digest);
    version = StateText(header.version);
    return true;
}

bool CopyPayload(const char* destination, const char* source)
{
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The destination is made anew: an older copy never outlives a failed one.
    std::remove(destination);
    tagDownloadState header;
    if (!ReadHeader(in, header) || header.total != header.done) {
        close(in);
        return false;
    }
    // O_EXCL makes the open fail if anything still exists at the path after the removal.
    const int out = open(destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    char buffer[65536];
    uint64_t copied = 0;
    bool ok = true;
    while (ok && copied < header.total) {
        // With a total of 100000, the passes ask for 65536 bytes at offset 460, then 34464 at
        // offset 65996.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, header.total - copied));
        const ssize_t got = pread(in, buffer, want, static_cast<off_t>(kStateHeaderSize + copied));
        // Zero bytes read means the file ends before its total, which fails the copy; a merely
        // short read continues from where it stopped.
        ok = got > 0 && plat::WriteAll(out, std::string_view(buffer, static_cast<size_t>(got))) == 0;
        copied += ok ? static_cast<uint64_t>(got) : 0;
    }
    // Success is reported only once the data has been flushed to disk.
    ok = ok && fsync(out) == 0;
    close(out);
    close(in);
    if (!ok)
        std::remove(destination);
    return ok;
}
