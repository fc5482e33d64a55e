// Secrets never reach the local cloud's log: header values and token- or password-like fields in
// every body form the client sends are masked, everything else stays readable.
#include "localcloud/frame/Mask.h"

#include <gtest/gtest.h>

using localcloud::CMask;

namespace {

// expected is nullptr when the text must come back unchanged.
struct MaskCase
{
    const char* name;
    const char* text;
    const char* expected;
};

// Test names show the case name, not the bytes of the record.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name;
}

// The number in a mask is the length of the raw value as it stands in the text. CData counts its
// wrapping, 9 + 6 + 3 = 18; cut off after four letters it is 9 + 4 = 13; the JSON password counts
// its backslash and gives 4. In queries a value ends at &, # or a blank. tokenizer=1 stays,
// because starting like a secret name is not enough.
const MaskCase kTextCases[] = {
    {"XmlElements", "<root><user>138</user><secInfo>ABCDEF</secInfo><dycpwd>12</dycpwd></root>",
     "<root><user>138</user><secInfo>***(6)</secInfo><dycpwd>***(2)</dycpwd></root>"},
    {"XmlElementWithBlankAndAttributes", "<Token a=\"1\">xyz</Token ><pwd >p</pwd >",
     "<Token a=\"1\">***(3)</Token ><pwd >***(1)</pwd >"},
    {"CData", "<retsecinf><![CDATA[secret]]></retsecinf>", "<retsecinf>***(18)</retsecinf>"},
    {"CDataCutOff", "<token><![CDATA[secr", "<token>***(13)"},
    {"Attribute", "<a password='pw1' name=\"n\"/>", "<a password='***(3)' name=\"n\"/>"},
    {"Json", "{\"refresh_token\": \"r1\", \"account\": \"138\", \"password\":\"p\\\"q\"}",
     "{\"refresh_token\": \"***(2)\", \"account\": \"138\", \"password\":\"***(4)\"}"},
    {"QueryAndForm", "/a?user=1&token=abc&c=zz#f pwd=9&x=1",
     "/a?user=1&token=***(3)&c=***(2)#f pwd=***(1)&x=1"},
    {"AppSessionAndPass",
     "<appSessionID>S1</appSessionID><tmpTicket>T12</tmpTicket><passID>P123</passID><status>0</status>",
     "<appSessionID>***(2)</appSessionID><tmpTicket>***(3)</tmpTicket><passID>***(4)</passID>"
     "<status>0</status>"},
    {"PasswordSignIn", "/varrow/verfycode.do <root><verfycode>hunter2</verfycode><pintype>0</pintype></root>",
     "/varrow/verfycode.do <root><verfycode>***(7)</verfycode><pintype>0</pintype></root>"},
    {"OrdinaryTextStays", "<catalogID>0001</catalogID> tokenizer=1 contentName=c", nullptr},
};

class MaskText : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(MaskText, MasksSecretValuesOnly)
{
    const MaskCase& c = GetParam();
    // Falls back to the input itself for the cases without an expected text.
    EXPECT_EQ(CMask::Text(c.text), c.expected ? c.expected : c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mask, CredentialHeadersKeepOnlyTheirScheme)
{
    // The scheme word stays readable and only the 16 characters after it are counted.
    EXPECT_EQ(CMask::HeaderValue("authorization", "Basic cGM6MTM4OnRva2Vu"), "Basic ***(16)");
    // A cookie has no scheme in front, so the whole value is hidden.
    EXPECT_EQ(CMask::HeaderValue("Cookie", "ssic=abc"), "***(8)");
    EXPECT_EQ(CMask::HeaderValue("x-SKey", "k"), "***(1)");
    EXPECT_EQ(CMask::HeaderValue("X-LocalCloud-Control-Token", "ABCD"), "***(4)");
    EXPECT_EQ(CMask::HeaderValue("x-app-sessionid", "0123ABCD"), "***(8)");
    // An ordinary header passes through unchanged.
    EXPECT_EQ(CMask::HeaderValue("x-deviceID", "dev-1"), "dev-1");
}

TEST(Mask, LongTextIsCutBeforeMaskingSoNoSecretLeaks)
{
    const std::string secret(20000, 'S');
    // The filler leaves 10 characters below the limit: <token> takes 7, so 3 letters of the secret
    // survive the cut, without a closing tag. Those must still be masked, which is why the search
    // is for exactly three.
    const std::string masked =
        CMask::Text(std::string(CMask::kMaxText - 10, 'a') + "<token>" + secret + "</token>");
    EXPECT_EQ(masked.find("SSS"), std::string::npos);
    // The end of the note that tells the reader the text was cut.
    EXPECT_NE(masked.find("bytes)"), std::string::npos);
}

} // namespace
