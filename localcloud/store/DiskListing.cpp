// Folder pages, the folder tree and the change feed of the local cloud's disk.
#include "localcloud/store/DiskListing.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Journal.h"
#include "localcloud/store/Statement.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace localcloud {

namespace {

// The ids of a folder's live children of one kind, numbered rows offset..offset+count-1 by name.
std::vector<std::string> ChildIds(CDatabase& db, const char* table, int64_t catalogNo, bool descending,
                                  int64_t offset, int64_t count)
{
    // The table name selects the column pair: T_CATALOG rows point at their folder through
    // PARENT_NO, T_CONTENT rows through CATALOG_NO. Identifiers cannot be bound as parameters, so
    // they are joined into the SQL, and callers pass one of these two literals.
    const std::string idColumn = std::string(table) == "T_CATALOG" ? "CATALOG_ID" : "CONTENT_ID";
    const std::string parentColumn = std::string(table) == "T_CATALOG" ? "PARENT_NO" : "CATALOG_NO";
    CStatement st = db.Prepare("SELECT " + idColumn + " FROM " + table + " WHERE " + parentColumn +
                               " = ?1 AND TOMBSTONED = 0 ORDER BY NAME " + (descending ? "DESC" : "ASC") +
                               " LIMIT ?2 OFFSET ?3");
    // Window gives a count of 0 for an empty block, which becomes LIMIT 0 and reads no rows. A
    // negative LIMIT would lift the limit in SQLite, so the count must stay at 0 or above.
    st.Bind(1, catalogNo).Bind(2, count).Bind(3, offset);
    std::vector<std::string> ids;
    while (st.Step())
        ids.push_back(st.Text(0));
    return ids;
}

// Uses the same parent column and TOMBSTONED filter as ChildIds. Page turns these counts into
// offsets, so the two queries must keep selecting the same rows.
int64_t CountChildren(CDatabase& db, const char* table, int64_t catalogNo)
{
    const std::string parentColumn = std::string(table) == "T_CATALOG" ? "PARENT_NO" : "CATALOG_NO";
    CStatement st = db.Prepare("SELECT COUNT(*) FROM " + std::string(table) + " WHERE " + parentColumn +
                               " = ?1 AND TOMBSTONED = 0");
    st.Bind(1, catalogNo);
    return st.Step() ? st.Int(0) : 0;
}

// The 1-based numbers first..last cut to the block [begin, begin + size): (offset, count) within it.
std::pair<int64_t, int64_t> Window(int64_t first, int64_t last, int64_t begin, int64_t size)
{
    // With 3 folders and 5 files, a request for 2..5 gives folders (block from 1) offset 1, count
    // 2, and files (block from 4) offset 0, count 2.
    const int64_t from = std::max(first, begin);
    const int64_t to = std::min(last, begin + size - 1);
    // An empty block ends at begin - 1, so it lands here too, as does a range that misses the
    // block.
    if (to < from)
        return {0, 0};
    return {from - begin, to - from + 1};
}

// Whether folders lie in the subtrees of a scope, remembered per folder for one feed.
class CScope
{
public:
    CScope(CDisk& disk, int64_t accountId, const std::vector<std::string>& scope)
        : m_disk(disk), m_accountId(accountId), m_scope(scope.begin(), scope.end())
    {
    }

    // The folder's level: the root (no parent) is 1.
    int Level(const std::string& catalogId)
    {
        // Climbs to the root or to a folder whose level is known, then numbers the walked folders
        // from the top down. For B in A in root R, walked is B, A, R and the levels become R=1,
        // A=2, B=3; a later child of B stops at B and gets 4.
        std::vector<std::string> walked;
        std::string at = catalogId;
        int level = 0;
        for (int steps = 0; !at.empty() && steps < 100000; ++steps) {
            if (const auto known = m_levels.find(at); known != m_levels.end()) {
                level = known->second;
                break;
            }
            walked.push_back(at);
            const auto row = m_disk.FindCatalog(m_accountId, at);
            at = row ? row->parentId : std::string();
        }
        for (auto it = walked.rbegin(); it != walked.rend(); ++it)
            m_levels[*it] = ++level;
        // Nothing was walked if the folder was already known, when level holds its remembered
        // value, or if the id was empty, which gives 0.
        return walked.empty() ? level : m_levels[catalogId];
    }

    // Climbs until it meets a scope folder, a remembered answer or the top. A scope folder counts
    // as inside its own subtree.
    bool Contains(const std::string& catalogId)
    {
        if (m_scope.empty())
            return true;
        std::vector<std::string> walked;
        std::string at = catalogId;
        bool inside = false;
        // Folder trees are acyclic; the bound only keeps a damaged store from looping.
        for (int steps = 0; !at.empty() && steps < 100000; ++steps) {
            if (const auto known = m_known.find(at); known != m_known.end()) {
                inside = known->second;
                break;
            }
            walked.push_back(at);
            if (m_scope.count(at)) {
                inside = true;
                break;
            }
            const auto row = m_disk.FindCatalog(m_accountId, at);
            at = row ? row->parentId : std::string();
        }
        // The whole walked path shares one answer: if a scope folder was met, it lies at or above
        // all of them, and if none was met, none of them has one above.
        for (const std::string& id : walked)
            m_known[id] = inside;
        return inside;
    }

private:
    CDisk& m_disk;
    int64_t m_accountId;
    std::set<std::string> m_scope;
    // Both maps hold only while no folder moves, so a CScope must not outlive the lock under which
    // ChangesSince builds it.
    std::map<std::string, bool> m_known;
    std::map<std::string, int> m_levels;
};

} // namespace

