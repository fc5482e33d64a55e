// The remembered password of an account as the UI database keeps it, and the sign-in values left in the
// registry store for the virtual drive.
//
// A remembered password lives in the user's keyring where one answers (CKeyring), and the UI database
// keeps "K1:" followed by the name of its entry; elsewhere it is sealed under the user's own key
// (UserKeySeal: AES-256-GCM, the key in a file only the user may read) and stored as "S1:" followed by
// the sealed text. The plain password is never written anywhere. Texts stored by the old cipher (AES-128-ECB under a key built from the machine id and
// a salt) are still read: the salt is the setting "LegacyPasswordSalt" of section "Tansy" in Config.ini
// beside the program, by default the value the old cipher used. A text that does not open (another
// user's or machine's, changed, bad padding) gives no password at all, so a wrong password never reaches
// the server.
#pragma once

#include <string>

class IDatabase;

// The old cipher's salt: the default of the setting, read only to open texts stored that way.
inline constexpr char kLegacyPasswordSalt[] = "Nb#7tQ!x2Lw9";

// Seals the text in place; an empty text stays empty. 0, or -1 (the text is then empty: nothing is
// remembered) when the user's key cannot be had.
int EncryptPassword(std::string& text);
// The plain password of a stored text; "" when it is empty or does not open.
std::string DecryptPassword(const std::string& stored);
// "RCSLoginInfo" under "SOFTWARE\Quorlane" = the five fields joined by ';'. The key is not created: 1
// written, 0 when it is missing or the write fails.
int WriteRCSLoginInfo(const std::string& account, const std::string& token, const std::string& deviceId,
                      const std::string& xmppAddress, const std::string& boshUrl);
// Remembers a signed-in account in the UI database: its login record (newest first) and its password,
// sealed, or empty when the user did not ask for it to be remembered. False when the database refuses.
bool SaveRememberedLogin(IDatabase& db, const std::string& account, std::string password, bool remember);
