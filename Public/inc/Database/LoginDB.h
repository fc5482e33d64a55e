// CLoginDB: the login database "tansy.db" in the folder "Tansy" of the user's documents folder, one for
// every account of the desktop user. The engine opens it at start-up, before anybody signs in, so that
// the login window can offer the previous accounts.
#pragma once

#include "Public/inc/Database/LoginT.h"

#include <string>

class CLoginDB : public CLoginT
{
public:
    ~CLoginDB() override = default;

    // Opens the object on the file (UTF-8 name), creating it when missing, and creates or upgrades
    // T_LOGIN. A connection already open is closed first; when it cannot be closed, or the file cannot
    // be opened, false. The file keeps SQLite's default rollback journal.
    bool InitDatabase(const std::string& utf8Path);
};
