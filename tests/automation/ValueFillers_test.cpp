// The text rules of the record-to-object fillers: numbers by atol's rule (saturated to 32 bits), the
// boolean that only "true" is, and texts from UTF-8 to the page's UTF-16.
#include "automation/ValueFillers.h"

#include "platform/com/BStr.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueFillers, NumbersFollowAtolAndSaturate)
{
    const struct
    {
        const char* text;
        LONG number;
    } cases[] = {
        {"42", 42},          {"  -17", -17},   {"+8", 8},         {"12abc", 12},          {"abc", 0},
        {"", 0},             {"-", 0},         {" \t9 9", 9},     {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},             {"3000000000", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"-9999999999", INT32_MIN},            {"99999999999999999999999", INT32_MAX},
        {"007", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mossel::TextToLong(c.text), c.number) << '"' << c.text << '"';
}

TEST(ValueFillers, OnlyTrueIsTrue)
{
    EXPECT_EQ(mossel::TextToBool("true"), VARIANT_TRUE);
    for (const char* text : {"True", "TRUE", "1", "true ", " true", "", "yes"})
        EXPECT_EQ(mossel::TextToBool(text), VARIANT_FALSE) << '"' << text << '"';
}

TEST(ValueFillers, TextsBecomeUtf16AndEmptyIsNotNull)
{
    BSTR empty = mossel::TextToBStr("");
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    BSTR text = mossel::TextToBStr("照片 a");
    EXPECT_EQ(plat::BStrView(text), u"照片 a");
    SysFreeString(text);
}

} // namespace
