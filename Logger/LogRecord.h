// One record on its way into the ring, composed on the caller's stack (no heap on the record path):
// the head (time, process, thread, level) and the text of a Write, of a Write2 dump or of a trace line.
#pragma once

#include "Logger/RingLayout.h"

#include <string_view>

namespace XLOGGER {

class CLogRecord
{
public:
    static constexpr unsigned kDumpRow = 76;       // bytes of one dump row, 16 data bytes each
    static constexpr unsigned kTraceTextMax = 997; // trace lines are formatted into this much

    // Stamps the head now; a level outside 0..4 is recorded as 1.
    explicit CLogRecord(int level);

    // The text (at most 5092 bytes of it) and, with a source file, " [file line]". When both do not
    // fit, the text ends in "..." so that text, dots and suffix fill exactly 5092 bytes.
    void SetText(const char* text, const char* sourceFile, int line);
    // A hex dump of the data in rows of 76 bytes (at most 67 rows) with the suffix as SetText, or, when
    // raw, the first 5092 data bytes as they are without suffix.
    void SetDump(const void* data, unsigned length, bool raw, const char* sourceFile, int line);
    // printf-style text of at most 997 bytes, no suffix.
    void SetFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const void* Data() const { return m_buffer; }
    unsigned Size() const { return sizeof(tagXLogRecordHead) + m_textLength; }
    std::string_view Text() const { return {Body(), m_textLength}; }
    const tagXLogRecordHead& Head() const { return *reinterpret_cast<const tagXLogRecordHead*>(m_buffer); }

private:
    char* Body() { return reinterpret_cast<char*>(m_buffer) + sizeof(tagXLogRecordHead); }
    const char* Body() const { return reinterpret_cast<const char*>(m_buffer) + sizeof(tagXLogRecordHead); }
    // Appends " [file line]" after m_textLength bytes of body, cutting the body when needed.
    void AppendSuffix(const char* sourceFile, int line);

    unsigned m_textLength = 0;
    alignas(4) unsigned char m_buffer[kRecordMax];
};

} // namespace XLOGGER
