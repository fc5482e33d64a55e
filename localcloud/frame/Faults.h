// Fault injection for tests: rules that make a named interface misbehave for its next requests.
//
// A rule names a path (exact, or a prefix when it ends in '*') and optionally the root element of
// the XML body, and one action:
//   status       answer an HTTP status (body: the rule's body, else empty)
//   result       answer HTTP 200 with <result resultCode="code" desc="..."/>
//   cut          answer as usual, but close the connection after `bytes` bytes of the reply body
//   cut-request  read `bytes` bytes of the request body, then close the connection (uploads);
//                matched by path only; with `ms` the connection is held that long before it closes
//   delay        wait `ms`, then answer as usual
//   drop         close the connection without any reply
//   garbage      answer HTTP 200 with a body that is not XML (the rule's body, else a fixed one)
//   ignore-range answer as usual, but as if the request had no Range (200 with the whole body), as
//                servers without range support do
//   gzip         answer as a server that compresses: when the request accepts gzip, its Range is
//                ignored and the reply goes out packed whole (Content-Encoding: gzip)
//   slow         answer as usual, but the body goes out in pieces of `bytes` bytes, `ms` apart
//   corrupt      answer as usual, but every byte of the body goes out flipped (same length, same
//                headers), as a faulty disk or proxy would deliver it
//   overlong-range  answer as usual, but a 206's body runs `bytes` bytes past the end its Content-Range
//                names (the bytes that follow in the file, then 'x'; Content-Length counts them), as a
//                broken server or proxy sends it
// `ms` delays every action, not only delay (slow: the head, then each further piece). A rule applies to the
// next `count` matching requests, or until the rules are cleared when count is 0; with `skip` the first
// `skip` matching requests pass untouched before it applies (a transfer cut after N parts).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

enum class EFaultAction
{
    Status,
    Result,
    Cut,
    CutRequest,
    Delay,
    Drop,
    Garbage,
    IgnoreRange,
    Gzip,
    Slow,
    Corrupt,
    OverlongRange,
};

struct CFault
{
    int64_t id = 0;
    std::string path{};
    std::string root{};
    EFaultAction action = EFaultAction::Status;
    int status = 500;
    int resultCode = 0;
    std::string desc{};
    int64_t bytes = 0;
    int delayMs = 0;
    std::string body{};
    int count = 1;
    int skip = 0;
    int hits = 0;
};

class CFaults
{
public:
    // The rule's id.
    int64_t Add(CFault fault);
    void Clear();
    std::vector<CFault> List() const;

    // The first rule for this request, with one use consumed. CutRequest rules are returned only when
    // requestCut is true (the transport asks before it reads a body), all others only when it is false.
    std::optional<CFault> Take(const std::string& path, const std::string& root, bool requestCut);
    // Whether a rule names a root element for this path (the router then parses the body to match it).
    bool WantsRoot(const std::string& path) const;

    static bool ParseAction(const std::string& name, EFaultAction& action);
    static const char* ActionName(EFaultAction action);
    // The body of a garbage reply without a body of its own: bytes no XML reader accepts.
    static std::string DefaultGarbage();

private:
    static bool PathMatches(const std::string& pattern, const std::string& path);

    mutable std::mutex m_mutex;
    std::vector<CFault> m_rules;
    int64_t m_nextId = 1;
};

} // namespace localcloud
