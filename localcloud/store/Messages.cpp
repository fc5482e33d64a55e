// The message store of the local cloud (see Messages.h).
#include "localcloud/store/Messages.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <algorithm>
#include <cstdio>

namespace localcloud {

namespace {

// Stores each account's messages with their parts and receipts, and searches, pages, counts and
// changes them through SQL. The kColumns table ties element names to columns and drives the
// insert, the select list and the row reader, so these stay in step. Filtered queries share the
// kWhere text and BindFilter, which must agree on parameter numbers. Writers work in a
// CTransaction and call Touch before Commit when they change something, which moves the number
// ChangeTag reports; readers hold the database lock.
struct CMsgColumn
{
    // Compared exactly, case included, and used as the key in CMsgRow::fields.
    const char* element;
    const char* column;
};

// uniMsg element -> column of T_MSG, in the order a message lists its elements.
constexpr CMsgColumn kColumns[] = {
    {"msgID", "MSG_ID"},
    {"oID", "O_ID"},
    {"usr", "USR"},
    {"rcv", "RCV"},
    {"snd", "SND"},
    {"ttl", "TTL"},
    {"mType", "M_TYPE"},
    {"drct", "DRCT"},
    {"lType", "L_TYPE"},
    {"t", "T"},
    {"sz", "SZ"},
    {"osz", "OSZ"},
    {"flt", "FLT"},
    {"cc", "CC"},
    {"bcc", "BCC"},
    {"ctlg", "CTLG"},
    {"txt", "TXT"},
    {"txtType", "TXT_TYPE"},
    {"mCls", "M_CLS"},
    {"mdType", "MD_TYPE"},
    {"pID", "P_ID"},
    {"impt", "IMPT"},
    {"dFlg", "D_FLG"},
    {"rdFlg", "RD_FLG"},
    {"rpFlg", "RP_FLG"},
    {"state", "STATE"},
    {"fwdFlg", "FWD_FLG"},
    {"cmnt", "CMNT"},
    {"cNum", "C_NUM"},
    {"attachInfo", "ATTACH_INFO"},
    {"duration", "DURATION"},
    {"channel", "CHANNEL"},
    {"deDuplicateSrvFlag", "DEDUP_FLAG"},
};

// Message ids are unique within one account, so two accounts may hold the same MSG_ID; the
// internal MSG_NO is what parts and receipts point to. PHY_FILE_ID is unique across all accounts.
// Message texts are NOT NULL with '' for absent, which lets the filter compare without NULL cases.
// IX_MSG_TIME matches the order List sorts by.
const CSchemaPart kSchema = {
    "message",
    {R"SQL(
CREATE TABLE T_MSG (
    MSG_NO INTEGER PRIMARY KEY,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    MSG_ID TEXT NOT NULL, O_ID TEXT NOT NULL DEFAULT '', USR TEXT NOT NULL DEFAULT '',
    RCV TEXT NOT NULL DEFAULT '', SND TEXT NOT NULL DEFAULT '', TTL TEXT NOT NULL DEFAULT '',
    M_TYPE TEXT NOT NULL DEFAULT '', DRCT TEXT NOT NULL DEFAULT '', L_TYPE TEXT NOT NULL DEFAULT '',
    T TEXT NOT NULL DEFAULT '', SZ TEXT NOT NULL DEFAULT '', OSZ TEXT NOT NULL DEFAULT '',
    FLT TEXT NOT NULL DEFAULT '', CC TEXT NOT NULL DEFAULT '', BCC TEXT NOT NULL DEFAULT '',
    CTLG TEXT NOT NULL DEFAULT '', TXT TEXT NOT NULL DEFAULT '', TXT_TYPE TEXT NOT NULL DEFAULT '',
    M_CLS TEXT NOT NULL DEFAULT '', MD_TYPE TEXT NOT NULL DEFAULT '', P_ID TEXT NOT NULL DEFAULT '',
    IMPT TEXT NOT NULL DEFAULT '', D_FLG TEXT NOT NULL DEFAULT '', RD_FLG TEXT NOT NULL DEFAULT '',
    RP_FLG TEXT NOT NULL DEFAULT '', STATE TEXT NOT NULL DEFAULT '', FWD_FLG TEXT NOT NULL DEFAULT '',
    CMNT TEXT NOT NULL DEFAULT '', C_NUM TEXT NOT NULL DEFAULT '', ATTACH_INFO TEXT NOT NULL DEFAULT '',
    DURATION TEXT NOT NULL DEFAULT '', CHANNEL TEXT NOT NULL DEFAULT '', DEDUP_FLAG TEXT NOT NULL DEFAULT '',
    UNIQUE (ACCOUNT_ID, MSG_ID));
CREATE INDEX IX_MSG_TIME ON T_MSG(ACCOUNT_ID, T, MSG_NO);

CREATE TABLE T_MSG_PART (
    PART_NO INTEGER PRIMARY KEY,
    MSG_NO INTEGER NOT NULL REFERENCES T_MSG(MSG_NO) ON DELETE CASCADE,
    SN TEXT NOT NULL, NAME TEXT NOT NULL, SIZE TEXT NOT NULL, TYPE TEXT NOT NULL, CID TEXT NOT NULL,
    PHY_FILE_ID TEXT NOT NULL UNIQUE,
    CONTENT TEXT NOT NULL,
    BY_URL INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IX_MSG_PART ON T_MSG_PART(MSG_NO, PART_NO);

CREATE TABLE T_MSG_RPT (
    MSG_NO INTEGER NOT NULL REFERENCES T_MSG(MSG_NO) ON DELETE CASCADE,
    RCV TEXT NOT NULL,
    STAT TEXT NOT NULL,
    PRIMARY KEY (MSG_NO, RCV));
)SQL"},
};

// The filter's conditions; parameters 2..13 as bound by BindFilter, 1 the account.
constexpr const char* kWhere =
    " WHERE ACCOUNT_ID = ?1 AND (?2 = '' OR CTLG = ?2) AND (?3 = '' OR M_TYPE = ?3)"
    " AND (?4 = '' OR L_TYPE = ?4) AND (?5 = '' OR D_FLG = ?5) AND (?6 = '' OR RD_FLG = ?6)"
    " AND (?7 = '' OR IMPT = ?7) AND (?8 = '' OR SND = ?8) AND (?9 = '' OR RCV = ?9)"
    " AND (?10 = '' OR T >= ?10) AND (?11 = '' OR T <= ?11)"
    " AND (?12 = '' OR (CASE WHEN SND = ?13 THEN RCV ELSE SND END) = ?12)";
// The correspondent of a row, the same expression as in the last condition of kWhere; keep them
// equal, because Contacts groups by this one and then filters by the other. With self 100, a
// message from 100 to 200 and one from 200 to 100 both give 200.
constexpr const char* kPeer = "(CASE WHEN SND = ?13 THEN RCV ELSE SND END)";
// Yields 1 or 0 per row, so SUM over it counts the unread messages. An empty RD_FLG counts as
// unread.
constexpr const char* kUnread = "RD_FLG <> '1'";

// Binds ?1 to ?13 in the numbering of kWhere; paging queries bind ?14 and ?15 themselves. Times
// are compared as text, which follows time order only for equal lengths: an eTime of 20240131
// sorts before 20240131120000 and so leaves that message out.
void BindFilter(CStatement& st, int64_t accountId, const CMsgFilter& f)
{
    st.BindAll(accountId, f.ctlg, f.mType, f.lType, f.dFlg, f.rdFlg);
    st.Bind(7, f.impt).Bind(8, f.snd).Bind(9, f.rcv).Bind(10, f.bTime).Bind(11, f.eTime).Bind(12, f.peer);
    st.Bind(13, f.self);
}

// MSG_NO comes first and the columns follow in kColumns order; ReadRow depends on these positions.
std::string SelectColumns()
{
    std::string columns = "MSG_NO";
    for (const CMsgColumn& c : kColumns)
        columns += std::string(", ") + c.column;
    return columns;
}

// Reads a row selected with SelectColumns: column 0 is the number, the texts start at 1. Parts and
// receipts stay empty until the caller loads them.
CMsgRow ReadRow(const CStatement& st)
{
    CMsgRow row;
    row.no = st.Int(0);
    int at = 1;
    for (const CMsgColumn& c : kColumns)
        row.fields[c.element] = st.Text(at++);
    return row;
}

// Column names cannot be bound as parameters, so SetField puts the result into its SQL text. Only
// names from kColumns are ever returned; an unknown element gives null.
const char* ColumnOf(const std::string& element)
{
    for (const CMsgColumn& c : kColumns) {
        if (element == c.element)
            return c.column;
    }
    return nullptr;
}

// Turns a position counted from 1 into the number of rows to skip: 11 skips 10, while 1, 0 and
// negative values skip none.
int64_t Offset(int64_t first)
{
    return first > 1 ? first - 1 : 0;
}

// Rows in first..last: 11..20 gives 10. A last of 0 or less gives -1, which SQLite takes as no
// limit. For 5..3 the sum is -1 as well, so it is raised to 0; otherwise an empty range would
// return everything.
int64_t Limit(int64_t first, int64_t last)
{
    return last <= 0 ? -1 : std::max<int64_t>(0, last - std::max<int64_t>(first, 1) + 1);
}

} // namespace

// An element that was not set reads as an empty string, and the lookup does not add it to the map.
std::string CMsgRow::Get(const std::string& name) const
{
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

const std::vector<std::string>& CMessages::FieldNames()
{
    // Built once on the first call; the static keeps the returned reference valid afterwards.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const CMsgColumn& c : kColumns)
            list.emplace_back(c.element);
        return list;
    }();
    return names;
}

int CMessages::Open()
{
    return m_db.ApplySchema(kSchema);
}

// Advances a sequence named after the account, so a change in one account leaves the tags of
// others alone. ChangeTag reads the same name; change both together.
int CMessages::Touch(int64_t accountId)
{
    return CIds::Next(m_db, "message-etag." + std::to_string(accountId)) > 0 ? 0 : -1;
}

// Settles the id, inserts the message, then its parts, then advances the tag; a failure at any
// step returns before Commit.
int CMessages::Add(int64_t accountId, CMsgRow& row)
{
    CTransaction tx(m_db);
    const int64_t now = m_clock.Now();
    // This reference creates the msgID entry if it is absent, and a generated id assigned through
    // it lands in the row that is bound below and handed back to the caller.
    std::string& msgId = row.fields["msgID"];
    if (msgId.empty())
        msgId = CIds::NextId(m_db, "500", "message", now);
    else if (Find(accountId, msgId, false))
        return kResultMessageExists;
    // Builds the column list and placeholders together: ?1 is the account, ?2 the msgID, and so on
    // down kColumns. The binding loop must walk the table in the same order. Entries in fields
    // that kColumns does not name are not stored.
    std::string columns = "ACCOUNT_ID";
    std::string values = "?1";
    int index = 2;
    for (const CMsgColumn& c : kColumns) {
        columns += std::string(", ") + c.column;
        values += ", ?" + std::to_string(index++);
    }
    CStatement st = m_db.Prepare("INSERT INTO T_MSG (" + columns + ") VALUES (" + values + ")");
    st.Bind(1, accountId);
    index = 2;
    for (const CMsgColumn& c : kColumns)
        st.Bind(index++, row.Get(c.element));
    int rc = st.Run();
    if (rc != 0)
        return rc;
    // Has to be read before the parts are inserted, as those inserts change the last id, and each
    // part needs the message's number.
    row.no = m_db.LastInsertId();
    for (CMsgPartRow& part : row.parts) {
        // Replaces whatever phyFileId the caller had put there.
        part.phyFileId = CIds::NextId(m_db, "600", "message-part", now);
        CStatement ins =
            m_db.Prepare("INSERT INTO T_MSG_PART (MSG_NO, SN, NAME, SIZE, TYPE, CID, PHY_FILE_ID, "
                         "CONTENT, BY_URL) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        ins.BindAll(row.no, part.sn, part.name, part.size, part.type);
        ins.Bind(6, part.cid).Bind(7, part.phyFileId).Bind(8, part.content).Bind(9, part.byUrl ? 1 : 0);
        if ((rc = ins.Run()) != 0)
            return rc;
    }
    if ((rc = Touch(accountId)) != 0)
        return rc;
    return tx.Commit();
}

// Appends the parts in the order they were inserted. Needs row.no to be set, and leaves locking to
// its callers.
int CMessages::LoadParts(CMsgRow& row, bool withContent)
{
    // Without contents an empty literal takes the column's place, so the Base64 text is not read
    // and BY_URL stays at index 7.
    CStatement parts = m_db.Prepare(std::string("SELECT SN, NAME, SIZE, TYPE, CID, PHY_FILE_ID, ") +
                                    (withContent ? "CONTENT" : "''") +
                                    ", BY_URL FROM T_MSG_PART WHERE MSG_NO = ?1 ORDER BY PART_NO");
    parts.Bind(1, row.no);
    while (parts.Step()) {
        CMsgPartRow part;
        part.sn = parts.Text(0);
        part.name = parts.Text(1);
        part.size = parts.Text(2);
        part.type = parts.Text(3);
        part.cid = parts.Text(4);
        part.phyFileId = parts.Text(5);
        part.content = parts.Text(6);
        part.byUrl = parts.Int(7) != 0;
        row.parts.push_back(std::move(part));
    }
    return parts.Error();
}

// Nullopt covers an unknown id as well as a failure while reading the message or its parts.
// Receipts come sorted by recipient.
std::optional<CMsgRow> CMessages::Find(int64_t accountId, const std::string& msgId, bool withContent)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT " + SelectColumns() + " FROM T_MSG WHERE ACCOUNT_ID = ?1 AND MSG_ID = ?2");
    st.Bind(1, accountId).Bind(2, msgId);
    if (!st.Step())
        return std::nullopt;
    CMsgRow row = ReadRow(st);
    if (LoadParts(row, withContent) != 0)
        return std::nullopt;
    CStatement receipts = m_db.Prepare("SELECT RCV, STAT FROM T_MSG_RPT WHERE MSG_NO = ?1 ORDER BY RCV");
    receipts.Bind(1, row.no);
    while (receipts.Step())
        row.receipts.push_back({receipts.Text(0), receipts.Text(1)});
    return row;
}

// Counts all matches, reads one page of them, then loads that page's parts. Counts takes the
// database lock again while it is held here, so the lock must allow nesting on one thread; holding
// it throughout keeps totals and page consistent.
int CMessages::List(int64_t accountId, const CMsgFilter& filter, int64_t first, int64_t last,
                    std::vector<CMsgRow>& out, int64_t& count, int64_t& unread)
{
    auto lock = m_db.Lock();
    if (const int rc = Counts(accountId, filter, count, unread); rc != 0)
        return rc;
    const char* direction = filter.descending ? " DESC" : "";
    // MSG_NO breaks ties between messages of the same time, so that consecutive pages neither
    // repeat nor skip one. It turns with the direction, which makes descending the exact reverse.
    CStatement st = m_db.Prepare("SELECT " + SelectColumns() + " FROM T_MSG" + kWhere + " ORDER BY T" +
                                 direction + ", MSG_NO" + direction + " LIMIT ?14 OFFSET ?15");
    BindFilter(st, accountId, filter);
    st.Bind(14, Limit(first, last)).Bind(15, Offset(first));
    // out may already hold rows from the caller; only those added from here on get their parts
    // loaded.
    const size_t begin = out.size();
    while (st.Step())
        out.push_back(ReadRow(st));
    if (st.Error() != 0)
        return st.Error();
    for (size_t i = begin; i < out.size(); ++i) {
        if (const int rc = LoadParts(out[i], false); rc != 0)
            return rc;
    }
    return 0;
}

// SUM over no rows is NULL, which COALESCE turns into 0, so an empty match gives 0 and 0. The two
// outputs are set only on success.
int CMessages::Counts(int64_t accountId, const CMsgFilter& filter, int64_t& count, int64_t& unread)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare(std::string("SELECT COUNT(*), COALESCE(SUM(") + kUnread + "), 0) FROM T_MSG" + kWhere);
    BindFilter(st, accountId, filter);
    if (!st.Step())
        return st.Error() != 0 ? st.Error() : -1;
    count = st.Int(0);
    unread = st.Int(1);
    return 0;
}

int64_t CMessages::Count(int64_t accountId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT COUNT(*) FROM T_MSG WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return st.Step() ? st.Int(0) : 0;
}

// Ids come in the order of MSG_NO, not by time; filter.descending has no effect here.
std::vector<std::string> CMessages::Ids(int64_t accountId, const CMsgFilter& filter)
{
    auto lock = m_db.Lock();
    std::vector<std::string> ids;
    CStatement st = m_db.Prepare(std::string("SELECT MSG_ID FROM T_MSG") + kWhere + " ORDER BY MSG_NO");
    BindFilter(st, accountId, filter);
    while (st.Step())
        ids.push_back(st.Text(0));
    return ids;
}

// Refuses unknown elements with -1 before a transaction starts. msgID is refused too, since it is
// the key by which the other methods find a message.
int CMessages::SetField(int64_t accountId, const std::vector<std::string>& msgIds, const std::string& field,
                        const std::string& value)
{
    const char* column = ColumnOf(field);
    if (!column || field == "msgID")
        return -1;
    CTransaction tx(m_db);
    for (const std::string& msgId : msgIds) {
        CStatement st = m_db.Prepare(std::string("UPDATE T_MSG SET ") + column +
                                     " = ?3 WHERE ACCOUNT_ID = ?1 AND MSG_ID = ?2");
        st.Bind(1, accountId).Bind(2, msgId).Bind(3, value);
        if (const int rc = st.Run(); rc != 0)
            return rc;
        // SQLite counts a matched row as changed even if the value stays the same, so 0 means the
        // account has no such message. Returning here skips Commit for the earlier ids too.
        if (m_db.Changes() == 0)
            return kResultMessageMissing;
    }
    if (const int rc = Touch(accountId); rc != 0)
        return rc;
    return tx.Commit();
}

// Ids the account does not have are passed over, unlike in SetField. The tag advances only if
// something was deleted.
int CMessages::Delete(int64_t accountId, const std::vector<std::string>& msgIds, int64_t& deleted)
{
    deleted = 0;
    CTransaction tx(m_db);
    for (const std::string& msgId : msgIds) {
        CStatement st = m_db.Prepare("DELETE FROM T_MSG WHERE ACCOUNT_ID = ?1 AND MSG_ID = ?2");
        st.Bind(1, accountId).Bind(2, msgId);
        if (const int rc = st.Run(); rc != 0)
            return rc;
        // Counts message rows only, as SQLite leaves cascaded deletes out of this number. For the
        // ids a, a, x with only a stored, the result is 1.
        deleted += m_db.Changes();
    }
    if (deleted > 0) {
        if (const int rc = Touch(accountId); rc != 0)
            return rc;
    }
    return tx.Commit();
}

// Find supplies the MSG_NO under which receipts are kept and confirms that the message belongs to
// the account. Stored receipts of recipients not in the list stay as they are.
int CMessages::SetReceipts(int64_t accountId, const std::string& msgId,
                           const std::vector<CMsgReceipt>& receipts)
{
    CTransaction tx(m_db);
    const auto row = Find(accountId, msgId, false);
    if (!row)
        return kResultMessageMissing;
    for (const CMsgReceipt& receipt : receipts) {
        CStatement st = m_db.Prepare("INSERT INTO T_MSG_RPT (MSG_NO, RCV, STAT) VALUES (?1, ?2, ?3)"
                                     " ON CONFLICT(MSG_NO, RCV) DO UPDATE SET STAT = excluded.STAT");
        st.Bind(1, row->no).Bind(2, receipt.rcv).Bind(3, receipt.stat);
        if (const int rc = st.Run(); rc != 0)
            return rc;
    }
    if (const int rc = Touch(accountId); rc != 0)
        return rc;
    return tx.Commit();
}

// Parts carry no account, so the join to T_MSG is what keeps one account from reading another's
// part by its id.
std::optional<CMsgPartRow> CMessages::FindPart(int64_t accountId, const std::string& phyFileId)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT P.SN, P.NAME, P.SIZE, P.TYPE, P.CID, P.PHY_FILE_ID, P.CONTENT, P.BY_URL "
                     "FROM T_MSG_PART P JOIN T_MSG M ON M.MSG_NO = P.MSG_NO "
                     "WHERE M.ACCOUNT_ID = ?1 AND P.PHY_FILE_ID = ?2");
    st.Bind(1, accountId).Bind(2, phyFileId);
    if (!st.Step())
        return std::nullopt;
    CMsgPartRow part;
    part.sn = st.Text(0);
    part.name = st.Text(1);
    part.size = st.Text(2);
    part.type = st.Text(3);
    part.cid = st.Text(4);
    part.phyFileId = st.Text(5);
    part.content = st.Text(6);
    part.byUrl = st.Int(7) != 0;
    return part;
}

