// CToolsHelp: digests of files and slices, gzip buffers and files, random texts, GUIDs and small text
// helpers (see ToolsHelp.h).
#include "inc/toolsHelp/ToolsHelp.h"

#include "inc/toolsHelp/DigestHex.h"
#include "inc/toolsHelp/MappedFile.h"
#include "inc/toolsHelp/Md5.h"
#include "platform/core/FileIo.h"
#include "service/Log.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Provides digests, gzip packing, random texts, GUIDs and small text and path helpers on top of
// MD5, zlib and libcrypto's random source. The functions of the unnamed namespace do the shared
// work, and the members pass in what differs, such as digest width, window bits or alphabet. The
// gzip calls for memory track their place through zlib's own totals, while those for files stream
// chunks from a CSourceFile into a CReplacement, whose Commit puts the result in place. The only
// state kept here between calls is the counter in generalOnce.
constexpr size_t kFileChunk = 64 * 1024; // the read size of the file helpers

// Digests data in one go and shows only the first bytesShown bytes, which must not exceed the 16
// of an MD5 digest.
std::string DigestText(const unsigned char* data, uint32_t length, size_t bytesShown)
{
    MD5_CTX context;
    MD5Init(&context, 0);
    MD5Update(&context, data, length);
    MD5Final(&context);
    return DigestToHex(context.digest, bytesShown);
}

// Algorithm shared by the slice digests: digest each block (the last padded with zero bytes), join
// the hex texts, digest the joined text. bytesShown is 16 for the full form, 6 for the short one.
std::string SliceDigest(const unsigned char* data, int64_t length, int blockSize, size_t bytesShown)
{
    // With a block size below 1 the loop would never move forward.
    if (blockSize < 1)
        return {};
    std::string joined;
    int64_t offset = 0;
    // Takes full blocks only: 10 bytes in blocks of 4 give two here and a padded third below. For
    // length 0 nothing is joined, and the result is the digest of the empty text.
    while (length - offset >= blockSize) {
        joined += DigestText(data + offset, static_cast<uint32_t>(blockSize), bytesShown);
        offset += blockSize;
    }
    if (length - offset > 0) {
        // The vector starts out as zeros, so the bytes behind the copied rest are the padding, and
        // the last digest covers blockSize bytes like the others.
        std::vector<unsigned char> last(static_cast<size_t>(blockSize), 0);
        std::memcpy(last.data(), data + offset, static_cast<size_t>(length - offset));
        joined += DigestText(last.data(), static_cast<uint32_t>(blockSize), bytesShown);
    }
    // The final digest is cut like the parts: three blocks at 6 bytes join to 36 characters and
    // end as 12 digits.
    return DigestText(reinterpret_cast<const unsigned char*>(joined.data()),
                      static_cast<uint32_t>(joined.size()), bytesShown);
}

// Plain MD5 of the data, fed block by block.
std::string Md5WholeMd5(const unsigned char* data, int64_t length, int blockSize)
{
    if (blockSize < 1)
        return {};
    MD5_CTX context;
    MD5Init(&context, 0);
    // The block size decides only how the data is fed, not the result. It also keeps each piece
    // within the 32-bit length that MD5Update takes.
    for (int64_t offset = 0; offset < length; offset += blockSize) {
        const int64_t n = std::min<int64_t>(blockSize, length - offset);
        MD5Update(&context, data + offset, static_cast<uint32_t>(n));
    }
    MD5Final(&context);
    return DigestToHex(context.digest, 16);
}

void RandomBytes(unsigned char* out, size_t count)
{
    // RAND_bytes reports success with 1 alone, so its other results lead to the fallback.
    if (RAND_bytes(out, static_cast<int>(count)) == 1)
        return;
    std::random_device device; // only if libcrypto's generator cannot be had
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(device());
}

