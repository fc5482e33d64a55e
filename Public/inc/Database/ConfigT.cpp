// The configuration table T_CONFIG: its statements.
#include "Public/inc/Database/ConfigT.h"

#include "Public/inc/Database/SqlStatement.h"

// Keeps one value per name, with CONFIG_NAME as the primary key. Inserting never replaces and
// updating never adds, so storing a value can take both steps. The result of CreateTable tells a
// new table from an existing one; with IF NOT EXISTS it would be true on every open.
bool CConfigT::CreateTable()
{
    return ExecuteSql("CREATE TABLE T_CONFIG( CONFIG_NAME TEXT PRIMARY KEY DEFAULT '', "
                      "CONFIG_VALUE TEXT DEFAULT '' )");
}

bool CConfigT::InsertConfigTable(const tagNameValueRow& row)
{
    CSqlStatement st(*this, "INSERT INTO T_CONFIG(CONFIG_NAME, CONFIG_VALUE) VALUES( ?, ? )");
    return st.BindText(1, row.strName) && st.BindText(2, row.strValue) && st.Change();
}

bool CConfigT::UpdateConfigTable(const tagNameValueRow& row)
{
    CSqlStatement st(*this, "UPDATE T_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_NAME = ?");
    // The value is bound first, the reverse of the insert, because marks are numbered as they
    // stand in the SQL.
    return st.BindText(1, row.strValue) && st.BindText(2, row.strName) && st.Change();
}

bool CConfigT::SelectConfigTable(tagNameValueRow& row)
{
    CSqlStatement st(*this, "SELECT CONFIG_NAME, CONFIG_VALUE FROM T_CONFIG WHERE CONFIG_NAME = ?");
    if (!st.BindText(1, row.strName))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { row.strValue = s.Text(1); });
}

bool CConfigT::SelectAllConfigTable(std::vector<tagNameValueRow>& rows)
{
    CSqlStatement st(*this, "SELECT CONFIG_NAME, CONFIG_VALUE FROM T_CONFIG");
    return st.List([&](const CSqlStatement& s) { rows.push_back({s.Text(0), s.Text(1)}); });
}
