// Version texts as the upgrade decision compares them: dotted parts compared as integers, texts of
// different lengths told apart, and what atoi makes of empty and non-numeric parts.
#include "app/Tansy.h"

#include <gtest/gtest.h>

TEST(CompareVersion, ComparesPartsAsIntegers)
{
    const struct
    {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"2.6.0.23", "2.6.0.23", 0},  {"2.6.0.24", "2.6.0.23", 1},
        {"2.6.0.23", "2.6.0.24", -1}, {"2.6.0.23", "2.6.1", -2},
        {"10.0", "9.9", 1},           {"", "0", 0},
        {"2.x.0", "2.0.0", 0},        {"3", "", 1},
        {"1.2.", "1.2.0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTansyApp::CompareVersion(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(CompareVersion, SplitKeepsEveryPieceTheLastEmptyOneToo)
{
    EXPECT_EQ(CTansyApp::SplitString("", '.'), std::vector<int>{0});
    EXPECT_EQ(CTansyApp::SplitString("2.6.", '.'), (std::vector<int>{2, 6, 0}));
    EXPECT_EQ(CTansyApp::SplitString("12a.b7", '.'), (std::vector<int>{12, 0}));
}
