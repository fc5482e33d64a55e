// String and encoding helpers: URL and hex forms, Unicode escapes (including a cut-off tail), numbers,
// and the code-page conversions with a code page that cannot hold a character.
#include "inc/toolsHelp/StringCoding.h"

#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

namespace {

struct CodePageGuard
{
    explicit CodePageGuard(const std::string& cp) { plat::TextCodec::SetAnsiCodePage(cp); }
    ~CodePageGuard() { plat::TextCodec::SetAnsiCodePage("UTF-8"); }
};

} // namespace

TEST(StringCoding, UrlEncodeAndDecode)
{
    EXPECT_EQ(UrlEncode("a b/\xC3\xBC"), "a%20b%2F%C3%BC");
    EXPECT_EQ(UrlEncode(std::string("a\0-", 3)), "a%00%2D");

    const struct
    {
        std::string in;
        int result;
        std::string out;
    } cases[] = {
        {"a+b%41", 0, "a bA"},
        {"%2f%2F", 0, "//"},
        {"abc%4", -1, "untouched"},
        {"abc%", -1, "untouched"},
        {"%G1", -1, "untouched"},
        {"%1G", -1, "untouched"},
        {std::string("ab\0%G1", 6), 0, "ab"}, // only the text up to its first zero byte counts
    };
    for (const auto& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(UrlDecode(c.in, out), c.result) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(StringCoding, HexForms)
{
    EXPECT_EQ(BytesToHex(std::string("\x00\xAB", 2)), "00ab");
    EXPECT_EQ(HexToBytes("0aB"), std::string("\x0A\xB0", 2));
    EXPECT_EQ(HexToBytes("0x1F"), std::string("\x00\x1F", 2)); // "x" keeps its place but adds nothing
    EXPECT_EQ(HexToBytes(""), "");
    EXPECT_EQ(HexDigitValue('g'), -1);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_TRUE(IsHexDigit('e'));
    EXPECT_FALSE(IsHexDigit('g'));
    EXPECT_FALSE(IsHexDigit(0xC1)); // above 127, never a digit in any code page
    EXPECT_EQ(ToHexChar(11), 'B');
}

TEST(StringCoding, Numbers)
{
    EXPECT_EQ(IntToStr(-1, true), "ffffffff");
    EXPECT_EQ(IntToStr(255, true), "ff");
    EXPECT_EQ(IntToStr(-42, false), "-42");
    EXPECT_EQ(LongToStr(1234567890123L, false), "1234567890123");
    EXPECT_EQ(StrToInt("zz", true), 0);
    EXPECT_EQ(StrToInt("zz", false), 0);
    EXPECT_EQ(StrToInt("ff", true), 255);
    EXPECT_EQ(StrToInt(" -12x", false), -12);
    EXPECT_EQ(StrToInt("ffffffff", true), -1);
}

TEST(StringCoding, UnicodeEscapes)
{
    const struct
    {
        std::string in;
        bool hex;
        std::string out;
    } cases[] = {
        {"\\u4e2d\\n", true, "\xE4\xB8\xAD\\n"},
        {"a\\U0041b", true, "aAb"},
        {"\\u0065", false, "A"},    // decimal 65
        {"x\\u4e", true, "x\\u4e"}, // a cut-off escape stays as it is, nothing read past the end
        {"x\\u", true, "x\\u"},
        {"\\", true, "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUnicodeEscapes(c.in, c.hex), c.out) << c.in;
}

TEST(StringCoding, Conversions)
{
    const std::string text = "\xE4\xB8\xAD\xF0\x9F\x98\x80x"; // U+4E2D, U+1F600, x
    EXPECT_EQ(Utf8ToWide(text), std::wstring(L"\u4E2D\U0001F600x"));
    EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
    EXPECT_EQ(Utf8ToAnsi(text), text); // the default code page is UTF-8: nothing is lost
    EXPECT_EQ(AnsiToUtf8(text), text);
    EXPECT_EQ(AnsiToUtf8Sz(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(Utf8ToAnsi(std::string("ab\0cd", 5)), std::string("ab\0cd", 5));

    CodePageGuard gbk("GBK");
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "\xD6\xD0");
    EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?"); // not in the code page: its default character
    EXPECT_EQ(AnsiToWide("\xD6\xD0"), std::wstring(L"\u4E2D"));
    EXPECT_EQ(WideToAnsi(L"\u4E2D"), "\xD6\xD0");
    EXPECT_EQ(Utf8ToAnsiSz(std::string("\xE4\xB8\xAD\0x", 5)), "\xD6\xD0");
}
