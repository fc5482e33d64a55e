// The calendar table T_CAL_SYNREC: its statements.
#include "Public/inc/Database/CalSynRecT.h"

#include "Public/inc/Database/SqlStatement.h"

// Keeps a log of sync runs: rows are added one at a time and cleared together, with no update.
// AUTOINCREMENT gives a new row a higher ID than the rows before it, so listing by ID returns the
// runs in the order they were stored.
bool CCalSynRecT::CreateTable()
{
    return ExecuteSql("CREATE TABLE T_CAL_SYNREC( ID INTEGER PRIMARY KEY AUTOINCREMENT, SYNTIME TEXT DEFAULT "
                      "'', SYNCOUNT INTEGER, SYNRESULT TEXT DEFAULT '', SYNTOKEN TEXT DEFAULT '' )");
}

bool CCalSynRecT::InsertCalSynRecTable(const tagCalSynRecRow& row)
{
    CSqlStatement st(
        *this, "INSERT INTO T_CAL_SYNREC( SYNTIME, SYNCOUNT, SYNRESULT, SYNTOKEN ) VALUES( ?, ? ,? ,? )");
    return st.BindText(1, row.SYNTIME) && st.BindInt(2, row.SYNCOUNT) && st.BindText(3, row.SYNRESULT) &&
           st.BindText(4, row.SYNTOKEN) && st.Change();
}

bool CCalSynRecT::SelectCalSynRecTable(std::vector<tagCalSynRecRow>& rows)
{
    CSqlStatement st(*this, "SELECT SYNTIME, SYNCOUNT, SYNRESULT, SYNTOKEN FROM T_CAL_SYNREC ORDER BY ID");
    return st.List([&](const CSqlStatement& s) {
        // Filled by field name because ID, the first field, is not selected.
        tagCalSynRecRow row;
        row.SYNTIME = s.Text(0);
        row.SYNCOUNT = s.Int(1);
        row.SYNRESULT = s.Text(2);
        row.SYNTOKEN = s.Text(3);
        rows.push_back(row);
    });
}

bool CCalSynRecT::ClearCalSynRecTable()
{
    // The numbering survives the clear: after runs 1 to 3 are deleted, the next one gets ID 4.
    return ExecuteSql("DELETE FROM T_CAL_SYNREC");
}

int CCalSynRecT::CountCalSynRecTable()
{
    CSqlStatement st(*this, "SELECT COUNT(*) FROM T_CAL_SYNREC");
    return st.Step() == CSqlStatement::EStep::Row ? st.Int(0) : 0;
}