// Groups the matching messages by correspondent for one page, then looks up each one's latest
// message. Equal times are ordered by PEER to keep the pages stable.
int CMessages::Contacts(int64_t accountId, const CMsgFilter& filter, int64_t first, int64_t last,
                        std::vector<CMsgContactRow>& out)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(std::string("SELECT ") + kPeer + " AS PEER, COUNT(*), SUM(" + kUnread +
                                 "), MAX(T) FROM T_MSG" + kWhere +
                                 " GROUP BY PEER ORDER BY MAX(T) DESC, PEER LIMIT ?14 OFFSET ?15");
    BindFilter(st, accountId, filter);
    st.Bind(14, Limit(first, last)).Bind(15, Offset(first));
    const size_t begin = out.size();
    while (st.Step()) {
        CMsgContactRow contact;
        contact.peer = st.Text(0);
        contact.count = st.Int(1);
        contact.unread = st.Int(2);
        contact.maxTime = st.Text(3);
        out.push_back(std::move(contact));
    }
    if (st.Error() != 0)
        return st.Error();
    for (size_t i = begin; i < out.size(); ++i) {
        CMsgContactRow& contact = out[i];
        // The copy keeps every other condition, so the type and title come from the same set of
        // messages that was counted, not from one the filter left out.
        CMsgFilter latest = filter;
        latest.peer = contact.peer;
        CStatement one = m_db.Prepare(std::string("SELECT M_TYPE, TTL FROM T_MSG") + kWhere +
                                      " ORDER BY T DESC, MSG_NO DESC LIMIT 1");
        BindFilter(one, accountId, latest);
        if (one.Step()) {
            contact.mType = one.Text(0);
            contact.ttl = one.Text(1);
        }
    }
    return 0;
}

// Messages stored without a folder have an empty CTLG, so the list may begin with an empty string.
std::vector<std::string> CMessages::Catalogs(int64_t accountId)
{
    auto lock = m_db.Lock();
    std::vector<std::string> catalogs;
    CStatement st = m_db.Prepare("SELECT DISTINCT CTLG FROM T_MSG WHERE ACCOUNT_ID = ?1 ORDER BY CTLG");
    st.Bind(1, accountId);
    while (st.Step())
        catalogs.push_back(st.Text(0));
    return catalogs;
}

// Reads the sequence without advancing it; an account whose messages were never changed has no row
// and gives 0.
int64_t CMessages::ChangeTag(int64_t accountId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT VALUE FROM T_SEQUENCE WHERE NAME = ?1");
    st.Bind(1, "message-etag." + std::to_string(accountId));
    return st.Step() ? st.Int(0) : 0;
}

} // namespace localcloud
