/*
 * Passes text and memory dumps to a CMemWriter as finished records. Open creates and connects the
 * writer, the Write functions build a CLogRecord and hand it to PutRecord, and Close disconnects
 * and deletes the writer. A null m_pWriter means closed, and each operation tests it first. The
 * UTF-16 overloads convert and then call the UTF-8 ones, so the rules live in one place. The XLog
 * functions at the end do the same work on one shared XLogger.
 */
#include "Logger/XLogger.h"

#include "Logger/LogRecord.h"
#include "Logger/MemWriter.h"
#include "platform/core/TextCodec.h"

#include <optional>
#include <string>

namespace XLOGGER {

namespace {

// Keeps null apart from "": null gives an empty optional, which OrNull turns back into null for
// the narrow Open.
std::optional<std::string> Narrow(const char16_t* text)
{
    if (!text)
        return std::nullopt;
    return plat::TextCodec::Utf16ToUtf8(text);
}

// The pointer belongs to the optional, so the caller must keep that alive until the call using it
// has returned.
const char* OrNull(const std::optional<std::string>& s)
{
    return s ? s->c_str() : nullptr;
}

} // namespace

XLogger::XLogger() = default;

XLogger::~XLogger()
{
    Close();
}

XLogger::XLogger(const XLogger& other) : m_pWriter(other.m_pWriter) {}

XLogger& XLogger::operator=(const XLogger& other)
{
    m_pWriter = other.m_pWriter;
    return *this;
}

int XLogger::Open(const char* configFile, const char* section, int rawDump, const char* options)
{
    // An open logger keeps its writer and ignores the new arguments; call Close first to switch to
    // another log.
    if (m_pWriter)
        return 0;
    auto* writer = new CMemWriter;
    if (!writer->Connect(configFile, section, rawDump, options)) {
        delete writer;
        return 0;
    }
    // Stored only once Connect has succeeded, so a set m_pWriter has been connected and a failed
    // Open can be tried again.
    m_pWriter = writer;
    return 1;
}

int XLogger::Open(const char16_t* configFile, const char16_t* section, int rawDump, const char16_t* options)
{
    const auto config = Narrow(configFile);
    const auto sect = Narrow(section);
    const auto opts = Narrow(options);
    return Open(OrNull(config), OrNull(sect), rawDump, OrNull(opts));
}

int XLogger::Write(const char* text, XLogLevel level, const char* sourceFile, int line)
{
    if (!text || !m_pWriter)
        return 0;
    // A record below the minimum level counts as handled and returns 1, before any record is
    // built.
    if (level < m_pWriter->MinLevel())
        return 1;
    CLogRecord record(level);
    record.SetText(text, sourceFile, line);
    return PutRecord(*m_pWriter, record.Data(), record.Size());
}

int XLogger::Write(const char16_t* text, XLogLevel level, const char* sourceFile, int line)
{
    if (!text || !m_pWriter)
        return 0;
    std::string narrow = plat::TextCodec::Utf16ToUtf8(text);
    if (narrow.size() > kTextMax) {
        // Keep what fits without splitting a character.
        size_t cut = kTextMax;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts
        // at kTextMax - 1, narrow[kTextMax] is its second byte, so cut steps back once to the
        // first byte and the whole character is left out. The index is valid at the start because
        // the text is longer than kTextMax.
        while (cut > 0 && (static_cast<unsigned char>(narrow[cut]) & 0xC0) == 0x80)
            --cut;
        narrow.resize(cut);
    }
    return Write(narrow.c_str(), level, sourceFile, line);
}

int XLogger::Write2(const void* data, unsigned length, XLogLevel level, const char* sourceFile, int line)
{
    if (!data || !m_pWriter)
        return 0;
    if (level < m_pWriter->MinLevel())
        return 1;
    CLogRecord record(level);
    record.SetDump(data, length, m_pWriter->RawDump() != 0, sourceFile, line);
    return PutRecord(*m_pWriter, record.Data(), record.Size());
}

void XLogger::SetLevel(XLogLevel level)
{
    if (m_pWriter)
        m_pWriter->SetMinLevel(level);
}

void XLogger::Close()
{
    if (!m_pWriter)
        return;
    m_pWriter->Disconnect();
    delete m_pWriter;
    m_pWriter = nullptr;
}

namespace {

// The second process-wide writer: made on first use and never destroyed, so that static destructors
// of the host can still write through it.
XLogger& ProcessLogger()
{
    // A local static is built once even when several threads make the first call together.
    static XLogger* logger = new XLogger;
    return *logger;
}

} // namespace

int XLogOpen(const char* configFile, const char* section, int rawDump, const char* options)
{
    return ProcessLogger().Open(configFile, section, rawDump, options);
}

int XLogWrite(const char* text, XLogLevel level, const char* sourceFile, int line)
{
    return ProcessLogger().Write(text, level, sourceFile, line);
}

int XLogWrite2(const void* data, unsigned length, XLogLevel level, const char* sourceFile, int line)
{
    return ProcessLogger().Write2(data, length, level, sourceFile, line);
}

void XLogSetLevel(XLogLevel level)
{
    ProcessLogger().SetLevel(level);
}

void XLogClose()
{
    ProcessLogger().Close();
}

} // namespace XLOGGER
