// CLoginT: the login table T_LOGIN in tansy.db, every account that signed in on this machine with the
// time of its last saved login, its sync folder then and whether its password is remembered. The login
// window offers these accounts before anybody signs in; the GUI reads and writes the table through the
// UI database object.
#pragma once

#include "Public/inc/Database/ILoginT.h"
#include "Public/inc/Database/SqliteTool.h"

class CLoginT : public ILoginT, public virtual CSqliteTool
{
public:
    // Creates the table and adds SYNC_DIR and REM_PSW to an older one (its rows get "" and 1); the
    // result is that of the last upgrade.
    bool CreateTable() override;
    // All rows or none: the batch runs in one transaction that is rolled back when any row fails (an
    // account already in the table, for one), so the shared connection is never left inside it.
    bool InsertLoginTables(const std::vector<tagLoginRow>& rows) override;
    // Fails when the account exists (the caller then updates).
    bool InsertLoginTable(const tagLoginRow& row) override;
    // Every row, newest LOGIN_TIME first.
    bool SelectLoginTable(std::vector<tagLoginRow>& rows) override;
    // LOGIN_TIME, SYNC_DIR and REM_PSW of the row's account.
    bool UpdateLoginTable(const tagLoginRow& row) override;
    bool DeleteLoginTable(const std::string& account) override;
    bool ClearLoginTable() override;
    // Every row under its ACCOUNT; an entry already in the map is overwritten.
    bool SelectAllLoginTable(std::map<std::string, tagLoginRow>& rows) override;
    ~CLoginT() override = default;
};
