// Tables of the open platform's stand-in (see OpenPlatformStore.h).
#include "localcloud/interfaces/OpenPlatformStore.h"

#include "localcloud/Cloud.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <algorithm>
#include <cctype>

namespace localcloud {

namespace {

// Stores the open platform's tokens, once-values, address books and counters in SQLite tables,
// which ApplySchema has to create before any other call. An access token lives in two places: the
// session decides whether it is still live, and T_OP_ACCESS adds the secret, so IssueAccess writes
// both and FindAccess needs both. Writes that span several rows run in one transaction and commit
// last, so an early return leaves nothing committed by them. Rows tied to an account cascade with
// it, while once-values and counters belong to no account.
const CSchemaPart kSchema = {
    "openplatform",
    {"CREATE TABLE T_OP_ACCESS (TOKEN TEXT PRIMARY KEY, ACCOUNT_ID INTEGER NOT NULL REFERENCES "
     "T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE, SECRET TEXT NOT NULL);"
     "CREATE TABLE T_OP_ONCE (APP_KEY TEXT NOT NULL, ONCE TEXT NOT NULL, SEEN INTEGER NOT NULL, "
     "PRIMARY KEY (APP_KEY, ONCE));"
     "CREATE TABLE T_OP_GROUP (ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE "
     "CASCADE, POS INTEGER NOT NULL, JSON TEXT NOT NULL, PRIMARY KEY (ACCOUNT_ID, POS));"
     "CREATE TABLE T_OP_CONTACT (ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE "
     "CASCADE, POS INTEGER NOT NULL, JSON TEXT NOT NULL, PRIMARY KEY (ACCOUNT_ID, POS));"
     "CREATE TABLE T_OP_STAT (NAME TEXT PRIMARY KEY, COUNT INTEGER NOT NULL);"},
};

// IssueAccess writes this kind into the session and FindAccess compares it, so a session token
// issued for another purpose is no access token. Changing it makes tokens already issued unknown.
constexpr const char* kAccessKind = "op";

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Numbers the entries from 0 in POS, so {"a", "b"} is stored at 0 and 1 and SelectAll gives it
// back in that order. The account's old rows must be gone first, since (ACCOUNT_ID, POS) is the
// primary key. The table name is joined into the text because SQL cannot bind it; pass fixed names
// only.
int InsertAll(CCloud& cloud, const char* table, int64_t accountId, const std::vector<std::string>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const int rc =
            cloud.Db()
                .Prepare(std::string("INSERT INTO ") + table + " (ACCOUNT_ID, POS, JSON) VALUES (?1, ?2, ?3)")
                .Bind(1, accountId)
                .Bind(2, static_cast<int64_t>(i))
                .Bind(3, entries[i])
                .Run();
        // Rows inserted before the failure are not undone here; the caller's transaction has to
        // cover them.
        if (rc != 0)
            return rc;
    }
    return 0;
}

// An account without rows gives an empty vector. The lock spans the whole read, from preparing the
// statement to the last step.
std::vector<std::string> SelectAll(CCloud& cloud, const char* table, int64_t accountId)
{
    auto lock = cloud.Db().Lock();
    CStatement st =
        cloud.Db().Prepare(std::string("SELECT JSON FROM ") + table + " WHERE ACCOUNT_ID = ?1 ORDER BY POS");
    st.Bind(1, accountId);
    std::vector<std::string> entries;
    while (st.Step())
        entries.push_back(st.Text(0));
    return entries;
}

} // namespace

void COpenPlatformStore::ApplySchema(CCloud& cloud)
{
    cloud.Db().ApplySchema(kSchema);
}

// The two output strings are set only after the commit, so on failure the caller's values stay as
// they were and no token without a stored secret is handed out.
int COpenPlatformStore::IssueAccess(CCloud& cloud, int64_t accountId, int64_t ttlSeconds, std::string& token,
                                    std::string& secret)
{
    // Opened before the session is issued, so that the session and its secret are committed
    // together.
    CTransaction tx(cloud.Db());
    CSessionRow session;
    int rc = cloud.Sessions().Issue(accountId, "", kAccessKind, ttlSeconds, session);
    if (rc != 0)
        return rc;
    // The client signs with the secret as text: lower-case hex, as the platform hands it out.
    const std::string fresh = Lower(CIds::RandomHex(16));
    rc = cloud.Db()
             .Prepare("INSERT INTO T_OP_ACCESS (TOKEN, ACCOUNT_ID, SECRET) VALUES (?1, ?2, ?3)")
             .Bind(1, session.token)
             .Bind(2, accountId)
             .Bind(3, fresh)
             .Run();
    // Commit is tried only after a good insert, and its own code then replaces rc and is returned.
    if (rc != 0 || (rc = tx.Commit()) != 0)
        return rc;
    token = session.token;
    secret = fresh;
    return 0;
}