// count characters from alphabet, each equally likely (bytes that would bias the choice are drawn again).
void RandomText(char* output, int count, const char* alphabet, unsigned size)
{
    // The largest multiple of size that fits in 256: 250 for 10 characters, 252 for 36. Without
    // this bound, b % 10 would favour the digits 0 to 5, which bytes 250 to 255 would hit once
    // more.
    const unsigned limit = 256 - 256 % size;
    unsigned char pool[64];
    // Starting as used up makes the first pass fill the pool.
    size_t used = sizeof pool;
    for (int i = 0; i < count;) {
        if (used == sizeof pool) {
            RandomBytes(pool, sizeof pool);
            used = 0;
        }
        const unsigned b = pool[used++];
        // i moves on only for an accepted byte, so exactly count characters are written, without a
        // terminating zero.
        if (b < limit)
            output[i++] = alphabet[b % size];
    }
}

// Sets both buffers anew from zlib's totals before each call. The avail fields are narrower than
// unsigned long on some platforms, so a large buffer is offered in portions of at most UINT_MAX
// bytes. The cast drops const only because next_in may be declared without it; zlib does not write
// to its input.
void Refill(z_stream& zs, const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
            unsigned long destLength)
{
    zs.next_in = const_cast<unsigned char*>(source) + zs.total_in;
    zs.avail_in = static_cast<uInt>(std::min<unsigned long>(UINT_MAX, sourceLength - zs.total_in));
    zs.next_out = dest + zs.total_out;
    zs.avail_out = static_cast<uInt>(std::min<unsigned long>(UINT_MAX, destLength - zs.total_out));
}

// Unpacks a stream held in memory. destLength is the capacity on entry and the size produced on
// success; on failure it keeps its value, though dest may already hold some output. windowBits
// tells zlib which wrapper to expect.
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
        RandomText(suffix, 8, "0123456789abcdefghijklmnopqrstuvwxyz", 36);
        // The temporary file lies in the destination's own directory, so that rename can replace
        // the destination in one step within one file system. The length is given because
        // RandomText adds no zero.
        m_temp = dest + ".tmp" + std::string(suffix, 8);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    ~CReplacement()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Unless Commit succeeded, the temporary file is dropped here, which also covers early
        // returns in the callers.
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
        // The data is forced to disk before the rename, so that the final name does not come to
        // stand for content still in flight. The result of close counts too, as some file systems
        // report write errors only there.
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        // Keeps the destructor from closing the descriptor a second time.
        m_fd = -1;
        // The rename is reached only after a good sync and close; otherwise the destination stays
        // as it was.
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
            // Makes Ok report the refusal and keeps the destructor from closing the descriptor
            // again.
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
        // A read broken off by a signal before it delivered anything is repeated.
        while ((n = ::read(m_fd, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
        }
        return n;
    }

private:
    int m_fd = -1;
};

// Packs the source chunk by chunk into dest. The caller sets up zs and ends it, whatever is
// returned here. A read of 0 bytes marks the end of the file and switches deflate to Z_FINISH, and
// the loop runs until zlib reports the stream complete.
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
        // A completely filled output buffer may mean that more is waiting, so deflate runs again
        // until it leaves room. By then the input is used up and the next read may overwrite it.
        do {
            zs.next_out = output.data();
            zs.avail_out = static_cast<uInt>(output.size());
            status = deflate(&zs, got == 0 ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through: it only says that a call had nothing to do, as when the
            // output before it ended exactly at the buffer's edge.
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
            // Here too Z_BUF_ERROR only means no progress, and the next chunk lets inflate go on.
            // Corrupt data, a needed dictionary and lack of memory end the call below.
            const int status = inflate(&zs, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return false;
            if (!dest.Write(output.data(), output.size() - zs.avail_out))
                return false;
            // Success hangs on the end of the stream, checked only after its last output has been
            // written.
            if (status == Z_STREAM_END)
                return true;
        } while (zs.avail_out == 0);
    }
}

} // namespace

std::string CToolsHelp::Md5PartiallyMd5(const unsigned char* data, int64_t length, int blockSize)
{
    return SliceDigest(data, length, blockSize, 16);
}

std::string CToolsHelp::Md5GuidMd5(const unsigned char* data, int64_t length, int blockSize)
{
    return SliceDigest(data, length, blockSize, 6);
}

