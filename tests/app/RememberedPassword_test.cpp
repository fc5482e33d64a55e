// Remembered passwords: sealed under the user's own key, never stored in the clear, given back only
// when the text opens (a changed text, another user's key or an old text whose padding is wrong give
// no password rather than a wrong one), old texts of the machine-keyed cipher still read; and the
// sign-in record the virtual drive reads.
#include "app/PasswordCipher.h"
#include "app/RememberedPassword.h"

#include "platform/core/Folders.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string LegacyKey()
{
    std::string machine;
    if (GetMachineId(machine) != 0)
        return {};
    return Md5HexOfString(machine + kLegacyPasswordSalt).substr(0, 16);
}

} // namespace

TEST(RememberedPassword, SealedTextOpensAndHoldsNoPlainPassword)
{
    const std::string plain = "pa55-word!";
    std::string stored = plain;
    ASSERT_EQ(EncryptPassword(stored), 0);
    EXPECT_EQ(stored.find(plain), std::string::npos);
    EXPECT_EQ(stored.find(StringToHexUpper(plain)), std::string::npos);
    EXPECT_EQ(DecryptPassword(stored), plain);

    // Two seals of one password differ (a fresh nonce each time).
    std::string again = plain;
    ASSERT_EQ(EncryptPassword(again), 0);
    EXPECT_NE(again, stored);
}

TEST(RememberedPassword, EmptyStaysEmpty)
{
    std::string stored;
    EXPECT_EQ(EncryptPassword(stored), 0);
    EXPECT_EQ(stored, "");
    EXPECT_EQ(DecryptPassword(""), "");
}

TEST(RememberedPassword, TextsThatDoNotOpenGiveNoPassword)
{
    std::string stored = "secret-1";
    ASSERT_EQ(EncryptPassword(stored), 0);
    std::string changed = stored;
    changed[changed.size() - 3] = changed[changed.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(DecryptPassword(changed), "");
    EXPECT_EQ(DecryptPassword("S1:00FF"), "");
    EXPECT_EQ(DecryptPassword("S1:not hex"), "");

    // Another user's key (here: the key replaced) opens nothing of ours.
    const std::string keyFile = plat::Folders::Join(plat::Folders::ConfigDir(), "Tansy/private/password.key");
    ASSERT_TRUE(std::filesystem::remove(keyFile));
    EXPECT_EQ(DecryptPassword(stored), "");
}

TEST(RememberedPassword, OldMachineKeyedTextsStillRead)
{
    const std::string key = LegacyKey();
    if (key.empty())
        GTEST_SKIP() << "no machine id here";
    const std::string old = AesEcbCryptString("old-pw", key, true);
    EXPECT_EQ(DecryptPassword(old), "old-pw");

    // One stored on another machine: its padding does not check out, so no password is offered
    // (a wrong one would count towards the server's lock-out).
    const std::string foreign = AesEcbCryptString("old-pw", "0123456789ABCDEF", true);
    EXPECT_EQ(DecryptPassword(foreign), "");
    EXPECT_EQ(DecryptPassword("ABC"), "") << "not whole blocks";
}

TEST(RememberedPassword, SignInRecordNeedsItsKey)
{
    testsupport::TempDir hives;
    plat::RegHives::SetFolder(plat::RegHive::CurrentUser, hives.Path());
    EXPECT_EQ(WriteRCSLoginInfo("13800138000", "tok", "PC-1", "127.0.0.1:5222", "http://b/"), 0)
        << "the key is not created";
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
    EXPECT_EQ(WriteRCSLoginInfo("13800138000", "tok", "PC-1", "127.0.0.1:5222", "http://b/"), 1);
    std::string value;
    ASSERT_EQ(key.QueryString("RCSLoginInfo", value), plat::kErrorSuccess);
    EXPECT_EQ(value, "13800138000;tok;PC-1;127.0.0.1:5222;http://b/");
    plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {});
}
