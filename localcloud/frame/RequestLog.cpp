// The local cloud's request log.
#include "localcloud/frame/RequestLog.h"

#include "localcloud/frame/Mask.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace localcloud {

namespace {

// Formats one log entry per exchange and appends it to the log file, to stderr, or to both.
// Exchange, Refused and Message check the level and hand their text to Write, which puts the time
// from Now in front and holds the mutex while it prints, so entries of different threads do not
// mix. Describe builds an exchange's text from its arguments alone and passes the target, headers
// and bodies through CMask.
std::string Now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // Write calls this before it takes the lock, so several threads can be here at once; localtime
    // would share one static result between them.
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// Bodies may be binary: control bytes are shown as '.'.
std::string Printable(const std::string& text)
{
    std::string out = text;
    // Where char is signed, bytes from 0x80 up are negative and would pass as control bytes
    // without the cast; with it, UTF-8 text stays readable.
    for (char& c : out)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
            c = '.';
    return out;
}

} // namespace

CRequestLog::~CRequestLog()
{
    if (m_file)
        std::fclose(m_file);
}

int CRequestLog::Open(const std::string& path, int level, bool echo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_level = level;
    m_echo = echo;
    // The mode makes a newly created log readable by its owner alone; a file that exists already
    // keeps its own mode.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    m_file = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (!m_file && fd >= 0)
        close(fd);
    return m_file ? 0 : -1;
}

void CRequestLog::Write(const std::string& text)
{
    const std::string line = Now() + " " + text + "\n";
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) {
        std::fputs(line.c_str(), m_file);
        // Flushed per entry, so what was logged is not lost in the stdio buffer if the process
        // dies.
        std::fflush(m_file);
    }
    // With no open file stderr is the only place left, so the entry goes there even when echo is
    // off.
    if (m_echo || !m_file)
        std::fputs(line.c_str(), stderr);
}

void CRequestLog::Message(int level, const std::string& text)
{
    if (level <= m_level)
        Write(text);
}

std::string CRequestLog::Describe(const CRequest& request, const CReply& reply, const CExchangeInfo& info,
                                  int level)
{
    // The target is masked because its query string may carry credentials: "/x?pwd=abc" is logged
    // as "/x?pwd=***(3)".
    std::string line = "[" + info.scheme + "] " + request.m_remoteAddr + " " + request.m_method + " " +
                       CMask::Text(request.m_target);
    if (!request.m_root.empty())
        line += " <" + request.m_root + ">";
    if (request.m_caller.signedIn)
        line += " account=" + request.m_caller.account;
    if (request.IgnoreEvent())
        line += " ignore-event";
    line += " -> " + std::to_string(info.status) + " " + std::to_string(info.bytesOut) + "B " +
            std::to_string(info.elapsedMs) + "ms";
    if (!reply.m_fault.empty())
        line += " fault=" + reply.m_fault;
    if (info.dropped)
        line += " dropped";
    if (level >= 2) {
        for (const auto& [name, value] : request.m_headers)
            line += "\n    > " + name + ": " + CMask::HeaderValue(name, value);
    }
    if (level >= 3) {
        // Masking comes before Printable because its patterns accept white space before a field
        // name; a carriage return already turned into '.' would keep the field after it from
        // matching.
        if (!request.m_body.empty())
            line += "\n    > body: " + Printable(CMask::Text(request.m_body));
        // A reply sent from a file has an empty m_body, so its content is not logged.
        if (!reply.m_body.empty())
            line += "\n    < body: " + Printable(CMask::Text(reply.m_body));
    }
    return line;
}

void CRequestLog::Exchange(const CRequest& request, const CReply& reply, const CExchangeInfo& info)
{
    if (m_level >= 1)
        Write(Describe(request, reply, info, m_level));
}

void CRequestLog::Refused(const std::string& scheme, const std::string& remote,
                          const std::string& requestLine, int status)
{
    if (m_level >= 1)
        Write("[" + scheme + "] " + remote + " " + CMask::Text(requestLine) + " -> " +
              std::to_string(status) + " (refused by the HTTP layer)");
}

} // namespace localcloud
