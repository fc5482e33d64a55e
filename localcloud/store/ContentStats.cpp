// Votes, counters and counts by suffix of the local cloud's files.
#include "localcloud/store/ContentStats.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Disk.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

const CSchemaPart& CContentStats::Schema()
{
    // The key of T_CONTENT_VOTE is the pair of file and account, so an account has one vote per
    // file. A row in T_CONTENT_STAT appears with the first write; the defaults let AddDownload
    // insert one by naming only DOWNLOAD.
    static const CSchemaPart part{"content_stats",
                                  {
                                      R"SQL(
CREATE TABLE T_CONTENT_VOTE (
    CONTENT_NO INTEGER NOT NULL REFERENCES T_CONTENT(CONTENT_NO) ON DELETE CASCADE,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    VOTE INTEGER NOT NULL,
    PRIMARY KEY (CONTENT_NO, ACCOUNT_ID));
CREATE TABLE T_CONTENT_STAT (
    CONTENT_NO INTEGER PRIMARY KEY REFERENCES T_CONTENT(CONTENT_NO) ON DELETE CASCADE,
    BROWSE INTEGER NOT NULL DEFAULT 0,
    COMMENT INTEGER NOT NULL DEFAULT 0,
    COLLECT INTEGER NOT NULL DEFAULT 0,
    DOWNLOAD INTEGER NOT NULL DEFAULT 0);
)SQL",
                                  }};
    return part;
}

int CContentStats::Vote(int64_t contentNo, int64_t voterId, EVote vote)
{
    auto lock = m_db.Lock();
    // Voting again replaces the account's earlier vote instead of adding a second one.
    CStatement st =
        m_db.Prepare("INSERT INTO T_CONTENT_VOTE (CONTENT_NO, ACCOUNT_ID, VOTE) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(CONTENT_NO, ACCOUNT_ID) DO UPDATE SET VOTE = ?3");
    st.Bind(1, contentNo).Bind(2, voterId).Bind(3, static_cast<int>(vote));
    return st.Run();
}

CContentCounters CContentStats::Counters(int64_t contentNo)
{
    auto lock = m_db.Lock();
    CContentCounters counters;
    CStatement st =
        m_db.Prepare("SELECT BROWSE, COMMENT, COLLECT, DOWNLOAD FROM T_CONTENT_STAT WHERE CONTENT_NO = ?1");
    st.Bind(1, contentNo);
    // A file without a row is normal, not an error: the counters then keep their initial values.
    if (st.Step()) {
        counters.browse = st.Int(0);
        counters.comment = st.Int(1);
        counters.collect = st.Int(2);
        counters.download = st.Int(3);
    }
    // A comparison yields 0 or 1 in SQLite, so its sum counts the rows that match: votes 1, 1, 2
    // give 2 for and 1 against. SUM over no rows is NULL, which COALESCE turns into 0.
    CStatement votes = m_db.Prepare("SELECT COALESCE(SUM(VOTE = 1), 0), COALESCE(SUM(VOTE = 2), 0) FROM "
                                    "T_CONTENT_VOTE WHERE CONTENT_NO = ?1");
    votes.Bind(1, contentNo);
    if (votes.Step()) {
        counters.votesFor = votes.Int(0);
        counters.votesAgainst = votes.Int(1);
    }
    return counters;
}

// Overwrites all four stored counters, so a caller that changes one must pass the others as they
// are. The vote totals in counters are ignored, since they are always summed from the votes.
int CContentStats::SetCounters(int64_t contentNo, const CContentCounters& counters)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(
        "INSERT INTO T_CONTENT_STAT (CONTENT_NO, BROWSE, COMMENT, COLLECT, DOWNLOAD) VALUES (?1, ?2, ?3, ?4, "
        "?5) "
        "ON CONFLICT(CONTENT_NO) DO UPDATE SET BROWSE = ?2, COMMENT = ?3, COLLECT = ?4, DOWNLOAD = ?5");
    st.BindAll(contentNo, counters.browse, counters.comment, counters.collect);
    st.Bind(5, counters.download);
    return st.Run();
}

int CContentStats::AddDownload(int64_t contentNo)
{
    auto lock = m_db.Lock();
    // Inserting and adding are one statement, so no count is lost between a read and a write: the
    // first download stores 1, the next makes it 2.
    CStatement st = m_db.Prepare("INSERT INTO T_CONTENT_STAT (CONTENT_NO, DOWNLOAD) VALUES (?1, 1) "
                                 "ON CONFLICT(CONTENT_NO) DO UPDATE SET DOWNLOAD = DOWNLOAD + 1");
    st.Bind(1, contentNo);
    return st.Run();
}

int CContentStats::SuffixCounts(int64_t accountId, const std::string& catalogId,
                                std::map<std::string, int64_t>& out)
{
    auto lock = m_db.Lock();
    const auto folder = m_disk.FindCatalog(accountId, catalogId);
    if (!folder || folder->tombstoned)
        return kResultCatalogMissing;
    // Live files below the folder, through live folders only.
    CStatement st = m_db.Prepare(R"SQL(
WITH RECURSIVE DOWN(NO) AS (
    SELECT ?1
    UNION ALL
    SELECT C.CATALOG_NO FROM T_CATALOG C JOIN DOWN ON C.PARENT_NO = DOWN.NO WHERE C.TOMBSTONED = 0)
SELECT F.NAME FROM T_CONTENT F JOIN DOWN ON F.CATALOG_NO = DOWN.NO WHERE F.TOMBSTONED = 0)SQL");
    // DOWN begins with the folder itself, so files directly in it count too. A tombstoned
    // subfolder ends the descent, which leaves out everything below it, even files not marked as
    // deleted themselves.
    st.Bind(1, folder->no);
    std::map<std::string, int64_t> counts;
    while (st.Step()) {
        // Lower case merges spellings: "a.JPG", "b.jpg" and "notes" give "jpg" 2. Names without a
        // suffix are left out, so the counts may add up to less than the number of files.
        const std::string suffix = CContentMeta::SuffixLower(st.Text(0));
        if (!suffix.empty())
            ++counts[suffix];
    }
    // Checked before out is assigned, so a query that broke off does not pass for a complete
    // count.
    if (const int rc = st.Error(); rc != 0)
        return rc;
    out = std::move(counts);
    return 0;
}

} // namespace localcloud
