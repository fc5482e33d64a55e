// The service library's text log (see Log.h). Each message opens, appends to and closes the file, so
// that other processes may read it meanwhile; rotation runs under the same lock right after the write.
#include "service/Log.h"

#include "platform/core/FileIo.h"
#include "platform/core/FileOps.h"
#include "platform/core/Folders.h"
#include "platform/core/TextUtil.h"
#include "service/IConfig.h"
#include "service/Redact.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kLevelTags[] = {"[TRACE]", "[DEBUG]", "[INFO]", "[WARN]", "[ERROR]", "[FATAL]", "[UNKNWN]"};

const char* TagOf(int level)
{
    return level >= 0 && level <= 6 ? kLevelTags[level] : kLevelTags[6];
}

int ClampLevel(int level)
{
    return level >= 0 && level <= 6 ? level : CLOG_UNKNWN;
}

std::string TimeStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03u", static_cast<unsigned>(now.tv_nsec / 1000000));
    return text;
}

bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

CLog* CLog::Instance()
{
    // Never destroyed: classes log from static destructors and from threads that outlive main.
    static CLog* const instance = new CLog();
    return instance;
}

int CLog::Init(const char* path, int level, int maxFileSizeMB, int, int)
{
    if (!path)
        return -1;
    m_level = level >= 0 && level <= 5 ? level : CLOG_UNKNWN;
    m_maxFileSizeMB = maxFileSizeMB;
    std::lock_guard<std::mutex> lock(m_lock);
    m_path = path;
    if (m_path.empty())
        GetLogFilePath();
    return 0;
}

void CLog::SetLevel(int level)
{
    m_level = ClampLevel(level);
}

void CLog::SetMaxLogFileSize(int megabytes)
{
    m_maxFileSizeMB = megabytes;
}

void CLog::SetMode(int mode)
{
    m_mode = mode == 0 || mode == 1 ? mode : 0;
}

void CLog::SetFileCount(int count)
{
    m_fileCount = count >= 2 ? count : 2;
}

void CLog::Log(int level, const char* file, int line, const char* function, const char* format, ...)
{
    const int configured = m_level;
    if (configured > level)
        return;
    const int thread = static_cast<int>(::gettid());
    try {
        const std::string stamp = TimeStamp();
        va_list args;
        va_start(args, format);
        const std::string message = RedactSecrets(plat::StrFormatV(format ? format : "", args));
        va_end(args);
        if (configured > 1)
            FormatLog("%s %s\tThread[%d]\t%s:%d\r\n%s\r\n\r\n", stamp.c_str(), TagOf(level), thread,
                      file ? file : "", line, message.c_str());
        else
            FormatLog("%s %s\tThread[%d]\t%s:%d \t%s:\r\n%s\r\n\r\n", stamp.c_str(), TagOf(level), thread,
                      file ? file : "", line, function ? function : "", message.c_str());
    } catch (...) {
        try {
            FormatLog("%s %s\t%d %s:%d \t%s:\t%s", TimeStamp().c_str(), "[ERROR]", thread, __FILE__, __LINE__,
                      "CLog::Log", "Exception error,the params invalid");
        } catch (...) {
            // Nothing leaves the log front end, not even when memory has run out.
        }
    }
}

std::string CLog::GetLastErrorString(unsigned long code)
{
    const int error = code == 4294967295UL ? errno : static_cast<int>(code);
    char text[256] = {};
    const char* message = strerror_r(error, text, sizeof text);
    return "Error:" + std::to_string(code == 4294967295UL ? static_cast<unsigned long>(error) : code) + " " +
           message;
}

void CLog::FormatLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = plat::StrFormatV(format, args);
    va_end(args);
    Log(text.data(), text.size());
}

void CLog::Log(const char* text, size_t length)
{
    // Read before taking the lock: the first read fills the configuration, which may take a while.
    const bool scramble = CIConfig::GetConfigParam()->IsLogEncode != 0;
    std::vector<char> data(text, text + length);
    char lineBreak[2] = {'\r', '\n'};
    if (scramble) {
        Encrypt(data.data(), data.size());
        Encrypt(lineBreak, sizeof lineBreak);
    }

    std::lock_guard<std::mutex> lock(m_lock);
    const int fd = ::open(GetLogFilePath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // a log that cannot be opened loses the message
    if (plat::WriteAll(fd, std::string_view(data.data(), data.size())) == 0)
        plat::WriteAll(fd, std::string_view(lineBreak, sizeof lineBreak));
    ::close(fd);
    RenameFile();
}

void CLog::RenameFile()
{
    const std::string path = GetLogFilePath();
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    const int64_t limit = static_cast<int64_t>(m_maxFileSizeMB.load()) * 1048576;
    if (st.st_size <= limit)
        return;

    std::string backup;
    if (m_mode != 0) {
        const int count = m_fileCount;
        for (int k = 1; k < count && backup.empty(); ++k) {
            if (!Exists(path + "." + std::to_string(k)))
                backup = path + "." + std::to_string(k);
        }
        if (backup.empty()) {
            // All taken: drop the oldest and move the others down, so the highest number is the newest.
            ::unlink((path + ".1").c_str());
            for (int j = 2; j < count; ++j)
                plat::RenameNoReplace(path + "." + std::to_string(j), path + "." + std::to_string(j - 1));
            backup = path + "." + std::to_string(count - 1);
        }
    } else {
        const time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S",
                      &local); // no ":" so that any file system takes it
        backup = path + "." + stamp;
    }
    // Never replaces: on failure the file stays and the next message checks again.
    plat::RenameNoReplace(path, backup);
}

std::string CLog::GetLogFilePath()
{
    if (m_path.empty()) {
        // With the program's other logs in the user's log folder: an installed program's own folder
        // is not the user's to write.
        const std::string dir = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log");
        plat::Folders::MakeDirs(dir, 0700);
        m_path = plat::Folders::Join(dir, "TansySDK.log");
    }
    return m_path;
}

void CLog::Encrypt(char* data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        data[i] = static_cast<char>((b >> 4) | ((b & 0x0F) << 4));
    }
}
