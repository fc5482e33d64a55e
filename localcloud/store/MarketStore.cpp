// The marketing tables of the local cloud's store (see MarketStore.h).
#include "localcloud/store/MarketStore.h"

#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// Keeps push messages, missions, invite codes and adverts in SQL tables and answers queries about
// them. Open applies the schema and has to come before the other calls, which use its tables.
// Content tables are shared by all accounts, while clicks, finish totals and invite codes are
// stored per account. Methods that check before they write do both in one CTransaction and reach
// Commit only when each step succeeded; readers that walk several rows hold the database lock
// meanwhile. FinishTimes, SetFinishTimes and Counts are the helpers the methods share.
const CSchemaPart& MarketSchema()
{
    // SEQ records insertion order, which the listings sort by. T_PUSH_CLICK and T_MISSION_DONE
    // refer to T_ACCOUNT but declare no reference to the message or mission, so Click and Finish
    // have to look the id up themselves. Their two-column primary keys are what the ON CONFLICT
    // clauses below rely on.
    static const CSchemaPart part{"market", {R"SQL(
CREATE TABLE T_PUSH_MSG (
    SEQ INTEGER PRIMARY KEY AUTOINCREMENT,
    PUSH_MSG_ID TEXT NOT NULL UNIQUE,
    TITLE TEXT NOT NULL, CONTENT TEXT NOT NULL, URL TEXT NOT NULL, TERMINAL TEXT NOT NULL,
    END_TIME TEXT NOT NULL);
CREATE TABLE T_PUSH_CLICK (
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    PUSH_MSG_ID TEXT NOT NULL,
    CLICKS INTEGER NOT NULL,
    PRIMARY KEY (ACCOUNT_ID, PUSH_MSG_ID));
CREATE TABLE T_MISSION (
    SEQ INTEGER PRIMARY KEY AUTOINCREMENT,
    MISSION_ID TEXT NOT NULL UNIQUE,
    MISSION_NAME TEXT NOT NULL, DESCRIBE TEXT NOT NULL, TERMINAL TEXT NOT NULL, FREE_SPACE TEXT NOT NULL,
    ACTIVE_TIME TEXT NOT NULL, MAX_TIMES INTEGER NOT NULL);
CREATE TABLE T_MISSION_DONE (
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    MISSION_ID TEXT NOT NULL,
    FINISH_TIMES INTEGER NOT NULL,
    PRIMARY KEY (ACCOUNT_ID, MISSION_ID));
CREATE TABLE T_INVITE (
    ACCOUNT_ID INTEGER PRIMARY KEY REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    INVITE_CODE TEXT NOT NULL);
CREATE TABLE T_ADVERT (
    SEQ INTEGER PRIMARY KEY AUTOINCREMENT,
    ADVERT_POS TEXT NOT NULL, TITLE TEXT NOT NULL, IMG_URL TEXT NOT NULL, IMG_DIGEST TEXT NOT NULL,
    LINK_URL TEXT NOT NULL, TIPS TEXT NOT NULL, CONTENT TEXT NOT NULL, ACTIVE_TIME TEXT NOT NULL,
    END_TIME TEXT NOT NULL, SORT INTEGER NOT NULL);
CREATE TABLE T_ADVERT_IMAGE (
    NAME TEXT PRIMARY KEY,
    MD5 TEXT NOT NULL);
)SQL"}};
    return part;
}

// An account that never finished the mission has no row, which reads as 0. Takes no lock itself:
// Missions calls it under its lock and Finish inside its transaction.
int64_t FinishTimes(CDatabase& db, int64_t accountId, const std::string& missionId)
{
    CStatement st =
        db.Prepare("SELECT FINISH_TIMES FROM T_MISSION_DONE WHERE ACCOUNT_ID = ?1 AND MISSION_ID = ?2");
    st.Bind(1, accountId).Bind(2, missionId);
    return st.Step() ? st.Int(0) : 0;
}

// Writes an absolute total, not an increment, so the caller adds first. The upsert covers both the
// first finish, when no row exists, and later ones.
int SetFinishTimes(CDatabase& db, int64_t accountId, const std::string& missionId, int64_t times)
{
    return db
        .Prepare("INSERT INTO T_MISSION_DONE (ACCOUNT_ID, MISSION_ID, FINISH_TIMES) VALUES (?1, ?2, ?3)"
                 " ON CONFLICT(ACCOUNT_ID, MISSION_ID) DO UPDATE SET FINISH_TIMES = excluded.FINISH_TIMES")
        .BindAll(accountId, missionId, times)
        .Run();
}

// Runs a query that must take the account as ?1 and return a text key in column 0 and a number in
// column 1. Both callers select by account from a table keyed by account and id, so no key comes
// twice and no count overwrites another.
std::map<std::string, int64_t> Counts(CDatabase& db, const char* sql, int64_t accountId)
{
    auto lock = db.Lock();
    std::map<std::string, int64_t> counts;
    CStatement st = db.Prepare(sql);
    st.Bind(1, accountId);
    while (st.Step())
        counts[st.Text(0)] = st.Int(1);
    return counts;
}

} // namespace

