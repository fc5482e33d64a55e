// The local cloud's delta files (see DeltaFiles.h).
#include "localcloud/interfaces/DeltaFiles.h"

#include "localcloud/frame/Auth.h"

#include <librsync.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace localcloud {

namespace {

// Contents are copied through a buffer of this size, so memory use does not grow with the file.
// kMaxLine bounds a header line in the same way.
constexpr size_t kPiece = 64 * 1024;
constexpr size_t kMaxLine = 4096;

using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

// One line ended by CR LF (or by the end of the file); false at the end or for a line too long.
bool ReadLine(FILE* in, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::fgetc(in)) != EOF) {
        // Only CR LF together ends a line. A lone CR is kept as content and the character after it
        // is put back, as it may start the real line end: "a", CR, CR, LF gives "a" and one CR.
        if (c == '\r') {
            const int next = std::fgetc(in);
            if (next == '\n')
                return true;
            if (next != EOF)
                std::ungetc(next, in);
        }
        line += static_cast<char>(c);
        if (line.size() > kMaxLine)
            return false;
    }
    // A last line without a line end still counts. An empty line returns true above, so false with
    // an empty line means the end of the file.
    return !line.empty();
}

// "a-b" with 0 <= a <= b; b below the largest value, so that b - a + 1 is a length.
bool ParsePair(const char* text, int64_t& first, int64_t& second, char end)
{
    char* stop = nullptr;
    // strtoll reports an overflow only through errno and does not reset it, so an old value would
    // spoil the test.
    errno = 0;
    first = std::strtoll(text, &stop, 10);
    if (stop == text || *stop != '-' || errno != 0)
        return false;
    const char* tail = stop + 1;
    second = std::strtoll(tail, &stop, 10);
    // For "0-1023" first is 0 and second 1023, a length of 1024. In "5--9" the second number reads
    // as -9 and fails second >= first. The character end must follow directly, so trailing text is
    // refused.
    return stop != tail && *stop == end && errno == 0 && first >= 0 && second >= first && second < INT64_MAX;
}

// "Range:bytes=d-e" or "Range: bytes=d-e".
bool RangeOf(const std::string& line, int64_t& start, int64_t& last)
{
    const size_t at = line.find("bytes=");
    return at != std::string::npos && ParsePair(line.c_str() + at + 6, start, last, '\0');
}

// Matches the name in any case, with the colon right behind it, so "Range" does not match "Ranges:
// 1". The size test keeps line[length] inside the string. value is changed only on a match.
bool Header(const std::string& line, const char* name, std::string& value)
{
    const size_t length = std::strlen(name);
    if (line.size() <= length || strncasecmp(line.c_str(), name, length) != 0 || line[length] != ':')
        return false;
    value = line.substr(length + 1);
    while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
    return true;
}

// Reads on from the stream's current position, which must be the first content byte, and leaves it
// just behind the last. A file that ends early is a failure, though earlier pieces are already
// written.
bool Copy(FILE* in, int64_t length, FILE* out)
{
    std::vector<char> buffer(kPiece);
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(length, kPiece));
        if (std::fread(buffer.data(), 1, n, in) != n || std::fwrite(buffer.data(), 1, n, out) != n)
            return false;
        length -= static_cast<int64_t>(n);
    }
    return true;
}

// pread takes its own offset and does not move the descriptor's, so blocks may come from the base
// file in any order and more than once.
bool CopyAt(int fd, int64_t offset, int64_t length, FILE* out)
{
    std::vector<char> buffer(kPiece);
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(length, kPiece));
        if (pread(fd, buffer.data(), n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n) ||
            std::fwrite(buffer.data(), 1, n, out) != n)
            return false;
        offset += static_cast<int64_t>(n);
        length -= static_cast<int64_t>(n);
    }
    return true;
}

struct CDescriptor
{
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would close the same descriptor twice, and the second close could hit a file opened
    // since.
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int m_fd;
};

