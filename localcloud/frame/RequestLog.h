// The local cloud's log: one line per request (and per notable event), with secrets masked, written
// to localcloud.log in the data folder and, with --verbose, to stderr.
//
// Levels: 0 errors and start/stop only; 1 one line per request; 2 also the request headers;
// 3 also request and reply bodies (cut to CMask::kMaxText bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace localcloud {

class CReply;
class CRequest;

// What the transport knows about one exchange once the reply went out.
struct CExchangeInfo
{
    std::string scheme;
    int status = 0;
    uint64_t bytesOut = 0;
    int64_t elapsedMs = 0;
    bool dropped = false;
};

class CRequestLog
{
public:
    CRequestLog() = default;
    ~CRequestLog();
    CRequestLog(const CRequestLog&) = delete;
    CRequestLog& operator=(const CRequestLog&) = delete;

    // 0, or -1 when the file cannot be opened (the log then goes to stderr only).
    int Open(const std::string& path, int level, bool echo);
    int Level() const { return m_level; }

    void Exchange(const CRequest& request, const CReply& reply, const CExchangeInfo& info);
    // A request the frame never saw (refused by the HTTP layer itself).
    void Refused(const std::string& scheme, const std::string& remote, const std::string& requestLine,
                 int status);
    void Message(int level, const std::string& text);

    // The log line of an exchange without time stamp (also used by tests).
    static std::string Describe(const CRequest& request, const CReply& reply, const CExchangeInfo& info,
                                int level);

private:
    void Write(const std::string& text);

    std::mutex m_mutex;
    FILE* m_file = nullptr;
    int m_level = 1;
    bool m_echo = false;
};

} // namespace localcloud
