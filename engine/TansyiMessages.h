// The command thread's messages (WM_USER + 1 to + 13): every control export and the tracker post one of
// these with two parameters; the command thread handles them one at a time, in posting order.
#pragma once

enum TANSYI_WM
{
    TANSYI_WM_SCAN_LOCAL_REMOTE = 1025,      // 0 / scan mode
    TANSYI_WM_LOGIN_SUCCESS = 1026,          // nothing to do
    TANSYI_WM_PAUSE = 1027,                  // low / high half of the request's time stamp
    TANSYI_WM_RESUME = 1028,                 // low / high half of the request's time stamp
    TANSYI_WM_STOP = 1029,                   //
    TANSYI_WM_CLEAR_HISTORY = 1030,          //
    TANSYI_WM_CLEAR_UNFINISH_HISTORY = 1031, //
    TANSYI_WM_TRACK_NOTIFY = 1032,           // heap TrackNotice* / heap TrackChangeBatch* or 0
    TANSYI_WM_START_XMPP = 1033,             //
    TANSYI_WM_START_SYNC_SERVER = 1034,      // 0 / heap std::string* holding a cloud folder id
    TANSYI_WM_PAUSE_TASKS = 1035,            //
    TANSYI_WM_RESUME_TASKS = 1036,           //
    TANSYI_WM_HANDLED_UP_TO_HERE = 1037,     // 0 / heap std::promise<void>*, kept once every message
                                             // posted before has been handled
};
