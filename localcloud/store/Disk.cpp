// Folders, files and versions of the local cloud's disk.
#include "localcloud/store/Disk.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/BlobStore.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"
#include "localcloud/store/XmlChars.h"

namespace localcloud {

namespace {

// ReadCatalog reads these columns by position, so both must change together. The LEFT JOIN keeps
// the root, which has no parent and gets '' as its parent id. The text ends in WHERE for callers
// to append their condition.
const char* const kCatalogColumns =
    "SELECT C.CATALOG_NO, C.ACCOUNT_ID, C.CATALOG_ID, IFNULL(P.CATALOG_ID, ''), C.NAME, C.CATALOG_TYPE, "
    "C.IS_FIXED, C.ETAG, C.CREATE_TIME, C.UPDATE_TIME, C.TOMBSTONED FROM T_CATALOG C "
    "LEFT JOIN T_CATALOG P ON P.CATALOG_NO = C.PARENT_NO WHERE ";

// The order must match the positions in ReadContent. The folder's public id comes from the join,
// since a file row stores only the folder's number.
const char* const kContentColumns =
    "SELECT T.CONTENT_NO, T.ACCOUNT_ID, T.CONTENT_ID, C.CATALOG_ID, T.NAME, T.SIZE, T.DIGEST, T.VERSION, "
    "T.ETAG, "
    "T.DESCRIPTION, T.CREATE_TIME, T.UPDATE_TIME, T.UPLOAD_TIME, T.TOMBSTONED FROM T_CONTENT T "
    "JOIN T_CATALOG C ON C.CATALOG_NO = T.CATALOG_NO WHERE ";

CCatalogRow ReadCatalog(const CStatement& st)
{
    CCatalogRow row;
    row.no = st.Int(0);
    row.accountId = st.Int(1);
    row.catalogId = st.Text(2);
    row.parentId = st.Text(3);
    row.name = st.Text(4);
    row.type = static_cast<int>(st.Int(5));
    row.fixed = st.Int(6) != 0;
    row.etag = st.Text(7);
    row.createTime = st.Text(8);
    row.updateTime = st.Text(9);
    row.tombstoned = st.Int(10) != 0;
    return row;
}

CContentRow ReadContent(const CStatement& st)
{
    CContentRow row;
    row.no = st.Int(0);
    row.accountId = st.Int(1);
    row.contentId = st.Text(2);
    row.catalogId = st.Text(3);
    row.name = st.Text(4);
    row.size = st.Int(5);
    row.digest = st.Text(6);
    row.version = static_cast<int>(st.Int(7));
    row.etag = st.Text(8);
    row.description = st.Text(9);
    row.createTime = st.Text(10);
    row.updateTime = st.Text(11);
    row.uploadTime = st.Text(12);
    row.tombstoned = st.Int(13) != 0;
    return row;
}

} // namespace

// The limit counts bytes, not characters: 128 characters of two bytes each make 256 and are
// refused.
bool CDisk::IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && CXmlChars::Allowed(name);
}

// The condition becomes part of the SQL text, so it must be a fixed fragment; values belong in ?1
// (the account) and ?2 (the key).
std::optional<CCatalogRow> CDisk::QueryCatalog(const std::string& where, int64_t accountId,
                                               const std::string& key)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(kCatalogColumns + where);
    st.Bind(1, accountId).Bind(2, key);
    if (!st.Step())
        return std::nullopt;
    return ReadCatalog(st);
}

// Works like QueryCatalog, with ?3 for a number such as the folder's row number in PutContent.
std::optional<CContentRow> CDisk::QueryContent(const std::string& where, int64_t accountId,
                                               const std::string& key, int64_t number)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(kContentColumns + where);
    st.Bind(1, accountId).Bind(2, key).Bind(3, number);
    if (!st.Step())
        return std::nullopt;
    return ReadContent(st);
}

