// Conversions between UTF-8, UTF-16 and the ANSI code page, including the lossy and malformed cases.
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

using plat::TextCodec;

namespace {

struct CodePageGuard
{
    explicit CodePageGuard(const std::string& cp) { TextCodec::SetAnsiCodePage(cp); }
    ~CodePageGuard() { TextCodec::SetAnsiCodePage("UTF-8"); }
};

} // namespace

TEST(TextCodec, Utf8AndUtf16RoundTrip)
{
    const struct
    {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xBC", u"\u00FC"},                    // ü
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"}, // 中文
        {"\xF0\x9F\x98\x80", u"\U0001F600"},         // outside the BMP: a surrogate pair
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextCodec::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(TextCodec::Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(TextCodec, MalformedInputBecomesReplacementCharacter)
{
    EXPECT_EQ(TextCodec::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(TextCodec::Utf8ToUtf16("\xE4\xB8"), u"\uFFFD\uFFFD");     // cut-off sequence
    EXPECT_EQ(TextCodec::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");     // overlong '/'
    EXPECT_EQ(TextCodec::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD"); // lone surrogate
}

TEST(TextCodec, Utf8CodePageIsIdentity)
{
    CodePageGuard cp("utf8");
    EXPECT_TRUE(TextCodec::AnsiIsUtf8());
    const std::string s = "\xE4\xB8\xAD \xF0\x9F\x98\x80";
    EXPECT_EQ(TextCodec::Utf8ToAnsi(s), s);
    EXPECT_EQ(TextCodec::AnsiToUtf8(s), s);
}

TEST(TextCodec, GbkCodePageRoundTripsChineseAndReplacesTheRest)
{
    CodePageGuard cp("GBK");
    EXPECT_EQ(TextCodec::AnsiCodePage(), "GBK");
    const std::string zhong = "\xE4\xB8\xAD"; // 中 = D6 D0 in GBK
    EXPECT_EQ(TextCodec::Utf8ToAnsi(zhong), "\xD6\xD0");
    EXPECT_EQ(TextCodec::AnsiToUtf8("\xD6\xD0"), zhong);
    EXPECT_EQ(TextCodec::AnsiToUtf16("\xD6\xD0"), u"\u4E2D");
    // An emoji has no GBK form: the code page's default character.
    EXPECT_EQ(TextCodec::Utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");
}

TEST(TextCodec, UnknownCodePageFailsClearly)
{
    std::string out = "x";
    EXPECT_FALSE(TextCodec::Convert("NO-SUCH-CODEPAGE", "UTF-8", "abc", out));
    EXPECT_TRUE(out.empty());
}
