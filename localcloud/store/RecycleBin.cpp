// The recycle bin (RecycleBin.h).
#include "localcloud/store/RecycleBin.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/DiskMoves.h"
#include "localcloud/store/Statement.h"

#include <map>
#include <set>

namespace localcloud {

namespace {

// Deletes files and folders into the bin as entries and brings whole entries back. A deletion
// first checks that the named items are live and collects the folders' subtrees, and only then has
// CDiskMoves make the tombstones and writes the rows of T_RECYCLE_ITEM. Those rows hold ids,
// kinds, order and time; names, parents and sizes are read from the tombstoned disk rows when
// listing or restoring. Restore checks parent, name and quota, revives the items in ORDINAL order,
// drops the entry and publishes the journal changes after the commit.
const CSchemaPart kSchema{
    "recycle_bin",
    {
        // ENTRY_ID: the item put in; ORDINAL 0 is that item, then what was deleted with it.
        "CREATE TABLE T_RECYCLE_ITEM (ACCOUNT_ID INTEGER NOT NULL, ENTRY_ID TEXT NOT NULL, "
        "ORDINAL INTEGER NOT NULL, ITEM_KIND INTEGER NOT NULL, ITEM_ID TEXT NOT NULL, DELETE_TIME TEXT NOT "
        "NULL, "
        "PRIMARY KEY (ACCOUNT_ID, ITEM_KIND, ITEM_ID));"
        "CREATE INDEX I_RECYCLE_ENTRY ON T_RECYCLE_ITEM (ACCOUNT_ID, ENTRY_ID, ORDINAL);",
    },
};

// Only live rows count, so the tombstone of the item being restored does not clash with itself.
// Folders are compared with folders and files with files, so a file "a" may sit beside a folder
// "a".
bool NameTaken(CDatabase& db, EItemKind kind, int64_t folderNo, const std::string& name)
{
    CStatement st =
        db.Prepare(kind == EItemKind::Catalog
                       ? "SELECT 1 FROM T_CATALOG WHERE PARENT_NO = ?1 AND NAME = ?2 AND TOMBSTONED = 0"
                       : "SELECT 1 FROM T_CONTENT WHERE CATALOG_NO = ?1 AND NAME = ?2 AND TOMBSTONED = 0");
    st.Bind(1, folderNo).Bind(2, name);
    return st.Step();
}

// An account without a row has a quota of 0, so restoring even one byte to it is refused.
int64_t Quota(CDatabase& db, int64_t accountId)
{
    CStatement st = db.Prepare("SELECT DISK_QUOTA FROM T_ACCOUNT WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return st.Step() ? st.Int(0) : 0;
}

} // namespace

const CSchemaPart& CRecycleBin::Schema()
{
    return kSchema;
}

// items is both the result and the queue of the walk, so it must come in empty. An index is used
// because push_back may reallocate the vector and invalidate iterators. A folder A with a file f
// and a subfolder B holding g gives A, f, B, g.
void CRecycleBin::FolderEntry(int64_t accountId, const CCatalogRow& folder, std::vector<CRecycleItem>& items)
{
    items.push_back({EItemKind::Catalog, folder.catalogId});
    // Breadth first over the folders of the entry, so parents come before their children.
    for (size_t at = 0; at < items.size(); ++at) {
        if (items[at].kind != EItemKind::Catalog)
            continue;
        std::vector<CCatalogRow> folders;
        std::vector<CContentRow> files;
        m_disk.ListChildren(accountId, items[at].id, folders, files);
        for (const CContentRow& file : files)
            items.push_back({EItemKind::Content, file.contentId});
        for (const CCatalogRow& child : folders)
            items.push_back({EItemKind::Catalog, child.catalogId});
    }
}

int CRecycleBin::Put(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
                     const std::vector<std::string>& contentIds)
{
    return Keep(origin, catalogIds, contentIds, kResultItemGone, kResultItemGone);
}

int CRecycleBin::Delete(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
                        const std::vector<std::string>& contentIds)
{
    return Keep(origin, catalogIds, contentIds, kResultCatalogMissing, kResultContentMissing);
}

// Files are checked before folders, so when one of each is missing the answer is fileGone. Nothing
// has been deleted yet when either code is returned.
int CRecycleBin::Keep(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
                      const std::vector<std::string>& contentIds, int folderGone, int fileGone)
{
    // Held throughout, so the entries name exactly what the deletion turns into tombstones.
    auto lock = m_db.Lock();
    for (const std::string& id : contentIds) {
        const auto row = m_disk.FindContent(origin.accountId, id);
        if (!row || row->tombstoned)
            return fileGone;
    }
    std::vector<std::vector<CRecycleItem>> entries;
    for (const std::string& id : catalogIds) {
        const auto row = m_disk.FindCatalog(origin.accountId, id);
        if (!row || row->tombstoned)
            return folderGone;
        FolderEntry(origin.accountId, *row, entries.emplace_back());
    }
    for (const std::string& id : contentIds)
        entries.push_back({{EItemKind::Content, id}});
    // An item listed beside a folder that holds it (or listed twice) belongs to one entry only.
    std::set<std::pair<EItemKind, std::string>> inner;
    // Starts at 1 because position 0 is the item the caller named. With A, its subfolder B and B's
    // file f all named, inner holds B and f, so only the entry of A is kept.
    for (const auto& items : entries) {
        for (size_t i = 1; i < items.size(); ++i)
            inner.emplace(items[i].kind, items[i].id);
    }
    std::set<std::pair<EItemKind, std::string>> heads;
    std::vector<std::vector<CRecycleItem>> kept;
    for (auto& items : entries) {
        const auto head = std::make_pair(items.front().kind, items.front().id);
        if (!inner.count(head) && heads.insert(head).second)
            kept.push_back(std::move(items));
    }

    // The entries are collected before this call because FolderEntry walks live items, and
    // afterwards the subtree is tombstones. If the deletion fails, no entry is written.
    CDiskMoves moves(m_db, m_clock, m_journal, m_disk);
    if (const int rc = moves.Delete(origin, catalogIds, contentIds); rc != 0)
        return rc;
    const std::string stamp = CClock::Stamp(m_clock.Now());
    CTransaction tx(m_db);
    for (const auto& items : kept) {
        for (size_t i = 0; i < items.size(); ++i) {
            // The primary key is account, kind and item, so a row left by an earlier entry is
            // replaced instead of failing the insert. ENTRY_ID is the id at ordinal 0, the one
            // Restore is later given.
            CStatement st =
                m_db.Prepare("INSERT OR REPLACE INTO T_RECYCLE_ITEM (ACCOUNT_ID, ENTRY_ID, ORDINAL, "
                             "ITEM_KIND, ITEM_ID, DELETE_TIME) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            st.BindAll(origin.accountId, items.front().id, static_cast<int64_t>(i),
                       static_cast<int64_t>(items[i].kind), items[i].id, stamp);
            if (const int rc = st.Run(); rc != 0)
                return rc;
        }
    }
    return tx.Commit();
}

// Groups the item rows into entries, then looks up name and parent of each head. Entries are
// appended to out, which is not cleared; a head without a disk row stays listed with an empty name
// and parent.
int CRecycleBin::List(int64_t accountId, std::vector<CRecycleEntry>& out)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT ENTRY_ID, ITEM_KIND, ITEM_ID, DELETE_TIME FROM T_RECYCLE_ITEM "
                                 "WHERE ACCOUNT_ID = ?1 ORDER BY DELETE_TIME, ENTRY_ID, ORDINAL");
    st.Bind(1, accountId);
    std::map<std::string, size_t> byEntry;
    while (st.Step()) {
        // out.size() is read before emplace_back, so it is the index the new entry gets. Later
        // rows of the same ENTRY_ID find that index again.
        const auto [at, added] = byEntry.emplace(st.Text(0), out.size());
        if (added) {
            out.emplace_back();
            out.back().deleteTime = st.Text(3);
        }
        out[at->second].items.push_back({static_cast<EItemKind>(st.Int(1)), st.Text(2)});
    }
    for (CRecycleEntry& entry : out) {
        const CRecycleItem& head = entry.items.front();
        if (head.kind == EItemKind::Catalog) {
            const auto row = m_disk.FindCatalog(accountId, head.id);
            entry.name = row ? row->name : std::string();
            entry.parentId = row ? row->parentId : std::string();
        } else {
            const auto row = m_disk.FindContent(accountId, head.id);
            entry.name = row ? row->name : std::string();
            entry.parentId = row ? row->catalogId : std::string();
        }
    }
    // The loop also ends when a step fails, so the error is asked for here; out may then hold only
    // part of the list.
    return st.Error();
}

