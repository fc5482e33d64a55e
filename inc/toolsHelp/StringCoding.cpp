// String and encoding helpers of the service library (see StringCoding.h).
#include "inc/toolsHelp/StringCoding.h"

#include "platform/core/TextCodec.h"
#include "platform/core/TextUtil.h"

#include <cctype>
#include <cstdlib>

using plat::TextCodec;

namespace {

// wchar_t holds whole code points here; UTF-16 is only the codec's working form.
std::wstring Utf16ToWide(const std::u16string& u16)
{
    std::wstring out;
    out.reserve(u16.size());
    for (size_t i = 0; i < u16.size(); ++i) {
        const char32_t hi = u16[i];
        if (hi >= 0xD800 && hi <= 0xDBFF && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 &&
            u16[i + 1] <= 0xDFFF) {
            const char32_t lo = u16[++i];
            // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400
            // + 0x200 = 0x1F600.
            out += static_cast<wchar_t>(0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00));
        } else {
            // A surrogate without its partner also comes here and is passed on unchanged.
            out += static_cast<wchar_t>(hi);
        }
    }
    return out;
}

std::u16string WideToUtf16(const std::wstring& wide)
{
    std::u16string out;
    out.reserve(wide.size());
    for (const wchar_t w : wide) {
        const auto cp = static_cast<char32_t>(w);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and lower
            // ten bits 0x200 give 0xD83D and 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else if (cp > 0x10FFFF) {
            // UTF-16 cannot express values beyond 0x10FFFF, so the replacement character takes
            // their place.
            out += u'\uFFFD';
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string UpToZero(const std::string& s)
{
    // Without a zero byte find returns npos, and substr then yields the whole string.
    return s.substr(0, s.find('\0'));
}

} // namespace

std::string IntToStr(int n, bool hex)
{
    if (hex)
        return plat::StrFormat("%x", static_cast<unsigned>(n));
    return std::to_string(n);
}

std::string LongToStr(long n, bool hex)
{
    // The number of digits follows the width of long: -1 gives sixteen f's where long has 64 bits.
    if (hex)
        return plat::StrFormat("%lx", static_cast<unsigned long>(n));
    return std::to_string(n);
}

int StrToInt(const std::string& s, bool hex)
{
    const char* begin = s.c_str();
    char* end = nullptr;
    if (hex) {
        const unsigned long long v = std::strtoull(begin, &end, 16);
        // Only the low 32 bits are kept, so "FFFFFFFF" gives -1. When end equals begin, no digit
        // was read.
        return end == begin ? 0 : static_cast<int>(static_cast<unsigned>(v));
    }
    const long long v = std::strtoll(begin, &end, 10);
    // Decimal text is cut the same way: "4294967295" gives -1. Beyond the range of long long,
    // strtoll clamps the number before the cut.
    return end == begin ? 0 : static_cast<int>(static_cast<unsigned>(v));
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsHexDigit(int c)
{
    // toupper is defined only for unsigned char values and EOF, so anything outside ASCII is
    // turned away first.
    if (c < 0 || c > 127)
        return false;
    if (c >= '0' && c <= '9')
        return true;
    const int u = std::toupper(c);
    return u >= 'A' && u <= 'F';
}

char ToHexChar(unsigned char v)
{
    // Takes a single nibble, so v must be 0 to 15; 11 gives 'B'.
    return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
}

std::string BytesToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string HexToBytes(const std::string& hex)
{
    // Rounding up gives an odd last digit a byte of its own, where it fills the high nibble: "abc"
    // becomes AB C0.
    std::string out((hex.size() + 1) / 2, '\0');
    for (size_t i = 0; i < hex.size(); ++i) {
        const int d = HexDigitValue(hex[i]);
        if (d < 0)
            continue;
        // The position in the text picks the nibble, not the number of valid digits so far, so
        // "a-" gives A0 and "-a" gives 0A.
        out[i / 2] = static_cast<char>(static_cast<unsigned char>(out[i / 2]) | (i % 2 == 0 ? d << 4 : d));
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& utf8)
{
    return Utf16ToWide(TextCodec::Utf8ToUtf16(utf8));
}

std::string WideToUtf8(const std::wstring& wide)
{
    return TextCodec::Utf16ToUtf8(WideToUtf16(wide));
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    return TextCodec::Utf8ToAnsi(utf8);
}

std::string AnsiToUtf8(const std::string& ansi)
{
    return TextCodec::AnsiToUtf8(ansi);
}

std::wstring AnsiToWide(const std::string& ansi)
{
    return Utf16ToWide(TextCodec::AnsiToUtf16(ansi));
}

std::string WideToAnsi(const std::wstring& wide)
{
    return TextCodec::Utf16ToAnsi(WideToUtf16(wide));
}

std::string AnsiToUtf8Sz(const std::string& ansi)
{
    return AnsiToUtf8(UpToZero(ansi));
}

std::string Utf8ToAnsiSz(const std::string& utf8)
{
    return Utf8ToAnsi(UpToZero(utf8));
}

std::string DecodeUnicodeEscapes(const std::string& s, bool hex)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const bool escape = s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'u' || s[i + 1] == 'U');
        if (!escape) {
            out += s[i++];
            continue;
        }
        // A cut-off escape at the end is kept as text rather than read past the end.
        if (s.size() - i < 6) {
            out.append(s, i, std::string::npos);
            break;
        }
        // The four characters go through StrToInt, so "0041" in hex and "0065" in decimal both
        // give the unit 0x41. Reading stops at the first character that is no digit, and four
        // characters without a leading number give 0.
        const auto unit = static_cast<char16_t>(StrToInt(s.substr(i + 2, 4), hex));
        out += TextCodec::Utf16ToAnsi(std::u16string(1, unit));
        i += 6;
    }
    return out;
}

std::string UrlEncode(const std::string& s)
{
    std::string out;
    // In the worst case each byte grows to three characters.
    out.reserve(s.size() * 3);
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // isalnum is asked only below 128, so bytes of multi-byte characters are escaped whatever
        // the locale. Blanks and punctuation are escaped too: "a b" gives "a%20b".
        if (b < 128 && std::isalnum(b)) {
            out += c;
            continue;
        }
        out += '%';
        out += ToHexChar(b >> 4);
        out += ToHexChar(b & 0x0F);
    }
    return out;
}

int UrlDecode(const std::string& in, std::string& out)
{
    // Input behind the first zero byte is ignored. The copy also lets in and out be the same
    // string.
    const std::string text = UpToZero(in);
    // Decoding into a string of its own is what keeps out unchanged when a bad escape ends the
    // call early.
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            result += ' ';
        } else if (c == '%') {
            // Both digits must lie within the text, so a trailing "%4" fails, while "%41" gives
            // 'A' and the index then skips the digits.
            if (i + 2 >= text.size() || !IsHexDigit(static_cast<unsigned char>(text[i + 1])) ||
                !IsHexDigit(static_cast<unsigned char>(text[i + 2])))
                return -1;
            result += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            result += c;
        }
    }
    out = result;
    return 0;
}
