// Public files and folders of the local cloud's accounts.
#include "localcloud/store/ContentOpen.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/OutLinkSave.h"
#include "localcloud/store/Statement.h"

#include <algorithm>
#include <set>

namespace localcloud {

namespace {

bool Matches(const COpenFilter& filter, const std::string& name)
{
    const bool anyType = filter.type.empty() || filter.type == "0";
    if (!anyType && CContentMeta::ContentTypeOf(name) != filter.type)
        return false;
    // The dot put in front lets SuffixLower treat a bare suffix like a name: "JPG" becomes ".JPG"
    // and then "jpg". A filter written as ".jpg" gives the same result.
    return filter.suffix.empty() ||
           CContentMeta::SuffixLower(name) == CContentMeta::SuffixLower("." + filter.suffix);
}

template <class Entry> void SortByName(std::vector<Entry>& entries, bool descending)
{
    // Descending swaps the operands instead of negating the result, because std::sort needs equal
    // names to compare false both ways.
    std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        return descending ? b.row.name < a.row.name : a.row.name < b.row.name;
    });
}

} // namespace

const CSchemaPart& CContentOpen::Schema()
{
    // A row's presence is what makes an item open, and the primary key allows one row per item,
    // which the upserts in Open rely on.
    static const CSchemaPart part{"content_open",
                                  {
                                      R"SQL(
CREATE TABLE T_OPEN_CONTENT (
    CONTENT_NO INTEGER PRIMARY KEY REFERENCES T_CONTENT(CONTENT_NO) ON DELETE CASCADE,
    OPEN_TYPE TEXT NOT NULL,
    AUDIT_RESULT TEXT NOT NULL);
CREATE TABLE T_OPEN_CATALOG (
    CATALOG_NO INTEGER PRIMARY KEY REFERENCES T_CATALOG(CATALOG_NO) ON DELETE CASCADE,
    OPEN_TYPE TEXT NOT NULL);
)SQL",
                                  }};
    return part;
}

// Files and folders share one transaction, so a missing folder also undoes the files opened before
// it. opened is filled only after the commit and reports files, not folders.
int CContentOpen::Open(int64_t accountId, const std::string& openType,
                       const std::vector<std::string>& contentIds, const std::vector<std::string>& catalogIds,
                       std::vector<COpenFile>& opened)
{
    CTransaction tx(m_db);
    std::vector<COpenFile> files;
    for (const std::string& id : contentIds) {
        auto row = m_disk.FindContent(accountId, id);
        if (!row || row->tombstoned)
            return kResultContentMissing;
        // Opening a file again changes only its OPEN_TYPE; the stored audit result stays.
        CStatement st =
            m_db.Prepare("INSERT INTO T_OPEN_CONTENT (CONTENT_NO, OPEN_TYPE, AUDIT_RESULT) VALUES "
                         "(?1, ?2, ?3) ON CONFLICT(CONTENT_NO) DO UPDATE SET OPEN_TYPE = ?2");
        st.Bind(1, row->no).Bind(2, openType).Bind(3, kAuditPassed);
        if (const int rc = st.Run(); rc != 0)
            return rc;
        // The row is moved away here, so row->no has to be read before this line.
        files.push_back({std::move(*row), openType, kAuditPassed});
    }
    for (const std::string& id : catalogIds) {
        const auto row = m_disk.FindCatalog(accountId, id);
        if (!row || row->tombstoned)
            return kResultCatalogMissing;
        CStatement st = m_db.Prepare("INSERT INTO T_OPEN_CATALOG (CATALOG_NO, OPEN_TYPE) VALUES (?1, ?2) "
                                     "ON CONFLICT(CATALOG_NO) DO UPDATE SET OPEN_TYPE = ?2");
        st.Bind(1, row->no).Bind(2, openType);
        if (const int rc = st.Run(); rc != 0)
            return rc;
    }
    if (const int rc = tx.Commit(); rc != 0)
        return rc;
    opened = std::move(files);
    return 0;
}