// Runs inside Restore's transaction. The seq of the journal record becomes the item's etag and is
// passed to Touch for the parent: folder A revived with seq 10 gets "10", then its file f with seq
// 11 gets "11" and A is touched with "11".
int CRecycleBin::Revive(const CChangeOrigin& origin, const CRecycleItem& item, const std::string& stamp,
                        std::vector<CChange>& changes)
{
    const bool folder = item.kind == EItemKind::Catalog;
    int64_t no = 0;
    std::string parentId;
    if (folder) {
        const auto row = m_disk.FindCatalog(origin.accountId, item.id);
        if (!row)
            return kResultItemGone;
        no = row->no;
        parentId = row->parentId;
    } else {
        const auto row = m_disk.FindContent(origin.accountId, item.id);
        if (!row)
            return kResultItemGone;
        no = row->no;
        parentId = row->catalogId;
    }
    const CChange change = m_journal.Record(origin, item.kind, item.id, parentId, EChangeOp::Create);
    if (change.seq == 0)
        return kResultInternal;
    changes.push_back(change);
    const std::string etag = std::to_string(change.seq);
    CStatement st = m_db.Prepare(
        folder ? "UPDATE T_CATALOG SET TOMBSTONED = 0, ETAG = ?2, UPDATE_TIME = ?3 WHERE CATALOG_NO = ?1"
               : "UPDATE T_CONTENT SET TOMBSTONED = 0, ETAG = ?2, UPDATE_TIME = ?3 WHERE CONTENT_NO = ?1");
    st.Bind(1, no).Bind(2, etag).Bind(3, stamp);
    if (const int rc = st.Run(); rc != 0)
        return rc;
    const auto parent = m_disk.FindCatalog(origin.accountId, parentId);
    return parent ? CDiskMoves::Touch(m_db, parent->no, etag, stamp) : kResultParentMissing;
}

