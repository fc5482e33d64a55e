// CLog of the maker's utility library, as the program and the engine log through it: two process-wide
// text logs (Instance and InstanceB) written line by line with a level, the source file, the line and
// the function. A namespace of its own keeps it apart from the service library's CLog.
//
// Every line is one append (O_APPEND), so several writers of one file, in one process or several,
// never interleave within a line. Past its size limit a file moves to "<path>.1" (older ones one number
// up, as many as the caller keeps). The log masks nothing: callers never hand it a secret.
#pragma once

#include <mutex>
#include <string>

namespace misc {

enum LogLevel
{
    LOG_TRACE = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERROR = 4,
    LOG_FATAL = 5,
};

class CLog
{
public:
    static CLog& Instance();
    static CLog& InstanceB();

    CLog() = default;
    ~CLog() { Close(); }
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Opens path for appending (creating it, mode 0600); lines below level are dropped. Past
    // maxSizeMB megabytes the file is rotated, keeping `backups` older files; mode 1 numbers them
    // (the only mode here). 0, or the errno of opening the file.
    int Init(const std::string& path, int level, int maxSizeMB, int mode, int backups);
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return m_path; }

    // function: "Class::Method", or a compiler's full function text, which is cut to that.
    void Write(int level, const char* file, int line, const char* function, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

private:
    void RotateLocked();

    mutable std::mutex m_lock;
    std::string m_path;
    int m_fd = -1;
    int m_level = LOG_INFO;
    long long m_maxBytes = 5LL << 20;
    int m_backups = 5;
};

} // namespace misc

// Lines into the main log (Instance) and the sync log (InstanceB).
#define TANSY_LOG(level, ...)                                                                                \
    ::misc::CLog::Instance().Write((level), __FILE_NAME__, __LINE__, __func__, __VA_ARGS__)
#define TANSY_SYNC_LOG(level, ...)                                                                           \
    ::misc::CLog::InstanceB().Write((level), __FILE_NAME__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
