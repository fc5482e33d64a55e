// The calendar table T_CAL_REMOTE: its statements and the batch insert of a listing.
#include "Public/inc/Database/CalRemoteT.h"

#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/Transaction.h"

// Stores a whole cloud listing in one transaction, while the other operations run one statement
// each. A rejected row undoes the batch: for UIDs a, b, a the third insert breaks the primary key
// and neither a nor b stays. The insert does not overwrite, so a new listing with known UIDs needs
// the table cleared first.
bool CCalRemoteT::CreateTable()
{
    return ExecuteSql(
        "CREATE TABLE T_CAL_REMOTE( UID TEXT PRIMARY KEY DEFAULT '', ETAG TEXT DEFAULT '', STATUS INTEGER )");
}

bool CCalRemoteT::InsertCalRemoteTable(const std::vector<tagCalRemoteRow>& rows)
{
    CTransaction tx(*this);
    if (!tx.IsActive())
        return false;
    {
        // The inner block makes the statement end before Commit runs.
        CSqlStatement st(*this, "INSERT INTO T_CAL_REMOTE(UID, ETAG, STATUS) VALUES( ?, ? ,? )");
        // Checked before the loop because an empty batch never reaches a bind; a failed prepare
        // would then still commit and return true.
        if (!st.IsPrepared())
            return false;
        for (const tagCalRemoteRow& row : rows) {
            // Reset readies the statement for the next row: SQLite refuses new bindings on one
            // that was stepped and not reset.
            if (!st.BindText(1, row.UID) || !st.BindText(2, row.ETAG) || !st.BindInt(3, row.STATUS) ||
                !st.Change() || !st.Reset())
                return false; // the statement ends, then tx rolls back
        }
    }
    return tx.Commit();
}

bool CCalRemoteT::SelectCalRemoteTable(std::vector<tagCalRemoteRow>& rows)
{
    CSqlStatement st(*this, "SELECT UID, ETAG, STATUS FROM T_CAL_REMOTE");
    return st.List([&](const CSqlStatement& s) { rows.push_back({s.Text(0), s.Text(1), s.Int(2)}); });
}

bool CCalRemoteT::SelectCalRemoteByUid(tagCalRemoteRow& row)
{
    CSqlStatement st(*this, "SELECT ETAG, STATUS FROM T_CAL_REMOTE WHERE UID = ?");
    if (!st.BindText(1, row.UID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.ETAG = s.Text(0);
        row.STATUS = s.Int(1);
    });
}

bool CCalRemoteT::UpdateCalRemoteTable(const tagCalRemoteRow& row)
{
    CSqlStatement st(*this, "UPDATE T_CAL_REMOTE SET ETAG = ?,  STATUS = ? WHERE UID = ?");
    return st.BindText(1, row.ETAG) && st.BindInt(2, row.STATUS) && st.BindText(3, row.UID) && st.Change();
}

bool CCalRemoteT::DeleteCalRemoteTable(const std::string& uid)
{
    CSqlStatement st(*this, "DELETE FROM T_CAL_REMOTE WHERE UID = ?");
    return st.BindText(1, uid) && st.Change();
}

bool CCalRemoteT::ClearCalRemoteTable()
{
    return ExecuteSql("DELETE FROM T_CAL_REMOTE");
}

int CCalRemoteT::CountCalRemoteTable()
{
    CSqlStatement st(*this, "SELECT COUNT(*) FROM T_CAL_REMOTE");
    return st.Step() == CSqlStatement::EStep::Row ? st.Int(0) : 0;
}