// The session is asked first because T_OP_ACCESS has no expiry of its own: a row found there says
// nothing about whether the token is still live.
std::optional<COpAccess> COpenPlatformStore::FindAccess(CCloud& cloud, const std::string& token)
{
    const auto session = cloud.Sessions().Find(token);
    if (!session || session->kind != kAccessKind)
        return std::nullopt;
    auto lock = cloud.Db().Lock();
    CStatement st = cloud.Db().Prepare("SELECT ACCOUNT_ID, SECRET FROM T_OP_ACCESS WHERE TOKEN = ?1");
    st.Bind(1, token);
    if (!st.Step())
        return std::nullopt;
    return COpAccess{st.Int(0), st.Text(1)};
}

// The primary key does the check: the first insert of a pair adds a row, a repeat is ignored.
// Testing and remembering are thus one statement, and two requests with the same value cannot both
// get true. The same value under another appKey is a different pair and is accepted.
bool COpenPlatformStore::TakeOnce(CCloud& cloud, const std::string& appKey, const std::string& once)
{
    if (once.empty())
        return false;
    auto lock = cloud.Db().Lock(); // Changes() must be this statement's
    const int rc = cloud.Db()
                       .Prepare("INSERT OR IGNORE INTO T_OP_ONCE (APP_KEY, ONCE, SEEN) VALUES (?1, ?2, ?3)")
                       .Bind(1, appKey)
                       .Bind(2, once)
                       .Bind(3, cloud.Clock().Now())
                       .Run();
    // An ignored repeat also returns 0, so the change count tells the two apart: 1 for new, 0 for
    // seen. A database error gives false, as a repeat does.
    return rc == 0 && cloud.Db().Changes() == 1;
}

// Both tables are replaced in one transaction, so a failure in the contacts also keeps the old
// groups. An empty vector clears its table for the account.
int COpenPlatformStore::SetBook(CCloud& cloud, int64_t accountId, const std::vector<std::string>& groups,
                                const std::vector<std::string>& contacts)
{
    CTransaction tx(cloud.Db());
    // Deleting comes first because the new entries are numbered from 0 again and would collide
    // with the old positions; a shorter list would also leave old entries at its end.
    for (const char* table : {"T_OP_GROUP", "T_OP_CONTACT"}) {
        const int rc = cloud.Db()
                           .Prepare(std::string("DELETE FROM ") + table + " WHERE ACCOUNT_ID = ?1")
                           .Bind(1, accountId)
                           .Run();
        if (rc != 0)
            return rc;
    }
    int rc = InsertAll(cloud, "T_OP_GROUP", accountId, groups);
    if (rc == 0)
        rc = InsertAll(cloud, "T_OP_CONTACT", accountId, contacts);
    return rc != 0 ? rc : tx.Commit();
}

std::vector<std::string> COpenPlatformStore::Groups(CCloud& cloud, int64_t accountId)
{
    return SelectAll(cloud, "T_OP_GROUP", accountId);
}

std::vector<std::string> COpenPlatformStore::Contacts(CCloud& cloud, int64_t accountId)
{
    return SelectAll(cloud, "T_OP_CONTACT", accountId);
}

// The first call for a name inserts 1; later ones hit the NAME key and add 1 to the stored COUNT,
// so three calls leave 3. No row has to be prepared beforehand.
void COpenPlatformStore::Count(CCloud& cloud, const std::string& name)
{
    cloud.Db()
        .Prepare("INSERT INTO T_OP_STAT (NAME, COUNT) VALUES (?1, 1) "
                 "ON CONFLICT(NAME) DO UPDATE SET COUNT = COUNT + 1")
        .Bind(1, name)
        .Run();
}

// A name that was never counted reads as 0.
int64_t COpenPlatformStore::Counter(CCloud& cloud, const std::string& name)
{
    auto lock = cloud.Db().Lock();
    CStatement st = cloud.Db().Prepare("SELECT COUNT FROM T_OP_STAT WHERE NAME = ?1");
    st.Bind(1, name);
    return st.Step() ? st.Int(0) : 0;
}

} // namespace localcloud