int CContentOpen::Close(int64_t accountId, const std::vector<std::string>& contentIds,
                        const std::vector<std::string>& catalogIds)
{
    CTransaction tx(m_db);
    for (const std::string& id : contentIds) {
        const auto row = m_disk.FindContent(accountId, id);
        if (!row || row->tombstoned)
            return kResultContentMissing;
        // Deleting a row that does not exist is no error in SQL, so closing an item that was not
        // open succeeds.
        CStatement st = m_db.Prepare("DELETE FROM T_OPEN_CONTENT WHERE CONTENT_NO = ?1");
        st.Bind(1, row->no);
        if (const int rc = st.Run(); rc != 0)
            return rc;
    }
    for (const std::string& id : catalogIds) {
        const auto row = m_disk.FindCatalog(accountId, id);
        if (!row || row->tombstoned)
            return kResultCatalogMissing;
        CStatement st = m_db.Prepare("DELETE FROM T_OPEN_CATALOG WHERE CATALOG_NO = ?1");
        st.Bind(1, row->no);
        if (const int rc = st.Run(); rc != 0)
            return rc;
    }
    return tx.Commit();
}

void CContentOpen::List(int64_t ownerId, const COpenFilter& filter, int64_t first, int64_t last,
                        std::vector<COpenFolder>& folders, std::vector<COpenFile>& files, int64_t& total)
{
    auto lock = m_db.Lock();
    std::vector<COpenFolder> allFolders;
    // Folders have neither a content type nor a suffix, so either filter leaves them out
    // altogether.
    const bool withFolders = (filter.type.empty() || filter.type == "0") && filter.suffix.empty();
    if (withFolders) {
        CStatement st =
            m_db.Prepare("SELECT C.CATALOG_ID, O.OPEN_TYPE FROM T_OPEN_CATALOG O JOIN T_CATALOG C "
                         "ON C.CATALOG_NO = O.CATALOG_NO WHERE C.ACCOUNT_ID = ?1 AND C.TOMBSTONED = 0");
        st.Bind(1, ownerId);
        while (st.Step()) {
            if (auto row = m_disk.FindCatalog(ownerId, st.Text(0)))
                allFolders.push_back({std::move(*row), st.Text(1)});
        }
    }
    std::vector<COpenFile> allFiles;
    // Lists only files with an open row of their own; a file that is public through its folder is
    // represented by that folder.
    CStatement st = m_db.Prepare("SELECT O.CONTENT_NO FROM T_OPEN_CONTENT O JOIN T_CONTENT C ON "
                                 "C.CONTENT_NO = O.CONTENT_NO WHERE C.ACCOUNT_ID = ?1 AND C.TOMBSTONED = 0");
    st.Bind(1, ownerId);
    while (st.Step()) {
        auto file = OpenFile(st.Int(0));
        if (file && Matches(filter, file->row.name))
            allFiles.push_back(std::move(*file));
    }
    SortByName(allFolders, filter.descending);
    SortByName(allFiles, filter.descending);
    total = static_cast<int64_t>(allFolders.size() + allFiles.size());
    // One number runs on through both lists. With 3 folders, 5 files, first 2 and last 5, folders
    // 2 and 3 are given, then the first two files, and total is 8.
    int64_t number = 0;
    for (COpenFolder& folder : allFolders) {
        // The increment must stay in the left operand, which is always evaluated; behind the && it
        // would skip items and shift the numbers.
        if (++number >= first && number <= last)
            folders.push_back(std::move(folder));
    }
    for (COpenFile& file : allFiles) {
        if (++number >= first && number <= last)
            files.push_back(std::move(file));
    }
}

std::vector<COpenFile> CContentOpen::PublicFiles()
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT O.CONTENT_NO FROM T_OPEN_CONTENT O JOIN T_CONTENT C ON C.CONTENT_NO = "
                     "O.CONTENT_NO WHERE C.TOMBSTONED = 0 ORDER BY O.CONTENT_NO");
    std::vector<COpenFile> files;
    while (st.Step()) {
        if (auto file = OpenFile(st.Int(0)))
            files.push_back(std::move(*file));
    }
    return files;
}

// Takes no lock itself: List, PublicFiles and Reachable hold it when they get here. The owner's
// account comes from the file's row, so this works for files of any account.
std::optional<COpenFile> CContentOpen::OpenFile(int64_t contentNo)
{
    CStatement st = m_db.Prepare("SELECT C.ACCOUNT_ID, C.CONTENT_ID, O.OPEN_TYPE, O.AUDIT_RESULT FROM "
                                 "T_OPEN_CONTENT O JOIN T_CONTENT C ON C.CONTENT_NO = O.CONTENT_NO WHERE "
                                 "O.CONTENT_NO = ?1");
    st.Bind(1, contentNo);
    if (!st.Step())
        return std::nullopt;
    auto row = m_disk.FindContent(st.Int(0), st.Text(1));
    if (!row || row->tombstoned)
        return std::nullopt;
    return COpenFile{std::move(*row), st.Text(2), st.Text(3)};
}

