// The tracker's change record and the notice that carries a batch of them to the command thread with
// message 1032 (TANSYI_WM_TRACK_NOTIFY). The file filter reads and rewrites changes before they are
// delivered; the command thread turns delivered ones into tasks and frees notice and batch.
//
// Folders are full native paths without a trailing "/", names single path components, all UTF-8.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// What happened to an item; the command thread logs these names.
enum CHANGE_TYPE
{
    CHG_NON = 0,     // nothing (never delivered)
    FCHG_NEW = 1,    // file created
    DCHG_NEW = 2,    // folder created
    FCHG_DEL = 3,    // file deleted
    DCHG_DEL = 4,    // folder deleted
    FCHG_MOD1 = 5,   // file became visible
    FCHG_MOD2 = 6,   // file became hidden
    FCHG_MOD3 = 7,   // file content changed (also deleted and at once created again)
    DCHG_MOD1 = 8,   // folder became visible
    DCHG_MOD2 = 9,   // folder became hidden
    FCHG_RNAME = 10, // file renamed or moved inside the tracked folder
    DCHG_RNAME = 11, // folder renamed or moved inside the tracked folder
};

struct TrackChange
{
    int type = CHG_NON;    // CHANGE_TYPE
    int64_t tick = 0;      // change clock (TrackFilter::GetChgsTickCount) of the last raw event
    std::string NewParent; // folder of the new or current place (new items, renames)
    std::string Parent;    // folder of the old place (deleted, modified, shown, hidden items, renames)
    std::string OldName;   // old or current name (deleted, modified, shown, hidden items, renames)
    std::string NewName;   // new name (new items, renames)
};

// A batch of changes in delivery order; never posted empty.
using TrackChangeBatch = std::deque<TrackChange>;

// What a message 1032 reports: changes, a lost or moved tracked folder, or a folder to scan again.
enum TRACK_NOTICE_CODE
{
    TRACK_NOTICE_CHANGES = 0,
    TRACK_NOTICE_NOMEMORY = 1,
    TRACK_NOTICE_MOVED = 2,
    TRACK_NOTICE_NOACCESS = 3,
    TRACK_NOTICE_NOMIRROR = 4,
    TRACK_NOTICE_DELETED = 5,
    TRACK_NOTICE_HIDDEN = 6,
    TRACK_NOTICE_RENAMED = 7,
    TRACK_NOTICE_IOPORT = 8,
    TRACK_NOTICE_READFAIL = 9,
    // Changes in the folder may have gone unseen (the kernel's event queue overflowed, or folders below
    // it could not be watched for the watch limit): scan that binding and compare, as after a resume.
    // The folder stays tracked.
    TRACK_NOTICE_RESCAN = 10,
};

// The first parameter of message 1032 (the second is a TrackChangeBatch* or null). Both are heap
// objects that the receiver frees when the post succeeded, the sender otherwise.
struct TrackNotice
{
    std::string path; // the tracked folder (its old path for a move or rename)
    unsigned code = TRACK_NOTICE_CHANGES;
};