// Reads the parts of the document into out; the written count is the new version's size. A block
// that would end past maxSize stops the reading before it is written (pastBound set).
bool ReadDocument(FILE* in, int baseFd, int64_t baseSize, const std::string& boundary, int64_t maxSize,
                  FILE* out, int64_t& written, bool& pastBound)
{
    const std::string delimiter = "--" + boundary;
    const std::string closing = delimiter + "--";
    std::string line;
    if (!ReadLine(in, line) || line != delimiter)
        return false;
    // written is also the position the next block must start at: after blocks 0-99 and 100-149 it
    // is 150, and a third one has to begin with 150.
    written = 0;
    for (;;) {
        // A part's header lines, up to the empty line; or the closing delimiter of an empty list.
        if (!ReadLine(in, line))
            return false;
        // Also reached right after the first delimiter: a document without parts is accepted and
        // gives an empty file.
        if (line == closing)
            return true;
        // The -1 marks a missing Range header: start then differs from written, which is never
        // negative, and the part is refused.
        int64_t start = -1;
        int64_t last = -1;
        std::string clientSrv;
        while (!line.empty()) {
            std::string value;
            if (Header(line, "Range", value) && !RangeOf(line, start, last))
                return false;
            if (Header(line, "ClientSrv", value))
                clientSrv = value;
            if (!ReadLine(in, line))
                return false;
        }
        if (start != written || last < start)
            return false; // blocks must follow one another without a gap
        // last is an index, so with maxSize 100 a block ending at 99 still fits and one ending at
        // 100 does not.
        if (last >= maxSize) {
            pastBound = true;
            return false;
        }
        const int64_t length = last - start + 1;
        // "1" takes the block from the base file at the place the part's lines name; "0" takes it
        // from the bytes that follow in the document. A missing or other value ends the reading.
        if (clientSrv == "1") {
            int64_t from = -1;
            int64_t to = -1;
            bool found = false;
            while (ReadLine(in, line) && line != "</root>") {
                // The line must begin with the tag, whose ten characters are skipped; the number
                // pair then has to run up to the next '<'. Of several such lines the last one
                // counts.
                if (line.rfind("<srcRange>", 0) == 0)
                    found = ParsePair(line.c_str() + 10, from, to, '<');
            }
            // The source range must lie inside the base file and be as long as the target: a block
            // 100-149 can come from 0-49, but not from 0-50. The test for the closing tag catches
            // a document that ended first.
            if (!found || line != "</root>" || to >= baseSize || to - from + 1 != length ||
                !CopyAt(baseFd, from, length, out))
                return false;
        } else if (clientSrv == "0") {
            // The content is taken by length and not searched for the delimiter, so it may hold
            // line ends or the boundary text. The CR LF behind it belongs to the format and is not
            // copied.
            if (!Copy(in, length, out) || std::fgetc(in) != '\r' || std::fgetc(in) != '\n')
                return false;
        } else {
            return false;
        }
        written += length;
        if (!ReadLine(in, line))
            return false;
        if (line == closing)
            return true;
        if (line != delimiter)
            return false;
    }
}

} // namespace

// Builds the librsync signature in memory and returns it as Base64. The zeros passed to
// rs_sig_args let the library choose the format and block length for a file of this size; the
// chosen block length is handed back with the signature.
int CDeltaFiles::Signature(const std::string& path, int64_t size, std::string& base64, int64_t& blockLength)
{
    rs_magic_number magic = static_cast<rs_magic_number>(0);
    size_t block = 0;
    size_t strong = 0; // full length
    if (rs_sig_args(size, &magic, &block, &strong) != RS_DONE)
        return -1;
    File in(std::fopen(path.c_str(), "rb"), &std::fclose);
    char* data = nullptr;
    size_t length = 0;
    FILE* memory = open_memstream(&data, &length);
    if (!in || !memory) {
        // The stream is closed before its buffer is freed, because closing still writes to it.
        // Freeing is left to the caller of open_memstream, on failure too.
        if (memory)
            std::fclose(memory);
        std::free(data);
        return -1;
    }
    const rs_result result = rs_sig_file(in.get(), memory, block, strong, magic, nullptr);
    // data and length are only settled once the stream is flushed or closed, so this must come
    // before they are read.
    std::fclose(memory);
    if (result == RS_DONE)
        base64 = CAuth::Base64Encode(std::string(data, length));
    std::free(data);
    blockLength = static_cast<int64_t>(block);
    return result == RS_DONE ? 0 : -1;
}

