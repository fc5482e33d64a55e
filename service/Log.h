// CLog: the service library's own text log. Every class of the library and of the SDK facade writes
// its messages here with a level, the source file, the line and its "Class::Method" name; the file is
// rotated by size and, while the configuration's IsLogEncode is set, scrambled byte by byte (a keyless
// nibble swap: a file format, not a protection). Secrets are masked before anything is written
// (RedactSecrets), so callers may hand over request and reply texts as they are.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// Levels of CLog::Log; as the configured level, CLOG_UNKNWN writes nothing any caller sends.
enum CLogLevel
{
    CLOG_TRACE = 0,
    CLOG_DEBUG = 1,
    CLOG_INFO = 2,
    CLOG_WARN = 3,
    CLOG_ERROR = 4,
    CLOG_FATAL = 5,
    CLOG_UNKNWN = 6,
};

class CLog
{
public:
    static CLog* Instance();
    ~CLog() = default;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // -1 for a null path (nothing changes); an empty path selects the default file. A level outside
    // 0..5 is stored as 6. The last two arguments are not used.
    int Init(const char* path, int level, int maxFileSizeMB, int = 0, int = 0);
    void SetLevel(int level);
    void SetMaxLogFileSize(int megabytes);
    // 1 numbered backups (path.1 .. path.<count - 1>), 0 dated backups.
    void SetMode(int mode);
    void SetFileCount(int count);

    void Log(int level, const char* file, int line, const char* function, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

    // "Error:<code> <system text>"; 4294967295 stands for the calling thread's last error (errno).
    static std::string GetLastErrorString(unsigned long code);

private:
    CLog() = default;

    void FormatLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Log(const char* text, size_t length);
    void RenameFile();
    std::string GetLogFilePath();
    static void Encrypt(char* data, size_t length);

    std::atomic<int> m_level{CLOG_INFO};
    std::atomic<int> m_maxFileSizeMB{5};
    std::atomic<int> m_mode{1};
    std::atomic<int> m_fileCount{5};
    std::string m_path; // guarded by m_lock
    std::mutex m_lock;  // file writes, rotation and the path
};
