// The changes of the cloud disk beyond creating folders and storing files (CDisk): making folder
// paths, moving, copying, renaming and deleting files and folders, and counting them. Used by the
// folder and file interfaces (interfaces/ICatalogOps.cpp, IContent.cpp, IContentLists.cpp).
//
// Every operation checks every item it is given before it changes anything and then changes all of
// them in one transaction, so a request either happens whole or not at all. Items are looked up in the
// caller's own disk only: another account's item is as unknown as one that never existed. Each item
// changed gets a journal change of its own, whose sequence number becomes the item's entity tag and
// that of the folders it left and entered; changes are published after the commit (never those of an
// ignore-event request).
#pragma once

#include "localcloud/store/Disk.h"
#include "localcloud/store/Journal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;

// A folder path to make below a folder: "a", "b" for a/b.
struct CFolderPath
{
    std::string parentId;
    std::vector<std::string> segments;
};

// An item a move changed: its new entity tag and, for a file, its new path ("/A/B/name").
struct CMovedItem
{
    EItemKind kind = EItemKind::Content;
    std::string id;
    std::string etag;
    std::string path;
};

class CDiskMoves
{
public:
    CDiskMoves(CDatabase& db, CClock& clock, CJournal& journal, CDisk& disk)
        : m_db(db), m_clock(clock), m_journal(journal), m_disk(disk)
    {
    }

    // Folder paths below their parents: a segment that is a live folder already is used, the others
    // are made. ids receives, per path, the id of each segment. 0, kResultParentMissing,
    // kResultBadCatalogName, or a failure of the store.
    int CreatePaths(const CChangeOrigin& origin, const std::vector<CFolderPath>& paths,
                    std::vector<std::vector<std::string>>& ids);
    // Files and folders into the live folder targetId (files first, each list in its order). 0,
    // kResultCatalogMissing, kResultContentMissing, kResultMoveSameFolder, kResultFixedNotMovable,
    // kResultTargetInside, kResultNameExists.
    int Move(const CChangeOrigin& origin, const std::vector<std::string>& contentIds,
             const std::vector<std::string>& catalogIds, const std::string& targetId,
             std::vector<CMovedItem>& out);
    // Copies of files and of whole folders into targetId; newIds receives the copies' ids in the order
    // of the items given. Copies share the originals' content and start at version 1. 0,
    // kResultCatalogMissing, kResultContentMissing, kResultCopySameFolder, kResultTargetInside,
    // kResultNameExists, kResultQuotaExceeded.
    int Copy(const CChangeOrigin& origin, const std::vector<std::string>& contentIds,
             const std::vector<std::string>& catalogIds, const std::string& targetId,
             std::vector<std::string>& newIds);
    // The same for files only, inside the caller's transaction; the changes are appended, not published.
    int CopyFilesIn(const CChangeOrigin& origin, const std::vector<std::string>& contentIds,
                    const std::string& targetId, std::vector<std::string>& newIds,
                    std::vector<CChange>& changes);
    // A folder's new name and, when type is not empty, its type (a decimal number). 0,
    // kResultCatalogMissing, kResultFixedNotModifiable, kResultBadCatalogName, kResultNameExists,
    // kResultBadRequest (a type that is not a number).
    int Rename(const CChangeOrigin& origin, const std::string& catalogId, const std::string& name,
               const std::string& type, CCatalogRow& out);
    // Deletes files and folders (a folder with everything inside it); they stay as tombstones. 0,
    // kResultCatalogMissing, kResultContentMissing, kResultFixedNotDeletable.
    int Delete(const CChangeOrigin& origin, const std::vector<std::string>& catalogIds,
               const std::vector<std::string>& contentIds);

    // Live files, and live folders without the root. 0 or SQLite's code.
    int Count(int64_t accountId, int64_t& files, int64_t& folders);
    // "/A/B" for a folder below the root ("" for the root itself).
    std::string PathOf(int64_t accountId, const std::string& catalogId);
    // The id of the live folder named name directly inside parentId, or "".
    std::string ChildFolder(int64_t accountId, const std::string& parentId, const std::string& name);

    // Sets a folder's entity tag and change time (after a change of something inside it).
    static int Touch(CDatabase& db, int64_t catalogNo, const std::string& etag, const std::string& time);

private:
    // Whether inner is folderId itself or lies below it.
    bool IsWithin(int64_t accountId, const std::string& inner, const std::string& folderId);
    bool FolderNameTaken(int64_t parentNo, const std::string& name);
    bool FileNameTaken(int64_t catalogNo, const std::string& name);
    // The live folders and files below a folder (not the folder itself), parents before children.
    void Subtree(const CCatalogRow& folder, std::vector<CCatalogRow>& folders,
                 std::vector<CContentRow>& files);
    // A change of the journal for the item (a move also names the folder it left); its sequence as text
    // into etag. False when none was made.
    bool Record(const CChangeOrigin& origin, EItemKind kind, const std::string& id,
                const std::string& parentId, EChangeOp op, std::vector<CChange>& changes, std::string& etag,
                const std::string& oldParentId = {});
    int CopyFile(const CChangeOrigin& origin, const CContentRow& file, const CCatalogRow& target,
                 const std::string& stamp, std::vector<CChange>& changes, std::string& newId);
    int CopyFolder(const CChangeOrigin& origin, const CCatalogRow& folder, const CCatalogRow& target,
                   const std::string& stamp, std::vector<CChange>& changes, std::string& newId);
    int Tombstone(const CChangeOrigin& origin, EItemKind kind, const std::string& id,
                  std::vector<CChange>& changes);

    CDatabase& m_db;
    CClock& m_clock;
    CJournal& m_journal;
    CDisk& m_disk;
};

} // namespace localcloud
