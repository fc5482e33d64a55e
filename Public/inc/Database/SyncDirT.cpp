// The sync-folder map table T_SYNC_DIR_MAP. Neither REMOTE_ID nor LOCAL_PATH is a key: callers keep them
// unique where they need it, and lookups report the last matching row.
#include "Public/inc/Database/SyncDirT.h"

#include "Public/inc/Database/SqlStatement.h"

namespace {

void ReadAllColumns(const CSqlStatement& st, tagSyncDirRow& row)
{
    // Positions follow the order ID, REMOTE_ID, LOCAL_PATH, TOKEN that both full listings name in
    // their SELECT; a change to one needs the same change here.
    row.ID = st.Int(0);
    row.REMOTE_ID = st.Text(1);
    row.LOCAL_PATH = st.Text(2);
    row.TOKEN = st.Text(3);
}

} // namespace

// There is no IF NOT EXISTS, so on a file that already has the table this returns false. Inside an
// open transaction that failure also makes the later Commit roll back, so call it outside a batch
// that must survive.
bool CSyncDirT::CreateTable()
{
    return ExecuteSql(
        "CREATE TABLE T_SYNC_DIR_MAP( ID INTEGER PRIMARY KEY AUTOINCREMENT, REMOTE_ID TEXT DEFAULT '', "
        "LOCAL_PATH TEXT DEFAULT '', TOKEN TEXT DEFAULT '')");
}

// The row's own ID is ignored and the new one is not handed back. A second insert of the same
// LOCAL_PATH adds a second row.
bool CSyncDirT::InsertSyncDirTable(const tagSyncDirRow& row)
{
    CSqlStatement st(*this, "INSERT INTO T_SYNC_DIR_MAP(REMOTE_ID, LOCAL_PATH, TOKEN) VALUES( ?, ?, ? )");
    return st.BindText(1, row.REMOTE_ID) && st.BindText(2, row.LOCAL_PATH) && st.BindText(3, row.TOKEN) &&
           st.Change();
}

// ID is not filled. False means either that nothing matched or that the statement failed.
bool CSyncDirT::SelectByLocalPath(tagSyncDirRow& row)
{
    CSqlStatement st(*this, "SELECT REMOTE_ID, TOKEN FROM T_SYNC_DIR_MAP WHERE LOCAL_PATH = ?");
    if (!st.BindText(1, row.LOCAL_PATH))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.REMOTE_ID = s.Text(0);
        row.TOKEN = s.Text(1);
    });
}

bool CSyncDirT::SelectByRemoteId(tagSyncDirRow& row)
{
    CSqlStatement st(*this, "SELECT LOCAL_PATH, TOKEN FROM T_SYNC_DIR_MAP WHERE REMOTE_ID = ?");
    if (!st.BindText(1, row.REMOTE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.LOCAL_PATH = s.Text(0);
        row.TOKEN = s.Text(1);
    });
}

bool CSyncDirT::SelectAllBound(std::vector<tagSyncDirRow>& rows)
{
    CSqlStatement st(*this,
                     "SELECT ID, REMOTE_ID, LOCAL_PATH, TOKEN FROM T_SYNC_DIR_MAP WHERE REMOTE_ID !=''");
    return st.List([&](const CSqlStatement& s) {
        tagSyncDirRow row;
        ReadAllColumns(s, row);
        // The statement already drops an empty or NULL REMOTE_ID; what this test adds is the
        // LOCAL_PATH half.
        if (!row.REMOTE_ID.empty() && !row.LOCAL_PATH.empty())
            rows.push_back(row);
    });
}

bool CSyncDirT::UpdateSyncDirTable(const tagSyncDirRow& row)
{
    // LOCAL_PATH is bound last because it stands in the WHERE clause. Every row with that path
    // changes, and an absent path still gives true, so the result does not tell whether a binding
    // existed.
    CSqlStatement st(*this, "UPDATE T_SYNC_DIR_MAP SET REMOTE_ID = ?, TOKEN = ? WHERE LOCAL_PATH = ?");
    return st.BindText(1, row.REMOTE_ID) && st.BindText(2, row.TOKEN) && st.BindText(3, row.LOCAL_PATH) &&
           st.Change();
}

bool CSyncDirT::DeleteByLocalPath(const tagSyncDirRow& row)
{
    CSqlStatement st(*this, "DELETE FROM T_SYNC_DIR_MAP WHERE LOCAL_PATH = ?");
    return st.BindText(1, row.LOCAL_PATH) && st.Change();
}

bool CSyncDirT::ClearSyncDirTable()
{
    return ExecuteSql("DELETE FROM T_SYNC_DIR_MAP");
}

bool CSyncDirT::SelectAllSyncDirTable(std::vector<tagSyncDirRow>& rows)
{
    CSqlStatement st(*this, "SELECT ID, REMOTE_ID, LOCAL_PATH, TOKEN FROM T_SYNC_DIR_MAP");
    return st.List([&](const CSqlStatement& s) {
        tagSyncDirRow row;
        ReadAllColumns(s, row);
        rows.push_back(row);
    });
}

// For the id 123 and a stored 9123 the substring starts at 4 - 3 + 1 = 2 and gives 123, a match.
// An empty id is a suffix of every text, so it matches every row whose REMOTE_ID is not NULL.
bool CSyncDirT::SelectByRemoteIdLike(tagSyncDirRow& row)
{
    // An exact suffix test in place of LIKE '%' || id, whose "%" and "_" inside an id would be wildcards.
    CSqlStatement st(*this,
                     "SELECT LOCAL_PATH, TOKEN FROM T_SYNC_DIR_MAP WHERE length(REMOTE_ID) >= length(?1) "
                     "AND substr(REMOTE_ID, length(REMOTE_ID) - length(?1) + 1) = ?1");
    if (!st.BindText(1, row.REMOTE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.LOCAL_PATH = s.Text(0);
        row.TOKEN = s.Text(1);
    });
}

bool CSyncDirT::DeleteByRemoteId(const tagSyncDirRow& row)
{
    CSqlStatement st(*this, "DELETE FROM T_SYNC_DIR_MAP WHERE REMOTE_ID = ?");
    return st.BindText(1, row.REMOTE_ID) && st.Change();
}

bool CSyncDirT::ResetTokens()
{
    return ExecuteSql("UPDATE T_SYNC_DIR_MAP SET TOKEN='0'");
}
