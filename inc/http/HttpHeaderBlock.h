// CHttpHeaderBlock: the transport's handling of header blocks, the "\r\n"-separated header lines that
// callers hand to CHttpX, and of the raw reply headers it hands back. Pure text work, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CHttpHeaderBlock
{
public:
    // Writes value into an existing line: from `name` (e.g. "x-deviceID:") up to the next "\r\n"
    // becomes name, one blank and value. False, and the block unchanged, when the name or its line end
    // is missing: the transport never adds a line, it only fills lines the caller's block holds.
    static bool SetValue(std::string& block, const std::string& name, const std::string& value);

    // The block as single header lines for libcurl. Empty lines are dropped; a line whose value is
    // empty ("Name:") is kept as a header with an empty value (libcurl would drop "Name:" otherwise).
    static std::vector<std::string> ToLines(const std::string& block);

    // Removes every line whose header name is `name` (any case); true when one was removed.
    static bool RemoveLine(std::string& block, const std::string& name);
    // Whether a line with that header name (any case) is present.
    static bool HasLine(const std::string& block, const std::string& name);

    // The value of header `name` (any case, surrounding blanks trimmed) in a raw reply head; the last
    // one when it appears more than once; "" when absent.
    static std::string ReplyValue(const std::string& rawHeaders, const std::string& name);
    // A raw reply head's Content-Range "bytes first-last/size" (size "*" when unknown): true with first,
    // last and total (-1 for "*"); false when the head has none or another form (such as "bytes */size"),
    // or when last comes before first or does not lie below the total.
    static bool ContentRange(const std::string& rawHeaders, int64_t& first, int64_t& last, int64_t& total);
};
