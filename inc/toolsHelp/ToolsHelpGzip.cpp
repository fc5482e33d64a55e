// CToolsHelp's gzip packing and unpacking of buffers (zlib) and of whole files, whose destination is
// replaced whole (see ToolsHelp.h).
#include "inc/toolsHelp/ToolsHelp.h"

#include "platform/core/FileIo.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Packs and unpacks gzip data with zlib, between two buffers of the caller or from one file to
// another. The buffer forms show zlib the source and destination through Refill and loop until the
// stream ends or cannot go on. The file forms move fixed chunks: CSourceFile supplies input,
// DeflateFile or InflateFile converts it, and CReplacement collects the output in a temporary
// file. Commit has to follow the last write, as it alone puts the result in the destination's
// place.
constexpr size_t kFileChunk = 64 * 1024; // the read and write size of the file helpers

// Points zlib at the rest of both buffers, taking the positions from its running totals, so
// callers keep no offsets. Available bytes are counted in a uInt, hence the cap: with 32 bits, a
// source of 5,000,000,000 bytes is offered as 4,294,967,295 first and, once those are taken, as
// 705,032,705.
void Refill(z_stream& zs, const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
            unsigned long destLength)
{
    zs.next_in = const_cast<unsigned char*>(source) + zs.total_in;
    zs.avail_in = static_cast<uInt>(std::min<unsigned long>(UINT_MAX, sourceLength - zs.total_in));
    zs.next_out = dest + zs.total_out;
    zs.avail_out = static_cast<uInt>(std::min<unsigned long>(UINT_MAX, destLength - zs.total_out));
}

int Inflate(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
            unsigned long* destLength, int windowBits)
{
    if (!source || !dest || !destLength)
        return -1;
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return -1;
    int status = Z_OK;
    while (status == Z_OK) {
        Refill(zs, source, sourceLength, dest, *destLength);
        // With input or output used up inflate reports Z_BUF_ERROR: a cut-off stream or a full
        // destination is a failure, not a short success.
        status = inflate(&zs, Z_NO_FLUSH);
    }
    const unsigned long produced = zs.total_out;
    // inflateEnd stands first so that zlib's memory is released whatever the status; on failure
    // *destLength keeps the capacity passed in.
    if (inflateEnd(&zs) != Z_OK || status != Z_STREAM_END)
        return -1;
    *destLength = produced;
    return 0;
}

// A file written beside its destination and moved over it once complete, so that the destination
// holds either its old content or the whole new one, never a mix of both.
class CReplacement
{
public:
    explicit CReplacement(const std::string& dest) : m_dest(dest)
    {
        char suffix[9];
        CToolsHelp::generalRandom(suffix, 8, 2);
        // generalRandom writes no terminator, so the length is given. The temporary name shares
        // the destination's folder because rename cannot cross file systems.
        m_temp = dest + ".tmp" + std::string(suffix, 8);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    ~CReplacement()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_done)
            ::unlink(m_temp.c_str());
    }
    bool Ok() const { return m_fd >= 0; }
    bool Write(const unsigned char* data, size_t length)
    {
        return plat::WriteAll(m_fd, std::string_view(reinterpret_cast<const char*>(data), length)) == 0;
    }
    bool Commit()
    {
        // Syncing comes before the rename, so that the destination's name is not given to data
        // still on its way to the disk. Close runs even after a failed fsync.
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        m_done = synced && closed && ::rename(m_temp.c_str(), m_dest.c_str()) == 0;
        return m_done;
    }

private:
    std::string m_dest;
    std::string m_temp;
    int m_fd = -1;
    bool m_done = false;
};

