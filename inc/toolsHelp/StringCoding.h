// String and encoding helpers of the service library: number and hex text, conversions between UTF-8,
// the "ANSI code page" and wide text, Unicode escapes and URL encoding. printf into a string and the
// trims are the platform's (platform/core/TextUtil.h).
//
// The server API speaks UTF-8 while the library keeps its texts in the ANSI code page; every request body
// goes through AnsiToUtf8 and every reply through Utf8ToAnsi. The code page is plat::TextCodec's setting
// (UTF-8 by default, so both are the identity and nothing is lost). Wide text is the platform's wchar_t
// (one code point per unit here) and stays inside the process. Nothing here traces, logs, locks or throws.
#pragma once

#include <string>

// Decimal, or lower-case hex of the 32-bit two's complement for IntToStr.
std::string IntToStr(int n, bool hex);
std::string LongToStr(long n, bool hex);
// Leading number of s, decimal or hex ("0x" allowed); 0 when there is none.
int StrToInt(const std::string& s, bool hex);

int HexDigitValue(char c);
bool IsHexDigit(int c);
char ToHexChar(unsigned char v);
// Two lower-case hex digits per byte.
std::string BytesToHex(const std::string& bytes);
// (n + 1) / 2 bytes; a character that is no hex digit keeps its position but adds nothing.
std::string HexToBytes(const std::string& hex);

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);
std::wstring AnsiToWide(const std::string& ansi);
std::string WideToAnsi(const std::wstring& wide);
// As AnsiToUtf8 / Utf8ToAnsi over the text up to its first zero byte.
std::string AnsiToUtf8Sz(const std::string& ansi);
std::string Utf8ToAnsiSz(const std::string& utf8);

// Resolves \uXXXX and \UXXXX (XXXX hex when hex is true, else decimal) into ANSI text; an escape with
// fewer than four characters left is copied as it stands.
std::string DecodeUnicodeEscapes(const std::string& s, bool hex);

// Letters and digits stay; every other byte becomes %XX (upper-case hex).
std::string UrlEncode(const std::string& s);
// "+" becomes a blank, %XX its byte; 0, or -1 (out unchanged) for a "%" without two hex digits.
int UrlDecode(const std::string& in, std::string& out);
