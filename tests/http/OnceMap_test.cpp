// The once map and the re-signing of a once-signed body (dealOpOnce): a body sent again gets a fresh
// nonce and the SHA-1 signature of the updated signing text; an entry serves one resend only.
#include "inc/http/HttpX.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cctype>
#include <cstdio>

namespace {

std::string Sha1Hex(const std::string& text)
{
    unsigned char sum[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sum);
    std::string hex;
    char digit[3];
    for (unsigned char byte : sum) {
        std::snprintf(digit, sizeof digit, "%02x", byte);
        hex += digit;
    }
    return hex;
}

TEST(OnceMapTest, MapKeepsTheFirstEntryAndDeletesOnce)
{
    const std::string body = "OnceMapTest.Keep&once=AAAAAAAAAAAA";
    CHttpX::AddOnceMap(body, "first");
    CHttpX::AddOnceMap(body, "second");
    EXPECT_EQ(CHttpX::FindOnceInMap(body), "first");
    EXPECT_EQ(CHttpX::DeleteOnceMap(body), 1u);
    EXPECT_EQ(CHttpX::DeleteOnceMap(body), 0u);
    EXPECT_EQ(CHttpX::FindOnceInMap(body), "");
}

TEST(OnceMapTest, ResendGetsAFreshNonceAndSignature)
{
    const std::string oldNonce = "ABCDEF123456";
    std::string body = "appid=7&once=" + oldNonce + "&signature=0123abcd&tail=1";
    const std::string signText = "appid=7&once=" + oldNonce + "&secretless=1";
    CHttpX::AddOnceMap(body, signText);

    CHttpX::dealOpOnce(body);

    const size_t at = body.find("&once=") + 6;
    const std::string nonce = body.substr(at, 12);
    EXPECT_NE(nonce, oldNonce);
    for (char c : nonce)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) &&
                    !std::islower(static_cast<unsigned char>(c)));
    const std::string expectedSign = "appid=7&once=" + nonce + "&secretless=1";
    EXPECT_EQ(body, "appid=7&once=" + nonce + "&signature=" + Sha1Hex(expectedSign) + "&tail=1");
    EXPECT_EQ(CHttpX::FindOnceInMap("appid=7&once=" + oldNonce + "&signature=0123abcd&tail=1"), "");

    // The entry served its resend: the next one leaves the body as it is.
    const std::string again = body;
    CHttpX::dealOpOnce(body);
    EXPECT_EQ(body, again);
}

TEST(OnceMapTest, BodiesWithoutOnceStayUntouched)
{
    std::string body = "plain=1&signature=abc";
    CHttpX::dealOpOnce(body);
    EXPECT_EQ(body, "plain=1&signature=abc");
}

} // namespace
