// Small checks of the application object that need no running program: mobile numbers and the URL
// decoding of a handed-over credential.
#include "app/Tansy.h"

#include <gtest/gtest.h>

TEST(CTansyApp, IsValidMobileNum)
{
    const struct
    {
        const wchar_t* number;
        bool valid;
    } cases[] = {
        {L"13800138000", true},   {L"19912345678", true},  {L"13491234567", false}, {L"1380013800", false},
        {L"138001380001", false}, {L"23800138000", false}, {L"1380013800a", false}, {L"", false},
        {L"13490000000", false},  {L"13500000000", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTansyApp::IsValidMobileNum(c.number), c.valid) << c.number;
}

TEST(CTansyApp, UrlDecodeTakesEachEscapeAsOneCharacter)
{
    EXPECT_EQ(CTansyApp::UrlDecode(L"a%20b+c"), L"a b+c");
    EXPECT_EQ(CTansyApp::UrlDecode(L"%e4%2F"), std::wstring(L"\x00E4/"));
    EXPECT_EQ(CTansyApp::UrlDecode(L"100%"), L"100%");
    EXPECT_EQ(CTansyApp::UrlDecode(L"%zz%4"), L"%zz%4");
}
