// The logging library's logger object and its process-wide twin. An XLogger opened on a log of its own
// hands text lines and memory dumps to the log writer through the shared-memory ring (MemWriter.h);
// the writer program turns them into files. Every deliverable that logs compiles this library in.
#pragma once

#include "Logger/XLogLevel.h"

namespace XLOGGER {

class CMemWriter;

class XLogger
{
public:
    XLogger();
    ~XLogger();
    // Copies the writer pointer only: an open logger is not meant to be copied.
    XLogger(const XLogger& other);
    XLogger& operator=(const XLogger& other);

    // options: "Key=Value,Key=Value" written into `section` of a staging copy of `configFile` for the
    // log writer (FileName, LogFormat, BackupDays, FileSize). Returns 1 opened, 0 already open or failed.
    int Open(const char* configFile, const char* section, int rawDump, const char* options);
    // UTF-16 names, for callers that hold them so.
    int Open(const char16_t* configFile, const char16_t* section, int rawDump, const char16_t* options);

    // 0 when text is null or the logger is closed; 1 when dropped below the minimum level or handed over;
    // 0 once the process has given up writing.
    int Write(const char* text, XLogLevel level, const char* sourceFile, int line);
    // UTF-16 text, converted to UTF-8 into at most 5092 bytes.
    int Write(const char16_t* text, XLogLevel level, const char* sourceFile, int line);
    // A hex dump of the data (or the raw bytes when opened with rawDump), same results as Write.
    int Write2(const void* data, unsigned length, XLogLevel level, const char* sourceFile, int line);

    void SetLevel(XLogLevel level);
    void Close();

private:
    CMemWriter* m_pWriter = nullptr;
};

// A second process-wide writer with the same operations as an XLogger, made on first use.
int XLogOpen(const char* configFile, const char* section, int rawDump, const char* options);
int XLogWrite(const char* text, XLogLevel level, const char* sourceFile, int line);
int XLogWrite2(const void* data, unsigned length, XLogLevel level, const char* sourceFile, int line);
void XLogSetLevel(XLogLevel level);
void XLogClose();

} // namespace XLOGGER
