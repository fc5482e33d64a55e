// CBase64: RFC 4648 vectors, the buffer sizes of the Alloc calls, the two decoders' padding rules, and
// the exact decoding of binary data.
#include "inc/toolsHelp/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The encoder's output is copied into a std::string before FreeBuffer releases the memory behind
// it, so no caller holds a pointer into the buffer. The copy stops at the first zero byte. Since
// Encode writes nothing for an empty text, the "" result depends on AllocEncodeBuffer handing out
// a buffer whose first byte is already zero.
std::string Encoded(const char* text)
{
    char* buffer = nullptr;
    EXPECT_TRUE(CBase64::AllocEncodeBuffer(text, &buffer));
    const std::string out = CBase64::Encode(text, buffer);
    CBase64::FreeBuffer(buffer);
    return out;
}

} // namespace

TEST(Base64, EncodesRfc4648Vectors)
{
    const struct
    {
        const char* text;
        const char* base64;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"pc:13800000000:token", "cGM6MTM4MDAwMDAwMDA6dG9rZW4="}, // an "Authorization:Basic " value
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded(c.text), c.base64) << c.text;

        char* buffer = nullptr;
        ASSERT_TRUE(CBase64::AllocDecodeBuffer(c.base64, &buffer));
        // The string is built from the returned count, not from a terminator, so a padded text
        // such as "Zg==" must report 1 byte, not 3.
        const int n = CBase64::DecodeBinary(c.base64, buffer);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.text);
        CBase64::FreeDecodeBuffer(buffer);
    }
}

TEST(Base64, EmptyTextWritesNothingAtAll)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(CBase64::Encode("", buffer), buffer);
    // A null text is handled like an empty one: the buffer comes back unchanged.
    EXPECT_EQ(CBase64::Encode(nullptr, buffer), buffer);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
}

TEST(Base64, DecodeBufferSizes)
{
    const struct
    {
        const char* text;
        // The size is three bytes per complete group of four characters plus three more. Seven
        // characters hold one complete group, so "QUJDREV" gets 1 * 3 + 3 = 6, the same as "QUJD".
        int size;
    } cases[] = {{"", 3}, {"QUJD", 6}, {"QUJDREVG", 9}, {"QUJDREV", 6}};
    for (const auto& c : cases) {
        char* buffer = nullptr;
        int size = 0;
        ASSERT_TRUE(CBase64::AllocDecodeBufferEx(c.text, &buffer, &size));
        EXPECT_EQ(size, c.size) << c.text;
        // The whole buffer must arrive zeroed, because Decode and DecodeBinary leave the bytes
        // beyond their output as they were.
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(buffer[i], 0);
        CBase64::FreeDecodeBuffer(buffer);
    }
}

TEST(Base64, DecodeKeepsPaddingPositionsAsZeroBytesDecodeBinaryDropsThem)
{
    const struct
    {
        const char* text;
        std::string decoded; // Decode: three bytes per group
        std::string binary;  // DecodeBinary: the data bytes only
    } cases[] = {
        {"QQ==", std::string("A\0\0", 3), "A"},
        {"QUI=", std::string("AB\0", 3), "AB"},
        {"QUJD", "ABC", "ABC"},
        {"QUJDQQ==", std::string("ABCA\0\0", 6), "ABCA"},
    };
    for (const auto& c : cases) {
        char decoded[16];
        std::memset(decoded, '#', sizeof decoded);
        EXPECT_EQ(CBase64::Decode(c.text, decoded), decoded);
        EXPECT_EQ(std::string(decoded, c.decoded.size()), c.decoded) << c.text;
        // The '#' fill acts as a guard: "QQ==" is one group, so indexes 0 to 2 are written and
        // index 3 must still be '#'.
        EXPECT_EQ(decoded[c.decoded.size()], '#') << "wrote past its groups: " << c.text;

        char binary[16];
        std::memset(binary, '#', sizeof binary);
        EXPECT_EQ(CBase64::DecodeBinary(c.text, binary), static_cast<int>(c.binary.size()));
        EXPECT_EQ(std::string(binary, c.binary.size()), c.binary) << c.text;
    }
}

TEST(Base64, TextsItCannotDecodeWriteNothing)
{
    // The first two texts have lengths that are no multiple of four, the last two a character
    // outside the alphabet. Decode checks this before writing, so even the valid first group of
    // "QUJDRE" is not stored.
    for (const char* text : {"QUJDRE", "QUJ", "QU!D", "QU D"}) {
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        CBase64::Decode(text, buffer);
        EXPECT_EQ(std::string(buffer, 8), "########") << text;
    }
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(CBase64::DecodeBinary("QU!D", buffer), 0);
    EXPECT_EQ(CBase64::DecodeBinary("", buffer), 0);
    EXPECT_EQ(CBase64::DecodeBinary("QUJDRE", buffer), 3); // the cut-off group is left out
    EXPECT_EQ(std::string(buffer, 3), "ABC");
}

TEST(Base64, ExactDecodingGivesTheBytesOrRefuses)
{
    const struct
    {
        std::string text;
        std::string bytes;
    } decoded[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"", ""},
        {"AAEA", std::string("\0\1\0", 3)}, // zero bytes are data
        {"QUJDREVG", "ABCDEF"},
    };
    for (const auto& c : decoded) {
        // The old content shows that success replaces the output instead of appending to it; the
        // empty text must leave it empty.
        std::string bytes = "old";
        EXPECT_TRUE(DecodeBase64Exactly(c.text, bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    const std::string refused[] = {
        "QUJ", "QU*D", "QQ==QUJD", "Q===", "=QUJ", "QU D", "QUJD\r\n", "QUJ\n", std::string("QU\0D", 4)};
    for (const std::string& text : refused) {
        // A refusal must leave the caller's string as it was, so the result is assigned only once
        // the whole text has proved valid.
        std::string bytes = "kept";
        EXPECT_FALSE(DecodeBase64Exactly(text, bytes)) << text;
        EXPECT_EQ(bytes, "kept") << text;
    }
}
