// CAccountT: the account table T_ACCOUNT, each remembered account's stored password (as the GUI hands
// it over: enciphered, or empty when it is not to be remembered). Its home is account.db (CAccountDB);
// every user.db carries a table of the same layout that is emptied into account.db when the user's
// environment opens. The row is a tagNameValueRow of (ACCOUNT, PASSWORD). Nothing here logs a value.
#pragma once

#include "Public/inc/Database/IAccountT.h"
#include "Public/inc/Database/SqliteTool.h"

class CAccountT : public IAccountT, public virtual CSqliteTool
{
public:
    bool CreateTable() override;
    // Fails when the account exists (the caller then updates).
    bool InsertAccountTable(const tagNameValueRow& row) override;
    bool UpdateAccountTable(const tagNameValueRow& row) override;
    // The password of the row's account into its value; false, and the value untouched, without a row.
    bool SelectAccountTable(tagNameValueRow& row) override;
    bool SelectAllAccountTable(std::vector<tagNameValueRow>& rows) override;
    bool ClearAccountTable() override;
    // The number of rows; false, and the count untouched, when the statement fails.
    bool CountAccountTable(int& count) override;
    ~CAccountT() override = default;
};