// Returns what ApplySchema returns, with 0 as success.
int CMarketStore::Open()
{
    return m_db.ApplySchema(MarketSchema());
}

// Updates in place on a known id instead of deleting and inserting, so the row keeps its SEQ and
// the message its place in PushMsgs.
int CMarketStore::PutPushMsg(const CPushMsgRow& row)
{
    return m_db
        .Prepare(
            "INSERT INTO T_PUSH_MSG (PUSH_MSG_ID, TITLE, CONTENT, URL, TERMINAL, END_TIME)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(PUSH_MSG_ID) DO UPDATE SET TITLE = excluded.TITLE,"
            " CONTENT = excluded.CONTENT, URL = excluded.URL, TERMINAL = excluded.TERMINAL,"
            " END_TIME = excluded.END_TIME")
        .BindAll(row.pushMsgId, row.title, row.content, row.url, row.terminal, row.endTime)
        .Run();
}

// Appends to rows without clearing it. The selected columns stand in the order of CPushMsgRow's
// members, because the row is built by position; change both together.
int CMarketStore::PushMsgs(std::vector<CPushMsgRow>& rows)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(
        "SELECT PUSH_MSG_ID, TITLE, CONTENT, URL, TERMINAL, END_TIME FROM T_PUSH_MSG ORDER BY SEQ");
    while (st.Step())
        rows.push_back({st.Text(0), st.Text(1), st.Text(2), st.Text(3), st.Text(4), st.Text(5)});
    return st.Error();
}

// Checks that the message exists, then inserts a row with CLICKS 1 or adds 1 to the existing one.
// Three clicks by one account therefore leave one row with CLICKS 3.
int CMarketStore::Click(int64_t accountId, const std::string& pushMsgId)
{
    CTransaction tx(m_db);
    CStatement known = m_db.Prepare("SELECT 1 FROM T_PUSH_MSG WHERE PUSH_MSG_ID = ?1");
    known.Bind(1, pushMsgId);
    // Step returns false both for no row and for a failure; Error tells them apart, so a database
    // error is not reported as an unknown message.
    if (!known.Step())
        return known.Error() != 0 ? known.Error() : kResultMarketNoMessage;
    const int rc =
        m_db.Prepare("INSERT INTO T_PUSH_CLICK (ACCOUNT_ID, PUSH_MSG_ID, CLICKS) VALUES (?1, ?2, 1)"
                     " ON CONFLICT(ACCOUNT_ID, PUSH_MSG_ID) DO UPDATE SET CLICKS = CLICKS + 1")
            .Bind(1, accountId)
            .Bind(2, pushMsgId)
            .Run();
    return rc != 0 ? rc : tx.Commit();
}

// Stores the mission and, for a given account, its finish total in one transaction. The total
// replaces the old one and is not compared with maxTimes here; only Finish applies that limit.
int CMarketStore::PutMission(const CMissionRow& row, int64_t accountId)
{
    CTransaction tx(m_db);
    int rc =
        m_db.Prepare("INSERT INTO T_MISSION (MISSION_ID, MISSION_NAME, DESCRIBE, TERMINAL, FREE_SPACE,"
                     " ACTIVE_TIME, MAX_TIMES) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(MISSION_ID)"
                     " DO UPDATE SET MISSION_NAME = excluded.MISSION_NAME, DESCRIBE = excluded.DESCRIBE,"
                     " TERMINAL = excluded.TERMINAL, FREE_SPACE = excluded.FREE_SPACE,"
                     " ACTIVE_TIME = excluded.ACTIVE_TIME, MAX_TIMES = excluded.MAX_TIMES")
            .BindAll(row.missionId, row.missionName, row.describe, row.terminal, row.freeSpace,
                     row.activeTime, row.maxTimes)
            .Run();
    if (rc == 0 && accountId != 0)
        rc = SetFinishTimes(m_db, accountId, row.missionId, row.finishTimes);
    return rc != 0 ? rc : tx.Commit();
}

// Reads the missions first and fills in the account's totals in a second pass, with the lock held
// throughout so both passes see the same state.
int CMarketStore::Missions(int64_t accountId, std::vector<CMissionRow>& rows)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT MISSION_ID, MISSION_NAME, DESCRIBE, TERMINAL, FREE_SPACE, ACTIVE_TIME,"
                     " MAX_TIMES FROM T_MISSION ORDER BY SEQ");
    while (st.Step()) {
        // The closing 0 is a placeholder for finishTimes, which the second pass sets.
        CMissionRow row{st.Text(0), st.Text(1), st.Text(2), st.Text(3), st.Text(4), st.Text(5), st.Int(6), 0};
        rows.push_back(std::move(row));
    }
    if (st.Error() != 0)
        return st.Error();
    for (CMissionRow& row : rows)
        row.finishTimes = FinishTimes(m_db, accountId, row.missionId);
    return 0;
}

