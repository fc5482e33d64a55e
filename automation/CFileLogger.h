// Mossel's log: MOSSEL.log in the log folder, one line per call, every byte written with its two
// halves exchanged (0x41 is stored as 0x14), rotated by size into numbered older files. An ERROR also
// raises UpLoadLog = "1" in the machine hive under the program's key, which the desktop program reads
// to collect the logs. The byte swap is a file format, not a protection: nothing secret is logged.
//
// One logger per module (Instance()). It takes no lock: Mossel logs only from the script page's
// thread, and the set-source-then-log pair of the macros below relies on that.
//
//   MOSSEL_LOG_INFO("Application logout!");
//   MOSSEL_LOG_ERROR("Init UICallProxy failed!");
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

class CFileLogger
{
public:
    enum Level
    {
        kTrace,
        kDebug,
        kInfo,
        kWarn,
        kError,
        kFatal,
        kNothing, // a threshold that writes nothing
    };

    CFileLogger() = default;
    CFileLogger(const CFileLogger&) = delete;
    CFileLogger& operator=(const CFileLogger&) = delete;
    ~CFileLogger();

    static CFileLogger& Instance();

    // Keeps the threshold (outside 0..5 it becomes kNothing) and the size limit in MB, and opens path
    // for appending, creating it. 0 when the file is open, -1 when not (then nothing is written, but
    // an ERROR still raises UpLoadLog).
    int Open(const std::string& path, int threshold, int sizeLimitMB, bool rotateByCount, int fileCount);
    // The caller's source position, printed by thresholds 0 and 1 (the file name cut to 299 bytes, the
    // function name to 49).
    void SetSource(const char* file, int line, const char* function);

    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The transform of every written byte; applying it twice gives the byte back.
    static void SwapNibbles(std::string& bytes);

private:
    void Write(Level level, const char* format, va_list args);
    void Rotate();
    static void RaiseUploadFlag();

    int m_threshold = kInfo;
    int m_sizeLimitMB = 5;
    bool m_rotateByCount = true;
    int m_fileCount = 2;
    int m_line = 0;
    std::string m_sourceFile;
    std::string m_function;
    std::string m_path;
    std::FILE* m_file = nullptr;
};

// A line under a function name of the caller's choosing ("CXApplication::initInstance").
#define MOSSEL_LOG_NAMED(function, Method, ...) \
    (CFileLogger::Instance().SetSource(__FILE__, __LINE__, function), CFileLogger::Instance().Method(__VA_ARGS__))
#define MOSSEL_LOG_AT(Method, ...) MOSSEL_LOG_NAMED(__func__, Method, __VA_ARGS__)
#define MOSSEL_LOG_DEBUG(...) MOSSEL_LOG_AT(Debug, __VA_ARGS__)
#define MOSSEL_LOG_INFO(...) MOSSEL_LOG_AT(Info, __VA_ARGS__)
#define MOSSEL_LOG_ERROR(...) MOSSEL_LOG_AT(Error, __VA_ARGS__)
