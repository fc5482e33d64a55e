// The e-mail share's two rules: how the box's text splits into addresses (";" before "；") and which
// addresses pass the address rule.
#include "app/WndLinkShareByEmail.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

TEST(CWndLinkShareByEmail, SplitsAtTheAsciiSemicolonFirstThenTheFullWidthOne)
{
    struct
    {
        const char* text;
        QStringList addresses;
    } const cases[] = {
        {"", {}},
        {"  ；  ； ", {}},
        // The part before a ";" is one address, a "；" in it too.
        {";；;", {"；"}},
        {"a@b.cn", {"a@b.cn"}},
        {" a@b.cn ; c@d.cn；e@f.cn ", {"a@b.cn", "c@d.cn", "e@f.cn"}},
        // A "；" before a ";": the part up to the ";" is one address.
        {"a@b.cn；c@d.cn;e@f.cn", {"a@b.cn；c@d.cn", "e@f.cn"}},
        {"a@b.cn;;a@b.cn;", {"a@b.cn", "a@b.cn"}},
        {"x@y.cn；；z@w.cn", {"x@y.cn", "z@w.cn"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWndLinkShareByEmail::SplitAddresses(QString::fromUtf8(c.text)), c.addresses) << c.text;
}

TEST(CWndLinkShareByEmail, AddressRule)
{
    struct
    {
        std::string address;
        bool passes;
    } const cases[] = {
        {"user@example.com", true},
        {"first_last-1@mail.example.cn", true},
        {"a@b.cd", true},
        {"a@b.c.de", true},
        {std::string(240, 'a') + "@b.cn", true},
        {std::string(247, 'a') + "@b.cn", false}, // 251 bytes
        {"noatsign.com", false},
        {"user@nodot", false},
        {"a@b@c.de", false},
        {"a.b@c.de", false},
        {".a@b.cd", false},
        {"@b.cd", false},
        {"a@.cd", false},
        {"a@b..cd", false},
        {"a@b.c", false},
        {"a@b.c1", false},
        {"a@b.c_", false},
        {"a b@c.de", false},
        {"a+b@c.de", false},
        {"用户@b.cd", false},
        {"a@b.cd.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWndLinkShareByEmail::EmailAddrCheck(c.address.c_str()), c.passes) << c.address;
    EXPECT_FALSE(CWndLinkShareByEmail::EmailAddrCheck(nullptr));
}
