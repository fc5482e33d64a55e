// Text helpers of the program (StringConvert.h).
#include "Public/inc/Untils/StringConvert.h"

#include "platform/core/TextCodec.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <limits>

using plat::TextCodec;

namespace {

// Reads what "%lld" / "%llx" read, clamping a decimal to [lo, hi].
int64_t LeadingNumber(const std::string& text, bool hex, int64_t lo, int64_t hi)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    // The sign is consumed here and applied at the end, so the digits add up as an unsigned
    // magnitude.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The "0x" prefix is skipped only when a hex digit follows it. For "0xg" the loop below reads
    // the "0", stops at the "x" and gives 0.
    if (hex && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(i + 2 < text.size() ? text[i + 2] : 0)))
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    const uint64_t base = hex ? 16 : 10;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (hex && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            break;
        // Tested before multiplying, because the unsigned product would wrap silently. The flag
        // decides for decimals; hex ignores it and keeps the low 64 bits.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / base)
            overflow = true;
        value = value * base + digit;
    }
    if (hex)
        return static_cast<int64_t>(negative ? 0 - value : value);
    // A negative magnitude may be one above hi: for int, "-2147483648" passes, while "-2147483649"
    // gives lo.
    if (overflow || value > static_cast<uint64_t>(hi) + (negative ? 1 : 0))
        return negative ? lo : hi;
    return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

} // namespace

std::string FormatString(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // The first pass writes nothing and returns the length. It uses up copy, so args is still
    // unread for the second pass.
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // vsnprintf needs room for its terminator, which the second resize cuts off again. A
        // failed or empty format leaves out empty.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

std::string IntToString(int value)
{
    return std::to_string(value);
}
std::string Int64ToString(int64_t value)
{
    return std::to_string(value);
}

int StringToInt(const std::string& text, bool hex)
{
    const int64_t v =
        LeadingNumber(text, hex, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Decimals are already within int here. Hex keeps its low 32 bits, so "FFFFFFFF" gives -1.
    return static_cast<int>(static_cast<uint32_t>(v));
}

int64_t StringToInt64(const std::string& text, bool hex)
{
    return LeadingNumber(text, hex, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

std::wstring Utf8ToWide(const std::string& utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const size_t n = TextCodec::DecodeUtf8(utf8, i, cp);
        // A count of 0 means that nothing could be decoded at i: U+FFFD stands in for that byte
        // and the loop moves on by one, so it cannot stall on malformed input.
        out.push_back(static_cast<wchar_t>(n ? cp : 0xFFFD));
        i += n ? n : 1;
    }
    return out;
}

std::string WideToUtf8(const std::wstring& wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        const char32_t cp = static_cast<char32_t>(w);
        // Surrogates and values above 0x10FFFF are not code points UTF-8 can carry, so they are
        // replaced before encoding.
        const bool valid = cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        TextCodec::AppendUtf8(out, valid ? cp : 0xFFFD);
    }
    return out;
}

std::wstring AnsiToWide(const std::string& ansi)
{
    return Utf8ToWide(TextCodec::AnsiToUtf8(ansi));
}
std::string WideToAnsi(const std::wstring& wide)
{
    return TextCodec::Utf8ToAnsi(WideToUtf8(wide));
}

std::string UrlEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The bytes must be unsigned: a negative char would make c >> 4 a negative index into kHex. A
    // space (0x20) becomes "%20".
    for (unsigned char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}
