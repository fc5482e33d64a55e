// The calendar archive reader (CalendarArchive.h).
#include "CalendarArchive.h"

#include "platform/core/FileIo.h"
#include "platform/core/FileOps.h"
#include "platform/core/TextCodec.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace mossel {

namespace {

constexpr size_t kPiece = 4096;

// Closes the archive on every way out.
class CArchive
{
public:
    explicit CArchive(const std::string& path) : m_zip(path.empty() ? nullptr : unzOpen64(path.c_str())) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    unzFile Get() const { return m_zip; }

private:
    unzFile m_zip;
};

// Inflates the current entry into fd; false when it cannot be read whole, passes maxBytes, fails its
// CRC or cannot be written.
bool InflateEntry(unzFile zip, int fd, uint64_t maxBytes)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    char piece[kPiece];
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, piece, sizeof piece);
        if (n == 0)
            break;
        total += n > 0 ? static_cast<uint64_t>(n) : 0;
        if (n < 0 || total > maxBytes ||
            plat::WriteAll(fd, std::string_view(piece, static_cast<size_t>(n))) != 0) {
            ok = false;
            break;
        }
    }
    // The CRC is checked here, once the whole entry was read.
    const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
    return ok && closed;
}

// Entry 0 of the archive as the document: written beside it under a temporary name, then moved over
// the document in one step.
bool ExtractFirstEntry(unzFile zip, const std::string& document, uint64_t maxBytes)
{
    if (unzGoToFirstFile(zip) != UNZ_OK)
        return false;
    std::string temp = document + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool inflated = InflateEntry(zip, fd, maxBytes);
    const bool closed = close(fd) == 0;
    if (!inflated || !closed || plat::ReplaceFile(temp, document) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// The whole document, read in pieces of 4096 bytes until a shorter piece.
bool ReadDocument(const std::string& document, std::string& bytes)
{
    const int fd = open(document.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool ok = true;
    for (;;) {
        const size_t at = bytes.size();
        bytes.resize(at + kPiece);
        ssize_t n = 0;
        do
            n = read(fd, bytes.data() + at, kPiece);
        while (n < 0 && errno == EINTR);
        bytes.resize(at + static_cast<size_t>(n > 0 ? n : 0));
        if (n < 0)
            ok = false;
        if (n != static_cast<ssize_t>(kPiece))
            break;
    }
    close(fd);
    return ok;
}

} // namespace

std::string CalendarDocumentPath(const std::string& archivePath)
{
    const size_t slash = archivePath.rfind('/');
    const std::string folder = slash == std::string::npos ? archivePath : archivePath.substr(0, slash);
    return folder + "/eventsList.xml";
}

CalendarText ReadCalendarArchive(int code, const std::string& archivePath, uint64_t maxBytes)
{
    // The SDK's own failure code is not passed on: a failed download is -1.
    if (code != 0)
        return {};
    const CArchive archive(archivePath);
    if (!archive.Get())
        return {};
    const std::string document = CalendarDocumentPath(archivePath);
    std::string bytes;
    if (!ExtractFirstEntry(archive.Get(), document, maxBytes) || !ReadDocument(document, bytes))
        return {};
    return {0, plat::TextCodec::Utf8ToUtf16(bytes)};
}

} // namespace mossel
