// CAas without a server: the proof of the password, the decoding of sign-in replies (enciphered
// here with libcrypto as the server does) into the session, failures that must keep the previous
// session, where token and address come from in both login types, the hand-over, and the
// re-initialisation of the server classes that every success ends in.
#include "Probes.h"
#include "support/ServerTestEnv.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IUser.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "support/TempDir.h"

#include <cstdio>

namespace {

const std::string kUser = "13800138000";
const std::string kPassword = "correct horse";

// AES-128-ECB with PKCS#7 padding, as uppercase (or lowercase) hex.
std::string Encipher(const std::string& plain, const std::string& key, bool upper = true)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // ECB takes no IV, hence the last nullptr. The call reads 16 bytes from key.data(), whatever
    // the string's length, so a caller must pass at least 16.
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nullptr);
    // Padding adds between 1 and 16 bytes, so one extra block is room enough: 40 bytes of text
    // reserve 56 and fill 48.
    std::string out(plain.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    // The padded last block goes right behind the n bytes already written; n + tail is then the
    // true length, and the spare bytes are cut off below.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    // The type must be unsigned: a negative char would shift to a negative index into digits.
    for (unsigned char c : out) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Builds a reply as ParseLoginRet accepts it in account mode. The key is the first 16 characters
// of the digest's hex text, used as they stand and not decoded to bytes. Passing another password
// gives a well-formed reply under a different key.
std::string SessionReply(const std::string& token, const std::string& address, bool upper = true,
                         const std::string& password = kPassword)
{
    const std::string key = servertest::Md5Hex(password).substr(0, 16);
    return Encipher("<root><retsecinf>" + token + "</retsecinf><appAddress>" + address +
                        "</appAddress></root>",
                    key, upper);
}

// CAas is used through static calls, so its state outlives a test. SetUp therefore puts back the
// login type, the addresses, the app session id and the attempt's account, but does not clear the
// token: a test that needs a known session first parses a good reply.
class AasSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        servertest::WriteConfig("OseServer=http://ose.example\nOseHttpsServer=https://ose.example\n");
        servertest::RememberSecret(servertest::Md5Hex(kPassword));
        // The key is remembered apart from the digest, because a log holding only these 16
        // characters would not match the full 32.
        servertest::RememberSecret(servertest::Md5Hex(kPassword).substr(0, 16));
        servertest::RememberSecret(kToken1);
        servertest::RememberSecret(kToken2);
        CAas::SetLoginType(1);
        CAas::InitAas("", "https://aas.example", "", "", 0);
        // The hand-over test leaves an id behind, and in login type 0 a non-empty id switches
        // GetAppAddress to the HTTPS server.
        CAas::SetAppSessionID("");
        CAas::SetUserPsw(kUser, kPassword);
    }

    const std::string kToken1 = "first-token-0123456789";
    const std::string kToken2 = "second-token-9876543210";
};

// The proof is the MD5 of account, password digest and random code joined in that order, with a
// given strSecInfo put in front.
TEST_F(AasSession, ProofOfThePassword)
{
    tagLoginParam param;
    param.strUser = kUser;
    param.strRandom = "4711";
    const std::string proof = CAasProbe::SecInfo(param);
    EXPECT_EQ(proof, servertest::Md5Hex(kUser + servertest::Md5Hex(kPassword) + "4711"));
    // Asking again must give the same text. Had the first call left its result in
    // param.strSecInfo, it would be mixed in here.
    EXPECT_EQ(CAasProbe::SecInfo(param), proof);

    param.strRandom = "4712";
    EXPECT_NE(CAasProbe::SecInfo(param), proof);
    param.strRandom = "4711";
    param.strSecInfo = "given";
    EXPECT_EQ(CAasProbe::SecInfo(param),
              servertest::Md5Hex("given" + kUser + servertest::Md5Hex(kPassword) + "4711"));
}

