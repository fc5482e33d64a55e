// Session rows of the local cloud's store.
#include "localcloud/store/Sessions.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// 128 bits each: unguessable, and short enough for a header line.
constexpr int kTokenBytes = 16;

} // namespace

// The lock covers both the insert and the read-back. Expiry is an absolute time: issued at 1000
// with a ttl of 3600, the session expires at 4600.
int CSessions::Issue(int64_t accountId, const std::string& deviceId, const std::string& kind,
                     int64_t ttlSeconds, CSessionRow& out)
{
    auto lock = m_db.Lock();
    const int64_t now = m_clock.Now();
    CStatement st =
        m_db.Prepare("INSERT INTO T_SESSION (ACCOUNT_ID, TOKEN, REFRESH_TOKEN, DEVICE_ID, KIND, ISSUED, "
                     "EXPIRES) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    const std::string token = CIds::RandomHex(kTokenBytes);
    st.Bind(1, accountId)
        .Bind(2, token)
        .Bind(3, CIds::RandomHex(kTokenBytes))
        .Bind(4, deviceId)
        .Bind(5, kind);
    st.Bind(6, now).Bind(7, now + ttlSeconds);
    const int rc = st.Run();
    if (rc != 0)
        return rc;
    // Read back because the session id and the account name are not known from the insert.
    out = *FindAny("TOKEN", token);
    return 0;
}

// Returns revoked and expired sessions too, so callers must filter. column is pasted into the SQL
// and must stay a fixed column name, as in the calls here; value is bound.
std::optional<CSessionRow> CSessions::FindAny(const char* column, const std::string& value)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare(std::string("SELECT S.SESSION_ID, S.ACCOUNT_ID, A.ACCOUNT, S.TOKEN, S.REFRESH_TOKEN, "
                                 "S.DEVICE_ID, S.KIND, S.ISSUED, S.EXPIRES, S.REVOKED FROM T_SESSION S "
                                 "JOIN T_ACCOUNT A ON A.ACCOUNT_ID = S.ACCOUNT_ID WHERE S.") +
                     column + " = ?1");
    st.Bind(1, value);
    if (!st.Step())
        return std::nullopt;
    CSessionRow row;
    row.id = st.Int(0);
    row.accountId = st.Int(1);
    row.account = st.Text(2);
    row.token = st.Text(3);
    row.refreshToken = st.Text(4);
    row.deviceId = st.Text(5);
    row.kind = st.Text(6);
    row.issued = st.Int(7);
    row.expires = st.Int(8);
    row.revoked = st.Int(9) != 0;
    return row;
}

std::optional<CSessionRow> CSessions::Find(const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    auto row = FindAny("TOKEN", token);
    // The expiry second itself no longer counts: a session with expires 4600 is found at 4599 but
    // not at 4600.
    if (!row || row->revoked || row->expires <= m_clock.Now())
        return std::nullopt;
    return row;
}

// Expiry is deliberately not a condition here, so an expired session can still be traded in, but a
// revoked one cannot. Revoking and issuing share one transaction, and out is only meaningful when
// 0 is returned.
int CSessions::Refresh(const std::string& refreshToken, int64_t ttlSeconds, CSessionRow& out)
{
    CTransaction tx(m_db);
    auto old = refreshToken.empty() ? std::nullopt : FindAny("REFRESH_TOKEN", refreshToken);
    if (!old || old->revoked)
        return kResultAuthFailed;
    int rc = Revoke(old->token);
    if (rc != 0 || (rc = Issue(old->accountId, old->deviceId, old->kind, ttlSeconds, out)) != 0)
        return rc;
    return tx.Commit();
}

int CSessions::Revoke(const std::string& token)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("UPDATE T_SESSION SET REVOKED = 1 WHERE TOKEN = ?1");
    st.Bind(1, token);
    const int rc = st.Run();
    // Changes() tells whether a row matched the token, so it has to be read under the same lock,
    // before another statement runs. Revoking a revoked session again still matches and gives 0.
    return rc != 0 ? rc : (m_db.Changes() == 1 ? 0 : kResultAuthFailed);
}

// Find rejects expires <= now, so the session is unusable at once. REVOKED stays as it was, which
// leaves its refresh token working.
int CSessions::Expire(const std::string& token)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("UPDATE T_SESSION SET EXPIRES = ?2 WHERE TOKEN = ?1");
    st.Bind(1, token).Bind(2, m_clock.Now());
    const int rc = st.Run();
    return rc != 0 ? rc : (m_db.Changes() == 1 ? 0 : kResultAuthFailed);
}

} // namespace localcloud
