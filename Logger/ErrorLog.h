// The logging library's own error log: where the library reports its own failures (a ring it cannot
// open, a full ring, a writer that gave up). One text file per program, "<program>Log.txt" beside the
// executable, kept to 3 MB with five numbered backups. When the program's folder cannot be written
// (an installation folder owned by root) the file goes to the data folder's "Tansy/log" instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace XLOGGER {

class CErrorLog
{
public:
    static constexpr int64_t kRotateSize = 3145728;
    static constexpr int kBackups = 5;
    static constexpr size_t kTextLimit = 512;

    // A log on the given file; the process-wide one is Instance().
    explicit CErrorLog(std::string path);
    ~CErrorLog();
    CErrorLog(const CErrorLog&) = delete;
    CErrorLog& operator=(const CErrorLog&) = delete;

    // Made on first use, never destroyed, so that reports from static destructors still land.
    static CErrorLog& Instance();
    // "<folder>/<program>Log.txt" for the running program, or its data-folder fallback.
    static std::string DefaultPath();

    // One line "yyyy/mm/dd hh:mm:ss mmm text [file line]\r\n"; texts of 512 bytes or more are cut.
    void Report(const char* text, const char* sourceFile, int line, bool flush);
    void Flush();
    // Moves the log to another file (empty: back to DefaultPath()); hosts and tests use it.
    void SetPath(const std::string& path);
    std::string Path() const;

private:
    bool OpenLocked();
    void RotateLocked();
    std::string BackupPath(int k) const;

    mutable std::mutex m_lock;
    std::string m_path;
    FILE* m_file = nullptr;
    int64_t m_size = 0;
    int m_backupCount = -1; // -1: not looked at yet
};

// One line in the process's error log.
void ReportError(const char* text, const char* sourceFile, int line, int flush);
inline void ReportError(const std::string& text, const char* sourceFile, int line, int flush)
{
    ReportError(text.c_str(), sourceFile, line, flush);
}
// The system's text for an errno value, or "HRESULT:<code>" when it has none.
std::string SystemErrorText(int code);

} // namespace XLOGGER