TEST_F(AasSession, EncipheredReplyBecomesTheSessionOfEveryServerClass)
{
    ASSERT_EQ(CAas::ParseLoginRet(SessionReply(kToken1, "http://cloud.example:8080")), 0);
    EXPECT_EQ(CAas::GetToken(), kToken1);
    EXPECT_EQ(CAas::GetAppAddress(), "http://cloud.example:8080");
    const tagServerBlock block = CServerBlockProbe::IUser();
    EXPECT_TRUE(block.m_bIsInit);
    EXPECT_EQ(block.m_strUser, kUser);
    EXPECT_EQ(block.m_strOseUrl, "http://cloud.example:8080");

    // A second success replaces the first; lower-case hex reads the same bytes.
    ASSERT_EQ(CAas::ParseLoginRet(SessionReply(kToken2, "http://second.example", false)), 0);
    EXPECT_EQ(CAas::GetToken(), kToken2);
    EXPECT_EQ(CServerBlockProbe::IUser().m_strOseUrl, "http://second.example");
}

TEST_F(AasSession, FailuresKeepThePreviousSession)
{
    ASSERT_EQ(CAas::ParseLoginRet(SessionReply(kToken1, "http://cloud.example")), 0);
    // A good reply with a different token and address: the cases cut from it fail only through
    // their damage, and a wrongly accepted one would show in the checks.
    const std::string cipher = SessionReply(kToken2, "http://other.example");
    struct tagCase
    {
        const char* what;
        std::string reply;
        int expected;
    };
    // A numeric refusal is passed on as it is, but a refusal reading 0 must become -1, or the
    // caller would take it for success. Hex of whole blocks has a length divisible by 32, so
    // dropping one character makes it odd, while dropping two leaves valid hex that is one byte
    // short of a block. The run of G keeps the length, so only the digits are wrong.
    const tagCase cases[] = {
        {"empty reply", "", -1},
        {"server refusal", "<root><return>9432</return></root>", 9432},
        {"refusal that reads 0", "<root><return>0</return></root>", -1},
        {"refusal without a number", "<root><return>no</return></root>", -1},
        {"transport error text", "-17", -1},
        {"odd length", cipher.substr(1), -1},
        {"not hex", std::string(cipher.size(), 'G'), -1},
        {"partial block", cipher.substr(0, cipher.size() - 2), -1},
        {"other password's key", SessionReply(kToken2, "http://other.example", true, "other password"), -1},
    };
    // The session is not renewed between cases, so all of them run against the one set up above.
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CAas::ParseLoginRet(c.reply), c.expected);
        EXPECT_EQ(CAas::GetToken(), kToken1);
        EXPECT_EQ(CAas::GetAppAddress(), "http://cloud.example");
        EXPECT_EQ(CServerBlockProbe::IUser().m_strOseUrl, "http://cloud.example");
    }
}

TEST_F(AasSession, AnotherAccountJoinsTheSessionOnlyWhenTheServerSaysYes)
{
    ASSERT_EQ(CAas::ParseLoginRet(SessionReply(kToken1, "http://cloud.example")), 0);
    const std::string other = "13900139000";
    const std::string otherPassword = "battery staple";
    servertest::RememberSecret(servertest::Md5Hex(otherPassword));
    servertest::RememberSecret(servertest::Md5Hex(otherPassword).substr(0, 16));
    // This only registers an attempt. The session keeps its account, token and address until a
    // reply to the attempt is accepted.
    CAas::SetUserPsw(other, otherPassword);

    // The attempt is proven with its own password, and is no part of the session yet.
    tagLoginParam param;
    param.strUser = other;
    param.strRandom = "4711";
    EXPECT_EQ(CAasProbe::SecInfo(param),
              servertest::Md5Hex(other + servertest::Md5Hex(otherPassword) + "4711"));
    EXPECT_EQ(CAas::GetUser(), kUser);

    struct tagCase
    {
        const char* what;
        std::string reply;
    };
    // The second reply would decipher with the digest of the session's account; it must fail
    // because the pending attempt's digest is the one that counts.
    const tagCase refusals[] = {
        {"server refusal", "<root><return>9432</return></root>"},
        {"reply under the session's key, not the attempt's", SessionReply(kToken2, "http://other.example")},
    };
    for (const tagCase& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(CAas::ParseLoginRet(c.reply), 0);
        EXPECT_EQ(CAas::GetUser(), kUser);
        EXPECT_EQ(CAas::GetToken(), kToken1);
        const tagServerBlock block = CServerBlockProbe::IUser();
        EXPECT_EQ(block.m_strUser, kUser);
        EXPECT_EQ(block.m_strOseUrl, "http://cloud.example");
    }

    // SetUserPsw is not called again, so this also shows that a refusal does not discard the
    // attempt.
    ASSERT_EQ(CAas::ParseLoginRet(SessionReply(kToken2, "http://other.example", true, otherPassword)), 0);
    EXPECT_EQ(CAas::GetUser(), other);
    EXPECT_EQ(CAas::GetToken(), kToken2);
    EXPECT_EQ(CServerBlockProbe::IUser().m_strUser, other);
    // Accepted, the account and its digest are the session's: a sign-in without a new attempt proves it.
    ASSERT_EQ(CAas::ParseLoginRet(SessionReply(kToken1, "http://cloud.example", true, otherPassword)), 0);
    EXPECT_EQ(CAas::GetUser(), other);
}