std::string CToolsHelp::Md5CalFile(const char* path, int blockSize, int mode)
{
    // Owns the view, so the digests below must be finished before the function returns; they are
    // returned as text of their own.
    CMappedFile file;
    int64_t size = 0;
    const unsigned char* view = file.MapFile(path, size);
    // An empty file also ends here, because MapFile returns null for it.
    if (!view) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CToolsHelp::Md5CalFile",
                              "%sFileMapping Error!", path ? path : "");
        return {};
    }
    if (mode == 1)
        return Md5PartiallyMd5(view, size, blockSize);
    if (mode == 2)
        return Md5WholeMd5(view, size, blockSize);
    // A mode other than 1 or 2 gives empty text, without a log entry.
    return {};
}

int CToolsHelp::MD5File(unsigned char* output, int outputSize, const char* path)
{
    // 32 hex digits and the terminating zero need 33 bytes.
    if (!output || outputSize < 33 || !path)
        return -1;
    FILE* file = std::fopen(path, "rbe");
    if (!file)
        return -1;
    std::vector<unsigned char> buffer(kFileChunk);
    MD5_CTX context;
    MD5Init(&context, 0);
    size_t n = 0;
    // fread returns 0 at the end and on an error alike, so ferror has to tell them apart
    // afterwards. An empty file is no failure here, unlike in Md5CalFile: it gets the MD5 of no
    // data.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        MD5Update(&context, buffer.data(), static_cast<uint32_t>(n));
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return -1; // a digest of part of the file must not pass for the file's
    MD5Final(&context);
    const std::string hex = DigestToHex(context.digest, 16);
    std::memcpy(output, hex.c_str(), hex.size() + 1);
    return 0;
}

int CToolsHelp::gzcompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                           unsigned long* destLength, bool gzip)
{
    if (!source || sourceLength == 0 || !dest || !destLength)
        return -1;
    z_stream zs{};
    // 31 is a 15-bit window plus 16, which asks zlib for a gzip wrapper; -15 gives raw deflate
    // data without header or checksum.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    gz_header header{};
    header.os = 255; // unknown operating system; no time, name or comment
    // zlib accepts a header only for a gzip stream. It keeps the pointer, so header must live
    // until the header bytes are written.
    if (gzip)
        deflateSetHeader(&zs, &header);

    // Feeds input until it is used up or dest is full; zlib may still hold back output, which the
    // Z_FINISH loop fetches.
    while (zs.total_in < sourceLength && zs.total_out < *destLength) {
        Refill(zs, source, sourceLength, dest, *destLength);
        if (deflate(&zs, Z_NO_FLUSH) != Z_OK) {
            deflateEnd(&zs);
            return -1;
        }
    }
    // When dest fills up first, the result is the number of input bytes not taken: 1000 given and
    // 900 taken return 100. destLength then keeps its value.
    if (zs.total_in < sourceLength) {
        const unsigned long left = sourceLength - zs.total_in;
        deflateEnd(&zs);
        return static_cast<int>(std::min<unsigned long>(left, INT_MAX));
    }
    // Z_OK means that output is still pending. Once dest has no room left, deflate answers
    // Z_BUF_ERROR instead, which ends the loop and leads to -1.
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
    // 31 makes zlib accept the gzip wrapper only.
    return Inflate(source, sourceLength, dest, destLength, 31);
}

int CToolsHelp::httpgzdecompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                                 unsigned long* destLength)
{
    // 47 is 15 plus 32, with which zlib tells a gzip from a zlib header by itself.
    return Inflate(source, sourceLength, dest, destLength, 47);
}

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
    // The temporary file comes last, once the source and zlib are known to be ready.
    CReplacement dest(destPath);
    // The order matters: Commit runs only after the whole stream was written. On a failure dest
    // goes out of scope uncommitted, and deflateEnd is reached either way.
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
    // InflateFile is true only at the end of the stream, so a cut-off source never reaches Commit
    // and the old destination survives.
    const bool ok = dest.Ok() && InflateFile(source, dest, zs) && dest.Commit();
    inflateEnd(&zs);
    return ok;
}

void CToolsHelp::generalRandom(char* output, int count, int kind)
{
    // Exactly count characters are written and no terminating zero, so a caller that wants a
    // string has to add it.
    if (!output || count <= 0)
        return;
    if (kind == 0 || kind == 1)
        RandomText(output, count, "0123456789", 10);
    else
        RandomText(output, count, "0123456789abcdefghijklmnopqrstuvwxyz", 36);
}