int CDiskListing::Page(int64_t accountId, const std::string& catalogId, bool descending, int64_t first,
                       int64_t last, std::vector<CCatalogRow>& folders, std::vector<CContentRow>& files,
                       int64_t& total)
{
    // Held across the counts and both id queries; a change between them would shift the numbering
    // and make the page disagree with total.
    auto lock = m_db.Lock();
    const auto catalog = m_disk.FindCatalog(accountId, catalogId);
    if (!catalog || catalog->tombstoned)
        return kResultCatalogMissing;
    const int64_t folderCount = CountChildren(m_db, "T_CATALOG", catalog->no);
    const int64_t fileCount = CountChildren(m_db, "T_CONTENT", catalog->no);
    total = folderCount + fileCount;

    const auto [folderOffset, folderTake] = Window(first, last, 1, folderCount);
    for (const std::string& id :
         ChildIds(m_db, "T_CATALOG", catalog->no, descending, folderOffset, folderTake)) {
        if (auto row = m_disk.FindCatalog(accountId, id))
            folders.push_back(std::move(*row));
    }
    // File numbers go on after the last folder, so the file block begins at folderCount + 1.
    const auto [fileOffset, fileTake] = Window(first, last, folderCount + 1, fileCount);
    for (const std::string& id : ChildIds(m_db, "T_CONTENT", catalog->no, descending, fileOffset, fileTake)) {
        if (auto row = m_disk.FindContent(accountId, id))
            files.push_back(std::move(*row));
    }
    return 0;
}

int CDiskListing::Tree(int64_t accountId, std::vector<CCatalogRow>& out)
{
    // The self-join turns PARENT_NO into the parent's CATALOG_ID. It is a LEFT JOIN so that the
    // root, which has no parent, is kept, with '' as its parentId.
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT C.CATALOG_ID, IFNULL(P.CATALOG_ID, ''), C.NAME FROM T_CATALOG C "
                                 "LEFT JOIN T_CATALOG P ON P.CATALOG_NO = C.PARENT_NO "
                                 "WHERE C.ACCOUNT_ID = ?1 AND C.TOMBSTONED = 0 ORDER BY C.NAME");
    st.Bind(1, accountId);
    while (st.Step()) {
        CCatalogRow row;
        row.accountId = accountId;
        row.catalogId = st.Text(0);
        row.parentId = st.Text(1);
        row.name = st.Text(2);
        out.push_back(std::move(row));
    }
    // The loop ends both at the last row and on a failure, and only the error code tells them
    // apart. Rows read before a failure stay in out.
    return st.Error();
}

int CDiskListing::ChangesSince(int64_t accountId, int64_t since, const std::vector<std::string>& scope,
                               int limit, CChangeFeed& feed)
{
    auto lock = m_db.Lock();
    std::vector<CChange> changes;
    bool more = false;
    if (const int rc = m_journal.Since(accountId, since, limit, changes, more); rc != 0)
        return rc;
    // The token moves past every change looked at, including those the scope filters out below, so
    // the next call does not read them again. With no changes it stays at since, raised to 0 if
    // negative.
    feed.lastSeq = changes.empty() ? std::max(since, int64_t(0)) : changes.back().seq;
    feed.complete = !more;

    // Each item once, at the place of its last change.
    std::map<std::pair<EItemKind, std::string>, size_t> lastChange;
    // Later positions overwrite earlier ones: changes to F, G, F leave F at 2 and G at 1. The kind
    // is part of the key, so a folder and a file with equal ids stay apart.
    for (size_t i = 0; i < changes.size(); ++i)
        lastChange[{changes[i].kind, changes[i].itemId}] = i;

    CScope inScope(m_disk, accountId, scope);
    for (size_t i = 0; i < changes.size(); ++i) {
        const CChange& change = changes[i];
        const bool last = lastChange[{change.kind, change.itemId}] == i;
        // The old parent must be tested for being empty first, because Contains answers true for
        // any id when the scope is empty. A move between two folders in scope also counts as moved
        // out.
        const bool movedOut = change.op == EChangeOp::Move && !change.oldParentId.empty() &&
                              inScope.Contains(change.oldParentId);
        if (!last && !movedOut)
            continue;
        if (change.kind == EItemKind::Catalog) {
            auto row = m_disk.FindCatalog(accountId, change.itemId);
            if (!row)
                continue;
            if (movedOut) {
                // Copies the row, since the current-state record below may still need it. The
                // level is one below the old parent, taken from where that parent lies now.
                CFeedRecord<CCatalogRow> moved{*row, inScope.Level(change.oldParentId) + 1, true};
                moved.row.parentId = change.oldParentId;
                feed.folders.push_back(std::move(moved));
            }
            if (last && inScope.Contains(row->catalogId)) {
                // Read before the row is moved from; inside the braces the move would come first
                // and could leave catalogId empty.
                const int level = inScope.Level(row->catalogId);
                feed.folders.push_back({std::move(*row), level, false});
            }
        } else if (change.kind == EItemKind::Content) {
            auto row = m_disk.FindContent(accountId, change.itemId);
            if (!row)
                continue;
            if (movedOut) {
                CFeedRecord<CContentRow> moved{*row, 0, true};
                moved.row.catalogId = change.oldParentId;
                feed.files.push_back(std::move(moved));
            }
            // A file has no place of its own in the folder tree, so its present folder decides
            // whether it is in scope.
            if (last && inScope.Contains(row->catalogId))
                feed.files.push_back({std::move(*row), 0, false});
        }
    }
    return 0;
}

} // namespace localcloud
