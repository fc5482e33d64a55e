// The small text helpers every layer shares: printf into a string of any length, the trims with the
// characters each names, and the comparisons that ignore the case of ASCII letters only.
#include "platform/core/TextUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextUtil, StrFormatHoldsLongTexts)
{
    const std::string long3000(3000, 'z');
    EXPECT_EQ(plat::StrFormat("<%s>%d", long3000.c_str(), 7), "<" + long3000 + ">7");
    const std::string long5000(5000, 'x');
    EXPECT_EQ(plat::StrFormat("%s|%d", long5000.c_str(), 7), long5000 + "|7");
    EXPECT_EQ(plat::StrFormat("%s", ""), "");
}

TEST(TextUtil, EachTrimTakesOffTheCharactersItNames)
{
    const std::string all = " \t\r\n\v\f";
    struct Case
    {
        std::string_view (*trim)(std::string_view);
        const char* name;
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {&plat::TrimBlanks, "TrimBlanks", " \t a b \t ", "a b"},
        {&plat::TrimBlanks, "TrimBlanks", "\r\na\r\n", "\r\na\r\n"},
        {&plat::TrimBlanksAndLineEnds, "TrimBlanksAndLineEnds", " \t\r\na b\r\n\t ", "a b"},
        {&plat::TrimBlanksAndLineEnds, "TrimBlanksAndLineEnds", "\va\f", "\va\f"},
        {&plat::TrimLineSpace, "TrimLineSpace", " \t\r\v\fa b\f\v\r\t ", "a b"},
        {&plat::TrimLineSpace, "TrimLineSpace", "\na\n", "\na\n"},
        {&plat::TrimSpaces, "TrimSpaces", "  12 3  ", "12 3"},
        {&plat::TrimSpaces, "TrimSpaces", "\t1\t", "\t1\t"},
        {&plat::TrimTrailingSpaces, "TrimTrailingSpaces", "  name  ", "  name"},
        {&plat::TrimTrailingSpaces, "TrimTrailingSpaces", "name\t", "name\t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.trim(c.text), c.trimmed) << c.name << " of \"" << c.text << "\"";
    // Nothing but what a trim takes off leaves nothing; an empty text stays empty.
    for (auto trim : {&plat::TrimBlanks, &plat::TrimBlanksAndLineEnds, &plat::TrimLineSpace,
                      &plat::TrimSpaces, &plat::TrimTrailingSpaces}) {
        EXPECT_EQ(trim(""), "");
        EXPECT_EQ(trim("   "), "");
    }
    EXPECT_EQ(plat::TrimLineSpace(" \t\r\v\f"), "");
    EXPECT_EQ(plat::TrimBlanksAndLineEnds(" \t\r\n"), "");
}

TEST(TextUtil, ComparisonsIgnoreTheCaseOfAsciiLettersOnly)
{
    EXPECT_TRUE(plat::EqualsNoCase("Content-Length", "content-LENGTH"));
    EXPECT_TRUE(plat::EqualsNoCase("", ""));
    EXPECT_FALSE(plat::EqualsNoCase("Cookie", "Cookies"));
    EXPECT_FALSE(plat::EqualsNoCase("a-b", "a_b"));
    // Bytes beyond ASCII compare as they are, whatever the locale says of them.
    EXPECT_FALSE(plat::EqualsNoCase("\xC3\xA9", "\xC3\x89"));
    EXPECT_TRUE(plat::EqualsNoCase("\xC3\xA9x", "\xC3\xA9X"));
    // '@' and '`' sit next to the letters and are no letters.
    EXPECT_FALSE(plat::EqualsNoCase("@", "`"));
    EXPECT_FALSE(plat::EqualsNoCase("[", "{"));

    EXPECT_TRUE(plat::StartsWithNoCase("HTTP/1.1 200 OK", "http/"));
    EXPECT_FALSE(plat::StartsWithNoCase("HTT", "http/"));
    EXPECT_TRUE(plat::EndsWithNoCase("x-Access-TOKEN", "token"));
    EXPECT_FALSE(plat::EndsWithNoCase("ken", "token"));
    EXPECT_TRUE(plat::StartsWithNoCase("abc", ""));
    EXPECT_TRUE(plat::EndsWithNoCase("abc", ""));
}

// A name made longer than the file system takes is cut in its stem only: the tail stays whole, no
// character is cut in half, and two long stems that begin alike stay apart.
TEST(TextUtil, FitNameCutsTheStemOnlyAndKeepsLongNamesApart)
{
    EXPECT_EQ(plat::FitName("report", ".pdf"), "report.pdf");
    EXPECT_EQ(plat::FitName(std::string(251, 'a'), ".pdf"), std::string(251, 'a') + ".pdf");

    const std::string marker = "(冲突备份 2026-12-16 20：00：00).txt";
    const std::string ascii(240, 'a');
    // "é" is two bytes: 120 of them make a stem of 240 bytes whose cut falls inside a character half
    // the time.
    std::string accented;
    for (int i = 0; i < 120; ++i)
        accented += "\xC3\xA9";
    for (const std::string& stem : {ascii, accented, "x" + accented}) {
        const std::string fitted = plat::FitName(stem, marker);
        EXPECT_LE(fitted.size(), plat::kNameMaxBytes) << stem;
        EXPECT_TRUE(fitted.ends_with(marker)) << fitted;
        const std::string kept = fitted.substr(0, fitted.size() - marker.size() - 9);
        EXPECT_TRUE(stem.starts_with(kept)) << fitted;
        // A cut inside a character would leave a lead byte without its continuation.
        if (!kept.empty())
            EXPECT_NE(static_cast<unsigned char>(kept.back()) & 0xC0, 0xC0) << fitted;
    }
    EXPECT_NE(plat::FitName(ascii + "1", ".txt"), plat::FitName(ascii + "2", ".txt"));
    // A tail that leaves no room keeps only the hash of the stem.
    EXPECT_EQ(plat::FitName("abcdefghij", std::string(250, 't'), 255).size(), 259u);
}

} // namespace
