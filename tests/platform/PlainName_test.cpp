// The rule every module applies before a name from outside becomes one local path component.
#include "platform/core/PlainName.h"

#include <gtest/gtest.h>

#include <string>

TEST(PlainName, NamesThatMayBecomeLocalNames)
{
    for (const std::string name : {"docs", "a b", "..x", "x..", ".hidden", "名字", "a.b.c"})
        EXPECT_TRUE(plat::IsPlainName(name)) << name;
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("/"), std::string("a\\b"), std::string("a\nb"),
                                    std::string("a\x7f"), std::string("a\0b", 3), std::string("\t")})
        EXPECT_FALSE(plat::IsPlainName(name)) << name;
}