// Reading the total, checking the limit and writing the sum share one transaction, so two finishes
// cannot both start from the same old total. For an unknown mission finished is left untouched.
int CMarketStore::Finish(int64_t accountId, const std::string& missionId, int64_t count, int64_t& finished)
{
    CTransaction tx(m_db);
    CStatement mission = m_db.Prepare("SELECT MAX_TIMES FROM T_MISSION WHERE MISSION_ID = ?1");
    mission.Bind(1, missionId);
    if (!mission.Step())
        return mission.Error() != 0 ? mission.Error() : kResultMarketNoMission;
    const int64_t maxTimes = mission.Int(0);
    finished = FinishTimes(m_db, accountId, missionId);
    // The whole count is refused if it would pass the limit, never part of it. With MAX_TIMES 3
    // and 2 finishes stored, a count of 1 gives 3 and is accepted; a count of 2 gives 4 and is
    // refused, with finished left at 2.
    if (finished + count > maxTimes)
        return kResultMarketMissionDone;
    finished += count;
    const int rc = SetFinishTimes(m_db, accountId, missionId, finished);
    return rc != 0 ? rc : tx.Commit();
}

// Looks for a stored code and otherwise makes and stores one in the same transaction, so later
// calls return the same code. The new code is returned only after the commit succeeded; an empty
// string means it could not be stored.
std::string CMarketStore::InviteCode(int64_t accountId)
{
    CTransaction tx(m_db);
    CStatement st = m_db.Prepare("SELECT INVITE_CODE FROM T_INVITE WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    if (st.Step())
        return st.Text(0);
    const std::string code = CIds::RandomHex(4);
    if (m_db.Prepare("INSERT INTO T_INVITE (ACCOUNT_ID, INVITE_CODE) VALUES (?1, ?2)")
                .Bind(1, accountId)
                .Bind(2, code)
                .Run() != 0 ||
        tx.Commit() != 0)
        return std::string();
    return code;
}

// Plain insert: adverts have no id of their own, so putting the same one twice gives two rows.
int CMarketStore::PutAdvert(const CAdvertRow& row)
{
    return m_db
        .Prepare("INSERT INTO T_ADVERT (ADVERT_POS, TITLE, IMG_URL, IMG_DIGEST, LINK_URL, TIPS, CONTENT,"
                 " ACTIVE_TIME, END_TIME, SORT) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .BindAll(row.advertPos, row.title, row.imgUrl, row.imgDigest, row.linkUrl, row.tips, row.content,
                 row.activeTime, row.endTime, row.sort)
        .Run();
}

// SEQ settles equal SORT values. Adverts inserted with SORT 2, 1, 1 come back as second, third,
// first.
int CMarketStore::Adverts(const std::string& advertPos, std::vector<CAdvertRow>& rows)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT ADVERT_POS, TITLE, IMG_URL, IMG_DIGEST, LINK_URL, TIPS, CONTENT, ACTIVE_TIME,"
                     " END_TIME, SORT FROM T_ADVERT WHERE ADVERT_POS = ?1 ORDER BY SORT, SEQ");
    st.Bind(1, advertPos);
    while (st.Step())
        rows.push_back({st.Text(0), st.Text(1), st.Text(2), st.Text(3), st.Text(4), st.Text(5), st.Text(6),
                        st.Text(7), st.Text(8), st.Int(9)});
    return st.Error();
}

// Replacing the whole row loses nothing, since the table holds only the name and its MD5.
int CMarketStore::PutImage(const std::string& name, const std::string& md5)
{
    return m_db.Prepare("INSERT OR REPLACE INTO T_ADVERT_IMAGE (NAME, MD5) VALUES (?1, ?2)")
        .Bind(1, name)
        .Bind(2, md5)
        .Run();
}

// Nullopt means that no row was read for the name.
std::optional<std::string> CMarketStore::ImageMd5(const std::string& name)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT MD5 FROM T_ADVERT_IMAGE WHERE NAME = ?1");
    st.Bind(1, name);
    if (!st.Step())
        return std::nullopt;
    return st.Text(0);
}

// Holds only messages the account has clicked; a missing key stands for no clicks.
std::map<std::string, int64_t> CMarketStore::Clicks(int64_t accountId)
{
    return Counts(m_db, "SELECT PUSH_MSG_ID, CLICKS FROM T_PUSH_CLICK WHERE ACCOUNT_ID = ?1", accountId);
}

// Maps mission ids to the totals written by Finish or PutMission; a mission without a stored total
// has no key.
std::map<std::string, int64_t> CMarketStore::Finishes(int64_t accountId)
{
    return Counts(m_db, "SELECT MISSION_ID, FINISH_TIMES FROM T_MISSION_DONE WHERE ACCOUNT_ID = ?1",
                  accountId);
}

} // namespace localcloud
