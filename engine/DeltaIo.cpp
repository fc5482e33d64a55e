// File pieces of the delta helpers over POSIX calls (DeltaIo.h).
#include "engine/DeltaIo.h"

#include "platform/core/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

// Owns descriptors and copies byte ranges in bounded pieces, turning short reads and failed writes
// into DELTA_RESULT codes. CopyRange names the source offset in each read, so it does not depend
// on the source descriptor's own position.
int CFileHandle::Close()
{
    if (m_fd < 0)
        return 0;
    const int result = ::close(m_fd);
    // Forgotten even when close fails, so that a second Close or the destructor cannot close a
    // number that has since been given to another file.
    m_fd = -1;
    return result == 0 ? 0 : -1;
}

int OpenForReading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int CopyRange(int from, int64_t offset, int64_t length, int to)
{
    std::vector<char> piece(static_cast<size_t>(kDeltaPieceSize));
    while (length > 0) {
        // A range of 150000 bytes moves as 65536, 65536 and 18928.
        const size_t want = static_cast<size_t>(length < kDeltaPieceSize ? length : kDeltaPieceSize);
        const ssize_t got = ::pread(from, piece.data(), want, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return DELTA_ERR_SHORT_READ;
        if (plat::WriteAll(to, std::string_view(piece.data(), static_cast<size_t>(got))) != 0)
            return DELTA_ERR_WRITE;
        offset += got;
        length -= got;
    }
    return DELTA_OK;
}

int WriteText(int to, const std::string& text)
{
    return plat::WriteAll(to, text) == 0 ? DELTA_OK : DELTA_ERR_WRITE;
}