// Puts the new version together in outPath from the base file and the uploaded document. newSize
// means something only when 0 is returned.
int CDeltaFiles::Build(const std::string& basePath, int64_t baseSize, const std::string& documentPath,
                       const std::string& boundary, int64_t maxSize, const std::string& outPath,
                       int64_t& newSize)
{
    const CDescriptor base(open(basePath.c_str(), O_RDONLY | O_CLOEXEC));
    File document(std::fopen(documentPath.c_str(), "rb"), &std::fclose);
    File out(std::fopen(outPath.c_str(), "wb"), &std::fclose);
    bool pastBound = false;
    // The tests run from left to right, so ReadDocument never gets a null stream or an empty
    // boundary, which would make the delimiter a bare "--".
    bool ok =
        base.m_fd >= 0 && document && out && !boundary.empty() &&
        ReadDocument(document.get(), base.m_fd, baseSize, boundary, maxSize, out.get(), newSize, pastBound);
    // Buffered bytes may fail to reach the disk only at this point, so the result of the close
    // counts. release() keeps the smart pointer from closing the stream again.
    if (out)
        ok = std::fclose(out.release()) == 0 && ok;
    // The blocks before a failure are already written; removing the file keeps a half-built
    // version from being taken for a whole one.
    if (!ok)
        unlink(outPath.c_str());
    // kPastBound tells a new version over maxSize apart from a broken document or a file error,
    // which both give -1.
    return ok ? 0 : pastBound ? kPastBound : -1;
}

// Writes the asked ranges of a file as a multipart document, each with its own Range header. No
// ranges at all give just the closing delimiter.
int CDeltaFiles::Ranges(const std::string& path, int64_t size,
                        const std::vector<std::pair<int64_t, int64_t>>& ranges, const std::string& boundary,
                        const std::string& outPath, int64_t& outSize)
{
    const CDescriptor content(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    File out(std::fopen(outPath.c_str(), "wb"), &std::fclose);
    bool ok = content.m_fd >= 0 && out;
    const std::string delimiter = "--" + boundary;
    for (const auto& [start, last] : ranges) {
        if (!ok)
            break;
        // Both ends are inclusive, so for a file of 10 bytes 0-9 is the whole and 0-10 is refused.
        // One bad range fails the whole call.
        ok = start >= 0 && last >= start && last < size;
        const std::string head = delimiter + "\r\nContent-Type: application/octet-stream\r\nRange: bytes=" +
                                 std::to_string(start) + "-" + std::to_string(last) + "\r\n\r\n";
        ok = ok && std::fputs(head.c_str(), out.get()) >= 0 &&
             CopyAt(content.m_fd, start, last - start + 1, out.get()) && std::fputs("\r\n", out.get()) >= 0;
    }
    ok = ok && std::fputs((delimiter + "--").c_str(), out.get()) >= 0;
    if (out) {
        // The position has to be asked before the stream is closed; as the file was written from
        // its start, it equals the size, delimiters and headers included.
        outSize = ok ? static_cast<int64_t>(std::ftell(out.get())) : 0;
        ok = std::fclose(out.release()) == 0 && ok;
    }
    if (!ok)
        unlink(outPath.c_str());
    return ok ? 0 : -1;
}

} // namespace localcloud
