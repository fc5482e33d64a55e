// TrackFilter: which changes in the sync folders the engine ignores. Two questions: is a name never
// synced (system files, editors' temporary and backup files, shortcuts, the engine's own temporary
// downloads: four name lists kept in T_CONFIG), and is a change the engine's own write (the write
// list: paths the tasks are writing, held while they write and for one change after).
//
// The tracker asks UserFilterCallBack about every change before it delivers it; the scans, the
// folder-content walk and the GUI ask IsFilterFile; the runner asks IsDisplaceFile; the task-type
// filter puts the paths of running tasks on the write list. Any thread may call; one lock guards the
// lists and the write list.
//
// Names on the ignore lists compare without regard to ASCII case, as the lists are meant; the write
// list compares paths exactly, as the file system does, so two items whose names differ by case never
// hide each other's changes.
#pragma once

#include "engine/TrackChange.h"

#include <cstdint>
#include <string>

class IDatabase;

class TrackFilter
{
public:
    // Writes the lists' default values into T_CONFIG through the UI database (replacing what was
    // stored) and rebuilds the four lists from what it reads back. Run at every sign-in; nothing
    // happens without a UI database.
    static void InitFileFilter(IDatabase* uiDatabase);

    // True when the item (a path or a bare name) must never be synced.
    static bool IsFilterFile(const std::string& path);
    // True for the name of the engine's temporary download file, which a finished download renames
    // into the item's place.
    static bool IsTempDownloadName(const std::string& name);
    // True when the file is always uploaded whole (never as a delta).
    static bool IsDisplaceFile(const std::string& path);
    // True when the change of folder/name is the engine's own write. A path still being written is (unless
    // the engine placed its item there and the item changed since, or the write is a deletion and the
    // change no removal); one whose write ended counts once more, for a change no later than the echo
    // window after the end while the item is still as the write left it (same file, size and modification
    // time, or still absent; the deletion of an item the write took away also when one of that name was
    // made since), and then leaves the list. A change stamped before the write began is judged by the
    // earlier write of the path under way then (kept a while), else it is the user's.
    static bool IsSyncToLocal(const std::string& folder, const std::string& name, const TrackChange& change);
    // Nonzero to drop the change. A rename between a filtered and a kept name is rewritten into the
    // creation of the new item or the deletion of the old one and delivered.
    static int UserFilterCallBack(TrackChange& change);

    // Whether the path is on the write list (being written, or its write's echo not yet taken): an item
    // the engine made there. Asks without taking the entry.
    static bool IsOnWriteList(const std::string& path);
    // Whether the engine is writing the path at `at` (a change-clock value), or ended its write less
    // than the echo window before: an entry left from a write long past does not count.
    static bool IsEngineWriting(const std::string& path, int64_t at);
    // Whether a rename away from the path, told at `at`, is the engine's: the engine is writing the
    // path, or ended its write less than the echo window before and the path still holds what the
    // write left (still absent, or the download put there). A file the engine put there and the user
    // renamed away right after no longer is where the write left it.
    static bool IsEngineMovingAway(const std::string& path, int64_t at);
    // Whether the path holds, at `at`, what the engine's write of it left: it is writing the path, or
    // ended its write less than the echo window before and what stands there (or its absence) is as the
    // write left it. An item the user put there since is not.
    static bool HoldsEngineWrite(const std::string& path, int64_t at);
    // Whether the engine put an item at path by a write it began after `at` (a folder made or a file
    // downloaded there; a rename or deletion away from the path puts nothing there).
    static bool PlacedSince(const std::string& path, int64_t at);
    // Whether a change of path told at `at` was the engine's echo, the item the engine wrote there now
    // standing at movedTo (the user renamed it away since): as IsSyncToLocal would have answered before
    // the rename, asked without taking the entry.
    static bool WasEngineEcho(const std::string& path, int64_t at, const std::string& movedTo);
    // Whether the engine began a deletion of the path's item at `at` or later (under way, ended, or one
    // of the path's earlier writes still kept): an item renamed away from the path before and back
    // onto it since no longer stands where the tables hold it.
    static bool RemovalBeganSince(const std::string& path, int64_t at);
    // Puts a path on the write list (again), as being written.
    static void AddFileFilterPath(const std::string& path);
    // Puts a path on the write list as being emptied (the engine's deletion of its item): while the
    // deletion runs only the item's removal is the engine's; an item made or edited there meanwhile is
    // the user's.
    static void AddRemovalFilterPath(const std::string& path);
    // Marks a listed path as written now, remembering what stands there (unless ItemPlaced did); a path
    // not on the list is ignored.
    static void RemoveFileFilterPath(const std::string& path);
    // Takes a path off the write list: the engine wrote nothing there after all (a folder it was to make
    // stood there already), so no change of it is the engine's echo.
    static void DropFileFilterPath(const std::string& path);
    // Takes back a write that has ended having written nothing (a deletion that kept the item): the
    // entry of the write before it, if any, is the path's entry again, else the path leaves the list.
    static void UndoFileFilterPath(const std::string& path);
    // The engine has put its item at a listed path (a download renamed into place) while its task goes
    // on: what stands there now is what the write leaves. A change of it from now on, before the task
    // ends too, is the user's. A path not on the list is ignored.
    static void ItemPlaced(const std::string& path);
    // Whether the engine's write of a listed path has put its item there (or moved what stood there
    // aside): a write that ends without it wrote nothing at the path.
    static bool ItemWasPlaced(const std::string& path);

    // The change clock in milliseconds; the tracker stamps changes with it.
    static int64_t GetChgsTickCount();

    // How long after its write ends a path's changes still count as the engine's own.
    static constexpr int64_t kEchoWindowMs = 2000;
};
