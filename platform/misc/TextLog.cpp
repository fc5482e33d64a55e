// The utility library's text logs (TextLog.h).
#include "platform/misc/TextLog.h"

#include "platform/core/FileIo.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace misc {

namespace {

const char* LevelName(int level)
{
    // Indexed by level, so the order must follow the constants from LOG_TRACE to LOG_FATAL. Equal
    // widths keep the lines aligned.
    static const char* const kNames[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"};
    return level >= LOG_TRACE && level <= LOG_FATAL ? kNames[level] : "?????";
}

// "Class::Method" out of a compiler's full function text ("bool Class::Method(int)").
std::string ShortName(const char* function)
{
    if (!function)
        return {};
    std::string name(function);
    // The parameters go first: in "void A::B(const char* p)" the last blank would otherwise be
    // found inside them.
    name = name.substr(0, name.find('('));
    const size_t space = name.rfind(' ');
    return space == std::string::npos ? name : name.substr(space + 1);
}

} // namespace

CLog& CLog::Instance()
{
    static CLog log;
    return log;
}

CLog& CLog::InstanceB()
{
    // A second log with its own file, level, limits and lock.
    static CLog log;
    return log;
}

int CLog::Init(const std::string& path, int level, int maxSizeMB, int /*mode*/, int backups)
{
    // Opened before anything is changed, so a failure leaves the present log running.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
    m_path = path;
    m_level = level;
    // Megabytes to bytes: 5 becomes 5242880. Zero or less keeps the limit already in force.
    m_maxBytes = maxSizeMB > 0 ? static_cast<long long>(maxSizeMB) << 20 : m_maxBytes;
    m_backups = backups > 0 ? backups : 1;
    return 0;
}

void CLog::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool CLog::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fd >= 0;
}

void CLog::Write(int level, const char* file, int line, const char* function, const char* format, ...)
{
    {
        // The lock covers only this early test, so lines are formatted without holding up other
        // threads.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_fd < 0 || level < m_level)
            return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char head[512];
    // A head longer than the buffer is cut; the message is appended in full all the same.
    std::snprintf(head, sizeof(head), "%04d-%02d-%02d %02d:%02d:%02d.%03ld %s [%ld] %s (%s:%d) ",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, now.tv_nsec / 1000000, LevelName(level),
                  static_cast<long>(syscall(SYS_gettid)), ShortName(function).c_str(), file ? file : "",
                  line);
    std::string text = head;
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy and args is left for the real
    // formatting.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const size_t at = text.size();
        // One byte more than the message, for the terminator vsnprintf writes; the second resize
        // takes it off again.
        text.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data() + at, static_cast<size_t>(n) + 1, format, args);
        text.resize(at + static_cast<size_t>(n));
    }
    va_end(args);
    text += '\n';

    std::lock_guard<std::mutex> lock(m_lock);
    // Close may have run since the first test.
    if (m_fd < 0)
        return;
    struct stat st {};
    // Rotating before the write keeps each line whole in one file. An empty file is not rotated,
    // so a line larger than the limit is still written.
    if (fstat(m_fd, &st) == 0 && st.st_size + static_cast<long long>(text.size()) > m_maxBytes &&
        st.st_size > 0)
        RotateLocked();
    plat::WriteAll(m_fd, text);
}

// Called by Write with m_lock held; it must not lock again.
void CLog::RotateLocked()
{
    // From the oldest down, so no backup is overwritten before it has moved. With 3 backups .2
    // becomes .3, .1 becomes .2, then the log becomes .1; the former .3 is lost. A rename of a
    // backup that does not exist yet just fails.
    for (int i = m_backups - 1; i >= 1; --i)
        std::rename((m_path + "." + std::to_string(i)).c_str(),
                    (m_path + "." + std::to_string(i + 1)).c_str());
    std::rename(m_path.c_str(), (m_path + ".1").c_str());
    const int fd = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // keep writing into the moved file rather than lose lines
    close(m_fd);
    m_fd = fd;
}

} // namespace misc
