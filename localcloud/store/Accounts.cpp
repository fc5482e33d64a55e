// Account rows of the local cloud's store.
#include "localcloud/store/Accounts.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <openssl/evp.h>

namespace localcloud {

// Creates, finds and changes rows of T_ACCOUNT. Both lookups go through FindWhere and the setters
// through Update; each of the two binds a fixed set of placeholder numbers, so one bind line
// serves every statement passed to it. Create and SetPassword both take the stored digest from
// here, which keeps it in one form. Changing calls return 0 or a code, lookups an empty optional
// when no row matches.
std::string CAccounts::PasswordDigest(const std::string& password)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(password.data(), password.size(), md, &len, EVP_md5(), nullptr);
    return CIds::UpperHex(md, len);
}

int CAccounts::Create(const std::string& account, const std::string& password, int64_t quota,
                      CAccountRow* out)
{
    // The check for an existing account, the new user id and the insert belong to one transaction;
    // the early returns leave before Commit.
    CTransaction tx(m_db);
    if (Find(account))
        return kResultAccountExists;
    const int64_t now = m_clock.Now();
    const std::string userId = CIds::NextUserId(m_db, now);
    CStatement st =
        m_db.Prepare("INSERT INTO T_ACCOUNT (ACCOUNT, PWD_MD5, USER_ID, NICK_NAME, DISK_QUOTA, CREATE_TIME) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.Bind(1, account).Bind(2, PasswordDigest(password)).Bind(3, userId).Bind(4, account).Bind(5, quota);
    st.Bind(6, CClock::Stamp(now));
    int rc = st.Run();
    if (rc != 0)
        return rc;
    // Read straight after the insert, since another insert on the same connection would replace
    // the value.
    const int64_t id = m_db.LastInsertId();
    if ((rc = tx.Commit()) != 0)
        return rc;
    // The row is read back rather than built from the arguments, so it also carries what the table
    // fills in, such as ACCOUNT_ID and STATUS.
    if (out)
        *out = *FindById(id);
    return 0;
}

std::optional<CAccountRow> CAccounts::Find(const std::string& account)
{
    return FindWhere("ACCOUNT = ?1", account, 0);
}

std::optional<CAccountRow> CAccounts::FindById(int64_t id)
{
    // Uses ?2 because FindWhere binds the text key to ?1 and the id to ?2. The empty key bound to
    // ?1 plays no part in the condition.
    return FindWhere("ACCOUNT_ID = ?2", {}, id);
}

std::optional<CAccountRow> CAccounts::FindWhere(const char* where, const std::string& key, int64_t id)
{
    // Declared before the statement, so it is released only after the statement is destroyed and
    // covers the column reads.
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare(std::string("SELECT ACCOUNT_ID, ACCOUNT, PWD_MD5, USER_ID, NICK_NAME, DISK_QUOTA, "
                                 "STATUS, CREATE_TIME FROM T_ACCOUNT WHERE ") +
                     where);
    st.Bind(1, key).Bind(2, id);
    if (!st.Step())
        return std::nullopt;
    CAccountRow row;
    row.id = st.Int(0);
    row.account = st.Text(1);
    row.pwdMd5 = st.Text(2);
    row.userId = st.Text(3);
    row.nickName = st.Text(4);
    row.quota = st.Int(5);
    row.status = static_cast<int>(st.Int(6));
    row.createTime = st.Text(7);
    return row;
}

// Binds ?1 id, ?2 text, ?3 number; a statement that names fewer leaves the rest unbound.
int CAccounts::Update(const char* sql, int64_t id, const std::string& text, int64_t number)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(sql);
    st.Bind(1, id).Bind(2, text).Bind(3, number);
    const int rc = st.Run();
    if (rc != 0)
        return rc;
    // Read under the same lock as the update, so the count belongs to this statement. SQLite
    // counts matched rows even when the value stays the same: setting an equal quota gives 1 and
    // returns 0, while an unknown id gives 0 rows and kResultAccountMissing.
    return m_db.Changes() == 1 ? 0 : kResultAccountMissing;
}

int CAccounts::SetPassword(int64_t id, const std::string& password)
{
    return Update("UPDATE T_ACCOUNT SET PWD_MD5 = ?2 WHERE ACCOUNT_ID = ?1", id, PasswordDigest(password), 0);
}

int CAccounts::SetQuota(int64_t id, int64_t quota)
{
    return Update("UPDATE T_ACCOUNT SET DISK_QUOTA = ?3 WHERE ACCOUNT_ID = ?1", id, {}, quota);
}

int CAccounts::SetStatus(int64_t id, int status)
{
    return Update("UPDATE T_ACCOUNT SET STATUS = ?3 WHERE ACCOUNT_ID = ?1", id, {}, status);
}

} // namespace localcloud
