// The per-account settings file (UserConfig.h).
#include "UserConfig.h"

#include "AppFolders.h"
#include "CFileLogger.h"

#include "Public/inc/Database/SqlStatement.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"
#include "platform/core/TextCodec.h"

#include <cerrno>
#include <sys/stat.h>

namespace mossel {

namespace {

// Keeps one SQLite connection and the path of its file, and moves both from account to account.
// Open drops the old connection, derives the new path from the account name, makes the folders and
// opens the file; only a new file gets its tables. Get, Insert and Update each build their own
// statement on that connection, so they act on whichever account was opened last.
constexpr const char* kCreateUserInfo =
    "create table t_user_info(userid varchar(15), password varchar(40), primary key(userid));";
// The key includes the type, so one section and key can exist once per type. SQLite does not
// enforce the varchar lengths.
constexpr const char* kCreateUserConfig = "create table t_user_config(type int, sec varchar(32), key varchar(32), "
                                          "val varchar(256), primary key(type, sec, key));";

} // namespace

CUserConfig::EOpen CUserConfig::Open(const std::string& account)
{
    // The account's settings go first, whatever comes: no later write lands in the previous account's.
    m_db.CloseDatabase();
    m_path.clear();
    // The name becomes one folder below "Nimbra" and nothing else.
    if (!plat::IsPlainName(plat::TextCodec::AnsiToUtf8(account)))
        return EOpen::BadAccount;
    const std::string nimbra = NimbraDir();
    const std::string folder = plat::Folders::Join(nimbra, plat::TextCodec::AnsiToUtf8(account));
    m_path = plat::Folders::Join(folder, "user.dat");
    // The outer folder has to exist before the account's folder can be made inside it.
    if (!MakeFolder(nimbra) || !MakeFolder(folder))
        return EOpen::NoFolder;
    struct stat st{};
    // Asked before the open, because an open that makes the file would hide that it was new. Only
    // ENOENT counts as new; any other stat failure leads to no table creation.
    const bool isNew = stat(m_path.c_str(), &st) != 0 && errno == ENOENT;
    if (!m_db.OpenDatabase(m_path)) {
        MOSSEL_LOG_ERROR("OpenUserDB, sqlite3_open, nRet:%d", 14);
        return EOpen::NoDatabase;
    }
    if (isNew && !MakeTables()) {
        m_db.CloseDatabase();
        return EOpen::NoTables;
    }
    return EOpen::Opened;
}

bool CUserConfig::MakeTables()
{
    // A failure here is only logged; the settings table alone decides the result.
    if (!m_db.ExecuteSql(kCreateUserInfo))
        MOSSEL_LOG_ERROR("CreateUserInfoTable, sqlite3_exec, nRet:%d", 1);
    if (!m_db.ExecuteSql(kCreateUserConfig)) {
        MOSSEL_LOG_ERROR("CreateUserDB, sqlite3_exec, nRet:%d", 1);
        return false;
    }
    return true;
}

bool CUserConfig::Get(const std::string& section, const std::string& key, std::string& value)
{
    // The type is not part of the condition, so when rows of several types match, the first one
    // stepped to is taken.
    CSqlStatement st(m_db, "select val from t_user_config where sec=?1 and key=?2");
    if (!st.BindAll(section, key) || st.Step() != CSqlStatement::EStep::Row)
        return false;
    value = st.Text(0);
    return true;
}

bool CUserConfig::Insert(const std::string& section, const std::string& key, const std::string& value)
{
    CSqlStatement st(m_db, "insert into t_user_config (type, sec, key, val) values(0, ?1, ?2, ?3)");
    return st.BindAll(section, key, value) && st.Change();
}

bool CUserConfig::Update(const std::string& section, const std::string& key, const std::string& value)
{
    // The value is bound first here, unlike in Insert, because the numbers follow the places in
    // this statement.
    CSqlStatement st(m_db, "update t_user_config set val=?1 where sec=?2 and key=?3");
    return st.BindAll(value, section, key) && st.Change();
}

} // namespace mossel
