// Shares and their members (schema part "share").
#include "localcloud/store/ShareStore.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// Keeps shares and their members in two tables and reads them back as rows joined with account
// names. The column lists here and the two Read functions depend on each other by position, so a
// column added to one must be added to the other at the same place. Writers take the database
// lock, and Ensure looks up, inserts and reads back under a single one. Deleting a share leaves
// the removal of its members to the foreign key.
const char* const kShareColumns =
    "SELECT S.SHARE_NO, S.OWNER_ID, A.ACCOUNT, S.OBJ_ID, S.OBJ_TYPE, S.CREATE_TIME "
    "FROM T_SHARE S JOIN T_ACCOUNT A ON A.ACCOUNT_ID = S.OWNER_ID ";

// The order has to match ReadMember. The text ends in a space because callers append their WHERE
// directly.
const char* const kMemberColumns = "SELECT M.SHAREE_ID, A.ACCOUNT, M.ROLE, M.STATUS, M.READ_STATUS, "
                                   "M.INVITE_TIME FROM T_SHARE_MEMBER M "
                                   "JOIN T_ACCOUNT A ON A.ACCOUNT_ID = M.SHAREE_ID ";

// first is the column where the share's fields begin, so a wider row can hold a share and a member
// side by side. The six fields take first to first + 5.
CShareRow ReadShare(const CStatement& st, int first = 0)
{
    CShareRow row;
    row.no = st.Int(first);
    row.ownerId = st.Int(first + 1);
    row.owner = st.Text(first + 2);
    row.objId = st.Text(first + 3);
    row.objType = static_cast<int>(st.Int(first + 4));
    row.createTime = st.Text(first + 5);
    return row;
}

CShareMember ReadMember(const CStatement& st, int first = 0)
{
    CShareMember member;
    member.shareeId = st.Int(first);
    member.sharee = st.Text(first + 1);
    member.role = st.Text(first + 2);
    member.status = static_cast<int>(st.Int(first + 3));
    member.readStatus = static_cast<int>(st.Int(first + 4));
    member.inviteTime = st.Text(first + 5);
    return member;
}

} // namespace

// T_SHARE comes first because T_SHARE_MEMBER refers to it. UNIQUE (OWNER_ID, OBJ_ID) allows one
// share per owner and item, which is why Find reads a single row; the member key allows one
// membership per share and account.
const CSchemaPart& CShareStore::Schema()
{
    static const CSchemaPart part{"share",
                                  {
                                      R"SQL(
CREATE TABLE T_SHARE (
    SHARE_NO INTEGER PRIMARY KEY,
    OWNER_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    OBJ_ID TEXT NOT NULL,
    OBJ_TYPE INTEGER NOT NULL,
    CREATE_TIME TEXT NOT NULL,
    UNIQUE (OWNER_ID, OBJ_ID));

CREATE TABLE T_SHARE_MEMBER (
    SHARE_NO INTEGER NOT NULL REFERENCES T_SHARE(SHARE_NO) ON DELETE CASCADE,
    SHAREE_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    ROLE TEXT NOT NULL DEFAULT '',
    STATUS INTEGER NOT NULL DEFAULT 0,
    READ_STATUS INTEGER NOT NULL DEFAULT 0,
    INVITE_TIME TEXT NOT NULL,
    PRIMARY KEY (SHARE_NO, SHAREE_ID));
CREATE INDEX IX_SHARE_MEMBER_SHAREE ON T_SHARE_MEMBER(SHAREE_ID);
)SQL",
                                  }};
    return part;
}

std::optional<CShareRow> CShareStore::Find(int64_t ownerId, const std::string& objId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(std::string(kShareColumns) + "WHERE S.OWNER_ID = ?1 AND S.OBJ_ID = ?2");
    st.Bind(1, ownerId).Bind(2, objId);
    if (!st.Step())
        return std::nullopt;
    return ReadShare(st);
}

// Looks the share up from the member's side, without knowing the owner. Only the first match is
// read, which relies on item ids being unique across accounts.
std::optional<CShareRow> CShareStore::FindReceived(int64_t shareeId, const std::string& objId)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare(std::string(kShareColumns) + "JOIN T_SHARE_MEMBER M ON M.SHARE_NO = S.SHARE_NO "
                                                  "WHERE M.SHAREE_ID = ?1 AND S.OBJ_ID = ?2");
    st.Bind(1, shareeId).Bind(2, objId);
    if (!st.Step())
        return std::nullopt;
    return ReadShare(st);
}

// An existing share is returned as it stands: objType and the creation time are not updated. Find
// takes the lock again while it is held here, so the lock has to be reentrant.
int CShareStore::Ensure(int64_t ownerId, const std::string& objId, int objType, CShareRow& out)
{
    auto lock = m_db.Lock();
    if (auto found = Find(ownerId, objId)) {
        out = *found;
        return 0;
    }
    CStatement st =
        m_db.Prepare("INSERT INTO T_SHARE (OWNER_ID, OBJ_ID, OBJ_TYPE, CREATE_TIME) VALUES (?1, ?2, ?3, ?4)");
    st.Bind(1, ownerId).Bind(2, objId).Bind(3, objType).Bind(4, CClock::Stamp(m_clock.Now()));
    if (const int rc = st.Run(); rc != 0)
        return rc;
    // Read back to get the SHARE_NO that SQLite assigned and the owner's account name.
    out = *Find(ownerId, objId);
    return 0;
}

