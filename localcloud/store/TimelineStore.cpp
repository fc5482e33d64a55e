// The timeline table of the local cloud's store (see TimelineStore.h).
#include "localcloud/store/TimelineStore.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <cstdio>

namespace localcloud {

namespace {

// Keeps the timeline events of all accounts in one table. Create stamps and inserts an event, List
// returns one page together with the number of matches, and Withdraw sets STATUS to 1 instead of
// deleting the row. Open must have applied the schema before the others run. The insert and both
// selects share one column list, and ReadRow picks the values out by their position in it.
const CSchemaPart& TimelineSchema()
{
    // SEQ is AUTOINCREMENT, so numbers of deleted rows are not used again and ordering by SEQ
    // follows the order of insertion.
    static const CSchemaPart part{"timeline", {R"SQL(
CREATE TABLE T_EVENT (
    SEQ INTEGER PRIMARY KEY AUTOINCREMENT,
    EVENT_ID TEXT NOT NULL UNIQUE,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    EVENT_OWNER TEXT NOT NULL,
    EVENT_TYPE TEXT NOT NULL,
    SPACE_CONTEXT TEXT NOT NULL,
    SPACE_OWNER TEXT NOT NULL,
    SPACE TEXT NOT NULL,
    SPACE_NAME TEXT NOT NULL,
    OPERATOR TEXT NOT NULL,
    OBJECT_NAME TEXT NOT NULL,
    SUB_OBJECTS TEXT NOT NULL,
    CLIENT_TYPE TEXT NOT NULL,
    OBJECT_NUM TEXT NOT NULL,
    EXT_INFO TEXT NOT NULL,
    OPR_TIME INTEGER NOT NULL,
    STATUS INTEGER NOT NULL DEFAULT 0,
    RELATIVE_EVENT_ID TEXT NOT NULL DEFAULT '');
CREATE INDEX I_EVENT_ACCOUNT ON T_EVENT (ACCOUNT_ID, SEQ);
)SQL"}};
    return part;
}

// The order is a contract: ReadRow's indexes 0 to 16 and Create's parameters ?1 to ?17 both follow
// it, so a change here must be made in all three places.
constexpr const char* kColumns =
    "EVENT_ID, ACCOUNT_ID, EVENT_OWNER, EVENT_TYPE, SPACE_CONTEXT, SPACE_OWNER, SPACE, SPACE_NAME, OPERATOR, "
    "OBJECT_NAME, SUB_OBJECTS, CLIENT_TYPE, OBJECT_NUM, EXT_INFO, OPR_TIME, STATUS, RELATIVE_EVENT_ID";

CEventRow ReadRow(const CStatement& st)
{
    CEventRow row;
    row.eventId = st.Text(0);
    row.accountId = st.Int(1);
    row.eventOwner = st.Text(2);
    row.eventType = st.Text(3);
    row.spaceContext = st.Text(4);
    row.spaceOwner = st.Text(5);
    row.space = st.Text(6);
    row.spaceName = st.Text(7);
    row.operatorName = st.Text(8);
    row.objectName = st.Text(9);
    row.subObjects = st.Text(10);
    row.clientType = st.Text(11);
    row.objectNum = st.Text(12);
    row.extInfo = st.Text(13);
    row.oprTime = st.Int(14);
    row.status = static_cast<int>(st.Int(15));
    row.relativeEventId = st.Text(16);
    return row;
}

// An empty owner or a zero time switches that filter off. Both time bounds are inclusive: 100 to
// 200 accepts events at 100 and at 200. Withdrawn events never match.
bool Matches(const CEventRow& row, const CEventQuery& query)
{
    return row.status == 0 && (query.spaceOwner.empty() || row.spaceOwner == query.spaceOwner) &&
           (query.fromTime == 0 || row.oprTime >= query.fromTime) &&
           (query.toTime == 0 || row.oprTime <= query.toTime);
}

} // namespace

int CTimelineStore::Open()
{
    return m_db.ApplySchema(TimelineSchema());
}

int CTimelineStore::Create(CEventRow& row)
{
    CTransaction tx(m_db);
    // Time and id are written into the caller's row before the insert, so they are set even when
    // the call fails; only a result of 0 means the event is stored.
    row.oprTime = m_clock.Now();
    char number[16];
    // The remainder keeps the number within nine digits, padded with zeros: 42 becomes
    // "000000042". The date in the id comes from the same time that is stored in OPR_TIME.
    std::snprintf(number, sizeof number, "%09lld",
                  static_cast<long long>(CIds::Next(m_db, "event") % 1000000000));
    row.eventId = "500" + CClock::Date(row.oprTime) + number;
    CStatement st =
        m_db.Prepare(std::string("INSERT INTO T_EVENT (") + kColumns +
                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
    st.BindAll(row.eventId, row.accountId, row.eventOwner, row.eventType);
    st.Bind(5, row.spaceContext).Bind(6, row.spaceOwner).Bind(7, row.space).Bind(8, row.spaceName);
    st.Bind(9, row.operatorName).Bind(10, row.objectName).Bind(11, row.subObjects).Bind(12, row.clientType);
    st.Bind(13, row.objectNum).Bind(14, row.extInfo).Bind(15, row.oprTime).Bind(16, row.status);
    st.Bind(17, row.relativeEventId);
    const int rc = st.Run();
    return rc != 0 ? rc : tx.Commit();
}

int CTimelineStore::List(int64_t accountId, const CEventQuery& query, std::vector<CEventRow>& page,
                         int64_t& total)
{
    auto lock = m_db.Lock();
    std::vector<CEventRow> rows;
    // Asked by id, events come back in the order of the ids, and the filters and oldestFirst play
    // no part. An unknown id is passed over without an error, and an id given twice yields its
    // event twice. Paging still applies.
    if (!query.ids.empty()) {
        for (const std::string& id : query.ids) {
            CStatement st = m_db.Prepare(std::string("SELECT ") + kColumns +
                                         " FROM T_EVENT WHERE ACCOUNT_ID = ?1 AND EVENT_ID = ?2");
            st.Bind(1, accountId).Bind(2, id);
            if (st.Step())
                rows.push_back(ReadRow(st));
            else if (st.Error() != 0)
                return st.Error();
        }
    } else {
        CStatement st = m_db.Prepare(std::string("SELECT ") + kColumns +
                                     " FROM T_EVENT WHERE ACCOUNT_ID = ?1 ORDER BY SEQ " +
                                     (query.oldestFirst ? "ASC" : "DESC"));
        st.Bind(1, accountId);
        while (st.Step()) {
            CEventRow row = ReadRow(st);
            // Filtering happens here and not in the SQL, so every row of the account is read and
            // total can count matches outside the page.
            if (Matches(row, query))
                rows.push_back(std::move(row));
        }
        if (st.Error() != 0)
            return st.Error();
    }
    total = static_cast<int64_t>(rows.size());
    // A first below 1 becomes 1, and a last of 0 or beyond the end becomes total. With 25 matches,
    // 11 to 20 copies indexes 10 to 19, while a first of 30 adds nothing and still returns 0. The
    // page is appended to, not cleared.
    const int64_t first = query.first < 1 ? 1 : query.first;
    const int64_t last = query.last <= 0 || query.last > total ? total : query.last;
    for (int64_t i = first; i <= last; ++i)
        page.push_back(rows[static_cast<size_t>(i - 1)]);
    return 0;
}

int CTimelineStore::Withdraw(int64_t accountId, const std::string& eventId)
{
    CTransaction tx(m_db);
    // The status is read first because the UPDATE alone could not tell a missing event from one
    // already withdrawn. The transaction spans both statements.
    CStatement query = m_db.Prepare("SELECT STATUS FROM T_EVENT WHERE ACCOUNT_ID = ?1 AND EVENT_ID = ?2");
    query.Bind(1, accountId).Bind(2, eventId);
    // Step is false both for no row and for a failure; Error tells them apart.
    if (!query.Step())
        return query.Error() != 0 ? query.Error() : kResultEventMissing;
    if (query.Int(0) != 0)
        return kResultEventWithdrawn;
    CStatement update = m_db.Prepare("UPDATE T_EVENT SET STATUS = 1 WHERE ACCOUNT_ID = ?1 AND EVENT_ID = ?2");
    update.Bind(1, accountId).Bind(2, eventId);
    const int rc = update.Run();
    return rc != 0 ? rc : tx.Commit();
}

} // namespace localcloud