std::optional<std::string> CContentOpen::OpenTypeOf(const CContentRow& row)
{
    // The file's own open type wins over that of a folder above it.
    if (auto file = OpenFile(row.no))
        return file->openType;
    // The nearest live open folder on the way up to the root.
    CStatement st = m_db.Prepare(R"SQL(
WITH RECURSIVE UP(NO, DEPTH) AS (
    SELECT CATALOG_NO, 0 FROM T_CONTENT WHERE CONTENT_NO = ?1
    UNION ALL
    SELECT C.PARENT_NO, UP.DEPTH + 1 FROM T_CATALOG C JOIN UP ON C.CATALOG_NO = UP.NO
    WHERE C.PARENT_NO IS NOT NULL)
SELECT O.OPEN_TYPE FROM UP JOIN T_OPEN_CATALOG O ON O.CATALOG_NO = UP.NO
JOIN T_CATALOG C ON C.CATALOG_NO = UP.NO AND C.TOMBSTONED = 0 ORDER BY UP.DEPTH LIMIT 1)SQL");
    // UP starts with the file's folder at depth 0 and climbs until a parent is NULL. The smallest
    // depth wins: if both the parent folder (0) and its parent (1) are open, the parent's type is
    // returned. A tombstoned folder is passed on the way up, but its own open row does not count.
    st.Bind(1, row.no);
    if (!st.Step())
        return std::nullopt;
    return st.Text(0);
}

std::optional<CContentRow> CContentOpen::Reachable(int64_t viewerId, const std::string& contentId)
{
    auto lock = m_db.Lock();
    // A viewer's own file needs no open row. If it is deleted the answer is final, and the search
    // among other accounts is not tried.
    if (auto own = m_disk.FindContent(viewerId, contentId))
        return own->tombstoned ? std::nullopt : own;
    CStatement st = m_db.Prepare("SELECT ACCOUNT_ID FROM T_CONTENT WHERE CONTENT_ID = ?1 AND TOMBSTONED = 0");
    st.Bind(1, contentId);
    if (!st.Step())
        return std::nullopt;
    // The row is fetched through its owner's account, then must be open itself or lie below an
    // open folder.
    auto row = m_disk.FindContent(st.Int(0), contentId);
    if (!row || row->tombstoned || !OpenTypeOf(*row))
        return std::nullopt;
    return row;
}

int CContentOpen::SaveToDisk(const CChangeOrigin& origin, const std::string& targetId,
                             const std::vector<std::string>& contentIds, std::vector<CContentRow>& sources)
{
    // Spans the whole call, so the names read from the target folder still hold when the copies
    // are written.
    CTransaction tx(m_db);
    const auto target = m_disk.FindCatalog(origin.accountId, targetId);
    if (!target || target->tombstoned)
        return kResultCatalogMissing;
    std::vector<CContentRow> files;
    for (const std::string& id : contentIds) {
        // All sources are resolved before the first copy. An id given twice is copied twice, the
        // second copy under a free name.
        auto row = Reachable(origin.accountId, id);
        if (!row)
            return kResultContentMissing;
        files.push_back(std::move(*row));
    }
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> present;
    if (const int rc = m_disk.ListChildren(origin.accountId, targetId, folders, present); rc != 0)
        return rc;
    // Holds folder and file names alike, so a copy does not take the name of a subfolder either.
    std::set<std::string> taken;
    for (const CCatalogRow& folder : folders)
        taken.insert(folder.name);
    for (const CContentRow& file : present)
        taken.insert(file.name);
    // Each copy is checked against the quota with the ones before it; the first refusal undoes all.
    for (const CContentRow& file : files) {
        const std::string name = COutLinkSave::FreeName(file.name, taken);
        CContentRow made;
        // Only the digest and size are passed on, so the copy refers to the content already
        // stored.
        if (const int rc = m_disk.PutContent(origin, targetId, name, file.digest, file.size, made); rc != 0)
            return rc;
        // Without this, two sources of the same name would both get the name that was free at the
        // start.
        taken.insert(name);
    }
    if (const int rc = tx.Commit(); rc != 0)
        return rc;
    // These are the original rows with their owners' ids, not the copies just made.
    sources = std::move(files);
    return 0;
}

} // namespace localcloud
