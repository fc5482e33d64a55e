// TrackChange: one coalesced change inside a tracked folder, as the file-system tracker hands it to the
// command thread in a batch (TrackBatch, in the order the changes happened). The command thread turns
// each record into task rows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// What happened. The values travel to the command thread, which logs them by these names.
enum CHANGE_TYPE : int32_t
{
    CHG_NON = 0,     // nothing (never delivered)
    FCHG_NEW = 1,    // file created
    DCHG_NEW = 2,    // folder created
    FCHG_DEL = 3,    // file deleted
    DCHG_DEL = 4,    // folder deleted
    FCHG_MOD1 = 5,   // file became visible
    FCHG_MOD2 = 6,   // file became hidden
    FCHG_MOD3 = 7,   // file content changed (also a deletion followed at once by a re-creation)
    DCHG_MOD1 = 8,   // folder became visible
    DCHG_MOD2 = 9,   // folder became hidden
    FCHG_RNAME = 10, // file renamed or moved inside the tracked folder
    DCHG_RNAME = 11, // folder renamed or moved inside the tracked folder
};

// Folders are full paths without a trailing "/", names single components. A record fills the pair its
// type uses: NewParent and NewName for new items, Parent and OldName for the others; renames all four.
struct TrackChange
{
    CHANGE_TYPE type = CHG_NON;
    int64_t tick = 0; // change clock (ChangeClock.h) of the last event that made the record
    std::string NewParent;
    std::string Parent;
    std::string OldName;
    std::string NewName;
};

using TrackBatch = std::deque<TrackChange>;

// The file filter's question about a change before it is delivered: nonzero drops it. It may rewrite
// the change in place (a rename into a filtered name becomes a deletion).
using TrackFilterProc = int (*)(TrackChange* change);
