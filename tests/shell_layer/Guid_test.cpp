// GUID text forms: the registry's braced upper-case form both ways, and the texts that are refused.
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

namespace {

// Turns one id from text into a GUID and back, then feeds in texts with a single fault each or the
// wrong shape. GuidFromString also takes the form without braces and in lower case, while
// CLSIDFromString insists on the braces.
TEST(Guid, TextFormRoundTrips)
{
    // Being constexpr, the text is parsed at compile time.
    constexpr GUID id = MakeGuid("{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}");
    EXPECT_EQ(id.Data1, 0xCB5DEC9Eu);
    EXPECT_EQ(id.Data2, 0x175E);
    EXPECT_EQ(id.Data3, 0x45DF);
    // Data4 holds the last two groups in written order, so "B647" gives its first two bytes.
    EXPECT_EQ(id.Data4[0], 0xB6);
    EXPECT_EQ(id.Data4[7], 0xE6);
    EXPECT_EQ(plat::GuidToString(id), "{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}");
    EXPECT_EQ(plat::GuidFromString("cb5dec9e-175e-45df-b647-bcbee0669fe6"), id);
    EXPECT_EQ(plat::GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, MalformedTextsAreRefused)
{
    const char* const bad[] = {
        "",
        "{}",
        "{CB5DEC9E-175E-45DF-B647-BCBEE0669FE}",   // one digit short
        "{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6",   // no closing brace
        "{CB5DEC9E_175E-45DF-B647-BCBEE0669FE6}",  // wrong separator
        "{CB5DEC9E-175E-45DF-B647-BCBEE0669FEG}",  // not hex
        "{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}x",
        "(CB5DEC9E-175E-45DF-B647-BCBEE0669FE6)",
    };
    for (const char* text : bad)
        EXPECT_FALSE(plat::GuidFromString(text)) << text;
    CLSID out{};
    EXPECT_EQ(CLSIDFromString("CB5DEC9E-175E-45DF-B647-BCBEE0669FE6", &out), CO_E_CLASSSTRING)
        << "the system's form needs the braces";
    EXPECT_EQ(CLSIDFromString("{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}", &out), S_OK);
    // A null text is a bad argument, unlike a malformed text, which is CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromString(nullptr, &out), E_INVALIDARG);
}

} // namespace
