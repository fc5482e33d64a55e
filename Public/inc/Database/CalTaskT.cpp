// The calendar table T_CAL_TASK: its statements.
#include "Public/inc/Database/CalTaskT.h"

#include "Public/inc/Database/SqlStatement.h"

// Holds at most one task per event, because UID is the primary key: a second insert for the same
// event fails and the stored task stays as it was. To change it, a caller updates the row, or
// deletes it and inserts again. As in T_CAL_LOCAL, an update that matches no row still returns
// true.
bool CCalTaskT::CreateTable()
{
    return ExecuteSql("CREATE TABLE T_CAL_TASK( UID TEXT PRIMARY KEY DEFAULT '', ETAG TEXT DEFAULT '', "
                      "SYNDIR INTEGER, ACTION INTEGER, STATUS INTEGER )");
}

bool CCalTaskT::InsertCalTaskTable(const tagCalTaskRow& row)
{
    CSqlStatement st(*this,
                     "INSERT INTO T_CAL_TASK(UID, ETAG, SYNDIR, ACTION, STATUS) VALUES( ?, ? ,? ,? ,? )");
    return st.BindText(1, row.UID) && st.BindText(2, row.ETAG) && st.BindInt(3, row.SYNDIR) &&
           st.BindInt(4, row.ACTION) && st.BindInt(5, row.STATUS) && st.Change();
}

bool CCalTaskT::SelectCalTaskTable(std::vector<tagCalTaskRow>& rows)
{
    CSqlStatement st(*this, "SELECT UID, ETAG, SYNDIR, ACTION, STATUS FROM T_CAL_TASK");
    return st.List([&](const CSqlStatement& s) {
        rows.push_back({s.Text(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4)});
    });
}

bool CCalTaskT::SelectCalTaskByUid(tagCalTaskRow& row)
{
    CSqlStatement st(*this, "SELECT ETAG, SYNDIR, ACTION, STATUS FROM T_CAL_TASK WHERE UID = ?");
    if (!st.BindText(1, row.UID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        // UID is not selected, so SYNDIR is column 1 here but column 2 in the full listing.
        row.ETAG = s.Text(0);
        row.SYNDIR = s.Int(1);
        row.ACTION = s.Int(2);
        row.STATUS = s.Int(3);
    });
}

bool CCalTaskT::UpdateCalTaskTable(const tagCalTaskRow& row)
{
    CSqlStatement st(*this,
                     "UPDATE T_CAL_TASK SET ETAG = ?,  SYNDIR = ?, ACTION = ?, STATUS = ? WHERE UID = ?");
    // Overwrites the four columns together: a record with just UID and STATUS set would empty ETAG
    // and store -1 in SYNDIR and ACTION.
    return st.BindText(1, row.ETAG) && st.BindInt(2, row.SYNDIR) && st.BindInt(3, row.ACTION) &&
           st.BindInt(4, row.STATUS) && st.BindText(5, row.UID) && st.Change();
}

bool CCalTaskT::DeleteCalTaskTable(const std::string& uid)
{
    CSqlStatement st(*this, "DELETE FROM T_CAL_TASK WHERE UID = ?");
    return st.BindText(1, uid) && st.Change();
}

bool CCalTaskT::ClearCalTaskTable()
{
    return ExecuteSql("DELETE FROM T_CAL_TASK");
}

int CCalTaskT::CountCalTaskTable()
{
    CSqlStatement st(*this, "SELECT COUNT(*) FROM T_CAL_TASK");
    // COUNT(*) gives one row even for an empty table, so the fallback 0 stands for a failed
    // statement.
    return st.Step() == CSqlStatement::EStep::Row ? st.Int(0) : 0;
}
