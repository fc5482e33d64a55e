// Request-head rewriting in front of cpp-httplib.
#include "localcloud/net/RequestHead.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace localcloud {

namespace {

// The length check comes first, so the loop cannot read past the end of a text shorter than
// prefix. The casts are needed because std::tolower is undefined for the negative values a plain
// char can hold.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EqualsNoCase(const std::string& text, const char* other)
{
    return text.size() == std::strlen(other) && StartsWithNoCase(text, other);
}

std::string Trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// Cuts at LF and drops one CR before it, so CRLF and bare LF heads give the same lines. A head
// ending in an empty line yields a last empty entry, which Rewrite removes.
std::vector<std::string> SplitLines(const std::string& head)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < head.size()) {
        size_t end = head.find('\n', pos);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

bool IsToken(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

// Content-Length: digits only; anything else makes the head malformed.
bool ParseLength(const std::string& value, unsigned long long& length)
{
    // With at most 19 digits the largest value, 9999999999999999999, stays below 2^64 (about
    // 1.8e19), so the sum below cannot wrap.
    if (value.empty() || value.size() > 19)
        return false;
    length = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        length = length * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

} // namespace

// out is assigned only after the last check has passed, which is what keeps it unchanged on false.
bool CRequestHead::Rewrite(const std::string& head, std::string& out)
{
    std::vector<std::string> lines = SplitLines(head);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.empty())
        return false;

    const std::string& requestLine = lines[0];
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1)
        return false;
    const std::string method = requestLine.substr(0, sp1);
    // rest keeps its leading space and the version, so a new method put in front gives a complete
    // request line: "PROPFIND /dav HTTP/1.1" without a body becomes "GET /dav HTTP/1.1".
    const std::string rest = requestLine.substr(sp1);
    if (!IsToken(method) || !StartsWithNoCase(requestLine.substr(sp2 + 1), "HTTP/"))
        return false;

    bool hasBody = false;
    std::string headers;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        // Dropping these keeps the method header appended at the end the single one of its name,
        // so a client cannot supply its own.
        if (StartsWithNoCase(name, kOrigPrefix))
            continue;
        if (EqualsNoCase(name, "Content-Length")) {
            unsigned long long length = 0;
            if (!ParseLength(value, length))
                return false;
            hasBody = hasBody || length > 0;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            // Tries each position because "chunked" may follow another coding, as in "gzip,
            // chunked". 7 is the length of the word, so a shorter value skips the loop.
            for (size_t p = 0; p + 7 <= value.size(); ++p)
                if (StartsWithNoCase(value.substr(p), "chunked"))
                    hasBody = true;
        }
        const bool rename = EqualsNoCase(name, "Range") || EqualsNoCase(name, "Content-Encoding") ||
                            EqualsNoCase(name, "Content-Type");
        headers += (rename ? std::string(kOrigPrefix) + name : name) + ": " + value + "\r\n";
    }

    // A length of 0 counts as no body: a POST with "Content-Length: 0" travels as GET, and the
    // added header still says POST. A HEAD with a body travels as POST.
    const std::string carried = hasBody ? "POST" : (method == "HEAD" ? "HEAD" : "GET");
    out = carried + rest + "\r\n" + headers + kOrigMethod + ": " + method + "\r\n\r\n";
    return true;
}

} // namespace localcloud
