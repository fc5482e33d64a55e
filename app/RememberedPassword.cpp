// Remembered passwords and the sign-in values for the virtual drive (RememberedPassword.h).
#include "app/RememberedPassword.h"

#include "app/Keyring.h"
#include "app/PasswordCipher.h"
#include "app/Tansy.h"

#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/IniFile.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/registry/RegKey.h"

#include <openssl/rand.h>

#include <string>

namespace {

// The prefix of a stored text decides how DecryptPassword opens it, and a text with neither prefix
// goes to the old cipher. Changing a prefix would therefore send texts already stored down the
// wrong path.
constexpr char kSealedPrefix[] = "S1:";
constexpr char kKeyringPrefix[] = "K1:";
constexpr char kKeyringName[] = "remembered-password/";

bool Starts(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The text must start with the prefix, as Starts checks; substr throws when the text is shorter
// than the prefix.
std::string After(const std::string& text, const char* prefix)
{
    return text.substr(std::char_traits<char>::length(prefix));
}

// 16 random bytes; empty when the system has none to give.
std::string RandomBytes()
{
    std::string bytes(16, '\0');
    return RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) == 1
               ? bytes
               : std::string();
}

std::string LegacySalt()
{
    CIniFile config;
    std::string salt;
    if (config.SetFileName(CTansyApp::ConfigIniPath()))
        salt = config.GetString("Tansy", "LegacyPasswordSalt");
    return salt.empty() ? kLegacyPasswordSalt : salt;
}

std::string LegacyDecrypt(const std::string& stored)
{
    std::string machine;
    if (GetMachineId(machine) != 0)
        return {};
    // The key is the first 16 characters of the hash's hex text, not its raw bytes; 16 characters
    // are the 128 bits the cipher takes.
    const std::string key = Md5HexOfString(machine + LegacySalt()).substr(0, 16);
    return AesEcbCryptString(stored, key, false);
}

} // namespace

int EncryptPassword(std::string& text)
{
    if (text.empty())
        return 0;
    // The keyring keeps the secret; the stored text is only the name of its entry.
    const std::string entry = StringToHexUpper(RandomBytes());
    // 16 random bytes make an entry name of 32 hex digits. Without random bytes the keyring is
    // passed over, because each password would then land under the same bare name.
    if (!entry.empty() && CKeyring::Write(kKeyringName + entry, text)) {
        text = kKeyringPrefix + entry;
        return 0;
    }
    std::string sealed;
    const int rc = UserKeySeal(text, sealed);
    // A failed seal empties the text, so the caller cannot go on to store the plain password it
    // passed in.
    text = rc == 0 ? kSealedPrefix + sealed : std::string();
    return rc;
}

// Each of the three ways returns an empty string on failure, so a caller cannot tell a text that
// did not open from a password that was not remembered.
std::string DecryptPassword(const std::string& stored)
{
    if (stored.empty())
        return {};
    std::string plain;
    if (Starts(stored, kKeyringPrefix))
        return CKeyring::Read(kKeyringName + After(stored, kKeyringPrefix), plain) ? plain : std::string();
    if (Starts(stored, kSealedPrefix))
        return UserKeyOpen(After(stored, kSealedPrefix), plain) == 0 ? plain : std::string();
    return LegacyDecrypt(stored);
}

int WriteRCSLoginInfo(const std::string& account, const std::string& token, const std::string& deviceId,
                      const std::string& xmppAddress, const std::string& boshUrl)
{
    plat::RegKey key;
    if (key.Open(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane") != plat::kErrorSuccess)
        return 0;
    const std::string value = account + ";" + token + ";" + deviceId + ";" + xmppAddress + ";" + boshUrl;
    // The fields are joined in the ANSI encoding and converted to UTF-8 as one string.
    return key.SetString("RCSLoginInfo", WideToUtf8(AnsiToWide(value))) == plat::kErrorSuccess ? 1 : 0;
}

bool SaveRememberedLogin(IDatabase& db, const std::string& account, std::string password, bool remember)
{
    // EncryptPassword makes a new random entry name each time, so the entry named by the old
    // record has to go before that record is overwritten; afterwards nothing would name it. An
    // "S1:" text needs no such step, as it lives in the record itself.
    std::string old;
    if (db.GetAccountPassword(account, old) && Starts(old, kKeyringPrefix))
        CKeyring::Remove(kKeyringName + After(old, kKeyringPrefix));
    // An empty password makes EncryptPassword return at once, so no keyring entry is made and the
    // record is saved with an empty password.
    if (!remember)
        password.clear();
    // A password that cannot be sealed is not remembered (EncryptPassword leaves it empty).
    EncryptPassword(password);
    return db.SaveLoginAccount(account, password, true);
}