TEST_F(AasSession, HandOverInMessengerMode)
{
    CAas::SetLoginType(0);
    CAas::SetTokenInfo(kUser, kToken1, "device-1");
    EXPECT_EQ(CAas::GetToken(), kToken1);
    EXPECT_EQ(CAas::GetUser(), kUser);
    EXPECT_EQ(CAas::GetDeviceID(), "device-1");
    // In login type 0 the address comes from the settings: OseServer without an app session id,
    // OseHttpsServer once there is one.
    EXPECT_EQ(CAas::GetAppAddress(), "http://ose.example");
    CAas::SetAppSessionID("app-session");
    EXPECT_EQ(CAas::GetAppAddress(), "https://ose.example");

    // Empty texts change nothing but re-initialise all the same (the block follows the address).
    CAas::SetTokenInfo("", "", "");
    EXPECT_EQ(CAas::GetToken(), kToken1);
    EXPECT_EQ(CAas::GetDeviceID(), "device-1");
    EXPECT_EQ(CServerBlockProbe::IUser().m_strOseUrl, "https://ose.example");
}

// SetUp chose login type 1, where the token given to SetTokenInfo is ignored.
TEST_F(AasSession, AccountModeTakesTheTokenFromTheReplyOnly)
{
    ASSERT_EQ(CAas::ParseLoginRet(SessionReply(kToken1, "http://cloud.example")), 0);
    CAas::SetTokenInfo("", kToken2, "");
    EXPECT_EQ(CAas::GetToken(), kToken1);
}

TEST_F(AasSession, RandomCodeAndInternationalForm)
{
    CAas::tagGetRandomCodeParam param;
    CAas::GetRandomCode(param);
    // Must come first and stop the test: an empty string would pass the digit check below.
    ASSERT_FALSE(param.strRandom.empty());
    EXPECT_EQ(param.strRandom.find_first_not_of("0123456789"), std::string::npos);
    // 32 characters make 11 groups of three, the last one padded, and each group becomes 4
    // characters: 44.
    EXPECT_EQ(param.strSecInfo.size(), 44u); // Base64 of 32 hex digits

    // The international form is the session's account's.
    CAas::SetTokenInfo(kUser, "", "");
    EXPECT_EQ(CAas::specialTessel(""), "+86" + kUser);
    EXPECT_EQ(CAas::specialTessel("00"), "00+86" + kUser);
    CAas::SetTokenInfo("14700001111", "", "");
    // This number has 11 digits like kUser, yet comes back without +86 and without the given
    // prefix, so length alone does not decide.
    EXPECT_EQ(CAas::specialTessel("00"), "14700001111");
}

} // namespace

namespace {

// The end-of-process log check is only worth something if it finds what it looks for.
TEST(ServerTestEnv, LogCheckFindsAPlantedSecretAndSeesTheTextLog)
{
    servertest::RememberSecret("planted-secret-4242");
    const std::string planted = servertest::Root() + "/planted.log";
    // Written in capitals though remembered in lower case: the search must ignore case, since hex
    // digests can be logged either way.
    testsupport::WriteFile(planted, "x PLANTED-SECRET-4242 y");
    EXPECT_EQ(servertest::SecretsInLogs().size(), 1u);
    // The secret stays remembered, so the file has to go before the logs are searched again.
    std::remove(planted.c_str());
    EXPECT_TRUE(servertest::SecretsInLogs().empty());

    CAas::GetToken(); // writes a line
    // An empty or absent text log would let the search succeed without having read anything.
    EXPECT_FALSE(testsupport::ReadFile(servertest::Root() + "/SDK.log").empty());
}

} // namespace
