// One trace file of the log writer: where the options say it goes, how each record becomes a line,
// and the file's upkeep (a new file when FileSize megabytes are reached, its own files older than
// BackupDays days removed from its folder when it opens: the names FileName makes at any date and their
// continuations, nothing else).
//
// Options (from the staging configuration's section): FileName (relative names go to
// "<Documents>/Tansy/log/xlog"; %Y %m %d %H %M %S take the date of opening), LogFormat (the line
// prefix: %Y %m %d %H %M %S date and time, %N milliseconds, %P process id, %T thread id, each with an
// optional zero-padded width such as %03N), BackupDays and FileSize.
#pragma once

#include "Logger/RingLayout.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace XLOGGER {

struct tagTraceOptions
{
    std::string fileName = "Log%m%d.txt";
    std::string logFormat = "%Y/%m/%d %H:%M:%S %03N %05P %05T";
    int backupDays = 0; // 0: keep every file
    int fileSizeMb = 0; // 0: no limit
};

class CTraceFile
{
public:
    CTraceFile() = default;
    ~CTraceFile() { Close(); }
    CTraceFile(const CTraceFile&) = delete;
    CTraceFile& operator=(const CTraceFile&) = delete;

    // The options in a configuration file's section (empty section: its first); defaults for the rest.
    static tagTraceOptions ReadOptions(const std::string& configFile, const std::string& section);
    // The absolute path the FileName option names, dated with `now`.
    static std::string ResolvePath(const std::string& fileName, const tagXLogTime& now);
    // Expands a LogFormat (or a FileName's date fields) for a record's head.
    static std::string Expand(std::string_view format, const tagXLogRecordHead& head);

    bool Open(const std::string& path, const tagTraceOptions& options);
    // One line: the expanded LogFormat, a blank, the record's text, a line feed.
    void Write(const tagXLogRecordHead& head, std::string_view text);
    void Flush();
    void Close();

    const std::string& Path() const { return m_path; }

private:
    bool OpenFile(const std::string& path);
    void RemoveOldFiles() const;
    std::string PartPath(int part) const;

    tagTraceOptions m_options;
    std::string m_path;    // the path the options name
    std::string m_current; // the file being written (the path or one of its continuations)
    FILE* m_file = nullptr;
    int64_t m_size = 0;
    int m_part = 0;
};

} // namespace XLOGGER