// Tombstones are returned too, so callers that need a live folder test tombstoned themselves.
// CreateCatalogIn relies on this to see that a deleted folder still occupies its id.
std::optional<CCatalogRow> CDisk::FindCatalog(int64_t accountId, const std::string& catalogId)
{
    return QueryCatalog("C.ACCOUNT_ID = ?1 AND C.CATALOG_ID = ?2", accountId, catalogId);
}

std::optional<CContentRow> CDisk::FindContent(int64_t accountId, const std::string& contentId)
{
    return QueryContent("T.ACCOUNT_ID = ?1 AND T.CONTENT_ID = ?2", accountId, contentId, 0);
}

// The root is inserted directly because it has no parent and an empty name, both of which
// CreateCatalogIn refuses. Nothing is journaled for it; its etag stays '0' until a change directly
// inside it touches it.
int CDisk::CreateRoot(int64_t accountId)
{
    auto lock = m_db.Lock();
    if (FindCatalog(accountId, CIds::kRootCatalogId))
        return 0;
    const std::string now = CClock::Stamp(m_clock.Now());
    CStatement st =
        m_db.Prepare("INSERT INTO T_CATALOG (ACCOUNT_ID, CATALOG_ID, PARENT_NO, NAME, IS_FIXED, ETAG, "
                     "CREATE_TIME, UPDATE_TIME) VALUES (?1, ?2, NULL, '', 1, '0', ?3, ?3)");
    st.Bind(1, accountId).Bind(2, CIds::kRootCatalogId).Bind(3, now);
    return st.Run();
}

// Passes a change's etag and time on to the folder that holds the changed item. Only that folder
// is updated, not the folders above it.
int CDisk::TouchCatalog(int64_t catalogNo, const std::string& etag, const std::string& time)
{
    CStatement st = m_db.Prepare("UPDATE T_CATALOG SET ETAG = ?2, UPDATE_TIME = ?3 WHERE CATALOG_NO = ?1");
    st.Bind(1, catalogNo).Bind(2, etag).Bind(3, time);
    return st.Run();
}

// Runs CreateCatalogIn in its own transaction and publishes only after the commit, so a failed
// creation is never published. A caller with an outer transaction should use CreateCatalogIn and
// publish after its own commit, because the commit here would only merge into the outer savepoint.
int CDisk::CreateCatalog(const CChangeOrigin& origin, const std::string& parentId, const std::string& name,
                         CCatalogRow& out, const std::string& fixedId, int type)
{
    std::vector<CChange> changes;
    {
        CTransaction tx(m_db);
        int rc = CreateCatalogIn(origin, parentId, name, out, changes, fixedId, type);
        if (rc != 0 || (rc = tx.Commit()) != 0)
            return rc;
    }
    m_journal.Publish(changes);
    return 0;
}

// The journal entry is written before the folder row, so a later error leaves partial work behind.
// The caller must roll back its transaction on any non-zero result.
int CDisk::CreateCatalogIn(const CChangeOrigin& origin, const std::string& parentId, const std::string& name,
                           CCatalogRow& out, std::vector<CChange>& changes, const std::string& fixedId,
                           int type)
{
    auto lock = m_db.Lock();
    const auto parent = FindCatalog(origin.accountId, parentId);
    if (!parent || parent->tombstoned)
        return kResultParentMissing;
    if (!IsValidName(name))
        return kResultBadCatalogName;
    // Only live folders under the same parent count: a deleted folder's name can be used again,
    // and files are not looked at.
    CStatement dup =
        m_db.Prepare("SELECT 1 FROM T_CATALOG WHERE PARENT_NO = ?1 AND NAME = ?2 AND TOMBSTONED = 0");
    dup.Bind(1, parent->no).Bind(2, name);
    if (dup.Step())
        return kResultNameExists;
    const int64_t now = m_clock.Now();
    const std::string id = fixedId.empty() ? CIds::NextCatalogId(m_db, now) : fixedId;
    // A taken id is refused even if its folder is deleted, so a fixed id cannot be created a
    // second time for the account.
    if (id.empty() || FindCatalog(origin.accountId, id))
        return kResultNameExists;
    // Recorded first because the sequence number supplies the etag: change 42 gives "42" to both
    // the new folder and its parent. Sequence 0 means that recording failed.
    const CChange change = m_journal.Record(origin, EItemKind::Catalog, id, parentId, EChangeOp::Create);
    if (change.seq == 0)
        return kResultInternal;
    const std::string etag = std::to_string(change.seq);
    const std::string stamp = CClock::Stamp(now);
    CStatement st =
        m_db.Prepare("INSERT INTO T_CATALOG (ACCOUNT_ID, CATALOG_ID, PARENT_NO, NAME, CATALOG_TYPE, "
                     "IS_FIXED, ETAG, CREATE_TIME, UPDATE_TIME) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                     "?8, ?8)");
    st.BindAll(origin.accountId, id, parent->no, name, type);
    st.Bind(6, fixedId.empty() ? 0 : 1).Bind(7, etag).Bind(8, stamp);
    int rc = st.Run();
    if (rc != 0 || (rc = TouchCatalog(parent->no, etag, stamp)) != 0)
        return rc;
    // Read back so that out also carries the columns the insert did not set here, such as the row
    // number.
    out = *FindCatalog(origin.accountId, id);
    changes.push_back(change);
    return 0;
}

