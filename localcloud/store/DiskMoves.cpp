// Moves, copies, renames, deletes and counts on the local cloud's disk.
#include "localcloud/store/DiskMoves.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <cerrno>
#include <cstdlib>
#include <set>

namespace localcloud {

namespace {

// Parent chains are acyclic; the bound only keeps a damaged store from looping.
constexpr int kMaxDepth = 100000;

// The ids in their first order, each once.
std::vector<std::string> Unique(const std::vector<std::string>& ids)
{
    // insert reports false for an id already seen, so b, a, b becomes b, a. Without this, a
    // repeated id would clash with its own name in the checks of Move and Copy.
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const std::string& id : ids) {
        if (seen.insert(id).second)
            out.push_back(id);
    }
    return out;
}

// Collects all ids before returning, so callers can change the same tables while going through
// them without a query still open on those rows. The SQL must take the folder's number as ?1 and
// give the id as its first column.
std::vector<std::string> ChildIds(CDatabase& db, const char* sql, int64_t catalogNo)
{
    CStatement st = db.Prepare(sql);
    st.Bind(1, catalogNo);
    std::vector<std::string> ids;
    while (st.Step())
        ids.push_back(st.Text(0));
    return ids;
}

// An account without a row has a quota of 0, so a copy that brings its use above 0 bytes is
// refused.
int64_t Quota(CDatabase& db, int64_t accountId)
{
    CStatement st = db.Prepare("SELECT DISK_QUOTA FROM T_ACCOUNT WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return st.Step() ? st.Int(0) : 0;
}

} // namespace

// Gives a folder the etag and time of a change made directly in it. Folders further up are not
// touched.
int CDiskMoves::Touch(CDatabase& db, int64_t catalogNo, const std::string& etag, const std::string& time)
{
    CStatement st = db.Prepare("UPDATE T_CATALOG SET ETAG = ?2, UPDATE_TIME = ?3 WHERE CATALOG_NO = ?1");
    st.Bind(1, catalogNo).Bind(2, etag).Bind(3, time);
    return st.Run();
}

// Journals the change before the item's row is written, because the sequence number becomes the
// row's etag: sequence 42 gives "42". The change is also added to changes, which the public
// methods publish after their commit.
bool CDiskMoves::Record(const CChangeOrigin& origin, EItemKind kind, const std::string& id,
                        const std::string& parentId, EChangeOp op, std::vector<CChange>& changes,
                        std::string& etag, const std::string& oldParentId)
{
    const CChange change = m_journal.Record(origin, kind, id, parentId, op, oldParentId);
    // A sequence of 0 means nothing was journaled; etag and changes stay as they were and callers
    // stop with kResultInternal.
    if (change.seq == 0)
        return false;
    etag = std::to_string(change.seq);
    changes.push_back(change);
    return true;
}

// Climbs from inner towards the root looking for folderId. A folder is within itself, so moving or
// copying a folder into itself is refused along with its descendants.
bool CDiskMoves::IsWithin(int64_t accountId, const std::string& inner, const std::string& folderId)
{
    std::string at = inner;
    for (int steps = 0; !at.empty() && steps < kMaxDepth; ++steps) {
        if (at == folderId)
            return true;
        const auto row = m_disk.FindCatalog(accountId, at);
        at = row ? row->parentId : std::string();
    }
    return false;
}

// Looks at live folders only: a deleted folder frees its name, and a file of the same name is no
// clash.
bool CDiskMoves::FolderNameTaken(int64_t parentNo, const std::string& name)
{
    CStatement st =
        m_db.Prepare("SELECT 1 FROM T_CATALOG WHERE PARENT_NO = ?1 AND NAME = ?2 AND TOMBSTONED = 0");
    st.Bind(1, parentNo).Bind(2, name);
    return st.Step();
}

bool CDiskMoves::FileNameTaken(int64_t catalogNo, const std::string& name)
{
    CStatement st =
        m_db.Prepare("SELECT 1 FROM T_CONTENT WHERE CATALOG_NO = ?1 AND NAME = ?2 AND TOMBSTONED = 0");
    st.Bind(1, catalogNo).Bind(2, name);
    return st.Step();
}

// Returns an empty string both when the parent is missing or deleted and when it has no live child
// of that name. CreatePaths takes either as a folder still to be created.
std::string CDiskMoves::ChildFolder(int64_t accountId, const std::string& parentId, const std::string& name)
{
    auto lock = m_db.Lock();
    const auto parent = m_disk.FindCatalog(accountId, parentId);
    if (!parent || parent->tombstoned)
        return {};
    CStatement st = m_db.Prepare(
        "SELECT CATALOG_ID FROM T_CATALOG WHERE PARENT_NO = ?1 AND NAME = ?2 AND TOMBSTONED = 0");
    st.Bind(1, parent->no).Bind(2, name);
    return st.Step() ? st.Text(0) : std::string();
}

// Gathers the live items below a folder using a stack instead of recursion; the folder itself is
// not added. A folder enters the list before its descendants, and Delete relies on this when it
// reads the list backwards. If F holds A and B, and A holds C, the list is A, B, C.
void CDiskMoves::Subtree(const CCatalogRow& folder, std::vector<CCatalogRow>& folders,
                         std::vector<CContentRow>& files)
{
    std::vector<CCatalogRow> pending{folder};
    while (!pending.empty()) {
        // Taken by value, because pop_back destroys the element.
        const CCatalogRow at = pending.back();
        pending.pop_back();
        for (const std::string& id : ChildIds(
                 m_db,
                 "SELECT CONTENT_ID FROM T_CONTENT WHERE CATALOG_NO = ?1 AND TOMBSTONED = 0 ORDER BY NAME",
                 at.no)) {
            if (auto row = m_disk.FindContent(at.accountId, id))
                files.push_back(std::move(*row));
        }
        for (const std::string& id : ChildIds(
                 m_db,
                 "SELECT CATALOG_ID FROM T_CATALOG WHERE PARENT_NO = ?1 AND TOMBSTONED = 0 ORDER BY NAME",
                 at.no)) {
            if (auto row = m_disk.FindCatalog(at.accountId, id)) {
                // Copied here first, as the next line moves the row into the stack.
                folders.push_back(*row);
                pending.push_back(std::move(*row));
            }
        }
    }
}

// Builds the path from the folder upwards, putting each name in front: "/2024", then "/Docs/2024".
// The root adds no name, so its own path is empty and callers can append "/" and a name in either
// case.
std::string CDiskMoves::PathOf(int64_t accountId, const std::string& catalogId)
{
    auto lock = m_db.Lock();
    std::string path;
    std::string at = catalogId;
    for (int steps = 0; !at.empty() && steps < kMaxDepth; ++steps) {
        const auto row = m_disk.FindCatalog(accountId, at);
        if (!row || row->parentId.empty())
            break;
        path = "/" + row->name + path;
        at = row->parentId;
    }
    return path;
}

// Checks all items before writing any, and does both in one transaction, so an early return leaves
// before Commit. Changes and results gather in locals, and out is assigned only once the commit
// has succeeded.
int CDiskMoves::Move(const CChangeOrigin& origin, const std::vector<std::string>& contentIds,
                     const std::vector<std::string>& catalogIds, const std::string& targetId,
                     std::vector<CMovedItem>& out)
{
    std::vector<CChange> changes;
    std::vector<CMovedItem> moved;
    {
        CTransaction tx(m_db);
        const auto target = m_disk.FindCatalog(origin.accountId, targetId);
        if (!target || target->tombstoned)
            return kResultCatalogMissing;
        std::vector<CContentRow> files;
        std::set<std::string> fileNames;
        for (const std::string& id : Unique(contentIds)) {
            auto row = m_disk.FindContent(origin.accountId, id);
            if (!row || row->tombstoned)
                return kResultContentMissing;
            // Tested before the name check, which would otherwise find the file itself in the
            // target and report a name clash.
            if (row->catalogId == targetId)
                return kResultMoveSameFolder;
            // A name can clash with a file already in the target or with another file of this
            // request: x.txt from two different folders passes the query twice, but the second
            // insert fails.
            if (FileNameTaken(target->no, row->name) || !fileNames.insert(row->name).second)
                return kResultNameExists;
            files.push_back(std::move(*row));
        }
        std::vector<CCatalogRow> folders;
        std::set<std::string> folderNames;
        for (const std::string& id : Unique(catalogIds)) {
            auto row = m_disk.FindCatalog(origin.accountId, id);
            if (!row || row->tombstoned)
                return kResultCatalogMissing;
            if (row->fixed)
                return kResultFixedNotMovable;
            if (row->parentId == targetId)
                return kResultMoveSameFolder;
            // Hanging a folder below itself would make the parent chain a loop that no longer
            // reaches the root.
            if (IsWithin(origin.accountId, targetId, id))
                return kResultTargetInside;
            // Folder names have their own set, so a file and a folder of the same name can move
            // together.
            if (FolderNameTaken(target->no, row->name) || !folderNames.insert(row->name).second)
                return kResultNameExists;
            folders.push_back(std::move(*row));
        }

        const std::string stamp = CClock::Stamp(m_clock.Now());
        const std::string targetPath = PathOf(origin.accountId, targetId);
        for (const CContentRow& file : files) {
            std::string etag;
            // The old folder goes into the journal as well, since ChangesSince needs it to report
            // the moved record at the place the file left.
            if (!Record(origin, EItemKind::Content, file.contentId, targetId, EChangeOp::Move, changes, etag,
                        file.catalogId))
                return kResultInternal;
            CStatement st = m_db.Prepare(
                "UPDATE T_CONTENT SET CATALOG_NO = ?2, ETAG = ?3, UPDATE_TIME = ?4 WHERE CONTENT_NO = ?1");
            st.BindAll(file.no, target->no, etag, stamp);
            const auto from = m_disk.FindCatalog(origin.accountId, file.catalogId);
            int rc = st.Run();
            // The old folder and the target both take the etag, as the contents of both have
            // changed. With several items the target ends up with the last one's: moves journaled
            // as 41 and 42 leave it at "42". The chain stops at the first failing step and returns
            // its code.
            if (rc != 0 || (rc = Touch(m_db, from->no, etag, stamp)) != 0 ||
                (rc = Touch(m_db, target->no, etag, stamp)) != 0)
                return rc;
            moved.push_back({EItemKind::Content, file.contentId, etag, targetPath + "/" + file.name});
        }
        for (const CCatalogRow& folder : folders) {
            std::string etag;
            // Only the folder itself is journaled and updated. What it holds refers to it by
            // number, so the whole subtree follows without being written.
            if (!Record(origin, EItemKind::Catalog, folder.catalogId, targetId, EChangeOp::Move, changes,
                        etag, folder.parentId))
                return kResultInternal;
            CStatement st = m_db.Prepare(
                "UPDATE T_CATALOG SET PARENT_NO = ?2, ETAG = ?3, UPDATE_TIME = ?4 WHERE CATALOG_NO = ?1");
            st.BindAll(folder.no, target->no, etag, stamp);
            const auto from = m_disk.FindCatalog(origin.accountId, folder.parentId);
            int rc = st.Run();
            if (rc != 0 || (rc = Touch(m_db, from->no, etag, stamp)) != 0 ||
                (rc = Touch(m_db, target->no, etag, stamp)) != 0)
                return rc;
            moved.push_back({EItemKind::Catalog, folder.catalogId, etag, targetPath + "/" + folder.name});
        }
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    // Published only after the commit has succeeded and the transaction's scope has closed, so no
    // change is announced that was not stored.
    m_journal.Publish(changes);
    out = std::move(moved);
    return 0;
}

// Adds a new row that points at the same blob, so no file data is copied. The copy starts at
// version 1 with one version row; the original's earlier versions are not carried over. The steps
// belong together and must run inside the caller's transaction.
int CDiskMoves::CopyFile(const CChangeOrigin& origin, const CContentRow& file, const CCatalogRow& target,
                         const std::string& stamp, std::vector<CChange>& changes, std::string& newId)
{
    newId = CIds::NextContentId(m_db, m_clock.Now());
    std::string etag;
    // The id is tested first, so that no change is journaled for an item without one.
    if (newId.empty() ||
        !Record(origin, EItemKind::Content, newId, target.catalogId, EChangeOp::Copy, changes, etag))
        return kResultInternal;
    // The copy is one more user of the stored blob, so the count rises by one for each copied
    // file.
    CStatement blob = m_db.Prepare("UPDATE T_BLOB SET REF_COUNT = REF_COUNT + 1 WHERE DIGEST = ?1");
    blob.Bind(1, file.digest);
    CStatement st = m_db.Prepare(
        "INSERT INTO T_CONTENT (ACCOUNT_ID, CONTENT_ID, CATALOG_NO, NAME, SIZE, DIGEST, VERSION, ETAG, "
        "DESCRIPTION, CREATE_TIME, UPDATE_TIME, UPLOAD_TIME) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, ?9, "
        "?9, ?9)");
    st.BindAll(origin.accountId, newId, target.no, file.name, file.size);
    // Parameter 9 appears three times in the statement, so create, update and upload time all
    // start as the same stamp.
    st.Bind(6, file.digest).Bind(7, etag).Bind(8, file.description).Bind(9, stamp);
    int rc = blob.Run();
    if (rc != 0 || (rc = st.Run()) != 0)
        return rc;
    CStatement ver = m_db.Prepare("INSERT INTO T_CONTENT_VERSION (CONTENT_NO, VERSION, SIZE, DIGEST, ETAG, "
                                  "UPDATE_TIME) VALUES (?1, 1, ?2, ?3, ?4, ?5)");
    // LastInsertId must be read before any other insert, as it links the version row to the
    // content row just added.
    ver.Bind(1, m_db.LastInsertId()).Bind(2, file.size).Bind(3, file.digest).Bind(4, etag).Bind(5, stamp);
    if ((rc = ver.Run()) != 0)
        return rc;
    return Touch(m_db, target.no, etag, stamp);
}

// Copies a folder with all it holds below target. The target must not lie within the folder, which
// Copy checks first: the walk would otherwise come upon its own new copies as children and keep
// copying them.
int CDiskMoves::CopyFolder(const CChangeOrigin& origin, const CCatalogRow& folder, const CCatalogRow& target,
                           const std::string& stamp, std::vector<CChange>& changes, std::string& newId)
{
    // Breadth first over (original, copy's parent) pairs, so deep trees need no recursion.
    std::vector<std::pair<CCatalogRow, CCatalogRow>> pending{{folder, target}};
    // Goes by index because the loop body appends to pending, which can invalidate iterators. For
    // A holding B, copied into T, the pairs are (A, T), then (B, copy of A).
    for (size_t at = 0; at < pending.size(); ++at) {
        // Copies the pair rather than referring to it, since emplace_back below may move the
        // vector's storage while both rows are still in use.
        const auto [original, parent] = pending[at];
        const std::string id = CIds::NextCatalogId(m_db, m_clock.Now());
        std::string etag;
        if (id.empty() ||
            !Record(origin, EItemKind::Catalog, id, parent.catalogId, EChangeOp::Copy, changes, etag))
            return kResultInternal;
        // The copy keeps the original's name and type but is never fixed, so a copy of a fixed
        // folder can be moved, renamed and deleted.
        CStatement st = m_db.Prepare(
            "INSERT INTO T_CATALOG (ACCOUNT_ID, CATALOG_ID, PARENT_NO, NAME, CATALOG_TYPE, IS_FIXED, ETAG, "
            "CREATE_TIME, UPDATE_TIME) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?7)");
        st.BindAll(origin.accountId, id, parent.no, original.name, original.type);
        st.Bind(6, etag).Bind(7, stamp);
        int rc = st.Run();
        if (rc != 0 || (rc = Touch(m_db, parent.no, etag, stamp)) != 0)
            return rc;
        // The first pair is the folder that was asked for; ids of inner folders are not reported.
        if (at == 0)
            newId = id;
        // Read back for the number the database gave the new row, which the files and subfolders
        // below need as their parent.
        const CCatalogRow copy = *m_disk.FindCatalog(origin.accountId, id);
        for (const std::string& fileId : ChildIds(
                 m_db,
                 "SELECT CONTENT_ID FROM T_CONTENT WHERE CATALOG_NO = ?1 AND TOMBSTONED = 0 ORDER BY NAME",
                 original.no)) {
            std::string copied;
            if ((rc = CopyFile(origin, *m_disk.FindContent(origin.accountId, fileId), copy, stamp, changes,
                               copied)) != 0)
                return rc;
        }
        for (const std::string& childId : ChildIds(
                 m_db,
                 "SELECT CATALOG_ID FROM T_CATALOG WHERE PARENT_NO = ?1 AND TOMBSTONED = 0 ORDER BY NAME",
                 original.no))
            pending.emplace_back(*m_disk.FindCatalog(origin.accountId, childId), copy);
    }
    return 0;
}

// Copy calls this inside its own transaction. The new changes are only added to changes, so
// publishing them is left to the caller, once its work is committed.
int CDiskMoves::CopyFilesIn(const CChangeOrigin& origin, const std::vector<std::string>& contentIds,
                            const std::string& targetId, std::vector<std::string>& newIds,
                            std::vector<CChange>& changes)
{
    CTransaction tx(m_db);
    const auto target = m_disk.FindCatalog(origin.accountId, targetId);
    if (!target || target->tombstoned)
        return kResultCatalogMissing;
    std::vector<CContentRow> files;
    std::set<std::string> names;
    int64_t bytes = 0;
    for (const std::string& id : Unique(contentIds)) {
        auto row = m_disk.FindContent(origin.accountId, id);
        if (!row || row->tombstoned)
            return kResultContentMissing;
        // As in Move, this comes before the name check, which would otherwise report the file's
        // own name as taken.
        if (row->catalogId == targetId)
            return kResultCopySameFolder;
        if (FileNameTaken(target->no, row->name) || !names.insert(row->name).second)
            return kResultNameExists;
        bytes += row->size;
        files.push_back(std::move(*row));
    }
    // Tested before anything is written, and reaching the quota exactly is allowed: with 70 bytes
    // used of 100, copying 30 passes and 31 is refused. Files count at full size here, though
    // CopyFile only adds a reference to the blob.
    if (m_disk.UsedBytes(origin.accountId) + bytes > Quota(m_db, origin.accountId))
        return kResultQuotaExceeded;
    const std::string stamp = CClock::Stamp(m_clock.Now());
    for (const CContentRow& file : files) {
        std::string id;
        if (const int rc = CopyFile(origin, file, *target, stamp, changes, id); rc != 0)
            return rc;
        // The new ids follow the order of the distinct source ids, so a, b, a gives two ids.
        newIds.push_back(id);
    }
    return tx.Commit();
}

// Walks each path down from its parent folder, reusing folders that exist and creating the others.
// The result has one list per path with one id per segment, whether found or made; all paths are
// created in one transaction.
int CDiskMoves::CreatePaths(const CChangeOrigin& origin, const std::vector<CFolderPath>& paths,
                            std::vector<std::vector<std::string>>& ids)
{
    std::vector<CChange> changes;
    std::vector<std::vector<std::string>> made;
    {
        CTransaction tx(m_db);
        for (const CFolderPath& path : paths) {
            std::vector<std::string>& segmentIds = made.emplace_back();
            std::string at = path.parentId;
            for (const std::string& segment : path.segments) {
                // Also finds folders made earlier in this transaction, so paths with a common
                // start share it: a/b and a/c create a once, then b and c inside it.
                std::string id = ChildFolder(origin.accountId, at, segment);
                if (id.empty()) {
                    CCatalogRow row;
                    if (const int rc = m_disk.CreateCatalogIn(origin, at, segment, row, changes); rc != 0)
                        return rc;
                    id = row.catalogId;
                }
                segmentIds.push_back(id);
                // The folder just found or made is the parent for the next segment.
                at = id;
            }
        }
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    m_journal.Publish(changes);
    ids = std::move(made);
    return 0;
}

// Checks the folders first, then copies the files through CopyFilesIn, then the folders, all
// before one outer commit. A folder that cannot be copied thus stops the request before any file
// is written.
int CDiskMoves::Copy(const CChangeOrigin& origin, const std::vector<std::string>& contentIds,
                     const std::vector<std::string>& catalogIds, const std::string& targetId,
                     std::vector<std::string>& newIds)
{
    std::vector<CChange> changes;
    std::vector<std::string> made;
    {
        CTransaction tx(m_db);
        const auto target = m_disk.FindCatalog(origin.accountId, targetId);
        if (!target || target->tombstoned)
            return kResultCatalogMissing;
        std::vector<CCatalogRow> folders;
        std::set<std::string> names;
        for (const std::string& id : Unique(catalogIds)) {
            auto row = m_disk.FindCatalog(origin.accountId, id);
            if (!row || row->tombstoned)
                return kResultCatalogMissing;
            if (row->parentId == targetId)
                return kResultCopySameFolder;
            // CopyFolder depends on this, as its walk would not come to an end inside its own
            // copy.
            if (IsWithin(origin.accountId, targetId, id))
                return kResultTargetInside;
            if (FolderNameTaken(target->no, row->name) || !names.insert(row->name).second)
                return kResultNameExists;
            folders.push_back(std::move(*row));
        }
        if (const int rc = CopyFilesIn(origin, contentIds, targetId, made, changes); rc != 0)
            return rc;
        const std::string stamp = CClock::Stamp(m_clock.Now());
        for (const CCatalogRow& folder : folders) {
            std::string id;
            if (const int rc = CopyFolder(origin, folder, *target, stamp, changes, id); rc != 0)
                return rc;
            // Folder ids come after all the file ids in the result, whatever the order of the
            // request.
            made.push_back(id);
        }
        // The folders' files count once they are copied; too many bytes undo the whole copy.
        if (m_disk.UsedBytes(origin.accountId) > Quota(m_db, origin.accountId))
            return kResultQuotaExceeded;
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    // Files and folders are announced together, in the order in which they were journaled.
    m_journal.Publish(changes);
    newIds = std::move(made);
    return 0;
}

// Sets the name and, if type is not empty, the type too. A change of type alone passes the current
// name and is journaled as a Rename as well.
int CDiskMoves::Rename(const CChangeOrigin& origin, const std::string& catalogId, const std::string& name,
                       const std::string& type, CCatalogRow& out)
{
    std::vector<CChange> changes;
    {
        CTransaction tx(m_db);
        const auto folder = m_disk.FindCatalog(origin.accountId, catalogId);
        if (!folder || folder->tombstoned)
            return kResultCatalogMissing;
        // A fixed folder keeps its name; its type may change (the client marks it a sync folder).
        if (folder->fixed && name != folder->name)
            return kResultFixedNotModifiable;
        if (!CDisk::IsValidName(name))
            return kResultBadCatalogName;
        int64_t newType = folder->type;
        if (!type.empty()) {
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so an old value
            // would look like a failure.
            errno = 0;
            newType = std::strtoll(type.c_str(), &end, 10);
            // The whole text must be a number from 0 to 2147483647: "12x" stops at the x, and
            // "2147483648" parses but is over the limit.
            if (errno != 0 || *end != '\0' || newType < 0 || newType > 0x7FFFFFFF)
                return kResultBadRequest;
        }
        const auto parent = m_disk.FindCatalog(origin.accountId, folder->parentId);
        // With an unchanged name the query would find the folder's own row, so it is asked only
        // for a new name.
        if (name != folder->name && FolderNameTaken(parent->no, name))
            return kResultNameExists;
        std::string etag;
        if (!Record(origin, EItemKind::Catalog, catalogId, folder->parentId, EChangeOp::Rename, changes,
                    etag))
            return kResultInternal;
        const std::string stamp = CClock::Stamp(m_clock.Now());
        CStatement st = m_db.Prepare("UPDATE T_CATALOG SET NAME = ?2, CATALOG_TYPE = ?3, ETAG = ?4, "
                                     "UPDATE_TIME = ?5 WHERE CATALOG_NO = ?1");
        st.BindAll(folder->no, name, newType, etag, stamp);
        int rc = st.Run();
        if (rc != 0 || (rc = Touch(m_db, parent->no, etag, stamp)) != 0 || (rc = tx.Commit()) != 0)
            return rc;
        // Read again after the commit, so the caller gets the new name, type, etag and time.
        out = *m_disk.FindCatalog(origin.accountId, catalogId);
    }
    m_journal.Publish(changes);
    return 0;
}

// Marks one item as deleted and keeps its row, from which ChangesSince later reports the deletion.
// It does not look at what a folder holds; Delete passes those items separately. The id must name
// an existing row, which Delete makes sure of beforehand.
int CDiskMoves::Tombstone(const CChangeOrigin& origin, EItemKind kind, const std::string& id,
                          std::vector<CChange>& changes)
{
    const std::string stamp = CClock::Stamp(m_clock.Now());
    std::string etag;
    std::string parentId;
    int64_t no = 0;
    if (kind == EItemKind::Content) {
        const auto row = m_disk.FindContent(origin.accountId, id);
        if (row->tombstoned)
            return 0; // inside a folder deleted in the same request
        parentId = row->catalogId;
        no = row->no;
    } else {
        const auto row = m_disk.FindCatalog(origin.accountId, id);
        // A request can name a folder and one of its subfolders, which then comes up twice. The
        // second time nothing is journaled.
        if (row->tombstoned)
            return 0;
        parentId = row->parentId;
        no = row->no;
    }
    if (!Record(origin, kind, id, parentId, EChangeOp::Delete, changes, etag))
        return kResultInternal;
    // Both statements take the same three parameters, so one Bind line serves files and folders.
    CStatement st = m_db.Prepare(kind == EItemKind::Content
                                     ? "UPDATE T_CONTENT SET TOMBSTONED = 1, ETAG = ?2, UPDATE_TIME = ?3 "
                                       "WHERE CONTENT_NO = ?1"
                                     : "UPDATE T_CATALOG SET TOMBSTONED = 1, ETAG = ?2, UPDATE_TIME = ?3 "
                                       "WHERE CATALOG_NO = ?1");
    st.Bind(1, no).Bind(2, etag).Bind(3, stamp);
    int rc = st.Run();
    if (rc != 0)
        return rc;
    const auto parent = m_disk.FindCatalog(origin.accountId, parentId);
    // An item whose parent has no row has no folder to touch, and that is not an error.
    return parent ? Touch(m_db, parent->no, etag, stamp) : 0;
}

// Checks all files and folders and fixes the order of work before the first row is marked. An item
// inside a named folder is therefore still live when its own id is checked, even if both are in
// the request.
int CDiskMoves::Delete(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
                       const std::vector<std::string>& contentIds)
{
    std::vector<CChange> changes;
    {
        CTransaction tx(m_db);
        const std::vector<std::string> files = Unique(contentIds);
        for (const std::string& id : files) {
            const auto row = m_disk.FindContent(origin.accountId, id);
            if (!row || row->tombstoned)
                return kResultContentMissing;
        }
        // Each folder with its subtree, deepest first, so a folder goes after what it holds.
        std::vector<std::pair<EItemKind, std::string>> order;
        for (const std::string& id : Unique(catalogIds)) {
            const auto row = m_disk.FindCatalog(origin.accountId, id);
            if (!row || row->tombstoned)
                return kResultCatalogMissing;
            std::vector<CCatalogRow> inner;
            std::vector<CContentRow> innerFiles;
            Subtree(*row, inner, innerFiles);
            if (row->fixed)
                return kResultFixedNotDeletable;
            // A single fixed folder at any depth refuses the whole request, not just its own
            // branch.
            for (const CCatalogRow& folder : inner) {
                if (folder.fixed)
                    return kResultFixedNotDeletable;
            }
            for (const CContentRow& file : innerFiles)
                order.emplace_back(EItemKind::Content, file.contentId);
            // Subtree lists parents before their children, so reading backwards puts children
            // first. For F holding A, which holds C, the order is all files, then C, A and at last
            // F.
            for (auto it = inner.rbegin(); it != inner.rend(); ++it)
                order.emplace_back(EItemKind::Catalog, it->catalogId);
            order.emplace_back(EItemKind::Catalog, id);
        }
        // Files named directly go first; if one also lies in a deleted folder, Tombstone skips it
        // when order reaches it.
        for (const std::string& id : files) {
            if (const int rc = Tombstone(origin, EItemKind::Content, id, changes); rc != 0)
                return rc;
        }
        for (const auto& [kind, id] : order) {
            if (const int rc = Tombstone(origin, kind, id, changes); rc != 0)
                return rc;
        }
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    m_journal.Publish(changes);
    return 0;
}

// Counts live items in the whole account. The root is the folder without a parent number and is
// left out, so an empty disk gives 0 and 0.
int CDiskMoves::Count(int64_t accountId, int64_t& files, int64_t& folders)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT COUNT(*) FROM T_CONTENT WHERE ACCOUNT_ID = ?1 AND TOMBSTONED = 0");
    st.Bind(1, accountId);
    files = st.Step() ? st.Int(0) : 0;
    CStatement dirs = m_db.Prepare("SELECT COUNT(*) FROM T_CATALOG WHERE ACCOUNT_ID = ?1 AND TOMBSTONED = 0 "
                                   "AND PARENT_NO IS NOT NULL");
    dirs.Bind(1, accountId);
    folders = dirs.Step() ? dirs.Int(0) : 0;
    // Both queries have run by now; if both failed, the files' error is the one returned.
    return st.Error() != 0 ? st.Error() : dirs.Error();
}

} // namespace localcloud
