/*
 * Decodes, encodes and converts text, with UTF-8 as the hub: ANSI text reaches UTF-16, and comes
 * back, through a UTF-8 string. The UTF-8 and UTF-16 steps are done by hand, while other code sets
 * go through Convert and iconv. The one piece of shared state is the code page name, kept under a
 * mutex and worked out from the environment when first asked for. Names are normalised before they
 * are stored or compared, so a plain string comparison decides whether a conversion can be
 * skipped.
 */
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <mutex>

namespace plat {

namespace {

std::mutex g_cpLock;
std::string g_codePage; // empty until first use or set

// Gives a name one spelling: "utf8" and an empty name both become "UTF-8", "gbk" becomes "GBK".
// The result is never empty, which lets an empty g_codePage mean "not worked out yet".
std::string NormaliseName(std::string name)
{
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "UTF8")
        return "UTF-8";
    return upper.empty() ? std::string("UTF-8") : upper;
}

// The code set of LC_ALL / LC_CTYPE / LANG ("zh_CN.GBK" -> GBK); UTF-8 when none names one.
std::string LocaleCodePage()
{
    // The first variable that is set and not empty decides, even if it names no code set: LC_ALL=C
    // gives UTF-8 although LANG may say zh_CN.GBK.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        std::string s(v);
        const size_t dot = s.find('.');
        if (dot == std::string::npos)
            return "UTF-8";
        std::string cs = s.substr(dot + 1);
        // Drops a modifier: "de_DE.ISO-8859-15@euro" leaves "ISO-8859-15". Without an '@', find
        // returns npos and the whole name stays.
        cs = cs.substr(0, cs.find('@'));
        return NormaliseName(cs);
    }
    return "UTF-8";
}

bool IsUtf8Name(const std::string& n)
{
    return n == "UTF-8";
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields U+FFFD and one byte.
char32_t NextUtf8(std::string_view s, size_t& i)
{
    char32_t cp = 0;
    const size_t len = TextCodec::DecodeUtf8(s, i, cp);
    if (len == 0) {
        // Skipping only one byte keeps a good character that follows a broken lead byte: E4 41
        // decodes to U+FFFD and then 'A'.
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

size_t Utf8SequenceLength(std::string_view s, size_t i)
{
    size_t j = i;
    NextUtf8(s, j);
    return j - i;
}

} // namespace

// Needs i < s.size(), as the first byte is read unchecked. When it returns 0, cp may already hold
// part of a value and must be ignored.
size_t TextCodec::DecodeUtf8(std::string_view s, size_t i, char32_t& cp)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        // Continuation bytes (80 to BF) cannot start a sequence, C0 and C1 could only start
        // overlong forms, and F5 upwards would exceed U+10FFFF.
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E4 BD A0 goes 0x4, 0x13D, 0x4F60.
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 9F BF gives 0x7FF, which fits in
    // two bytes, and F4 90 80 80 gives 0x110000.
    const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Encodes cp without checking it, so callers must pass a real code point; Utf16ToUtf8 replaces
// lone surrogates first. U+20AC becomes E2 82 AC.
void TextCodec::AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string TextCodec::Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: up to three bytes make one unit, and four bytes make two.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextUtf8(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves v = 0xF600, whose upper ten bits give D83D and lower ten DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string TextCodec::Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // The worst case is three bytes per unit; a surrogate pair takes four bytes for its two units.
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // lone surrogate
        }
        TextCodec::AppendUtf8(out, cp);
    }
    return out;
}

void TextCodec::SetAnsiCodePage(const std::string& name)
{
    std::lock_guard lock(g_cpLock);
    // An empty name reads the environment right away, not at the next use.
    g_codePage = name.empty() ? LocaleCodePage() : NormaliseName(name);
}

std::string TextCodec::AnsiCodePage()
{
    std::lock_guard lock(g_cpLock);
    if (g_codePage.empty())
        g_codePage = LocaleCodePage();
    return g_codePage;
}

bool TextCodec::AnsiIsUtf8()
{
    return IsUtf8Name(AnsiCodePage());
}

std::string TextCodec::CutAnsi(std::string_view ansi, size_t maxBytes)
{
    if (ansi.size() <= maxBytes)
        return std::string(ansi);
    if (AnsiIsUtf8()) {
        size_t cut = maxBytes;
        // ansi[cut] is the first byte left out; if it continues a character, that character must
        // go entirely. With 61 E4 BD A0 and maxBytes 3, cut moves from 3 to 1.
        while (cut > 0 && (static_cast<unsigned char>(ansi[cut]) & 0xC0) == 0x80)
            --cut;
        return std::string(ansi.substr(0, cut));
    }
    // A surrogate pair counts as one character.
    const std::u16string wide = AnsiToUtf16(ansi);
    std::string out;
    for (size_t i = 0; i < wide.size();) {
        // Checking the high half is enough, because Utf8ToUtf16 writes a low half after each one.
        const bool pair = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size();
        const std::string character = Utf16ToAnsi(wide.substr(i, pair ? 2 : 1));
        // Converting one character at a time shows its size in bytes: with two-byte GBK characters
        // and maxBytes 5, two fit and the third ends the loop.
        if (out.size() + character.size() > maxBytes)
            break;
        out += character;
        i += pair ? 2 : 1;
    }
    return out;
}

bool TextCodec::Convert(const std::string& fromCodePage, const std::string& toCodePage, std::string_view in,
                        std::string& out)
{
    out.clear();
    const std::string from = NormaliseName(fromCodePage);
    const std::string to = NormaliseName(toCodePage);
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.reserve(in.size() * 2);
    char buf[4096];
    size_t pos = 0;
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data() + pos);
        size_t srcLeft = in.size() - pos;
        char* dst = buf;
        size_t dstLeft = sizeof(buf);
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Output is kept before rc is examined, since iconv may have converted a good stretch
        // before it stopped.
        out.append(buf, sizeof(buf) - dstLeft);
        pos = in.size() - srcLeft;
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // Unconvertible or invalid input: the default character, then skip one source character.
        out += '?';
        // Skipping a whole UTF-8 sequence yields one '?' per character. After a single byte, the
        // remaining two bytes of U+4F60 would each add another.
        pos += IsUtf8Name(from) ? std::max<size_t>(1, Utf8SequenceLength(in, pos)) : 1;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf;
    size_t dstLeft = sizeof(buf);
    // With no input, iconv writes whatever a stateful code set needs to return to its initial
    // state; stateless ones add nothing.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, sizeof(buf) - dstLeft);
    iconv_close(cd);
    return true;
}

std::string TextCodec::Utf8ToAnsi(std::string_view utf8)
{
    // One copy serves both the test and the conversion, so a SetAnsiCodePage in between cannot
    // split them.
    const std::string cp = AnsiCodePage();
    if (IsUtf8Name(cp))
        return std::string(utf8);
    std::string out;
    Convert("UTF-8", cp, utf8, out);
    return out;
}

std::string TextCodec::AnsiToUtf8(std::string_view ansi)
{
    const std::string cp = AnsiCodePage();
    if (IsUtf8Name(cp))
        return std::string(ansi);
    std::string out;
    Convert(cp, "UTF-8", ansi, out);
    return out;
}

std::u16string TextCodec::AnsiToUtf16(std::string_view ansi)
{
    return Utf8ToUtf16(AnsiToUtf8(ansi));
}

std::string TextCodec::Utf16ToAnsi(std::u16string_view utf16)
{
    return Utf8ToAnsi(Utf16ToUtf8(utf16));
}

} // namespace plat
