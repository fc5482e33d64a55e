// Read-only views of the cloud disk for the folder listings: a numbered page of one folder, the whole
// folder tree, and the changes since a sync token limited to chosen folders' subtrees.
//
//   T_CATALOG / T_CONTENT --Page----------> one folder's entries, folders first, each by name
//                         --Tree----------> every live folder (id, parent, name)
//   T_CHANGE (CJournal)   --ChangesSince--> each changed item once, in its current state (tombstones too),
//                                           and a moved record at the place each move left
//
// Nothing here writes; every view holds the database lock while it reads, so it sees one state.
#pragma once

#include "localcloud/store/Disk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CDatabase;
class CJournal;

// One record of the feed: an item in its current state, or (movedFrom set) the moved record of an
// item that left the folder movedFrom, which the row then names as its parent.
template <typename Row> struct CFeedRecord
{
    Row row;
    int level = 0; // folders: the root is 1, its children 2, ... (files: 0)
    bool moved = false;
};

// What one call of ChangesSince found.
struct CChangeFeed
{
    std::vector<CFeedRecord<CCatalogRow>> folders; // in the order of their changes
    std::vector<CFeedRecord<CContentRow>> files;
    int64_t lastSeq = 0;   // the sequence the next call starts after (the new sync token)
    bool complete = false; // false when further changes follow lastSeq
};

class CDiskListing
{
public:
    CDiskListing(CDatabase& db, CDisk& disk, CJournal& journal) : m_db(db), m_disk(disk), m_journal(journal)
    {
    }

    // The live entries of a folder numbered from 1 (folders first, then files, each by name; reversed
    // order of names when descending), those numbered first..last, and their count. 0 or
    // kResultCatalogMissing.
    int Page(int64_t accountId, const std::string& catalogId, bool descending, int64_t first, int64_t last,
             std::vector<CCatalogRow>& folders, std::vector<CContentRow>& files, int64_t& total);

    // Every live folder of the account (root included) with catalogId, parentId and name filled,
    // ordered by name. 0 or SQLite's code.
    int Tree(int64_t accountId, std::vector<CCatalogRow>& out);

    // The items changed after sequence `since` (at most `limit` changes looked at), each reported once
    // in its current state, limited to the subtrees of scope (every folder when scope is empty); every
    // move out of a folder in scope adds a moved record there, before the item's current state.
    // 0 or SQLite's code.
    int ChangesSince(int64_t accountId, int64_t since, const std::vector<std::string>& scope, int limit,
                     CChangeFeed& feed);

private:
    CDatabase& m_db;
    CDisk& m_disk;
    CJournal& m_journal;
};

} // namespace localcloud
