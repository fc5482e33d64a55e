// Where the engine's database files lie: the folder "Tansy" in the user's documents folder
// ($XDG_DOCUMENTS_DIR) holds tansy.db (logins) and account.db (remembered passwords); a folder per
// account inside it holds that account's user.db and cal.db. Names are UTF-8, as the databases open them.
#pragma once

#include <string>

std::string TansyDataDir();
std::string LoginDBPath();
std::string AccountDBPath();

// The account's folder, the account name given in the system code page (as T_LOGIN stores it). Empty
// when the name is not one plain path component (empty, ".", "..", or holding "/" or a NUL), so that a
// stored name can never reach a file outside the folder "Tansy".
std::string AccountDir(const std::string& account);
// The account's user.db and cal.db; empty under the same rule.
std::string UserDBPath(const std::string& account);
std::string CalDBPath(const std::string& account);
