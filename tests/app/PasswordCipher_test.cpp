// Hex, MD5 and the two ciphers behind remembered passwords: the old AES-128-ECB form (round trips,
// refuses cipher texts that are not whole blocks or whose padding is wrong, never reads past its
// buffer) and the user-key seal (round trip, tamper and foreign-key refusal, a key file only the user
// may read).
#include "app/PasswordCipher.h"

#include "platform/core/Folders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

constexpr char kKey[] = "0123456789ABCDEF";

// The hex of a block that decrypts to the given 16 bytes under kKey.
std::string BlockFor(const std::string& plainBlock)
{
    const std::string twoBlocks = AesEcbCryptString(plainBlock, kKey, true);
    return twoBlocks.substr(0, 32); // the first block only: its own padding dropped
}

} // namespace

TEST(PasswordCipher, HexAndDigest)
{
    EXPECT_EQ(StringToHexUpper(std::string("\x00\x7f\xff", 3)), "007FFF");
    char b = 0;
    HexPairToByte("A5", &b);
    EXPECT_EQ(static_cast<unsigned char>(b), 0xA5);
    HexPairToByte("7z", &b);
    EXPECT_EQ(b, 7) << "an invalid digit ends the pair";
    HexPairToByte("a5", &b);
    EXPECT_EQ(b, 0) << "lower case is not a digit here";
    EXPECT_EQ(Md5HexOfString(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Md5HexOfString("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5OfString("abc").size(), 16u);
}

TEST(PasswordCipher, AesRoundTripsAndPadsAsPkcs7)
{
    const std::string texts[] = {"", "a", "password", "exactly16bytes!!", "密码 with more than one block"};
    for (const std::string& text : texts) {
        const std::string hex = AesEcbCryptString(text, kKey, true);
        EXPECT_EQ(hex.size(), ((text.size() / 16) + 1) * 32) << text;
        EXPECT_EQ(AesEcbCryptString(hex, kKey, false), text) << text;
    }
    EXPECT_EQ(AesEcbCryptString("", kKey, true).size(), 32u) << "an empty text is one block of padding";
    EXPECT_NE(AesEcbCryptString(AesEcbCryptString("secret", kKey, true), "another key", false), "secret");
    // The key is cut or padded with zero bytes to 16.
    EXPECT_EQ(AesEcbCryptString("x", std::string(kKey) + "ignored", true),
              AesEcbCryptString("x", kKey, true));
}

TEST(PasswordCipher, MalformedCipherTextGivesEmpty)
{
    const std::string good = AesEcbCryptString("password", kKey, true);
    const struct
    {
        const char* what;
        std::string hex;
    } cases[] = {
        {"nothing", ""},
        {"31 digits", good.substr(0, 31)},
        {"half a block", good.substr(0, 16)},
        {"a block and a half", good + good.substr(0, 16)},
        {"pad byte 0", BlockFor(std::string(15, 'x') + '\0')},
        {"pad byte 17", BlockFor(std::string(15, 'x') + '\x11')},
        {"pad bytes that differ", BlockFor(std::string(13, 'x') + "\x01\x02\x03")},
        {"pad byte 255", BlockFor(std::string(16, '\xff'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AesEcbCryptString(c.hex, kKey, false), "") << c.what;
    EXPECT_EQ(AesEcbCryptString(BlockFor(std::string(15, 'y') + '\x01'), kKey, false), std::string(15, 'y'));
}

TEST(PasswordCipher, UserKeySealOpensOnlyUnchangedAndWithTheSameKey)
{
    TempDir home;
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    std::string sealed, again, plain;
    ASSERT_EQ(UserKeySeal("p@ss 密码", sealed), 0);
    ASSERT_EQ(UserKeySeal("p@ss 密码", again), 0);
    EXPECT_NE(sealed, again) << "each seal has a nonce of its own";
    ASSERT_EQ(UserKeyOpen(sealed, plain), 0);
    EXPECT_EQ(plain, "p@ss 密码");

    struct stat st {};
    const std::string keyFile = home.File("Tansy/private/password.key");
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    std::string changed = sealed;
    changed[30] = changed[30] == 'A' ? 'B' : 'A';
    EXPECT_EQ(UserKeyOpen(changed, plain), -1);
    EXPECT_EQ(UserKeyOpen(sealed.substr(0, 40), plain), -1);
    EXPECT_EQ(UserKeyOpen("zz", plain), -1);

    // A key that others may read is not used.
    chmod(keyFile.c_str(), 0644);
    EXPECT_EQ(UserKeyOpen(sealed, plain), -1);
    chmod(keyFile.c_str(), 0600);

    TempDir other;
    setenv("XDG_CONFIG_HOME", other.Path().c_str(), 1);
    EXPECT_EQ(UserKeyOpen(sealed, plain), -1) << "another user's key opens nothing";
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST(PasswordCipher, MachineIdIsSixHexDigitsWhenThereIsOne)
{
    std::string id = "unchanged";
    const int rc = GetMachineId(id);
    if (rc == 0) {
        ASSERT_EQ(id.size(), 6u);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    } else {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(id, "unchanged");
    }
}
