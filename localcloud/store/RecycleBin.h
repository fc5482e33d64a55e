// The recycle bin "00019700101000000054", the disk's one virtual folder. Putting items into it deletes
// them from the disk (CDiskMoves::Delete: tombstones, journaled and published as deletions), and the bin
// keeps an entry per item put in: a file, or a folder with exactly the items its deletion made
// tombstones, its whole subtree as it stood. Restoring an entry brings those items back where they
// were, with their ids, as new changes of the journal; items deleted before, on their own, stay
// deleted. Entries live in the table T_RECYCLE_ITEM of the schema part "recycle_bin".
#pragma once

#include "localcloud/store/Disk.h"
#include "localcloud/store/Journal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;
struct CSchemaPart;

struct CRecycleItem
{
    EItemKind kind = EItemKind::Content;
    std::string id;
};

// One entry of the bin: the item put in (first of items) and what was deleted with it, parents before
// children.
struct CRecycleEntry
{
    std::string name;
    std::string parentId;
    std::string deleteTime;
    std::vector<CRecycleItem> items;
};

class CRecycleBin
{
public:
    CRecycleBin(CDatabase& db, CClock& clock, CJournal& journal, CDisk& disk)
        : m_db(db), m_clock(clock), m_journal(journal), m_disk(disk)
    {
    }

    static const CSchemaPart& Schema();

    // Deletes the files and folders into the bin, all or none. 0, kResultItemGone (an item deleted
    // already or unknown), kResultFixedNotDeletable, or a failure of the store.
    int Put(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
            const std::vector<std::string>& contentIds);
    // The same with the answers of a plain deletion (CDiskMoves::Delete): kResultContentMissing and
    // kResultCatalogMissing for an item deleted already or unknown.
    int Delete(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
               const std::vector<std::string>& contentIds);
    // The account's entries, oldest first. 0 or SQLite's code.
    int List(int64_t accountId, std::vector<CRecycleEntry>& out);
    // Brings back the entry of the item put in as id. 0, kResultItemGone (no such entry),
    // kResultParentMissing (the folder it was in is deleted), kResultNameExists (its name is taken
    // there), kResultQuotaExceeded, or a failure of the store.
    int Restore(const CChangeOrigin& origin, const std::string& id);

private:
    int Keep(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
             const std::vector<std::string>& contentIds, int folderGone, int fileGone);
    // The entry of a live folder: the folder, then its live subtree, parents before children.
    void FolderEntry(int64_t accountId, const CCatalogRow& folder, std::vector<CRecycleItem>& items);
    int Revive(const CChangeOrigin& origin, const CRecycleItem& item, const std::string& stamp,
               std::vector<CChange>& changes);

    CDatabase& m_db;
    CClock& m_clock;
    CJournal& m_journal;
    CDisk& m_disk;
};

} // namespace localcloud
