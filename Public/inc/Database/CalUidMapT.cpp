// The calendar table T_CAL_UID_MAP_NEW: its statements.
#include "Public/inc/Database/CalUidMapT.h"

#include "Public/inc/Database/SqlStatement.h"

// Maps both ways between EntryID and ItemUID with one record type: the key sits in strName or
// strValue and the answer is written to the other. EntryID is the primary key while ItemUID may
// repeat, so the two directions do not behave alike. CreateTable ignores both results, since the
// drop fails once the old table is gone and the create fails when the new one exists.
bool CCalUidMapT::CreateTable()
{
    ExecuteSql("DROP TABLE T_CAL_UID_MAP");
    ExecuteSql("CREATE TABLE T_CAL_UID_MAP_NEW( EntryID TEXT PRIMARY KEY, ItemUID TEXT DEFAULT '')");
    return true;
}

bool CCalUidMapT::InsertCalUidMapTable(const tagNameValueRow& row)
{
    CSqlStatement st(*this, "INSERT INTO T_CAL_UID_MAP_NEW(EntryID, ItemUID) VALUES( ?, ? )");
    return st.BindText(1, row.strName) && st.BindText(2, row.strValue) && st.Change();
}

bool CCalUidMapT::SelectItemUid(tagNameValueRow& row)
{
    CSqlStatement st(*this, "SELECT ItemUID FROM T_CAL_UID_MAP_NEW WHERE EntryID = ?");
    if (!st.BindText(1, row.strName))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { row.strValue = s.Text(0); });
}

bool CCalUidMapT::SelectEntryId(tagNameValueRow& row)
{
    CSqlStatement st(*this, "SELECT EntryID FROM T_CAL_UID_MAP_NEW WHERE ItemUID = ?");
    if (!st.BindText(1, row.strValue))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { row.strName = s.Text(0); });
}

bool CCalUidMapT::DeleteByEntryId(const std::string& entryId)
{
    CSqlStatement st(*this, "DELETE FROM T_CAL_UID_MAP_NEW WHERE EntryID = ?");
    return st.BindText(1, entryId) && st.Change();
}

bool CCalUidMapT::DeleteByItemUid(const tagNameValueRow& row)
{
    CSqlStatement st(*this, "DELETE FROM T_CAL_UID_MAP_NEW WHERE ItemUID = ?");
    // Reads only strValue and removes every pair that carries it: of (e1, u) and (e2, u) both go,
    // whereas DeleteByEntryId removes one at most.
    return st.BindText(1, row.strValue) && st.Change();
}

bool CCalUidMapT::ClearCalUidMapTable()
{
    return ExecuteSql("DELETE FROM T_CAL_UID_MAP_NEW");
}

int CCalUidMapT::CountCalUidMapTable()
{
    CSqlStatement st(*this, "SELECT COUNT(*) FROM T_CAL_UID_MAP_NEW");
    return st.Step() == CSqlStatement::EStep::Row ? st.Int(0) : 0;
}
