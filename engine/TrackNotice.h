// TrackNotice: what the file-system tracker tells the command thread, with a change batch or alone:
// delivered changes, a folder that can no longer be tracked (the tracker has stopped watching it), a
// tracked folder renamed or moved, and a folder whose changes must be found by a scan.
#pragma once

#include <string>

enum TRACK_NOTICE_CODE : unsigned
{
    TRACK_NOTICE_CHANGES = 0,  // a batch of changes; path is the tracked folder
    TRACK_NOTICE_NOMEMORY = 1, // the folder's watch could not be set up for lack of memory
    TRACK_NOTICE_MOVED = 2,    // the tracked folder moved to another parent; path is its old path, the
                               // batch one DCHG_RNAME
    TRACK_NOTICE_NOACCESS = 3, // the folder cannot be opened
    TRACK_NOTICE_NOMIRROR = 4, // the folder's mirror cannot be built
    TRACK_NOTICE_DELETED = 5,  // the folder was deleted (or its file system went away)
    TRACK_NOTICE_HIDDEN = 6,   // the folder became hidden while hidden items are not wanted
    TRACK_NOTICE_RENAMED = 7,  // the tracked folder was renamed in place; path is its old path, the batch
                               // one DCHG_RNAME
    TRACK_NOTICE_IOPORT = 8,   // the folder could not be attached to the watcher
    TRACK_NOTICE_READFAIL = 9, // reading the folder's changes failed otherwise
    // Changes in the folder may have gone unseen (the kernel's event queue overflowed, or folders below
    // it could not be watched for the watch limit): scan the folder and compare, as after a resume. The
    // folder stays tracked.
    TRACK_NOTICE_RESCAN = 10,
};

struct TrackNotice
{
    std::string path;
    TRACK_NOTICE_CODE code = TRACK_NOTICE_CHANGES;
};
