// The app-password tables of the local cloud's store (see SafeStore.h).
#include "localcloud/interfaces/SafeStore.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// Keeps each account's app-password digest with its failure count, and the sessions opened with
// that password. Open applies the schema and has to come before the other calls. The digest and
// count share one row per account, so setting a password also resets the count, while sessions are
// separate rows that carry their own expiry. Comparing digests and deciding how many failures are
// too many is left to the caller.
const CSchemaPart& SafeSchema()
{
    static const CSchemaPart part{"safe", {R"SQL(
CREATE TABLE T_APP_PWD (
    ACCOUNT_ID INTEGER PRIMARY KEY REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    PWD_SHA256 TEXT NOT NULL,
    FAIL_NUM INTEGER NOT NULL DEFAULT 0);

CREATE TABLE T_APP_SESSION (
    APP_SESSION_ID TEXT PRIMARY KEY,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    EXPIRES INTEGER NOT NULL);
)SQL"}};
    return part;
}

} // namespace

int CSafeStore::Open()
{
    return m_db.ApplySchema(SafeSchema());
}

// No value means the account has no app password, which differs from a password with 0 failures.
std::optional<CAppPassword> CSafeStore::Password(int64_t accountId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT PWD_SHA256, FAIL_NUM FROM T_APP_PWD WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    if (!st.Step())
        return std::nullopt;
    return CAppPassword{st.Text(0), static_cast<int>(st.Int(1))};
}

// The digest is stored as given, so it must come in the same form as the one it will be compared
// with. Sessions already open are not touched.
int CSafeStore::SetPassword(int64_t accountId, const std::string& digest)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("INSERT OR REPLACE INTO T_APP_PWD (ACCOUNT_ID, PWD_SHA256, FAIL_NUM) "
                                 "VALUES (?1, ?2, 0)");
    st.Bind(1, accountId).Bind(2, digest);
    return st.Run();
}

// Adds and reads back in one transaction, so the number returned belongs to this failure: a stored
// 2 becomes 3 and 3 is returned. Without an app password no row is updated and the result is 0.
int CSafeStore::AddFailure(int64_t accountId)
{
    CTransaction tx(m_db);
    CStatement st = m_db.Prepare("UPDATE T_APP_PWD SET FAIL_NUM = FAIL_NUM + 1 WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    st.Run();
    const auto password = Password(accountId);
    tx.Commit();
    return password ? password->failures : 0;
}

int CSafeStore::ClearFailures(int64_t accountId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("UPDATE T_APP_PWD SET FAIL_NUM = 0 WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return st.Run();
}

// The id is returned only once its row is stored, so a caller never holds an id that SessionLive
// could not know.
std::string CSafeStore::OpenSession(int64_t accountId, int64_t ttlSeconds)
{
    const std::string id = CIds::RandomHex(16);
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("INSERT INTO T_APP_SESSION (APP_SESSION_ID, ACCOUNT_ID, EXPIRES) VALUES (?1, ?2, ?3)");
    st.Bind(1, id).Bind(2, accountId).Bind(3, m_clock.Now() + ttlSeconds);
    return st.Run() == 0 ? id : std::string();
}

// The id must belong to this very account: a session of account 7 is not live for account 8. A
// session ends at the second EXPIRES names, because the comparison is strict.
bool CSafeStore::SessionLive(int64_t accountId, const std::string& sessionId)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT 1 FROM T_APP_SESSION WHERE APP_SESSION_ID = ?1 AND ACCOUNT_ID = ?2 AND "
                     "EXPIRES > ?3");
    st.Bind(1, sessionId).Bind(2, accountId).Bind(3, m_clock.Now());
    return st.Step();
}

// Matching the account too keeps one account from closing another's session. An unknown id deletes
// nothing and still returns 0.
int CSafeStore::CloseSession(int64_t accountId, const std::string& sessionId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("DELETE FROM T_APP_SESSION WHERE APP_SESSION_ID = ?1 AND ACCOUNT_ID = ?2");
    st.Bind(1, sessionId).Bind(2, accountId);
    return st.Run();
}

} // namespace localcloud
