// CChangeCoalescer: turns the raw events of one tracked folder into a small batch of TrackChange
// records. Saving, copying or moving produces bursts of events, often for items gone a moment later;
// the coalescer folds every event for a path into one pending entry, resolves entries that cancel out
// (renamed and renamed back, a new folder's contents covered by its creation unless the engine made
// it; created then deleted leaves only the deletion, which a scan in between may have given the cloud a
// reason for), and on each flush hands over what is left in the order it happened.
//
//   DirWatcher events ─► Added/Removed/Modified/Renamed ─► pending maps ─► Flush ─► FilterAndMerge ─► batch
//                                     └──── mirror (CFolderMirror) ────┘
//
// It also holds back a large file still being written (a writer has written it and not closed it)
// until a flush finds it closed. Not locked and not threaded: the tracker calls it under the folder's
// lock. Paths are full paths below the tracked folder; names compare case-sensitively.
#pragma once

#include "engine/FolderMirror.h"
#include "engine/TrackChange.h"

#include <cstdint>
#include <map>
#include <string>

// The file filter's question about a change before it is delivered: nonzero drops it. It may rewrite
// the change in place (a rename between a filtered and a kept name becomes a creation or a deletion).
using TrackFilterProc = int (*)(TrackChange& change);

class CChangeCoalescer
{
public:
    // 350 MiB: a file this large may be copied for longer than the flush waits for quiet, so its
    // creation is delivered only once its writer has closed it.
    static constexpr int64_t kLargeFileSize = 367001600;

    CFolderMirror& Mirror() { return m_mirror; }

    void Added(const std::string& path);
    void Removed(const std::string& path, bool isDir);
    // written: the content was written (else only attributes changed).
    void Modified(const std::string& path, bool written);
    void ClosedWrite(const std::string& path);
    void Renamed(const std::string& oldPath, const std::string& newPath, bool isDir);
    // The tracked folder itself now lies at newRoot: keys, folders of pending records and the mirror follow.
    void MoveRoot(const std::string& oldRoot, const std::string& newRoot);

    bool HasPending() const;
    // Whether a pending change deletes, makes or renames (from or to) the item at path or a folder above
    // it: what stands there now may be another item than the one the last delivered changes told of.
    // The engine's own folder creations and its renames of the cloud's items do not count (the tables
    // hold those already), nor do edits.
    bool HoldsChangeOfPlace(const std::string& path) const;
    // Resolves the pending entries and takes them out, oldest first. A large file still being written
    // stays pending (HasPending stays true) for a later flush.
    TrackChangeBatch Flush();
    // Drops what the filter refuses, then folds a file's deletion followed by its re-creation into one
    // content change. Without a filter the batch stays as it is.
    static void FilterAndMerge(TrackChangeBatch& batch, TrackFilterProc filter);

private:
    struct Pending
    {
        bool isDir = false;
        uint64_t seq = 0;         // the order of the last event folded in
        int count = 0;            // number of events folded in
        int left = 0;             // a creation's item renamed away from its name since, that many times
        bool engineMoved = false; // a rename the engine made (moving its item aside), as it happened
        // A rename the engine made that was writing the new name as well: the cloud's rename carried
        // out here, which the cloud knows, not a file moved aside. Told as it happens: a later rename of
        // a folder above leaves the write list naming the old place.
        bool engineBothEnds = false;
        // A creation that is a download put in place of a file deleted in the same burst.
        bool downloadPlaced = false;
        // Of a deletion's count: items deleted that had come to the name by a rename, which no creation
        // of the name stands against.
        int arrived = 0;
        // A folder's creation the engine made (on the write list when it came): the filter takes it for
        // the echo, or it names nothing once renamed, so it brings none of the user's items made in it.
        bool engineMade = false;
        // A rename's: the order and time at which its item last left its first name (renamed on since,
        // the record's order and time are those of the last rename; a chain may come back to the first
        // name and leave it again).
        uint64_t leftSeq = 0;
        int64_t leftTick = 0;
        // A rename's: the order at which its item came to its new name (its seq may tell another order).
        uint64_t arrivedSeq = 0;
        TrackChange change;
    };
    using PendingMap = std::map<std::string, Pending, PathLess>;

    void Update(PendingMap& map, const std::string& key, bool isDir, const TrackChange& change);
    // The rename's records, and the mirror moved along (the item read afresh at its new place).
    void RecordRename(const std::string& oldPath, const std::string& newPath, bool isDir);
    // The pending rename whose item stands at path: of several that ended there (an item renamed or a
    // download put there, deleted or replaced since, and another renamed onto the name), the last one.
    PendingMap::iterator ArrivalAt(const std::string& path);
    // Whether a pending creation of a folder above the path covers it: the user's new folder, whose
    // record brings along what it holds. standingNow: asked of the item at the path now (an event just
    // read, an edit), which that folder brings along only while it stands at its name; once it was
    // deleted or renamed away, what stands at the name came there since (another folder renamed onto
    // it) and brings nothing along. Otherwise of a record's place as of its change, made in that folder.
    bool HasPendingNewAncestor(const std::string& path, bool standingNow) const;
    // Whether the item made at path (its creation's order given) still stands there: neither deleted
    // nor renamed away since, or renamed back onto its name.
    bool MadeItemStandsThere(const std::string& path, uint64_t madeSeq) const;
    // Whether another item came to the name after the given order (made there, or renamed onto it by
    // a record other than self).
    bool NameTakenSince(const std::string& path, uint64_t seq, const Pending& self) const;
    // Whether an item was made, deleted or renamed away at the path after the given order.
    bool PlaceChangedSince(const std::string& path, uint64_t seq) const;
    // An item deleted under the name a pending rename gave it: reported deleted under its first name
    // too (the rename's record becomes that deletion). True when it was such an item.
    bool RenamedAway(const std::string& path, bool isDir);
    // A download put in place (renamed from tempPath) over a file a pending rename had brought to path
    // and that stayed there: that file is gone, reported deleted under its first name. The engine had found
    // it as the tables describe the cloud's item there (sent up under that name already), so a rename of what
    // stands at path now is of the cloud's file; chained onto the pending rename, it would take the first
    // file's item on the cloud to the new name with the first file's content.
    void ReplacedByDownload(const std::string& tempPath, const std::string& path);
    // Re-keys every pending entry strictly below oldFolder to newFolder; with deletionsStay, a deletion
    // without a creation of its path stays where it was made (a folder renamed after it).
    void RekeyBelow(const std::string& oldFolder, const std::string& newFolder, bool deletionsStay);
    bool StillBeingWritten(const std::string& path);
    void Resolve();
    // The creations and writes below oldFolder that could not be looked at when their events came are
    // looked at again below newFolder, where the folder's rename took them.
    void ReadAgainBelow(const std::string& oldFolder, const std::string& newFolder);

    PendingMap m_new;      // FCHG_NEW, DCHG_NEW
    PendingMap m_deleted;  // FCHG_DEL, DCHG_DEL
    PendingMap m_renamed;  // FCHG_RNAME, DCHG_RNAME, keyed by the old path
    PendingMap m_modified; // FCHG_MOD3
    uint64_t m_seq = 0;
    CFolderMirror m_mirror;
    // Items whose creation (true) or write (false) could not be looked at when its event came: gone,
    // or their folder renamed before the events were read (the kernel names the place they had). Their
    // deletion, or the flush, forgets them; their folder's rename has them looked at again at its new
    // place.
    std::map<std::string, bool, PathLess> m_unread;
};
