// The rebuild of an incremental download (DeltaPatcher.h).
#include "engine/DeltaPatcher.h"

#include "Logger/XLog.h"
#include "engine/DeltaDocument.h"
#include "engine/PathUtil.h"
#include "engine/TempFiles.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a block list, the local file and a downloaded multipart answer into the new version of the
// local file. ApplyDelta checks the blocks, has the answer parsed into a table of parts keyed by
// range start, and only then lets Rebuild write. The table holds positions, not bytes: the mapping
// is gone before the rebuild, which reads the answer through its own descriptor. SameFile compares
// the local file with the caller's state, if one was given, and again just before the rename.
bool SameFile(const struct stat& before, const struct stat& now)
{
    // The change time is compared too, because a program can put the modify time back after an
    // edit of the same size, but that call itself moves the change time.
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino && before.st_size == now.st_size &&
           before.st_mtim.tv_sec == now.st_mtim.tv_sec && before.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == now.st_ctim.tv_sec && before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// A decimal number of the answer from `at`, below kDeltaSizeLimit, followed by `stop`; at is moved past
// the stop character. False for no digit, a number too large or another character.
bool ReadNumber(const unsigned char* view, uint64_t size, uint64_t& at, char stop, int64_t& value)
{
    const uint64_t first = at;
    value = 0;
    for (; at < size && view[at] >= '0' && view[at] <= '9'; ++at) {
        value = value * 10 + (view[at] - '0');
        // Tested after each digit, so value is below 2^31 before every multiplication and cannot
        // overflow, however many digits the answer holds.
        if (value >= kDeltaSizeLimit)
            return false;
    }
    if (at == first || at >= size || view[at] != stop)
        return false;
    ++at;
    return true;
}

// A hidden file beside the target, so that the rename never crosses a file system.
int MakeTempBeside(const std::string& localPath, std::string& tempPath)
{
    tempPath = GetFileDir(localPath) + TempStem(GetFileName(localPath, true)) + ".XXXXXX" + kTempEnding;
    std::vector<char> name(tempPath.begin(), tempPath.end());
    name.push_back('\0');
    // mkstemps writes the chosen name into its argument, hence the writable copy; the suffix
    // length leaves out the terminating zero.
    const int fd = ::mkstemps(name.data(), static_cast<int>(sizeof(kTempEnding) - 1));
    tempPath = fd >= 0 ? name.data() : std::string();
    return fd;
}

int WriteBlocks(const std::vector<tagDiffBlock>& blocks, int local, int64_t localSize, int answer,
                const CDeltaPatcher::PartTable& parts, int out)
{
    // CopyRange appends, so the order of the blocks is the order of the bytes in the new version.
    for (const tagDiffBlock& block : blocks) {
        int result = DELTA_OK;
        if (block.type != DIFF_BLOCK_LITERAL) {
            // The size is the one taken when the rebuild began; if the file shrinks after that,
            // CopyRange reports the short read.
            result = block.offset + block.length > localSize
                         ? DELTA_ERR_SHORT_READ
                         : CopyRange(local, block.offset, block.length, out);
        } else {
            const auto part = parts.find(block.offset);
            // The part must cover the block exactly: a literal block at offset 100 with length 50
            // needs the part 100-149, and a part 100-199 is refused.
            if (part == parts.end() || part->second.end != block.offset + block.length - 1)
                return DELTA_ERR_ANSWER;
            result = CopyRange(answer, part->second.position, block.length, out);
        }
        if (result != DELTA_OK)
            return result;
    }
    return DELTA_OK;
}

bool Md5Matches(const std::string& path, const std::string& expected)
{
    char md5[33] = {};
    Md5CalFile(path.c_str(), md5);
    // The buffer starts zeroed, so a digest that was not filled in counts as a mismatch.
    return md5[0] != '\0' && ::strcasecmp(md5, expected.c_str()) == 0;
}

// Writes the new version beside the local file, checks it, and renames it over the local file.
int Rebuild(const std::vector<tagDiffBlock>& blocks, const std::string& localPath,
            const std::string& answerPath, const CDeltaPatcher::PartTable& parts,
            const std::string& expectedMd5, const struct stat* required)
{
    const CFileHandle local(OpenForReading(localPath));
    const CFileHandle answer(OpenForReading(answerPath));
    struct stat before
    {
    };
    if (!local.IsOpen() || !answer.IsOpen() || ::fstat(local.Get(), &before) != 0)
        return DELTA_ERR_OPEN;
    if (required && !SameFile(*required, before))
        return DELTA_ERR_CHANGED; // saved since the blocks were computed: they may describe the save
    if (before.st_size >= kDeltaSizeLimit)
        return DELTA_ERR_TOO_LARGE;
    std::string tempPath;
    CFileHandle temp(MakeTempBeside(localPath, tempPath));
    if (!temp.IsOpen())
        return DELTA_ERR_OPEN;
    int result = WriteBlocks(blocks, local.Get(), before.st_size, answer.Get(), parts, temp.Get());
    // mkstemps creates a file that only its owner can read and write, so the local file's
    // permission bits are carried over. The sync comes before the rename so that the bytes are on
    // disk before the local name points to them.
    if (result == DELTA_OK && (::fchmod(temp.Get(), before.st_mode & 07777) != 0 || ::fsync(temp.Get()) != 0))
        result = DELTA_ERR_WRITE;
    // Closed here rather than by the destructor, so that an error reported only at close still
    // prevents the rename.
    if (temp.Close() != 0 && result == DELTA_OK)
        result = DELTA_ERR_WRITE;
    if (result == DELTA_OK && !expectedMd5.empty() && !Md5Matches(tempPath, expectedMd5))
        result = DELTA_ERR_MD5;
    // The user may have saved the file meanwhile: that content must not be replaced.
    struct stat now
    {
    };
    // Asks by path and not through the open descriptor: a program that saves by renaming a new
    // file into place gives the path another inode, while the descriptor still shows the old one.
    if (result == DELTA_OK && (::stat(localPath.c_str(), &now) != 0 || !SameFile(before, now)))
        result = DELTA_ERR_CHANGED;
    if (result == DELTA_OK && ::rename(tempPath.c_str(), localPath.c_str()) != 0)
        result = DELTA_ERR_WRITE;
    if (result != DELTA_OK)
        ::unlink(tempPath.c_str());
    return result;
}

} // namespace

