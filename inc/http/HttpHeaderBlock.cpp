// Header-block text handling of the transport (see HttpHeaderBlock.h).
#include "inc/http/HttpHeaderBlock.h"

#include "inc/toolsHelp/StringCoding.h"
#include "platform/core/TextUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The header name of one line (text before its first ':'), trimmed; "" when there is no ':'.
std::string NameOf(const std::string& line)
{
    const size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : std::string(plat::TrimBlanks(line.substr(0, colon)));
}

// An empty name matches nothing. NameOf gives "" for a line without a colon, such as the status
// line "HTTP/1.1 200 OK", so those lines are passed over.
bool SameName(const std::string& a, const std::string& b)
{
    return !a.empty() && plat::EqualsNoCase(a, b);
}

// Splits at "\n", dropping a "\r" before it; the last line may lack its end.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        // Without a final "\n", end is text.size(), so pos lands one past it and the loop stops.
        pos = end + 1;
    }
    return lines;
}

} // namespace

// A case-sensitive substring search for the first occurrence anywhere in the block, unlike the
// name comparison of RemoveLine and HasLine. Callers therefore pass the name with its colon:
// "x-deviceID:" with value "42" turns "x-deviceID: old" into "x-deviceID: 42".
bool CHttpHeaderBlock::SetValue(std::string& block, const std::string& name, const std::string& value)
{
    const size_t start = block.find(name);
    if (name.empty() || start == std::string::npos)
        return false;
    const size_t end = block.find("\r\n", start + name.size());
    if (end == std::string::npos)
        return false;
    // The replaced span stops before the "\r\n", so the line end survives and the following lines
    // stay separate.
    block.replace(start, end - start, name + " " + value);
    return true;
}

std::vector<std::string> CHttpHeaderBlock::ToLines(const std::string& block)
{
    std::vector<std::string> out;
    for (std::string& line : SplitLines(block)) {
        if (plat::TrimBlanks(line).empty())
            continue;
        const size_t colon = line.find(':');
        // A line such as "Accept: " goes out as "Accept;". A line without any colon skips this
        // branch and is passed on as it stands.
        if (colon != std::string::npos && plat::TrimBlanks(line.substr(colon + 1)).empty()) {
            // libcurl sends "Name;" as a header with an empty value.
            out.push_back(line.substr(0, colon) + ";");
            continue;
        }
        out.push_back(std::move(line));
    }
    return out;
}

bool CHttpHeaderBlock::RemoveLine(std::string& block, const std::string& name)
{
    std::string kept;
    bool removed = false;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = block.find('\n', pos);
        // The line keeps its "\n" here, so the remaining lines are copied byte for byte and the
        // block stays correctly separated.
        end = end == std::string::npos ? block.size() : end + 1;
        const std::string line = block.substr(pos, end - pos);
        if (SameName(NameOf(line), name))
            removed = true;
        else
            kept += line;
        pos = end;
    }
    if (removed)
        block = std::move(kept);
    return removed;
}

bool CHttpHeaderBlock::HasLine(const std::string& block, const std::string& name)
{
    for (const std::string& line : SplitLines(block)) {
        if (SameName(NameOf(line), name))
            return true;
    }
    return false;
}

std::string CHttpHeaderBlock::ReplyValue(const std::string& rawHeaders, const std::string& name)
{
    std::string value;
    for (const std::string& line : SplitLines(rawHeaders)) {
        // The loop runs on after a match, which lets a later header replace an earlier one. Only
        // the first colon splits the line, so a value such as a URL keeps its own colons.
        if (SameName(NameOf(line), name))
            value = plat::TrimBlanks(line.substr(line.find(':') + 1));
    }
    return value;
}

// For "bytes 100-199/500" the three outputs are 100, 199 and 500. They are written while parsing,
// so after false they may hold part of a rejected header and must not be used.
bool CHttpHeaderBlock::ContentRange(const std::string& rawHeaders, int64_t& first, int64_t& last,
                                    int64_t& total)
{
    const std::string value = ReplyValue(rawHeaders, "Content-Range");
    if (strncasecmp(value.c_str(), "bytes ", 6) != 0)
        return false;
    const char* at = value.c_str() + 6;
    while (*at == ' ')
        ++at;
    // A decimal number without sign that fits, then the character that must follow it.
    const auto number = [&at](int64_t& out, char follows) {
        // strtoll would accept leading blanks and a sign, so a digit is demanded first.
        if (!std::isdigit(static_cast<unsigned char>(*at)))
            return false;
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(at, &end, 10);
        if (errno == ERANGE || *end != follows)
            return false;
        out = n;
        // Steps over the separator, but stays on the terminating zero when that is what had to
        // follow, so the pointer does not leave the value.
        at = end + (follows != '\0' ? 1 : 0);
        return true;
    };
    if (!number(first, '-') || !number(last, '/') || last < first)
        return false;
    total = -1;
    if (std::strcmp(at, "*") == 0)
        return true;
    // Positions count from zero and last is inclusive: with a total of 500 the highest valid last
    // is 499.
    return number(total, '\0') && last < total;
}