// The lock spans both queries, so folders and files show the same state of the disk. Rows are
// appended; the vectors are not cleared first.
int CDisk::ListChildren(int64_t accountId, const std::string& catalogId, std::vector<CCatalogRow>& folders,
                        std::vector<CContentRow>& files)
{
    auto lock = m_db.Lock();
    const auto catalog = FindCatalog(accountId, catalogId);
    if (!catalog || catalog->tombstoned)
        return kResultCatalogMissing;
    CStatement sub =
        m_db.Prepare(std::string(kCatalogColumns) +
                     "C.ACCOUNT_ID = ?1 AND C.PARENT_NO = ?2 AND C.TOMBSTONED = 0 ORDER BY C.NAME");
    sub.Bind(1, accountId).Bind(2, catalog->no);
    while (sub.Step())
        folders.push_back(ReadCatalog(sub));
    CStatement con =
        m_db.Prepare(std::string(kContentColumns) +
                     "T.ACCOUNT_ID = ?1 AND T.CATALOG_NO = ?2 AND T.TOMBSTONED = 0 ORDER BY T.NAME");
    con.Bind(1, accountId).Bind(2, catalog->no);
    while (con.Step())
        files.push_back(ReadContent(con));
    // Step() returning false ends a loop on an error as well as after the last row, so errors are
    // checked here. On an error the vectors may hold part of the listing.
    return sub.Error() != 0 ? sub.Error() : con.Error();
}

// Sums the current size in each file row, so older versions do not count against the quota.
int64_t CDisk::UsedBytes(int64_t accountId)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT IFNULL(SUM(SIZE), 0) FROM T_CONTENT WHERE ACCOUNT_ID = ?1 AND TOMBSTONED = 0");
    st.Bind(1, accountId);
    return st.Step() ? st.Int(0) : 0;
}

