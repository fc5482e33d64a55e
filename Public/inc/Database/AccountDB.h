// CAccountDB: the account database "account.db" beside tansy.db, the remembered passwords of every
// account of the desktop user (T_ACCOUNT). The engine opens it with each user environment and then
// moves into it what an older user.db still keeps in its own T_ACCOUNT.
//
// The passwords arrive enciphered by the GUI, but the file is still made readable by its owner only
// (mode 0600; SQLite gives its journal the same mode), as every file of remembered secrets is.
#pragma once

#include "Public/inc/Database/AccountT.h"

#include <string>

class CAccountDB : public CAccountT
{
public:
    ~CAccountDB() override = default;

    // Opens the object on the file (UTF-8 name), creating it owner-only when missing, and creates
    // T_ACCOUNT. A connection already open is closed first; when it cannot be closed, or the file cannot
    // be opened, false.
    bool InitDatabase(const std::string& utf8Path);

    // Moves every row of `source` (the T_ACCOUNT of a user.db) into this table: a new account is
    // inserted, an existing one takes the source's password. The source is emptied only when every row
    // was written here, in one transaction, so a failed move loses nothing and is tried again at the
    // next opening. True when nothing was left to move.
    bool MovePasswordsFrom(CAccountT& source);
};
