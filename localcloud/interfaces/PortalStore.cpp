// Tables and digests of the portal stand-ins (see PortalStore.h).
#include "localcloud/interfaces/PortalStore.h"

#include "localcloud/Cloud.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <openssl/sha.h>

namespace localcloud {

namespace {

// Keeps the portals' messenger identities and short-lived codes in two tables, and offers the
// SHA-1 and hex helpers for the sign-in digests. Identities are looked up through one shared
// SELECT that joins T_ACCOUNT, and ReadUser turns its row into a CPortalUser. A code goes in
// through PutCode with an absolute expiry time, and TakeCode checks it through PeekCode before
// deleting it. ApplySchema must run before the other calls that use the database.
const CSchemaPart kSchema = {
    "portal",
    {"CREATE TABLE T_PORTAL_USER (ACCOUNT_ID INTEGER PRIMARY KEY REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE "
     "CASCADE, SID TEXT NOT NULL DEFAULT '', EMAIL TEXT NOT NULL DEFAULT '', USER_ID TEXT NOT NULL DEFAULT "
     "'', "
     "DIGEST TEXT NOT NULL, FAILS INTEGER NOT NULL DEFAULT 0);"
     "CREATE TABLE T_PORTAL_CODE (KIND TEXT NOT NULL, ID TEXT NOT NULL, CODE TEXT NOT NULL, "
     "EXPIRES INTEGER NOT NULL, PRIMARY KEY (KIND, ID));"},
};

// Ends in "WHERE ", so each caller appends its own condition. ReadUser reads the columns by
// position, so the order here and the indexes there must change together. The account number comes
// from T_ACCOUNT and is not copied into the portal's table.
constexpr const char* kSelectUser =
    "SELECT U.ACCOUNT_ID, A.ACCOUNT, U.SID, U.EMAIL, U.USER_ID, U.DIGEST, U.FAILS "
    "FROM T_PORTAL_USER U JOIN T_ACCOUNT A ON A.ACCOUNT_ID = U.ACCOUNT_ID WHERE ";

// Reads at most one row. The caller binds the value first and holds the database lock until this
// returns.
std::optional<CPortalUser> ReadUser(CStatement& st)
{
    if (!st.Step())
        return std::nullopt;
    CPortalUser user;
    user.accountId = st.Int(0);
    user.account = st.Text(1);
    user.sid = st.Text(2);
    user.email = st.Text(3);
    user.userId = st.Text(4);
    user.digest = st.Text(5);
    user.fails = static_cast<int>(st.Int(6));
    return user;
}

} // namespace

void CPortalStore::ApplySchema(CCloud& cloud)
{
    cloud.Db().ApplySchema(kSchema);
}

// REPLACE drops the old row of the account, so every column is written anew. The failure count
// restarts at 0 whatever user.fails holds, and user.account is not stored.
int CPortalStore::SetUser(CCloud& cloud, const CPortalUser& user)
{
    return cloud.Db()
        .Prepare("INSERT OR REPLACE INTO T_PORTAL_USER (ACCOUNT_ID, SID, EMAIL, USER_ID, DIGEST, FAILS) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, 0)")
        .BindAll(user.accountId, user.sid, user.email, user.userId, user.digest)
        .Run();
}

// The column name becomes part of the SQL text, so only the three listed names get through. The
// empty value is turned away because SID and EMAIL default to '', and it would match an identity
// that has none.
std::optional<CPortalUser> CPortalStore::Find(CCloud& cloud, const std::string& column,
                                              const std::string& value)
{
    if (value.empty() || (column != "ACCOUNT" && column != "SID" && column != "EMAIL"))
        return std::nullopt;
    // "SID" gives "U.SID = ?1", while the account number is a column of the joined T_ACCOUNT and
    // needs the prefix A.
    const std::string where = column == "ACCOUNT" ? "A.ACCOUNT = ?1" : "U." + column + " = ?1";
    auto lock = cloud.Db().Lock();
    CStatement st = cloud.Db().Prepare(kSelectUser + where);
    st.Bind(1, value);
    return ReadUser(st);
}

std::optional<CPortalUser> CPortalStore::FindByAccountId(CCloud& cloud, int64_t accountId)
{
    auto lock = cloud.Db().Lock();
    CStatement st = cloud.Db().Prepare(std::string(kSelectUser) + "U.ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return ReadUser(st);
}

// Stores the count as given, so the caller works out the new number. An account without an
// identity matches no row, which still returns 0.
int CPortalStore::SetFails(CCloud& cloud, int64_t accountId, int fails)
{
    return cloud.Db()
        .Prepare("UPDATE T_PORTAL_USER SET FAILS = ?2 WHERE ACCOUNT_ID = ?1")
        .Bind(1, accountId)
        .Bind(2, fails)
        .Run();
}

// Stores the moment of expiry, not the duration. With the clock at 1000 and a ttl of 60, EXPIRES
// is 1060; PeekCode asks for EXPIRES > now, so the code is live at 1059 and gone at 1060.
int CPortalStore::PutCode(CCloud& cloud, const std::string& kind, const std::string& id,
                          const std::string& code, int64_t ttlSeconds)
{
    return cloud.Db()
        .Prepare("INSERT OR REPLACE INTO T_PORTAL_CODE (KIND, ID, CODE, EXPIRES) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, kind)
        .Bind(2, id)
        .Bind(3, code)
        .Bind(4, cloud.Clock().Now() + ttlSeconds)
        .Run();
}

// Check and delete share one transaction, so a code is used up together with its acceptance. A
// wrong code deletes nothing and leaves the stored one live.
bool CPortalStore::TakeCode(CCloud& cloud, const std::string& kind, const std::string& id,
                            const std::string& code)
{
    CTransaction tx(cloud.Db());
    // PeekCode returns "" when there is no live code, so without the first test an empty code
    // would compare equal and be accepted.
    if (code.empty() || PeekCode(cloud, kind, id) != code)
        return false;
    const int rc = cloud.Db()
                       .Prepare("DELETE FROM T_PORTAL_CODE WHERE KIND = ?1 AND ID = ?2")
                       .Bind(1, kind)
                       .Bind(2, id)
                       .Run();
    // A code that could not be deleted is reported as not taken, since it could otherwise be used
    // again.
    return rc == 0 && tx.Commit() == 0;
}

// An expired row may still be in the table; the condition on EXPIRES hides it until PutCode
// replaces it.
std::string CPortalStore::PeekCode(CCloud& cloud, const std::string& kind, const std::string& id)
{
    auto lock = cloud.Db().Lock();
    CStatement st =
        cloud.Db().Prepare("SELECT CODE FROM T_PORTAL_CODE WHERE KIND = ?1 AND ID = ?2 AND EXPIRES > ?3");
    st.Bind(1, kind).Bind(2, id).Bind(3, cloud.Clock().Now());
    return st.Step() ? st.Text(0) : std::string();
}

// Hashes by length, not up to a zero byte, so raw bytes such as those from HexBytes work as input.
// The result has 40 characters.
std::string CPortalStore::Sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return CIds::UpperHex(digest, sizeof digest);
}

// "4a6F" gives the two bytes "Jo". An odd length or one wrong digit empties the whole result
// instead of cutting it short, and empty input gives the same "", so a caller cannot tell these
// cases apart.
std::string CPortalStore::HexBytes(const std::string& hex)
{
    const auto value = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return {};
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]);
        const int low = value(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        // For "4a", high is 4 and low is 10, so the byte is 4 * 16 + 10 = 74, 'J'.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

} // namespace localcloud
