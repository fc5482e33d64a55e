// Accounts of the local cloud: the account number, the password digest in the form the password
// sign-in proves against (uppercase hexadecimal MD5 of the password; the plain password is never
// stored), the disk quota and a status code (0 = usable, otherwise the code a sign-in answers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CClock;
class CDatabase;

struct CAccountRow
{
    int64_t id = 0;
    std::string account;
    std::string pwdMd5;
    std::string userId;
    std::string nickName;
    int64_t quota = 0;
    int status = 0;
    std::string createTime;
};

class CAccounts
{
public:
    CAccounts(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    // 0, kResultAccountExists, or SQLite's code. Does not create the disk (see CCloud::CreateAccount).
    int Create(const std::string& account, const std::string& password, int64_t quota,
               CAccountRow* out = nullptr);
    std::optional<CAccountRow> Find(const std::string& account);
    std::optional<CAccountRow> FindById(int64_t id);
    int SetPassword(int64_t id, const std::string& password);
    int SetQuota(int64_t id, int64_t quota);
    int SetStatus(int64_t id, int status);

    // Uppercase hexadecimal MD5 of the password's bytes.
    static std::string PasswordDigest(const std::string& password);

private:
    std::optional<CAccountRow> FindWhere(const char* where, const std::string& key, int64_t id);
    int Update(const char* sql, int64_t id, const std::string& text, int64_t number);

    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
