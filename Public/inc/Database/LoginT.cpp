// The login table T_LOGIN: its statements and the batch insert.
#include "Public/inc/Database/LoginT.h"

#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/Transaction.h"

namespace {

// Reads by position, so a SELECT handed to it must name ACCOUNT, LOGIN_TIME, SYNC_DIR and REM_PSW
// in this order, as both SelectLoginTable and SelectAllLoginTable do.
void ReadAllColumns(const CSqlStatement& st, tagLoginRow& row)
{
    row.ACCOUNT = st.Text(0);
    row.LOGIN_TIME = st.Text(1);
    row.SYNC_DIR = st.Text(2);
    row.REM_PSW = st.Int(3);
}

} // namespace

bool CLoginT::CreateTable()
{
    // Fails without effect when the table exists; the result is dropped so that the ALTERs still
    // run. A new table gets its last two columns from them as well.
    ExecuteSql("CREATE TABLE T_LOGIN( ACCOUNT TEXT PRIMARY KEY DEFAULT '', LOGIN_TIME DATETIME )");
    ExecuteSql("ALTER TABLE T_LOGIN ADD SYNC_DIR TEXT DEFAULT ''");
    // Also false when the column is already there, as on the second opening of a file, so false
    // does not mean that the table is unusable.
    return ExecuteSql("ALTER TABLE T_LOGIN ADD REM_PSW INTEGER DEFAULT 1");
}

bool CLoginT::InsertLoginTables(const std::vector<tagLoginRow>& rows)
{
    CTransaction tx(*this);
    if (!tx.IsActive())
        return false;
    for (const tagLoginRow& row : rows) {
        if (!InsertLoginTable(row))
            return false; // tx rolls back
    }
    // An empty batch comes straight here and commits a transaction without changes.
    return tx.Commit();
}

bool CLoginT::InsertLoginTable(const tagLoginRow& row)
{
    CSqlStatement st(*this,
                     "INSERT INTO T_LOGIN(ACCOUNT, LOGIN_TIME, SYNC_DIR, REM_PSW) VALUES( ?, ?, ?, ? )");
    // The chain stops at the first bind that fails, so the INSERT never runs with a parameter
    // missing.
    return st.BindText(1, row.ACCOUNT) && st.BindText(2, row.LOGIN_TIME) && st.BindText(3, row.SYNC_DIR) &&
           st.BindInt64(4, row.REM_PSW) && st.Change();
}

bool CLoginT::SelectLoginTable(std::vector<tagLoginRow>& rows)
{
    CSqlStatement st(*this,
                     "SELECT ACCOUNT, LOGIN_TIME, SYNC_DIR, REM_PSW FROM T_LOGIN ORDER BY LOGIN_TIME DESC");
    // Rows are appended; what the caller's vector already holds stays in front.
    return st.List([&](const CSqlStatement& s) {
        tagLoginRow row;
        ReadAllColumns(s, row);
        rows.push_back(row);
    });
}

bool CLoginT::UpdateLoginTable(const tagLoginRow& row)
{
    CSqlStatement st(*this,
                     "UPDATE T_LOGIN SET LOGIN_TIME = ?, SYNC_DIR = ?, REM_PSW = ? WHERE ACCOUNT = ? ");
    // ACCOUNT is bound last here, since the WHERE clause follows the SET list.
    return st.BindText(1, row.LOGIN_TIME) && st.BindText(2, row.SYNC_DIR) && st.BindInt64(3, row.REM_PSW) &&
           st.BindText(4, row.ACCOUNT) && st.Change();
}

bool CLoginT::DeleteLoginTable(const std::string& account)
{
    CSqlStatement st(*this, "DELETE FROM T_LOGIN WHERE ACCOUNT = ?");
    return st.BindText(1, account) && st.Change();
}

bool CLoginT::ClearLoginTable()
{
    CSqlStatement st(*this, "DELETE FROM T_LOGIN");
    return st.Change();
}

bool CLoginT::SelectAllLoginTable(std::map<std::string, tagLoginRow>& rows)
{
    CSqlStatement st(*this, "SELECT ACCOUNT, LOGIN_TIME, SYNC_DIR, REM_PSW FROM T_LOGIN");
    return st.List([&](const CSqlStatement& s) {
        tagLoginRow row;
        ReadAllColumns(s, row);
        rows[row.ACCOUNT] = row;
    });
}