// All checks and writes share one transaction, and an early return before the commit rolls
// everything back. Journal entry, blob count, file row, version row and folder etag thus change
// together or not at all.
int CDisk::PutContent(const CChangeOrigin& origin, const std::string& catalogId, const std::string& name,
                      const std::string& digest, int64_t size, CContentRow& out, const std::string& newId)
{
    std::vector<CChange> changes;
    {
        // Opened before the checks because it holds the lock: two requests saving the same new
        // name cannot both find it free.
        CTransaction tx(m_db);
        const auto catalog = FindCatalog(origin.accountId, catalogId);
        if (!catalog || catalog->tombstoned)
            return kResultCatalogMissing;
        if (!IsValidName(name))
            return kResultBadFileName;
        // The normalised digest is used for the lookup and for every row below, so equal content
        // always refers to the same T_BLOB row.
        const std::string md5 = CBlobStore::Normalise(digest);
        if (size < 0 || m_blobs.SizeOf(md5) != size)
            return kResultSaveFailed;
        const auto existing =
            QueryContent("T.ACCOUNT_ID = ?1 AND T.NAME = ?2 AND T.CATALOG_NO = ?3 AND T.TOMBSTONED = 0",
                         origin.accountId, name, catalog->no);
        // A live file that already has newId passes and simply gets its next version.
        if (existing && !newId.empty() && existing->contentId != newId)
            return kResultNameExists;
        CStatement quota = m_db.Prepare("SELECT DISK_QUOTA FROM T_ACCOUNT WHERE ACCOUNT_ID = ?1");
        quota.Bind(1, origin.accountId);
        if (!quota.Step())
            return kResultAccountMissing;
        // The size of the version being replaced is taken off first. With a quota of 100 and 90
        // used, replacing a file of 30 by one of 40 gives 60 + 40 = 100, which still fits; filling
        // the quota exactly is allowed.
        const int64_t used = UsedBytes(origin.accountId) - (existing ? existing->size : 0);
        if (used + size > quota.Int(0))
            return kResultQuotaExceeded;

        const int64_t now = m_clock.Now();
        const std::string stamp = CClock::Stamp(now);
        // An existing file keeps its id, so its versions stay together under it.
        const std::string contentId = existing         ? existing->contentId
                                      : !newId.empty() ? newId
                                                       : CIds::NextContentId(m_db, now);
        const CChange change = m_journal.Record(origin, EItemKind::Content, contentId, catalogId,
                                                existing ? EChangeOp::Update : EChangeOp::Create);
        if (change.seq == 0 || contentId.empty())
            return kResultInternal;
        const std::string etag = std::to_string(change.seq);

        // Adds one reference for the one version row written below. The first use of a digest
        // inserts it with count 1; saving the same bytes again, even into the same file, makes it
        // 2.
        CStatement blob =
            m_db.Prepare("INSERT INTO T_BLOB (DIGEST, SIZE, REF_COUNT, CREATE_TIME) VALUES (?1, ?2, 1, ?3) "
                         "ON CONFLICT(DIGEST) DO UPDATE SET REF_COUNT = REF_COUNT + 1");
        blob.Bind(1, md5).Bind(2, size).Bind(3, stamp);
        int rc = blob.Run();
        if (rc != 0)
            return rc;

        int64_t contentNo = 0;
        int version = 1;
        // The row is updated in place, so the file keeps its number and creation time while its
        // version goes up by one.
        if (existing) {
            contentNo = existing->no;
            version = existing->version + 1;
            CStatement st =
                m_db.Prepare("UPDATE T_CONTENT SET SIZE = ?2, DIGEST = ?3, VERSION = ?4, ETAG = ?5, "
                             "UPDATE_TIME = ?6, UPLOAD_TIME = ?6 WHERE CONTENT_NO = ?1");
            st.BindAll(contentNo, size, md5, version, etag, stamp);
            rc = st.Run();
        } else {
            CStatement st =
                m_db.Prepare("INSERT INTO T_CONTENT (ACCOUNT_ID, CONTENT_ID, CATALOG_NO, NAME, SIZE, DIGEST, "
                             "VERSION, ETAG, CREATE_TIME, UPDATE_TIME, UPLOAD_TIME) VALUES (?1, ?2, ?3, ?4, "
                             "?5, ?6, 1, ?7, ?8, ?8, ?8)");
            st.BindAll(origin.accountId, contentId, catalog->no, name, size);
            st.Bind(6, md5).Bind(7, etag).Bind(8, stamp);
            rc = st.Run();
            // This is the new file's row number because the transaction's lock keeps other inserts
            // off the connection. It must be read before the version row is inserted, which would
            // replace it.
            contentNo = m_db.LastInsertId();
        }
        if (rc != 0)
            return rc;
        // The current version is stored here as well as in T_CONTENT, so the history is complete
        // without joining the two. Both rows carry the same version, size, digest and etag.
        CStatement ver =
            m_db.Prepare("INSERT INTO T_CONTENT_VERSION (CONTENT_NO, VERSION, SIZE, DIGEST, ETAG, "
                         "UPDATE_TIME) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        ver.BindAll(contentNo, version, size, md5, etag, stamp);
        if ((rc = ver.Run()) != 0 || (rc = TouchCatalog(catalog->no, etag, stamp)) != 0 ||
            (rc = tx.Commit()) != 0)
            return rc;
        // The transaction is committed but tx still holds the lock, so no other request can change
        // the file before it is read back.
        out = *FindContent(origin.accountId, contentId);
        changes.push_back(change);
    }
    // Placed after the block so that tx has ended and every early return skips it.
    m_journal.Publish(changes);
    return 0;
}

// The lock is recursive, so it stays held from the check on base through PutContent's own
// transaction. Of two requests built on the same base, the second finds the first one's digest and
// gets kResultSaveFailed, unless both saved identical bytes.
int CDisk::PutNextVersion(const CChangeOrigin& origin, const std::string& contentId, const std::string& base,
                          const std::string& digest, int64_t size, CContentRow& out)
{
    auto lock = m_db.Lock();
    const auto content = FindContent(origin.accountId, contentId);
    if (!content || content->tombstoned)
        return kResultContentMissing;
    // The comparison is exact, so base must be written as the digest is stored, in normalised
    // form.
    if (content->digest != base)
        return kResultSaveFailed;
    // PutContent finds the file again by folder and name, which still lead to the same live file
    // under the lock.
    return PutContent(origin, content->catalogId, content->name, digest, size, out);
}

// Deleted files are not refused, so their history can still be read.
int CDisk::Versions(int64_t accountId, const std::string& contentId, std::vector<CContentVersion>& out)
{
    auto lock = m_db.Lock();
    const auto content = FindContent(accountId, contentId);
    if (!content)
        return kResultContentMissing;
    CStatement st = m_db.Prepare("SELECT VERSION, SIZE, DIGEST, ETAG, UPDATE_TIME FROM T_CONTENT_VERSION "
                                 "WHERE CONTENT_NO = ?1 ORDER BY VERSION");
    st.Bind(1, content->no);
    while (st.Step())
        out.push_back({static_cast<int>(st.Int(0)), st.Int(1), st.Text(2), st.Text(3), st.Text(4)});
    return st.Error();
}

// Only the file row is marked; its version rows and blob references stay. The file no longer
// counts in UsedBytes, and its name becomes free: a later save under it creates a new file instead
// of a next version.
int CDisk::DeleteContent(const CChangeOrigin& origin, const std::string& contentId)
{
    std::vector<CChange> changes;
    {
        CTransaction tx(m_db);
        const auto content = FindContent(origin.accountId, contentId);
        if (!content || content->tombstoned)
            return kResultContentMissing;
        // The journal needs the folder's id, taken from the row just read. The sequence number
        // then becomes the etag of the tombstone and of the folder, so both show the deletion.
        const CChange change =
            m_journal.Record(origin, EItemKind::Content, contentId, content->catalogId, EChangeOp::Delete);
        if (change.seq == 0)
            return kResultInternal;
        const std::string etag = std::to_string(change.seq);
        const std::string stamp = CClock::Stamp(m_clock.Now());
        CStatement st = m_db.Prepare("UPDATE T_CONTENT SET TOMBSTONED = 1, ETAG = ?2, UPDATE_TIME = ?3 "
                                     "WHERE CONTENT_NO = ?1");
        st.Bind(1, content->no).Bind(2, etag).Bind(3, stamp);
        int rc = st.Run();
        // The folder exists because the file row was read through a join with it.
        const auto catalog = FindCatalog(origin.accountId, content->catalogId);
        if (rc != 0 || (rc = TouchCatalog(catalog->no, etag, stamp)) != 0 || (rc = tx.Commit()) != 0)
            return rc;
        changes.push_back(change);
    }
    m_journal.Publish(changes);
    return 0;
}

} // namespace localcloud
