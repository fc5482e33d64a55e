// The report file: rotation, the one-writer rule and all-or-nothing writes (see the header).
#include "LocalInfoLog.h"

#include "platform/core/FileOps.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::u16string_view kSeparator = u"===================================================";
constexpr std::u16string_view kKeyGap = u"        ";
constexpr std::u16string_view kCrLf = u"\r\n";

std::string RotatedName(const std::string& fileName)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    // The milliseconds take six digits, as the report files rotated so far are named.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%06d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return stamp + fileName;
}

// Writes all of bytes at the end of fd, or cuts the file back to its length before the call.
int AppendWhole(int fd, const std::string& bytes)
{
    struct stat before
    {
    };
    if (fstat(fd, &before) != 0)
        return errno;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            if (ftruncate(fd, before.st_size) != 0) {
                // Nothing more can be done about the tail; the caller hears of the first failure.
            }
            return error;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

CLocalInfoLog::CLocalInfoLog(std::string path) : m_path(std::move(path)) {}

int CLocalInfoLog::Rotate(const std::string& path)
{
    struct stat st
    {
    };
    if (path.empty())
        return 0;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    const std::filesystem::path from(path);
    const std::filesystem::path to = from.parent_path() / RotatedName(from.filename().string());
    return plat::RenameNoReplace(path, to.string());
}

int CLocalInfoLog::CheckRotate(const std::string& path) const
{
    struct stat st
    {
    };
    if (path.empty())
        return 0;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return 0;
        // A file we cannot even look at counts as full: moving it aside lets the report go on.
        return Rotate(path);
    }
    return st.st_size >= kRotateSize ? Rotate(path) : 0;
}

// The open file (O_APPEND, held by this writer alone), or -errno.
int CLocalInfoLog::OpenForAppend()
{
    if (m_path.empty())
        m_path = plat::Folders::Join(plat::Folders::InstallDir(), "LocalInfoLog.log");
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return -errno;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        return -error;
    }
    return fd;
}

int CLocalInfoLog::WriteText(std::u16string_view text)
{
    if (const int rotate = CheckRotate(m_path); rotate != 0)
        return rotate;
    const int fd = OpenForAppend();
    if (fd < 0)
        return -fd;
    const int result = AppendWhole(fd, plat::TextCodec::Utf16ToAnsi(text));
    close(fd);
    return result;
}

int CLocalInfoLog::WriteLine(std::u16string_view text)
{
    std::u16string line(text);
    line += kCrLf;
    const std::lock_guard<std::mutex> hold(m_lock);
    return WriteText(line);
}

template <class Groups> int CLocalInfoLog::WriteGroupsOf(const Groups& groups)
{
    std::u16string text;
    for (const auto& [title, keys] : groups) {
        text.append(kSeparator).append(kCrLf).append(title).append(kCrLf);
        for (const auto& [key, value] : keys)
            text.append(key).append(kKeyGap).append(value).append(kCrLf);
        text.append(kCrLf);
    }
    const std::lock_guard<std::mutex> hold(m_lock);
    return WriteText(text);
}

int CLocalInfoLog::WriteGroups(const InfoGroupMap& groups)
{
    return WriteGroupsOf(groups);
}

int CLocalInfoLog::WriteGroups(const ProcessGroupMap& groups)
{
    return WriteGroupsOf(groups);
}