CDeltaPatcher::~CDeltaPatcher()
{
    Unmap();
}

int CDeltaPatcher::ApplyDelta(const std::vector<tagDiffBlock>& blocks, const std::string& localPath,
                              const std::string& answerPath, const std::string& boundary,
                              const std::string& expectedMd5)
{
    XLOG_FUNC_TRACE("CDeltaPatcher::ApplyDelta");
    m_boundary = boundary.empty() ? std::string(DELTA_BOUNDARY) : boundary;
    int result = CheckDiffBlocks(blocks);
    PartTable parts;
    if (result == DELTA_OK)
        result = ParseAnswer(answerPath, parts);
    if (result == DELTA_OK)
        result = Rebuild(blocks, localPath, answerPath, parts, expectedMd5,
                         m_checkLocalState ? &m_localState : nullptr);
    if (result != DELTA_OK)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "ApplyDelta %s: %d", localPath.c_str(), result);
    return result;
}

const unsigned char* CDeltaPatcher::MapFileReadOnly(const std::string& path)
{
    Unmap();
    m_file.Reset(OpenForReading(path));
    struct stat info
    {
    };
    if (!m_file.IsOpen() || ::fstat(m_file.Get(), &info) != 0)
        return nullptr;
    m_size = static_cast<uint64_t>(info.st_size);
    // mmap refuses a length of 0. The descriptor stays open, which lets ParseAnswer tell an empty
    // file from one that could not be opened.
    if (m_size == 0)
        return nullptr;
    void* view = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_file.Get(), 0);
    if (view == MAP_FAILED)
        return nullptr;
    m_view = static_cast<const unsigned char*>(view);
    return m_view;
}

void CDeltaPatcher::Unmap()
{
    // munmap needs the mapped length, so m_size is cleared only afterwards.
    if (m_view)
        ::munmap(const_cast<unsigned char*>(m_view), m_size);
    m_view = nullptr;
    m_size = 0;
    m_file.Close();
}

int CDeltaPatcher::ParseAnswer(const std::string& answerPath, PartTable& parts)
{
    int result = DELTA_OK;
    // An empty answer gives an empty table, which is enough when all blocks are matched; a literal
    // block then fails in WriteBlocks for want of its part.
    if (!MapFileReadOnly(answerPath))
        result = m_file.IsOpen() && m_size == 0 ? DELTA_OK : DELTA_ERR_OPEN;
    else if (m_size >= static_cast<uint64_t>(kDeltaSizeLimit))
        result = DELTA_ERR_TOO_LARGE;
    else
        result = ParseParts(parts);
    Unmap();
    return result;
}

int CDeltaPatcher::ParseParts(PartTable& parts) const
{
    const uint64_t room = m_boundary.size();
    uint64_t p = 0;
    // p never passes m_size, because a part is accepted only with its closing CR LF inside the
    // file, so the subtraction cannot wrap.
    while (m_size > room && m_size - p > room) {
        const void* found = std::memchr(m_view + p, '=', m_size - p);
        if (!found)
            break;
        uint64_t at = static_cast<uint64_t>(static_cast<const unsigned char*>(found) - m_view) + 1;
        int64_t start = 0;
        int64_t end = 0;
        // For "=100-149" and CR, start becomes 100, end 149, and at stands on the byte after the
        // CR.
        if (!ReadNumber(m_view, m_size, at, '-', start) || !ReadNumber(m_view, m_size, at, '\r', end) ||
            end < start)
            return DELTA_ERR_ANSWER;
        // The empty line that ends the part's header lines; `at` is just past the range line's CR.
        const std::string_view rest(reinterpret_cast<const char*>(m_view) + at - 1, m_size - at + 1);
        // The search begins at the range line's own CR, so it also matches when that line is the
        // last header line: with the CR at 60, blank is 0 and the data begins at 64.
        const size_t blank = rest.find("\r\n\r\n");
        if (blank == std::string_view::npos)
            return DELTA_ERR_ANSWER;
        const uint64_t data = at - 1 + blank + 4;
        const uint64_t length = static_cast<uint64_t>(end - start + 1);
        // Testing data first keeps the unsigned subtraction from wrapping, and the 2 extra bytes
        // keep both reads of the CR LF inside the mapping.
        if (data > m_size || m_size - data < length + 2 || m_view[data + length] != '\r' ||
            m_view[data + length + 1] != '\n')
            return DELTA_ERR_ANSWER;
        // A second part with the same start is an error, since a block finds its part by start
        // alone.
        if (!parts.emplace(start, tagPart{static_cast<int64_t>(data), end}).second)
            return DELTA_ERR_ANSWER;
        p = data + length + 2;
    }
    return DELTA_OK;
}
