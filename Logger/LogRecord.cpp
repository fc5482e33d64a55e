/*
 * Builds one log record in a fixed buffer: the constructor stamps the head, and one of the Set
 * methods then fills the body behind it. Each Set method starts the body anew and sets
 * m_textLength, which alone marks the end, as no terminator is stored. SetText and the hex form of
 * SetDump finish through AppendSuffix, which may cut the body to make room.
 */
#include "Logger/LogRecord.h"

#include "Logger/XLogSystem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace XLOGGER {

CLogRecord::CLogRecord(int level)
{
    tagXLogRecordHead head{};
    LocalNow(head.time);
    head.processId = CurrentProcessId();
    head.threadId = CurrentThreadId();
    head.level = (level >= 0 && level <= 4) ? static_cast<uint32_t>(level) : 1u;
    memcpy(m_buffer, &head, sizeof(head));
}

void CLogRecord::AppendSuffix(const char* sourceFile, int line)
{
    if (!sourceFile)
        return;
    char suffix[300];
    // Source names are at most 259 characters; a longer one is cut rather than overrun the record.
    const int n = snprintf(suffix, sizeof(suffix), " [%.259s %d]", sourceFile, line);
    // snprintf returns the length it wanted, or a negative value on error, so the result is held
    // to what the buffer can contain.
    const unsigned suffixLength =
        static_cast<unsigned>(std::clamp(n, 0, static_cast<int>(sizeof(suffix) - 1)));
    if (m_textLength + suffixLength >= kTextMax) {
        // With 5092 bytes of text and a 10-byte suffix the text ends at 5082, its last three bytes
        // become dots, and the suffix fills the rest.
        m_textLength = kTextMax - suffixLength;
        memcpy(Body() + m_textLength - 3, "...", 3);
    }
    memcpy(Body() + m_textLength, suffix, suffixLength);
    m_textLength += suffixLength;
}

void CLogRecord::SetText(const char* text, const char* sourceFile, int line)
{
    m_textLength = text ? static_cast<unsigned>(strnlen(text, kTextMax)) : 0;
    if (m_textLength)
        memcpy(Body(), text, m_textLength);
    AppendSuffix(sourceFile, line);
}

void CLogRecord::SetDump(const void* data, unsigned length, bool raw, const char* sourceFile, int line)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (raw) {
        m_textLength = std::min(length, kTextMax);
        if (m_textLength)
            memcpy(Body(), bytes, m_textLength);
        return;
    }
    static const char kHex[] = "0123456789ABCDEF";
    constexpr unsigned kMaxRows = kTextMax / kDumpRow; // 67 rows: 1072 bytes of data
    // Rounds up, so 17 bytes take 2 rows; no data gives no rows and leaves just the suffix.
    const unsigned rows = std::min((length + 15) / 16, kMaxRows);
    char* out = Body();
    for (unsigned r = 0; r < rows; ++r) {
        char* row = out + r * kDumpRow;
        // The blanks keep the columns of a short last row aligned.
        memset(row, ' ', kDumpRow);
        row[0] = '\r';
        row[1] = '\n';
        char offset[9];
        snprintf(offset, sizeof(offset), "0x%04X  ", r * 16);
        memcpy(row + 2, offset, 8);
        for (unsigned i = 0; i < 16 && r * 16 + i < length; ++i) {
            const unsigned char b = bytes[r * 16 + i];
            // Bytes 0 to 7 start at column 10 and bytes 8 to 15 at column 35, which leaves a wider
            // gap in the middle; the characters follow from column 60.
            char* hex = row + (i < 8 ? 10 + 3 * i : 35 + 3 * (i - 8));
            hex[0] = kHex[b >> 4];
            hex[1] = kHex[b & 15];
            row[60 + i] = (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
        }
    }
    m_textLength = rows * kDumpRow;
    AppendSuffix(sourceFile, line);
}

void CLogRecord::SetFormatted(const char* format, ...)
{
    char text[kTraceTextMax + 1];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // vsnprintf reports the uncut length, so longer text is counted as the 997 bytes really
    // stored.
    m_textLength = static_cast<unsigned>(std::clamp(n, 0, static_cast<int>(kTraceTextMax)));
    memcpy(Body(), text, m_textLength);
}

} // namespace XLOGGER
