// Conversions between UTF-8, UTF-16LE and the "ANSI code page".
//
// Narrow text is UTF-8 throughout the program. The ANSI code page is a setting that defaults to the
// locale's code set (UTF-8 on a normal desktop, where ANSI conversions are the identity and nothing is
// lost); GBK or another code page is reached through iconv only where a stored file or a peer needs it.
// Characters a code page cannot hold become its default character '?', as the callers expect; invalid
// UTF-8 becomes U+FFFD. Nothing here throws, logs or locks on the conversion path.
#pragma once

#include <string>
#include <string_view>

namespace plat {

class TextCodec
{
public:
    static std::u16string Utf8ToUtf16(std::string_view utf8);
    static std::string Utf16ToUtf8(std::u16string_view utf16);

    // The code page name iconv knows ("UTF-8", "GBK", ...). Empty restores the locale's default.
    static void SetAnsiCodePage(const std::string& name);
    static std::string AnsiCodePage();
    static bool AnsiIsUtf8();

    static std::string Utf8ToAnsi(std::string_view utf8);
    static std::string AnsiToUtf8(std::string_view ansi);
    static std::u16string AnsiToUtf16(std::string_view ansi);
    static std::string Utf16ToAnsi(std::u16string_view utf16);
    // The first bytes of an ANSI text, at most maxBytes, ending on a whole character (a fixed-size
    // field never holds half a character). In UTF-8 only the cut point moves back over continuation
    // bytes; other code pages keep whole characters while they fit.
    static std::string CutAnsi(std::string_view ansi, size_t maxBytes);

    // One UTF-8 sequence at s[i]: its length, with the code point in cp, or 0 when the bytes there are
    // not well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF are not).
    static size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);
    // Appends the UTF-8 form of cp.
    static void AppendUtf8(std::string& out, char32_t cp);

    // Any two code pages through iconv. Unconvertible input becomes '?'; returns false only when
    // iconv does not know one of the code pages (out is then empty).
    static bool Convert(const std::string& fromCodePage, const std::string& toCodePage, std::string_view in,
                        std::string& out);
};

} // namespace plat