// An open, non-empty source file for the gzip file helpers; closes itself.
class CSourceFile
{
public:
    explicit CSourceFile(const char* path)
    {
        m_fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
        struct stat st = {};
        // An empty source is refused as before: there is nothing to pack, and no stream to unpack.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CSourceFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // Bytes read into buffer, 0 at the end, -1 on a read error.
    ssize_t Read(std::vector<unsigned char>& buffer)
    {
        ssize_t n;
        while ((n = ::read(m_fd, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
        }
        return n;
    }

private:
    int m_fd = -1;
};

// Packs chunk by chunk; a read of 0 bytes switches deflate to Z_FINISH, which writes out what zlib
// still holds and the trailer. The caller sets up zs and releases it.
bool DeflateFile(CSourceFile& source, CReplacement& dest, z_stream& zs)
{
    std::vector<unsigned char> input(kFileChunk), output(kFileChunk);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const ssize_t got = source.Read(input);
        if (got < 0)
            return false;
        zs.next_in = input.data();
        zs.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean that more is waiting, so deflate runs again until it
        // leaves room. That extra round can report Z_BUF_ERROR with nothing written, which only
        // means no progress, so the loop goes on.
        do {
            zs.next_out = output.data();
            zs.avail_out = static_cast<uInt>(output.size());
            status = deflate(&zs, got == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR || !dest.Write(output.data(), output.size() - zs.avail_out))
                return false;
        } while (zs.avail_out == 0);
    }
    return true;
}

bool InflateFile(CSourceFile& source, CReplacement& dest, z_stream& zs)
{
    std::vector<unsigned char> input(kFileChunk), output(kFileChunk);
    for (;;) {
        const ssize_t got = source.Read(input);
        if (got <= 0)
            return false; // a read error, or the source ended before its stream did
        zs.next_in = input.data();
        zs.avail_in = static_cast<uInt>(got);
        do {
            zs.next_out = output.data();
            zs.avail_out = static_cast<uInt>(output.size());
            const int status = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that this call made no progress, as when the round before used
            // up the input while exactly filling the output; the next read brings more.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return false;
            if (!dest.Write(output.data(), output.size() - zs.avail_out))
                return false;
            if (status == Z_STREAM_END)
                return true;
        } while (zs.avail_out == 0);
    }
}

} // namespace

// Feeds all input without flushing, then finishes the stream. Because deflate buffers input, a
// small source may be taken whole although dest is too small; that shows only while finishing and
// gives -1, not a count.
int CToolsHelp::gzcompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                           unsigned long* destLength, bool gzip)
{
    if (!source || sourceLength == 0 || !dest || !destLength)
        return -1;
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    gz_header header{};
    header.os = 255; // unknown operating system; no time, name or comment
    if (gzip)
        deflateSetHeader(&zs, &header);

    while (zs.total_in < sourceLength && zs.total_out < *destLength) {
        Refill(zs, source, sourceLength, dest, *destLength);
        if (deflate(&zs, Z_NO_FLUSH) != Z_OK) {
            deflateEnd(&zs);
            return -1;
        }
    }
    // Dest is full with input left over: with 400 of 1000 bytes taken, 600 is returned, capped at
    // INT_MAX. *destLength stays as passed in.
    if (zs.total_in < sourceLength) {
        const unsigned long left = sourceLength - zs.total_in;
        deflateEnd(&zs);
        return static_cast<int>(std::min<unsigned long>(left, INT_MAX));
    }
    int status = Z_OK;
    while (status == Z_OK) {
        Refill(zs, source, sourceLength, dest, *destLength);
        status = deflate(&zs, Z_FINISH);
    }
    const unsigned long produced = zs.total_out;
    if (deflateEnd(&zs) != Z_OK || status != Z_STREAM_END)
        return -1;
    *destLength = produced;
    return 0;
}

int CToolsHelp::gzdecompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                             unsigned long* destLength)
{
    return Inflate(source, sourceLength, dest, destLength, 31);
}

int CToolsHelp::httpgzdecompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                                 unsigned long* destLength)
{
    // 47 is a 15-bit window plus 32, which has zlib detect the wrapper from the header; 31 accepts
    // gzip alone.
    return Inflate(source, sourceLength, dest, destLength, 47);
}

// The source is opened and zlib set up before the temporary file is made, so a failure in either
// creates nothing beside the destination. Both paths may name the same file, since the open source
// stays readable until after the rename.
bool CToolsHelp::gzcompressFile(const char* sourcePath, const char* destPath)
{
    CSourceFile source(sourcePath);
    if (!source.Ok() || !destPath)
        return false;
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    gz_header header{};
    header.os = 255;
    deflateSetHeader(&zs, &header);
    CReplacement dest(destPath);
    const bool ok = dest.Ok() && DeflateFile(source, dest, zs) && dest.Commit();
    deflateEnd(&zs);
    return ok;
}

bool CToolsHelp::gzDecompressFile(const char* sourcePath, const char* destPath)
{
    CSourceFile source(sourcePath);
    if (!source.Ok() || !destPath)
        return false;
    z_stream zs{};
    if (inflateInit2(&zs, 31) != Z_OK)
        return false;
    CReplacement dest(destPath);
    const bool ok = dest.Ok() && InflateFile(source, dest, zs) && dest.Commit();
    inflateEnd(&zs);
    return ok;
}