int CShareStore::Delete(int64_t shareNo)
{
    auto lock = m_db.Lock();
    // The members go through ON DELETE CASCADE, which SQLite applies only while foreign keys are
    // enabled on the connection.
    CStatement st = m_db.Prepare("DELETE FROM T_SHARE WHERE SHARE_NO = ?1");
    st.Bind(1, shareNo);
    return st.Run();
}

// The upsert changes an existing row in place, so a sharee invited again keeps the ROWID and with
// it the place in Members. Replacing the row would move them to the end. INVITE_TIME does change,
// which moves the share to the top of Received.
int CShareStore::AddMember(int64_t shareNo, int64_t shareeId, const std::string& role)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(
        "INSERT INTO T_SHARE_MEMBER (SHARE_NO, SHAREE_ID, ROLE, STATUS, READ_STATUS, INVITE_TIME) "
        "VALUES (?1, ?2, ?3, 0, 0, ?4) ON CONFLICT(SHARE_NO, SHAREE_ID) DO UPDATE SET ROLE = ?3, STATUS = 0, "
        "READ_STATUS = 0, INVITE_TIME = ?4");
    st.Bind(1, shareNo).Bind(2, shareeId).Bind(3, role).Bind(4, CClock::Stamp(m_clock.Now()));
    return st.Run();
}

int CShareStore::RemoveMember(int64_t shareNo, int64_t shareeId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("DELETE FROM T_SHARE_MEMBER WHERE SHARE_NO = ?1 AND SHAREE_ID = ?2");
    st.Bind(1, shareNo).Bind(2, shareeId);
    if (const int rc = st.Run(); rc != 0)
        return rc;
    // The delete succeeds even when no row matches, so the count of changed rows is what reveals a
    // missing member.
    return m_db.Changes() > 0 ? 0 : 1;
}

// Status and read mark can be set apart from each other: status 1 with readStatus -1 accepts the
// share and leaves the read mark alone. A missing member is not reported, as the count of changed
// rows is not looked at.
int CShareStore::SetMember(int64_t shareNo, int64_t shareeId, int status, int readStatus)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(
        "UPDATE T_SHARE_MEMBER SET STATUS = CASE WHEN ?3 < 0 THEN STATUS ELSE ?3 END, "
        "READ_STATUS = CASE WHEN ?4 < 0 THEN READ_STATUS ELSE ?4 END WHERE SHARE_NO = ?1 AND SHAREE_ID = ?2");
    st.BindAll(shareNo, shareeId, status, readStatus);
    return st.Run();
}

std::optional<CShareMember> CShareStore::Member(int64_t shareNo, int64_t shareeId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(std::string(kMemberColumns) + "WHERE M.SHARE_NO = ?1 AND M.SHAREE_ID = ?2");
    st.Bind(1, shareNo).Bind(2, shareeId);
    if (!st.Step())
        return std::nullopt;
    return ReadMember(st);
}

std::vector<CShareMember> CShareStore::Members(int64_t shareNo)
{
    auto lock = m_db.Lock();
    // ROWID follows the order of insertion, so no separate position column is needed. A sharee who
    // was removed and invited anew has a new row.
    CStatement st = m_db.Prepare(std::string(kMemberColumns) + "WHERE M.SHARE_NO = ?1 ORDER BY M.ROWID");
    st.Bind(1, shareNo);
    std::vector<CShareMember> out;
    while (st.Step())
        out.push_back(ReadMember(st));
    return out;
}

std::vector<CShareRow> CShareStore::Sent(int64_t ownerId)
{
    auto lock = m_db.Lock();
    // SHARE_NO settles the order of shares made at the same CREATE_TIME.
    CStatement st = m_db.Prepare(std::string(kShareColumns) +
                                 "WHERE S.OWNER_ID = ?1 ORDER BY S.CREATE_TIME DESC, S.SHARE_NO DESC");
    st.Bind(1, ownerId);
    std::vector<CShareRow> out;
    while (st.Step())
        out.push_back(ReadShare(st));
    return out;
}

std::vector<std::pair<CShareRow, CShareMember>> CShareStore::Received(int64_t shareeId)
{
    auto lock = m_db.Lock();
    // T_ACCOUNT is joined twice, as O for the owner's name and as A for the sharee's. Columns 0 to
    // 5 follow kShareColumns and 6 to 11 follow kMemberColumns, hence the offset 6 given to
    // ReadMember.
    CStatement st = m_db.Prepare(
        "SELECT S.SHARE_NO, S.OWNER_ID, O.ACCOUNT, S.OBJ_ID, S.OBJ_TYPE, S.CREATE_TIME, M.SHAREE_ID, "
        "A.ACCOUNT, M.ROLE, M.STATUS, M.READ_STATUS, M.INVITE_TIME FROM T_SHARE_MEMBER M "
        "JOIN T_SHARE S ON S.SHARE_NO = M.SHARE_NO JOIN T_ACCOUNT O ON O.ACCOUNT_ID = S.OWNER_ID "
        "JOIN T_ACCOUNT A ON A.ACCOUNT_ID = M.SHAREE_ID WHERE M.SHAREE_ID = ?1 "
        "ORDER BY M.INVITE_TIME DESC, M.ROWID DESC");
    st.Bind(1, shareeId);
    std::vector<std::pair<CShareRow, CShareMember>> out;
    while (st.Step())
        out.emplace_back(ReadShare(st), ReadMember(st, 6));
    return out;
}

} // namespace localcloud
