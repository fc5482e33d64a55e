// Saving a share link's items into the visitor's disk.
#include "localcloud/store/OutLinkSave.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Disk.h"
#include "localcloud/store/ShareStore.h"
#include "localcloud/store/ShareTree.h"
#include "localcloud/store/Statement.h"

#include <deque>
#include <tuple>
#include <utility>

namespace localcloud {

namespace {

// Copies chosen items of one account's disk into a folder of another in two passes inside one
// transaction. The first pass adds up the files and bytes of all items and checks them against the
// quota; the second creates the files and folders. Names are made free only in the receiving
// folder itself, using a set that grows with each item saved. Folders are then copied level by
// level through a queue.
std::set<std::string> NamesIn(CDisk& disk, int64_t accountId, const std::string& catalogId)
{
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    disk.ListChildren(accountId, catalogId, folders, files);
    std::set<std::string> names;
    for (const CCatalogRow& folder : folders)
        names.insert(folder.name);
    for (const CContentRow& file : files)
        names.insert(file.name);
    return names;
}

// An account without a row gets quota 0, which Save treats as no room rather than as unlimited.
int64_t Quota(CDatabase& db, int64_t accountId)
{
    CStatement st = db.Prepare("SELECT DISK_QUOTA FROM T_ACCOUNT WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return st.Step() ? st.Int(0) : 0;
}

} // namespace

std::string COutLinkSave::FreeName(const std::string& name, const std::set<std::string>& taken)
{
    if (taken.count(name) == 0)
        return name;
    const size_t dot = name.rfind('.');
    // A dot in first place is no suffix: ".profile" becomes ".profile(1)". Otherwise the last dot
    // splits the name, so "a.tar.gz" becomes "a.tar(1).gz". Folder names are split the same way.
    const bool suffix = dot != std::string::npos && dot > 0;
    const std::string stem = suffix ? name.substr(0, dot) : name;
    const std::string tail = suffix ? name.substr(dot) : std::string();
    // Ends because taken is finite: with "n.txt" and "n(1).txt" taken, the result is "n(2).txt".
    for (size_t n = 1;; ++n) {
        std::string candidate = stem + "(" + std::to_string(n) + ")" + tail;
        if (taken.count(candidate) == 0)
            return candidate;
    }
}

int COutLinkSave::Save(const CChangeOrigin& origin, const std::string& targetId, int64_t ownerId,
                       const std::vector<COutLinkItem>& items, int64_t& files, int64_t& bytes)
{
    // Opened before the checks, so they and the writes belong to one transaction; each return
    // before Commit drops whatever was created so far.
    CTransaction tx(m_db);
    const auto target = m_disk.FindCatalog(origin.accountId, targetId);
    if (!target || target->tombstoned)
        return kResultCatalogMissing;

    CShareTree tree(m_disk);
    files = 0;
    bytes = 0;
    // Totals are complete before anything is written. An item listed twice counts twice here, and
    // is also saved twice below. files and bytes stay set even if the quota then refuses the save.
    for (const COutLinkItem& item : items) {
        std::vector<CTreeFile> found;
        if (const int rc = tree.Files(ownerId, item.objType, item.objId, found); rc != 0)
            return rc;
        files += static_cast<int64_t>(found.size());
        for (const CTreeFile& file : found)
            bytes += file.row.size;
    }
    // Shared blobs still count at full size. Filling the quota exactly is allowed: 90 used plus 10
    // new fits into 100.
    if (m_disk.UsedBytes(origin.accountId) + bytes > Quota(m_db, origin.accountId))
        return kResultQuotaExceeded;

    std::set<std::string> taken = NamesIn(m_disk, origin.accountId, targetId);
    for (const COutLinkItem& item : items) {
        int rc = 0;
        if (item.objType == kShareObjectFile) {
            const auto file = m_disk.FindContent(ownerId, item.objId);
            const std::string name = FreeName(file->name, taken);
            CContentRow made;
            rc = m_disk.PutContent(origin, targetId, name, file->digest, file->size, made);
            // Keeps later items off this name: two chosen files both called "a.txt" are saved as
            // "a.txt" and "a(1).txt".
            taken.insert(name);
        } else {
            const auto folder = m_disk.FindCatalog(ownerId, item.objId);
            const std::string name = FreeName(folder->name, taken);
            rc = CopyFolder(origin, ownerId, item.objId, targetId, name);
            taken.insert(name);
        }
        if (rc != 0)
            return rc;
    }
    return tx.Commit();
}

// Walks the source breadth first, creating each folder before it is queued, so a copy exists by
// the time its children are put into it. Only the top folder needs the free name; the copies below
// it start empty and keep the source names.
int COutLinkSave::CopyFolder(const CChangeOrigin& origin, int64_t ownerId, const std::string& sourceId,
                             const std::string& targetId, const std::string& name)
{
    CCatalogRow made;
    if (const int rc = m_disk.CreateCatalog(origin, targetId, name, made); rc != 0)
        return rc;
    // (source folder, its copy, level)
    std::deque<std::tuple<std::string, std::string, int>> pending{{sourceId, made.catalogId, 1}};
    while (!pending.empty()) {
        // The entry is moved into local values first, since pop_front destroys the element.
        auto [source, copy, level] = std::move(pending.front());
        pending.pop_front();
        std::vector<CCatalogRow> folders;
        std::vector<CContentRow> files;
        if (const int rc = m_disk.ListChildren(ownerId, source, folders, files); rc != 0)
            return rc;
        for (const CContentRow& file : files) {
            CContentRow put;
            if (const int rc = m_disk.PutContent(origin, copy, file.name, file.digest, file.size, put);
                rc != 0)
                return rc;
        }
        // A folder at the deepest level still gets its files, but its subfolders are not followed.
        if (level >= CShareTree::kMaxDepth)
            continue;
        for (const CCatalogRow& folder : folders) {
            CCatalogRow sub;
            if (const int rc = m_disk.CreateCatalog(origin, copy, folder.name, sub); rc != 0)
                return rc;
            pending.emplace_back(folder.catalogId, sub.catalogId, level + 1);
        }
    }
    return 0;
}

} // namespace localcloud
