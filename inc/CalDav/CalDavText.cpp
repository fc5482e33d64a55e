// Text helpers of the CalDAV client.
#include "inc/CalDav/CalDavText.h"

#include "Logger/FuncTrace.h"
#include "inc/toolsHelp/StringCoding.h"

namespace {

// RFC 5545 lines are at most 75 octets without the line end; a continuation's blank counts.
constexpr size_t kFoldOctets = 75;

bool IsControl(char c)
{
    // Plain char may be signed, and then bytes from 0x80 up would be negative, compare below 0x20
    // and make every non-ASCII uid count as holding a control character.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// %XX resolved; a "%" without two hex digits stays as it is. A "+" is a plus in a path.
std::string DecodePercent(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            // Skips the two digits, so decoded output is not scanned again: "%2541" gives "%41",
            // not "A".
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::string ParseUid(const std::string& href)
{
    XLOG_FUNC_TRACE("ParseUid");
    const size_t slash = href.rfind('/');
    const size_t suffix = href.find(".ics");
    if (slash == std::string::npos || suffix == std::string::npos || slash >= suffix)
        return std::string();
    // Decoding comes after the cut, so a "%2F" inside the name cannot act as a path separator. For
    // "/cal/a%20b.ics" the slash is at 4 and the suffix at 10; the five characters between them
    // decode to "a b".
    return DecodePercent(href.substr(slash + 1, suffix - slash - 1));
}

std::string TransferDescription(const std::string& text)
{
    XLOG_FUNC_TRACE("TransferDescription");
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
        case ',':
        case ';':
            out += '\\';
            out += c;
            break;
        case '\r':
            // Takes CR LF as a pair; otherwise the LF would add a second "\n" on the next pass.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\\n";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string NameOfNamespace(const std::string& reply, const std::string& quotedUri)
{
    XLOG_FUNC_TRACE("NameOfNamespace");
    const size_t at = reply.find(quotedUri);
    // The text up to the declaration's name: "... xmlns:D" (the "=" before the URI left out).
    const std::string before = at == std::string::npos ? reply : reply.substr(0, at == 0 ? 0 : at - 1);
    // Must run before the colon search: a default declaration has no colon of its own, so rfind
    // would pick up one from earlier in the reply.
    if (at != std::string::npos && before.size() >= 5 && before.compare(before.size() - 5, 5, "xmlns") == 0)
        return std::string();
    const size_t colon = before.rfind(':');
    return colon == std::string::npos ? before : before.substr(colon + 1);
}

std::string PrefixedName(const std::string& prefix, const char* local)
{
    return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

namespace caldav {

bool UsableUid(const std::string& uid)
{
    if (uid.empty())
        return false;
    for (const char c : uid) {
        if (c == '/' || IsControl(c))
            return false;
    }
    return true;
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string QuotedEtag(const std::string& etag)
{
    // The minimum lengths keep one quote from serving as both the opening and the closing one: a
    // lone " or W/" still gets wrapped.
    const bool strong = etag.size() >= 2 && etag.front() == '"';
    const bool weak = etag.size() >= 4 && etag.compare(0, 3, "W/\"") == 0;
    if ((strong || weak) && etag.back() == '"')
        return etag;
    return "\"" + etag + "\"";
}

std::string FoldContentLine(const std::string& line)
{
    if (line.size() <= kFoldOctets)
        return line;
    std::string out;
    out.reserve(line.size() + line.size() / 25);
    size_t from = 0;
    size_t room = kFoldOctets;
    while (line.size() - from > room) {
        // The loop condition keeps cut inside line, so line[cut] is readable. 160 ASCII octets
        // split into 75, 74 and 11. With three-byte characters a continuation line backs up from
        // 74 to 72, which is 24 whole characters.
        size_t cut = from + room;
        // Back up to the start of a character; a run of continuation bytes never fills a line.
        while (cut > from + 1 && IsUtf8Continuation(line[cut]))
            --cut;
        out.append(line, from, cut - from);
        out += "\r\n ";
        from = cut;
        // The leading blank uses one of the 75 octets.
        room = kFoldOctets - 1;
    }
    out.append(line, from, std::string::npos);
    return out;
}

} // namespace caldav
