// The calendar table T_CAL_LOCAL: its statements.
#include "Public/inc/Database/CalLocalT.h"

#include "Public/inc/Database/SqlStatement.h"

// Row operations build a short-lived statement on the shared connection, bind, run and drop it on
// return, so no statement outlives a call. Bind places count from 1, column places from 0. The &&
// chains stop at the first failed bind, so a half-bound statement is not run. CreateTable has no
// IF NOT EXISTS and therefore returns false when the table is already there.
bool CCalLocalT::CreateTable()
{
    return ExecuteSql("CREATE TABLE T_CAL_LOCAL( UID TEXT PRIMARY KEY DEFAULT '', ETAG TEXT DEFAULT '', "
                      "STATUS INTEGER, LASTMODIFYTIME DOUBLE  )");
}

bool CCalLocalT::InsertCalLocalTable(const tagCalLocalRow& row)
{
    CSqlStatement st(*this,
                     "INSERT INTO T_CAL_LOCAL(UID, ETAG, STATUS, LASTMODIFYTIME) VALUES( ?, ? ,? , ?)");
    return st.BindText(1, row.UID) && st.BindText(2, row.ETAG) && st.BindInt(3, row.STATUS) &&
           st.BindDouble(4, row.LASTMODIFYTIME) && st.Change();
}

bool CCalLocalT::SelectCalLocalTable(std::vector<tagCalLocalRow>& rows)
{
    CSqlStatement st(*this, "SELECT UID, ETAG, STATUS, LASTMODIFYTIME FROM T_CAL_LOCAL");
    return st.List([&](const CSqlStatement& s) {
        // The brace order must follow the fields of tagCalLocalRow. Rows are added behind what the
        // vector already holds, in no promised order.
        rows.push_back({s.Text(0), s.Text(1), s.Int(2), s.Double(3)});
    });
}

bool CCalLocalT::SelectCalLocalByUid(tagCalLocalRow& row)
{
    CSqlStatement st(*this, "SELECT ETAG, STATUS, LASTMODIFYTIME FROM T_CAL_LOCAL WHERE UID = ?");
    if (!st.BindText(1, row.UID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.ETAG = s.Text(0);
        row.STATUS = s.Int(1);
        row.LASTMODIFYTIME = s.Double(2);
    });
}

bool CCalLocalT::UpdateCalLocalTable(const tagCalLocalRow& row)
{
    CSqlStatement st(*this, "UPDATE T_CAL_LOCAL SET ETAG = ?,  STATUS = ?, LASTMODIFYTIME = ? WHERE UID = ?");
    // UID is bound last because its mark stands in the WHERE clause. The other columns are all
    // overwritten: a row left at its defaults stores STATUS -1.
    return st.BindText(1, row.ETAG) && st.BindInt(2, row.STATUS) && st.BindDouble(3, row.LASTMODIFYTIME) &&
           st.BindText(4, row.UID) && st.Change();
}

bool CCalLocalT::DeleteCalLocalTable(const std::string& uid)
{
    CSqlStatement st(*this, "DELETE FROM T_CAL_LOCAL WHERE UID = ?");
    return st.BindText(1, uid) && st.Change();
}

bool CCalLocalT::ClearCalLocalTable()
{
    return ExecuteSql("DELETE FROM T_CAL_LOCAL");
}

int CCalLocalT::CountCalLocalTable()
{
    CSqlStatement st(*this, "SELECT COUNT(*) FROM T_CAL_LOCAL");
    return st.Step() == CSqlStatement::EStep::Row ? st.Int(0) : 0;
}