int CRecycleBin::Restore(const CChangeOrigin& origin, const std::string& id)
{
    // Declared outside the inner block so that it outlives the transaction and can be published
    // after it.
    std::vector<CChange> changes;
    {
        CTransaction tx(m_db);
        CStatement st =
            m_db.Prepare("SELECT ITEM_KIND, ITEM_ID FROM T_RECYCLE_ITEM WHERE ACCOUNT_ID = ?1 AND "
                         "ENTRY_ID = ?2 ORDER BY ORDINAL");
        st.Bind(1, origin.accountId).Bind(2, id);
        std::vector<CRecycleItem> items;
        while (st.Step())
            items.push_back({static_cast<EItemKind>(st.Int(0)), st.Text(1)});
        if (st.Error() != 0)
            return st.Error();
        if (items.empty())
            return kResultItemGone;

        // The entry goes back into the folder it was deleted from, under its own name.
        std::string name;
        std::string parentId;
        if (items.front().kind == EItemKind::Catalog) {
            const auto row = m_disk.FindCatalog(origin.accountId, id);
            name = row ? row->name : std::string();
            parentId = row ? row->parentId : std::string();
        } else {
            const auto row = m_disk.FindContent(origin.accountId, id);
            name = row ? row->name : std::string();
            parentId = row ? row->catalogId : std::string();
        }
        const auto parent = m_disk.FindCatalog(origin.accountId, parentId);
        // Only the head's parent needs this check: the other items have their parents within the
        // entry, revived before them.
        if (!parent || parent->tombstoned)
            return kResultParentMissing;
        // Has to come before Revive, after which the item itself would be a live row of that name.
        if (NameTaken(m_db, items.front().kind, parent->no, name))
            return kResultNameExists;
        int64_t bytes = 0;
        for (const CRecycleItem& item : items) {
            if (item.kind == EItemKind::Content) {
                const auto row = m_disk.FindContent(origin.accountId, item.id);
                bytes += row ? row->size : 0;
            }
        }
        // Filling the quota exactly is allowed: with a quota of 100 and 90 used, 10 bytes pass and
        // 11 are refused.
        if (m_disk.UsedBytes(origin.accountId) + bytes > Quota(m_db, origin.accountId))
            return kResultQuotaExceeded;

        const std::string stamp = CClock::Stamp(m_clock.Now());
        for (const CRecycleItem& item : items) {
            if (const int rc = Revive(origin, item, stamp, changes); rc != 0)
                return rc;
        }
        // Dropped in the same transaction as the revival, so a second Restore of id finds no items
        // and answers kResultItemGone.
        CStatement drop = m_db.Prepare("DELETE FROM T_RECYCLE_ITEM WHERE ACCOUNT_ID = ?1 AND ENTRY_ID = ?2");
        drop.Bind(1, origin.accountId).Bind(2, id);
        if (const int rc = drop.Run(); rc != 0)
            return rc;
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    // Published only once the commit has succeeded; each earlier return leaves the changes
    // unannounced.
    m_journal.Publish(changes);
    return 0;
}

} // namespace localcloud
