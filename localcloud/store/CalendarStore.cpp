// The calendar tables of the local cloud's store (see CalendarStore.h).
#include "localcloud/store/CalendarStore.h"

#include "localcloud/store/Database.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// Keeps each account's calendar objects and notifications in two tables, which Open sets up before
// the other calls can work. Put and Delete follow one path: check the conditions, record the
// change in the journal, write the row with the journal's number, commit, then publish. A deleted
// object stays as a marked row, so Find and Live skip it while ChangesSince can still report it.
const CSchemaPart& CalendarSchema()
{
    static const CSchemaPart part{"calendar", {R"SQL(
CREATE TABLE T_CAL_OBJECT (
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    NAME TEXT NOT NULL,
    UID TEXT NOT NULL,
    DATA TEXT NOT NULL,
    SEQ INTEGER NOT NULL,
    DELETED INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (ACCOUNT_ID, NAME));
CREATE INDEX I_CAL_OBJECT_SEQ ON T_CAL_OBJECT (ACCOUNT_ID, SEQ);
CREATE TABLE T_CAL_NOTIFICATION (
    SEQ INTEGER PRIMARY KEY AUTOINCREMENT,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    KIND TEXT NOT NULL,
    EVENT_ID INTEGER NOT NULL,
    DTSTAMP TEXT NOT NULL,
    HREF TEXT NOT NULL,
    UID TEXT NOT NULL);
)SQL"}};
    return part;
}

// ReadObject reads these columns by position, so the order here and the indexes there must change
// together.
constexpr const char* kColumns = "NAME, UID, DATA, SEQ, DELETED";
constexpr const char* kCollection = "calendar";

CCalendarObject ReadObject(const CStatement& st)
{
    CCalendarObject object;
    object.name = st.Text(0);
    object.uid = st.Text(1);
    object.data = st.Text(2);
    object.seq = st.Int(3);
    object.deleted = st.Int(4) != 0;
    return object;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // For "  ab " the first kept index is 2 and the last 3, which gives a length of 2. The second
    // search cannot fail, as a character to keep was found above.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

int CCalendarStore::Open()
{
    return m_db.ApplySchema(CalendarSchema());
}

std::optional<CCalendarObject> CCalendarStore::Find(int64_t accountId, const std::string& name)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(std::string("SELECT ") + kColumns +
                                 " FROM T_CAL_OBJECT WHERE ACCOUNT_ID = ?1 AND NAME = ?2 AND DELETED = 0");
    st.BindAll(accountId, name);
    if (!st.Step())
        return std::nullopt;
    return ReadObject(st);
}

// Tells whether a comma-separated condition header names the given tag. An empty etag means there
// is no live object: then nothing matches, not even "*", which stands for any existing one.
bool CCalendarStore::ListNames(const std::string& header, const std::optional<std::string>& etag)
{
    if (Trimmed(header) == "*")
        return etag.has_value();
    if (!etag)
        return false;
    size_t from = 0;
    // Runs to size() inclusive, so an empty last entry is still looked at. With the header "a",
    // "b" (8 characters, quotes included) the entries start at 0 and 4, and the last step sets
    // from to 9, which ends the loop.
    while (from <= header.size()) {
        size_t comma = header.find(',', from);
        if (comma == std::string::npos)
            comma = header.size();
        // An exact text comparison: quotes or a W/ prefix count as part of the tag.
        if (Trimmed(header.substr(from, comma - from)) == *etag)
            return true;
        from = comma + 1;
    }
    return false;
}

int CCalendarStore::Put(const CChangeOrigin& origin, const CCalendarObject& object,
                        const CCalConditions& conditions, bool& created, CCalendarObject& out,
                        std::string& conflictName)
{
    CChange change;
    {
        // The inner block ends the transaction before Publish, so a change is announced only once
        // it is committed and never when a step has failed.
        CTransaction tx(m_db);
        const auto existing = Find(origin.accountId, object.name);
        const std::optional<std::string> etag = existing ? std::optional(existing->Etag()) : std::nullopt;
        // An empty condition is skipped. ifMatch must name the current tag and ifNoneMatch must
        // not, so "*" in ifMatch allows only an update and "*" in ifNoneMatch only a creation.
        if ((!conditions.ifMatch.empty() && !ListNames(conditions.ifMatch, etag)) ||
            (!conditions.ifNoneMatch.empty() && ListNames(conditions.ifNoneMatch, etag)))
            return kResultCalPrecondition;
        CStatement other =
            m_db.Prepare("SELECT NAME FROM T_CAL_OBJECT WHERE ACCOUNT_ID = ?1 AND UID = ?2 AND "
                         "NAME <> ?3 AND DELETED = 0");
        other.BindAll(origin.accountId, object.uid, object.name);
        // A UID may belong to one live object per account. Deleted rows are left out, so their UID
        // can be used again under another name.
        if (other.Step()) {
            conflictName = other.Text(0);
            return kResultCalUidConflict;
        }
        // The journal comes first because the row stores the number it hands out. A number of 0 is
        // taken as failure.
        change = m_journal.Record(origin, EItemKind::CalendarEvent, object.name, kCollection,
                                  existing ? EChangeOp::Update : EChangeOp::Create);
        if (change.seq == 0)
            return -1;
        // The primary key also covers deleted rows, so putting a deleted name again meets the
        // conflict and revives that row, although it is journalled as a Create.
        CStatement st = m_db.Prepare(
            "INSERT INTO T_CAL_OBJECT (ACCOUNT_ID, NAME, UID, DATA, SEQ, DELETED) VALUES (?1, ?2, ?3, ?4, "
            "?5, 0) "
            "ON CONFLICT (ACCOUNT_ID, NAME) DO UPDATE SET UID = ?3, DATA = ?4, SEQ = ?5, DELETED = 0");
        st.BindAll(origin.accountId, object.name, object.uid, object.data, change.seq);
        if (const int rc = st.Run(); rc != 0)
            return rc;
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
        // The results are filled in only after the commit; a failed Put leaves created and out
        // untouched.
        created = !existing;
        out = object;
        out.seq = change.seq;
        out.deleted = false;
    }
    m_journal.Publish({change});
    return 0;
}

int CCalendarStore::Delete(const CChangeOrigin& origin, const std::string& name,
                           const CCalConditions& conditions)
{
    CChange change;
    {
        CTransaction tx(m_db);
        const auto existing = Find(origin.accountId, name);
        // Checked before the conditions, so deleting an absent object answers kResultCalMissing
        // even when ifMatch is set.
        if (!existing)
            return kResultCalMissing;
        if ((!conditions.ifMatch.empty() && !ListNames(conditions.ifMatch, existing->Etag())) ||
            (!conditions.ifNoneMatch.empty() && ListNames(conditions.ifNoneMatch, existing->Etag())))
            return kResultCalPrecondition;
        change = m_journal.Record(origin, EItemKind::CalendarEvent, name, kCollection, EChangeOp::Delete);
        if (change.seq == 0)
            return -1;
        // The content is dropped but the row and its UID remain, and the new SEQ lets clients that
        // poll by number learn of the deletion.
        CStatement st = m_db.Prepare(
            "UPDATE T_CAL_OBJECT SET DATA = '', SEQ = ?3, DELETED = 1 WHERE ACCOUNT_ID = ?1 AND NAME = ?2");
        st.BindAll(origin.accountId, name, change.seq);
        if (const int rc = st.Run(); rc != 0)
            return rc;
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    m_journal.Publish({change});
    return 0;
}

int CCalendarStore::Live(int64_t accountId, std::vector<CCalendarObject>& out)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(std::string("SELECT ") + kColumns +
                                 " FROM T_CAL_OBJECT WHERE ACCOUNT_ID = ?1 AND DELETED = 0 ORDER BY NAME");
    st.Bind(1, accountId);
    while (st.Step())
        out.push_back(ReadObject(st));
    // Step() is false both at the end and on an error, so the code returned here tells the two
    // apart. Rows read before an error stay in out.
    return st.Error();
}

int CCalendarStore::ChangesSince(int64_t accountId, int64_t since, int limit,
                                 std::vector<CCalendarObject>& out, bool& more)
{
    auto lock = m_db.Lock();
    // With since 0 a client has nothing to remove yet, so deleted rows are left out; with since 7
    // it gets every row numbered 8 or higher, deletions included. An object changed several times
    // appears once, with its latest number.
    CStatement st = m_db.Prepare(std::string("SELECT ") + kColumns +
                                 " FROM T_CAL_OBJECT WHERE ACCOUNT_ID = ?1 AND SEQ > ?2 AND (?2 > 0 OR "
                                 "DELETED = 0) ORDER BY SEQ LIMIT ?3");
    // One row more than asked shows whether anything is left: with limit 2 and three matches, the
    // third sets more and is not returned. Widening before the addition keeps the largest int from
    // overflowing.
    st.BindAll(accountId, since, static_cast<int64_t>(limit) + 1);
    more = false;
    while (st.Step()) {
        // Counts what out already holds, so the caller must pass it empty to get a full page.
        if (static_cast<int>(out.size()) >= limit) {
            more = true;
            break;
        }
        out.push_back(ReadObject(st));
    }
    return st.Error();
}

int64_t CCalendarStore::LastSeq(int64_t accountId)
{
    auto lock = m_db.Lock();
    // Deleted rows count too, so a deletion that is the newest change is reflected in the number.
    CStatement st = m_db.Prepare("SELECT MAX(SEQ) FROM T_CAL_OBJECT WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return st.Step() ? st.Int(0) : 0;
}

int CCalendarStore::AddNotification(int64_t accountId, const CCalNotification& notification)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("INSERT INTO T_CAL_NOTIFICATION (ACCOUNT_ID, KIND, EVENT_ID, DTSTAMP, HREF, UID) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // SEQ is not given: AUTOINCREMENT assigns a growing number, which Notifications sorts by to
    // return the oldest first.
    st.BindAll(accountId, notification.kind, notification.eventId, notification.dtstamp, notification.href,
               notification.uid);
    return st.Run();
}

int CCalendarStore::Notifications(int64_t accountId, std::vector<CCalNotification>& out)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT KIND, EVENT_ID, DTSTAMP, HREF, UID FROM T_CAL_NOTIFICATION WHERE "
                                 "ACCOUNT_ID = ?1 ORDER BY SEQ");
    st.Bind(1, accountId);
    while (st.Step()) {
        CCalNotification notification;
        notification.kind = st.Text(0);
        notification.eventId = st.Int(1);
        notification.dtstamp = st.Text(2);
        notification.href = st.Text(3);
        notification.uid = st.Text(4);
        out.push_back(std::move(notification));
    }
    return st.Error();
}

} // namespace localcloud
