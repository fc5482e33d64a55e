// Text helpers of the engine over the platform's text codec.
#include "engine/StringUtil.h"

#include "platform/core/TextCodec.h"
#include "platform/core/TextUtil.h"

#include <cstdlib>
#include <limits>

// Formats time stamps, reads decimal numbers, replaces text and hands the UTF-16, UTF-8 and ANSI
// conversions to the platform codec. StringToInt narrows the result of StringToInt64, so both
// parse alike.
std::string FormatTimeStamp(std::time_t when, bool utc)
{
    std::tm tm{};
    if (utc)
        gmtime_r(&when, &tm);
    else
        localtime_r(&when, &tm);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as "202401".
    return plat::StrFormat("%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                           tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t StringToInt64(const std::string& text)
{
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // With no digits read, end stays at the start: "abc" gives 0, "12ab" gives 12.
    return end == text.c_str() ? 0 : static_cast<int64_t>(value); // strtoll clamps on overflow
}

int StringToInt(const std::string& text)
{
    const int64_t value = StringToInt64(text);
    // Clamped before the cast, which could not hold the value: "4294967297" gives 2147483647.
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string UnicodeToUtf8(const std::u16string& text)
{
    return plat::TextCodec::Utf16ToUtf8(text);
}

std::string UnicodeToAnsi(const std::u16string& text)
{
    return plat::TextCodec::Utf16ToAnsi(text);
}

std::u16string AnsiToUnicode(const std::string& text)
{
    return plat::TextCodec::AnsiToUtf16(text);
}

std::string& ReplaceAll(std::string& target, const std::string& replacement, const std::string& search)
{
    // An empty text is found at every position, so the loop below would never end.
    if (search.empty())
        return target;
    for (size_t pos = target.find(search); pos != std::string::npos;
         pos = target.find(search, pos + replacement.size())) {
        target.replace(pos, search.size(), replacement);
    }
    return target;
}
