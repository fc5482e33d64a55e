// The local cloud's shared state.
#include "localcloud/Cloud.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/CoreSchema.h"

namespace localcloud {

// Builds the stores around one database and one clock, then opens them and manages accounts on
// top. Members are constructed in the header's order, so m_dataDir, m_db and m_clock must stay
// declared ahead of those that take them. Open has to succeed before accounts are created, since
// it opens the database and applies the core schema.
CCloud::CCloud(std::string dataDir)
    : m_dataDir(std::move(dataDir)), m_blobs(m_dataDir + "/blobs", m_dataDir + "/tmp"),
      m_journal(m_db, m_clock), m_accounts(m_db, m_clock), m_sessions(m_db, m_clock),
      m_disk(m_db, m_clock, m_journal, m_blobs), m_uploadTasks(m_db, m_clock, m_disk),
      m_push(m_journal, m_disk, m_sessions), m_xmpp(m_push)
{
}

int CCloud::Open(std::string& error)
{
    int rc = m_db.Open(m_dataDir + "/localcloud.db");
    if (rc != 0) {
        error = "cannot open " + m_dataDir + "/localcloud.db (SQLite " + std::to_string(rc) + ")";
        return rc;
    }
    if ((rc = m_db.ApplySchema(CoreSchema())) != 0) {
        // Called just for the error text; the caller gets ApplySchema's code.
        CheckSchema(error);
        return rc;
    }
    if ((rc = m_blobs.Init()) != 0) {
        error = "cannot create the blob folders in " + m_dataDir;
        return rc;
    }
    return 0;
}

int CCloud::CheckSchema(std::string& error)
{
    const std::string failure = m_db.SchemaFailure();
    if (failure.empty())
        return 0;
    error = "cannot create the tables of " + failure;
    return -1;
}

int CCloud::CreateAccount(const std::string& account, const std::string& password, CAccountRow* out)
{
    CTransaction tx(m_db);
    CAccountRow row;
    int rc = m_accounts.Create(account, password, m_settings.quotaBytes, &row);
    // The account row and its root folder share one transaction, and Commit is reached only when
    // both were made; out is filled after that, so a failed call leaves it untouched.
    if (rc != 0 || (rc = m_disk.CreateRoot(row.id)) != 0 || (rc = tx.Commit()) != 0)
        return rc;
    if (out)
        *out = row;
    return 0;
}

int CCloud::EnsureAccount(const std::string& account, const std::string& password)
{
    const auto existing = m_accounts.Find(account);
    if (!existing)
        return CreateAccount(account, password);
    const int rc = m_accounts.SetPassword(existing->id, password);
    // CreateRoot runs for an existing account too, and its code becomes the result once the
    // password is set.
    return rc != 0 ? rc : m_disk.CreateRoot(existing->id);
}

void CCloud::SetBaseUrls(std::string http, std::string https)
{
    m_httpUrl = std::move(http);
    m_httpsUrl = std::move(https);
}

} // namespace localcloud
