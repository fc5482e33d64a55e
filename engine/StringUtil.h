// The engine's text helpers: time stamps, numbers, conversions between UTF-16, UTF-8 and the ANSI code
// page, and replacing every occurrence of a text. Stateless; any thread may call them. printf into a
// string is the platform's (platform/core/TextUtil.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The engine's 14-digit time stamp "%04d%02d%02d%02d%02d%02d", in local time or UTC: it names temporary
// files and conflicting folders (local) and reports modification times (UTC).
std::string FormatTimeStamp(std::time_t when, bool utc);

// The decimal number at the start of the text, as a "%d" conversion reads it (leading white space and
// a sign allowed); 0 when the text does not begin with a number. Values out of range are clamped.
int StringToInt(const std::string& text);
int64_t StringToInt64(const std::string& text);

// Conversions of the whole string, zero characters inside it included; empty when nothing converts.
std::string UnicodeToUtf8(const std::u16string& text);
std::string UnicodeToAnsi(const std::u16string& text);
std::u16string AnsiToUnicode(const std::string& text);

// Replaces every occurrence of `search` from left to right; each search resumes after the replacement
// just inserted, so a replacement is never searched again. An empty search text changes nothing.
std::string& ReplaceAll(std::string& target, const std::string& replacement, const std::string& search);
