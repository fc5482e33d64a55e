// The program's text helpers and its command line: URL encoding, numbers, conversions, the marks of
// the command line and what of it may be logged, each a table of cases.
#include "app/CommandLine.h"

#include "Public/inc/Untils/StringConvert.h"

#include <gtest/gtest.h>

// The encoding goes byte by byte, not by character: "中" is three bytes in UTF-8 and gives three
// escapes, the two GBK bytes give two. The hex digits are upper case, and even "-_.~" are escaped.
TEST(StringConvert, UrlEncodeKeepsOnlyAsciiLettersAndDigits)
{
    const struct
    {
        // std::string carries its length, so the case built with an explicit length of 2 keeps its
        // leading NUL and must come out as "%00x".
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abcXYZ019", "abcXYZ019"},
        {"a b", "a%20b"},
        {"a+b/c?d=e&f", "a%2Bb%2Fc%3Fd%3De%26f"},
        {"-_.~", "%2D%5F%2E%7E"},
        {"中", "%E4%B8%AD"},
        {"\xD6\xD0", "%D6%D0"}, // a GBK character, byte by byte
        {std::string("\0x", 2), "%00x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

// Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
// and no digits at all give 0. A decimal number out of range is held at the nearest int limit,
// whereas hex "FFFFFFFF" keeps its 32 bits and reads as -1.
TEST(StringConvert, StringToIntReadsTheLeadingNumber)
{
    const struct
    {
        std::string in;
        bool hex;
        int out;
    } cases[] = {
        {"42", false, 42},
        {"  -17xyz", false, -17},
        {"+8", false, 8},
        {"", false, 0},
        {"abc", false, 0},
        {"12ab", false, 12},
        {"2147483647", false, 2147483647},
        {"99999999999", false, 2147483647},
        {"-99999999999", false, -2147483647 - 1},
        {"ff", true, 255},
        {"0x1A", true, 26},
        {"FFFFFFFF", true, -1},
        {"zz", true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToInt(c.in, c.hex), c.out) << c.in;
    // This is 2^53 + 1, the first whole number a double cannot hold, so a detour through floating
    // point would show.
    EXPECT_EQ(StringToInt64("9007199254740993"), 9007199254740993LL);
    EXPECT_EQ(StringToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StringToInt64("123456789abc", true), 0x123456789abcLL);
    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(Int64ToString(INT64_MAX), "9223372036854775807");
}

TEST(StringConvert, ConversionsRoundTripAndReplaceWhatDoesNotConvert)
{
    const std::string text = "sync 同步 \xF0\x9F\x98\x80";
    const std::wstring wide = Utf8ToWide(text);
    // Five units for "sync ", two for the Chinese characters, one for the blank and one for the
    // emoji. This needs a 32-bit wchar_t; with 16 bits the emoji would take two units.
    EXPECT_EQ(wide.size(), 9u) << "one unit per code point";
    EXPECT_EQ(WideToUtf8(wide), text);
    EXPECT_EQ(WideToAnsi(AnsiToWide(text)), text) << "the code page is UTF-8 by default";
    EXPECT_EQ(Utf8ToWide("a\xFF"), std::wstring(L"a\xFFFD"));
    // A lone surrogate has no UTF-8 form, so U+FFFD stands in for it, here as its three bytes.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(StringConvert, FormatStringHasNoLengthLimit)
{
    EXPECT_EQ(FormatString("%s-%d", "a", 7), "a-7");
    const std::string longText(5000, 'x');
    EXPECT_EQ(FormatString("%s!", longText.c_str()), longText + "!");
}

TEST(CCommandLine, FindsItsMarksAndMasksSecretsForTheLog)
{
    // "/autorun" counts at any position and in any case, the restart mark only as the sole
    // argument. The credential is what lies between "&c=" and a following "&p=", so it stays empty
    // if "&p=" is absent or comes first. In the log text everything after "&p=" is replaced by one
    // mask, including "&t=2" and later arguments.
    const struct
    {
        std::vector<const char*> args;
        bool autoRun, restart;
        std::string credential, forLog;
    } cases[] = {
        {{}, false, false, "", ""},
        {{"/autorun"}, true, false, "", "/autorun"},
        {{"x", "/AUTORUN"}, true, false, "", "x /AUTORUN"},
        {{"Restart:Tansy"}, false, true, "", "Restart:Tansy"},
        {{"Restart:Tansy", "x"}, false, false, "", "Restart:Tansy x"},
        {{"u=1&c=CRED&p=PASS"}, false, false, "CRED", "u=1&c=***&p=***"},
        {{"u=1&c=CRED&p=PASS&t=2", "more"}, false, false, "CRED", "u=1&c=***&p=***"},
        {{"u=1&c=CRED"}, false, false, "", "u=1&c=***"},
        {{"u=1&p=PASS&c=CRED"}, false, false, "", "u=1&p=***"},
    };
    for (const auto& c : cases) {
        // Element 0 is the program name as in main(); it must not turn up in the log text, which
        // is empty for the case without arguments.
        std::vector<char*> argv{const_cast<char*>("Nimbra")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        const CCommandLine line(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.IsAutoRun(), c.autoRun) << line.Text();
        EXPECT_EQ(line.IsRestart(), c.restart) << line.Text();
        EXPECT_EQ(line.ChirrupCredential(), c.credential) << line.Text();
        EXPECT_EQ(line.ForLog(), c.forLog) << line.Text();
    }
}
