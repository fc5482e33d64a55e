// The account table T_ACCOUNT: its statements.
#include "Public/inc/Database/AccountT.h"

#include "Public/inc/Database/SqlStatement.h"

// Runs one SQL statement per method, with account names and passwords bound as parameters rather
// than written into the SQL. The CREATE has no IF NOT EXISTS, so it fails on a table that is
// already there. CAccountDB reads an older table through the count and select methods and clears
// it only after its own commit.
bool CAccountT::CreateTable()
{
    return ExecuteSql(
        "CREATE TABLE T_ACCOUNT( ACCOUNT TEXT PRIMARY KEY DEFAULT '', PASSWORD TEXT DEFAULT '' )");
}

bool CAccountT::InsertAccountTable(const tagNameValueRow& row)
{
    CSqlStatement st(*this, "INSERT INTO T_ACCOUNT(ACCOUNT, PASSWORD) VALUES( ?, ? )");
    return st.BindText(1, row.strName) && st.BindText(2, row.strValue) && st.Change();
}

bool CAccountT::UpdateAccountTable(const tagNameValueRow& row)
{
    CSqlStatement st(*this, "UPDATE T_ACCOUNT SET PASSWORD = ? WHERE ACCOUNT = ?");
    return st.BindText(1, row.strValue) && st.BindText(2, row.strName) && st.Change();
}

bool CAccountT::SelectAccountTable(tagNameValueRow& row)
{
    CSqlStatement st(*this, "SELECT ACCOUNT, PASSWORD FROM T_ACCOUNT WHERE ACCOUNT = ?");
    if (!st.BindText(1, row.strName))
        return false;
    // Columns count from 0 and parameters from 1, so Text(1) is PASSWORD.
    return st.Lookup([&](const CSqlStatement& s) { row.strValue = s.Text(1); });
}

bool CAccountT::SelectAllAccountTable(std::vector<tagNameValueRow>& rows)
{
    CSqlStatement st(*this, "SELECT ACCOUNT, PASSWORD FROM T_ACCOUNT");
    return st.List([&](const CSqlStatement& s) { rows.push_back({s.Text(0), s.Text(1)}); });
}

bool CAccountT::ClearAccountTable()
{
    return ExecuteSql("DELETE FROM T_ACCOUNT");
}

bool CAccountT::CountAccountTable(int& count)
{
    CSqlStatement st(*this, "SELECT COUNT(*) FROM T_ACCOUNT");
    // COUNT without GROUP BY gives one row even for an empty table, so anything but Row is a
    // failure, not a zero.
    if (st.Step() != CSqlStatement::EStep::Row)
        return false;
    count = st.Int(0);
    return true;
}
