// What the local-side tasks (deletions, renames, moves, folder creation, conflicts) share: the local
// path of a stored path, checked before any file-system call; whether an item is there; where the
// local table last saw an item; and the name a conflicting item steps aside to.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

#include <optional>
#include <string>

class CUserDB;
struct tagLocalRow;
struct tagTaskResult;

// CTask::GetSyncDir of the stored path, or empty (logged) when the path is not bound, leaves its bound
// folder or is too long for the system: no task acts on such a path.
std::string TaskLocalPath(const std::string& relPath);

// Whether anything (a file, a folder, a link) is at the path; a link is not followed.
bool LocalItemExists(const std::string& path);
// Whether the item a stored path names is on disk; missing is set when the path is a usable one and
// nothing is there.
bool LocalSourcePresent(const std::string& relPath, bool& missing);
// Whether a change that makes, deletes or renames the item at path (a full local path) or a folder above
// it is still to be told to the tables: the tracker holds it, or has handed it to the command thread,
// which has not handled it yet. What stands there may be another item than the one the tables record.
bool PlaceChangeUntold(const std::string& path);
// Before a folder rename or move from the cloud: whether the folder a stored path names is on disk and
// is the one the tables record there, as far as the tracker has told. When the tracker holds a change
// of that place, or of a folder above it, not delivered yet (the user deleted the folder and renamed
// another onto its name), the folder there may be another: carried to the cloud's new place, the user's
// folder would leave its name, and the cloud's folder keep the name the user gave the other. When
// nothing is there, or such a change is held, the binding is scanned again (its scan has the held
// changes delivered first, and the comparison after it decides anew). False for an unusable path.
bool FolderSourceAsTold(const std::string& relPath);
// The binding of a stored path is scanned and compared again: a rename or move from the cloud found its
// item gone here, a change the tracker may not have delivered (say a deletion inside a folder the
// engine had just made). The fresh local scan lets the comparison see what became of the item.
void RescanBindingOf(const std::string& relPath);
// An item to go up from the stored path (a folder to make on the cloud, a file to upload) is gone from
// it together with the folder that held it: a folder above it was renamed or moved here after the task
// was queued, by the engine for the cloud's rename (its own write, whose echo the tracker drops) or by
// the user (told as the rename of that folder alone). Nothing tells of the item at its new place, so the
// binding is scanned again and the comparison sends it from where it stands. An item gone while its
// folder stays was deleted or renamed itself, which the tracker tells: nothing is done.
void RescanWhenGoneWithItsFolder(const std::string& relPath);
// Whether the folder that is to hold the stored path was here and is gone: the disk no longer holds it,
// and T_SYNC_LOCAL records it (renamed or deleted here, and the tracker may not have told yet) or the
// cloud rename or move of it, or of a folder above it, away from here is still to run (told, and a scan
// may have swept its rows before that change's commit). So too while that change waits and another
// folder stands at the place (made anew since): the cloud's items in the folder go along with it. Such a
// folder is not made again, nor written into, for a change from the cloud; the caller has the binding
// scanned again.
bool RecordedParentGone(const std::string& relPath);
// RecordedParentGone, or the local table records the cloud's folder of the item (folderId) at another
// place, and neither that place nor the folder of relPath is on disk: the cloud renamed or moved the
// folder while it was deleted or renamed here (its local move still to come, or failed). A folder made
// at relPath would stand beside the one here, or bring back one deleted here. So too when the folder of
// relPath is not on disk and a cloud rename or move of folderId from here is still to run (renamed on
// both sides, the user's rename told, its rows perhaps swept by a scan): the cloud's items go where
// the user put the folder once that change has run. So too when the sync base records folderId at the
// folder of relPath and the local table records it nowhere: deleted or renamed here after the last
// sync, a scan swept its rows before the tracker told.
bool FolderGoneHere(const std::string& relPath, const std::string& folderId);
// Whether a cloud rename or move of a folder above the stored path (up to the bound folder), told here,
// is still to run: the item goes along with the folder the user renamed or moved, wherever it is missing
// from the stored path now.
bool GoesWithAFolderLeaving(const std::string& relPath);
// RecordedParentGone, logged as the reason a deletion of the item waits: the item is not at its stored
// path because its folder is gone from there.
bool GoneWithItsFolder(const std::string& relPath);
// Where a deletion of the item finds it when its stored path holds nothing: the place the local table
// records for its id, when something stands there (a task of the engine's own moved it since the
// comparison, its folder's rename from the cloud, say); else relPath as it is.
std::string DeletionTarget(const std::string& relPath, const std::string& fileId);
// Whether a local deletion (of a folder when `folder`) whose stored place holds nothing is older than
// the place its item stands at now: the cloud lists the item there, alive, and the tables hold it there
// in step (the cloud moved it, and its move or download came here after the deletion was queued).
// Followed there by its id, the deletion would take what the cloud still holds.
bool DeletionOlderThanItsPlace(const tagTaskTableRow& row, bool folder);
// Whether the file at path differs from what the last sync recorded of the row's item (its base row,
// by id or else by path): size and modification time, and anything but a plain file differs; with both
// alike, the file's digest against the one its local row records. Empty when the base does not know
// the item.
std::optional<bool> ChangedSinceBase(const tagTaskTableRow& row, const std::string& path);
// The local table's row at a stored path, read into local (emptied first; its path and name set even
// when the table has no row there).
bool LocalRowAt(CUserDB& db, const std::string& relPath, tagLocalRow& local);
// Whether the file on disk at path is the one a local row describes: its size, time and digest. Never a
// folder's row.
bool RowDescribesFile(const tagLocalRow& local, const std::string& path);
// Before a rename or move from the cloud (REL_DIR to NEW_DIR): whether the file at REL_DIR has changed
// here since the last sync (edited, or deleted and made anew, before the tracker told) and was left
// where it is. Carried along, it would stand at the cloud's new place recorded as the cloud's content,
// the user's change lost. Left, it is a file of its own: the item's base row goes and its local row
// there gives up the id, the file's upload as a new one and the download of the cloud's item to NEW_DIR
// are queued, both places leave the write list (the engine wrote neither, so the tracker reports the
// user's change there as the user's), and result.bSettled is set: the run has nothing to commit.
bool LeftChangedFileInPlace(const tagTaskTableRow& row, tagTaskResult& result);
// Where the cloud's row of the item puts it now, when the folder of relPath (a place a task from the cloud
// was queued with) is gone here and the cloud's folder of the item stands here in step with it (the
// local table records the folder's id at that place, or it is the bound folder): the folder was renamed
// or moved after the task was queued, by the user (the cloud rename told since) or by the cloud (carried
// out here since). Made again for the item, the old folder would stand beside the renamed one, and both
// would be taken for the one cloud folder. So too while the cloud's row still names the folder of
// relPath, when the local and base rows record the cloud's folder of the item (by id) at another place
// that stands here: this side's rename or move of the folder committed after the listing. Empty when the
// task stays where its row says.
std::string PlaceInFollowedFolder(const std::string& relPath, const std::string& fileId);
// A task that follows its folder writes at the new place instead of the stored paths' old one: the
// write list gives the old place back and holds the new one.
void WriteAtFollowedPlace(const std::string& oldRelPath, const std::string& newRelPath);
// Whether a folder is at the path (a link to one is not a folder here).
bool IsLocalDir(const std::string& path);

// The stored path of the item as T_SYNC_LOCAL records it: its parent's folder and name, then its own
// name. Empty when the item's row or its parent's row (looked up by id) is missing.
std::string RecordedLocalPath(const std::string& fileId);

// Renames or moves the folder of the row (REL_DIR, or where T_SYNC_LOCAL last saw the item when
// nothing is at REL_DIR) to NEW_DIR, never onto an existing item. 0, else an errno value.
int MoveLocalDir(const tagTaskTableRow& row);

// The path a conflicting item is renamed to, in its own folder: a folder gets the folder marker and
// stamp, a file the backup marker and stamp, each before the last extension. Empty when the marker
// leaves the name as it was (a file named with the folder marker only).
std::string ConflictCopyPath(const std::string& path, bool folder);
// Before a file rename or move from the cloud lands at `to`: whatever stands there keeps its content
// under a backup name (ConflictCopyPath). Should that fail, the rename or move finds the name taken
// and fails too.
void SetAsideWhatStandsAt(const std::string& to);