int64_t CToolsHelp::generalOnce(char* output, int, int)
{
    static std::atomic<int64_t> counter{0};
    int64_t unset = 0;
    // The clock seeds the counter only while it is still 0, so later calls cannot set it back. A
    // time of 1234567890 seeds 34567890, and the first value is 34567891.
    counter.compare_exchange_strong(unset, static_cast<int64_t>(std::time(nullptr)) % 100000000);
    const int64_t value = counter.fetch_add(1) + 1;

    generalRandom(output, 4, 0);
    char counterText[24];
    // The counter is padded with blanks to at least eight places. n + 1 also copies the
    // terminating zero, so output needs 13 bytes, or more once the counter outgrows eight digits.
    const int n = std::snprintf(counterText, sizeof counterText, "%8lld", static_cast<long long>(value));
    std::memcpy(output + 4, counterText, static_cast<size_t>(n) + 1);
    // Replaces the blanks of a short counter by random digits: for 123 those are places 4 to 8.
    // The text then no longer shows where the counter begins, but the return value does.
    for (int i = 0; i < 12; ++i) {
        if (output[i] < '0' || output[i] > '9')
            generalRandom(output + i, 1, 0);
    }
    return value;
}

bool CToolsHelp::NewGuid(std::string& out)
{
    unsigned char b[16];
    RandomBytes(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // Groups of 4, 2, 2, 2 and 6 bytes, in upper case, with dashes and braces make 38 characters.
    out = "{" + DigestToHex(b, 4) + "-" + DigestToHex(b + 4, 2) + "-" + DigestToHex(b + 6, 2) + "-" +
          DigestToHex(b + 8, 2) + "-" + DigestToHex(b + 10, 6) + "}";
    return true;
}

int CToolsHelp::GetMD5_GUID(std::string& out)
{
    out.clear();
    std::string guid;
    if (!NewGuid(guid))
        return 0;
    // With block size 1 each of the 38 characters is digested alone; the 38 parts of 12 digits
    // join to 456 characters, whose digest is cut to 12 digits.
    out =
        Md5GuidMd5(reinterpret_cast<const unsigned char*>(guid.data()), static_cast<int64_t>(guid.size()), 1);
    return 1;
}

void CToolsHelp::stringReplace(std::string& text, std::string pattern, std::string replacement)
{
    // An empty pattern is found at any position, so the loop would not end.
    if (pattern.empty())
        return;
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not expanded again: "a" to "aa" turns "aba" into "aabaa".
    for (size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
}

bool CToolsHelp::createMultipleDirectory(const char* path)
{
    if (!path)
        return false;
    std::vector<std::string> folders;
    std::string prefix;
    for (const char* p = path; *p; ++p) {
        // Notes the path in front of each slash, parents before children: "/a/b/c.txt" gives "",
        // "/a" and "/a/b". What follows the last slash is not made into a folder.
        if (*p == '/')
            folders.push_back(prefix);
        prefix += *p;
    }
    // An absolute path starts with the root, which is there already.
    if (!folders.empty() && folders.front().empty())
        folders.erase(folders.begin());
    bool created = false;
    // Each mkdir overwrites the result, so a parent that exists already does not matter. False
    // also comes back when the deepest folder was there before.
    for (const std::string& folder : folders)
        created = ::mkdir(folder.c_str(), 0777) == 0;
    return created;
}

int CToolsHelp::GetReturnCode(const std::string& head)
{
    const size_t http = head.find("HTTP");
    if (http == std::string::npos)
        return -1;
    // The code is the text between the first two blanks from "HTTP" on: "HTTP/1.1 200 OK" gives
    // 200.
    const size_t first = head.find(' ', http);
    if (first == std::string::npos)
        return -1;
    const size_t second = head.find(' ', first + 1);
    // The second blank is required, so "HTTP/1.1 200" alone gives -1.
    if (second == std::string::npos)
        return -1;
    // atoi gives 0 when the text between the blanks does not start with a number, which differs
    // from the -1 for a missing part.
    return std::atoi(head.substr(first + 1, second - first - 1).c_str());
}
