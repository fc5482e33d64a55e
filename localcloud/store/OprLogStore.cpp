// The operation-log tables of the local cloud's store (see OprLogStore.h).
#include "localcloud/store/OprLogStore.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// Stores each uploaded operation log as one batch row plus one row per record, and reads an
// account's logs back. Open must apply the schema before Add or Read is used. Add ties the records
// to their batch by the generated batch id, and Read returns two flat lists that the caller joins
// by that same id.
const CSchemaPart& OprLogSchema()
{
    static const CSchemaPart part{"oprlog", {R"SQL(
CREATE TABLE T_OPR_LOG_BATCH (
    BATCH_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    PATH TEXT NOT NULL,
    ITEM_COUNT INTEGER NOT NULL,
    RECEIVED INTEGER NOT NULL);
CREATE TABLE T_OPR_LOG (
    LOG_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    BATCH_ID INTEGER NOT NULL REFERENCES T_OPR_LOG_BATCH(BATCH_ID) ON DELETE CASCADE,
    RECORD TEXT NOT NULL);
CREATE INDEX I_OPR_LOG_BATCH ON T_OPR_LOG (BATCH_ID);
)SQL"}};
    return part;
}

} // namespace

int COprLogStore::Open()
{
    return m_db.ApplySchema(OprLogSchema());
}

int COprLogStore::Add(int64_t accountId, const std::string& path, const std::vector<std::string>& records)
{
    // The transaction spans the batch and its records, so a return before Commit leaves no batch
    // whose ITEM_COUNT disagrees with its rows.
    CTransaction tx(m_db);
    CStatement batch = m_db.Prepare(
        "INSERT INTO T_OPR_LOG_BATCH (ACCOUNT_ID, PATH, ITEM_COUNT, RECEIVED) VALUES (?1, ?2, ?3, ?4)");
    batch.Bind(1, accountId)
        .Bind(2, path)
        .Bind(3, static_cast<int64_t>(records.size()))
        .Bind(4, m_clock.Now());
    if (const int rc = batch.Run(); rc != 0)
        return rc;
    // Must be read before the loop, because each record inserted below generates an id of its own.
    const int64_t batchId = m_db.LastInsertId();
    for (const std::string& record : records) {
        CStatement st = m_db.Prepare("INSERT INTO T_OPR_LOG (BATCH_ID, RECORD) VALUES (?1, ?2)");
        st.Bind(1, batchId).Bind(2, record);
        if (const int rc = st.Run(); rc != 0)
            return rc;
    }
    return tx.Commit();
}

int COprLogStore::Read(int64_t accountId, std::vector<COprLogBatch>& batches,
                       std::vector<COprLogRecord>& records)
{
    // One lock covers both queries, so the records belong to the batches read first. Results are
    // appended: the vectors are not cleared, and after an error they may hold part of the data.
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(
        "SELECT BATCH_ID, PATH, ITEM_COUNT FROM T_OPR_LOG_BATCH WHERE ACCOUNT_ID = ?1 ORDER BY BATCH_ID");
    st.Bind(1, accountId);
    while (st.Step())
        batches.push_back({st.Int(0), st.Text(1), st.Int(2)});
    // Step returns false at the end of the rows and on failure alike; Error tells the two apart.
    if (st.Error() != 0)
        return st.Error();
    // Records carry no account, so the join finds it through their batch. An empty upload shows up
    // as a batch with count 0 and no records.
    CStatement rows = m_db.Prepare("SELECT L.BATCH_ID, L.RECORD FROM T_OPR_LOG L JOIN T_OPR_LOG_BATCH B"
                                   " ON B.BATCH_ID = L.BATCH_ID WHERE B.ACCOUNT_ID = ?1 ORDER BY L.LOG_ID");
    rows.Bind(1, accountId);
    while (rows.Step())
        records.push_back({rows.Int(0), rows.Text(1)});
    return rows.Error();
}

} // namespace localcloud
