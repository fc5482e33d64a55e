// Text helpers every window and worker of the program shares: formatting, decimal and hex numbers,
// conversions between UTF-8, the "ANSI code page" and wide text, and URL encoding.
//
// Narrow text is UTF-8 unless a name says ANSI (plat::TextCodec's code page, UTF-8 by default). Wide
// text is the platform's wchar_t, one code point per unit, and never leaves the process. Text that
// does not convert becomes U+FFFD (or the code page's '?'), so a conversion never fails outright.
#pragma once

#include <cstdint>
#include <string>

// printf-style formatting; the result is as long as it needs to be.
std::string FormatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string IntToString(int value);
std::string Int64ToString(int64_t value);
// The number at the start of the text (after blanks, with an optional sign), as "%d" / "%x" read it;
// 0 when there is none. A decimal beyond the type's range gives its nearest bound; hex wraps as an
// unsigned read does.
int StringToInt(const std::string& text, bool hex = false);
int64_t StringToInt64(const std::string& text, bool hex = false);

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
std::wstring AnsiToWide(const std::string& ansi);
std::string WideToAnsi(const std::wstring& wide);

// ASCII letters and digits stay; every other byte becomes '%' and two upper-case hex digits.
std::string UrlEncode(const std::string& text);
