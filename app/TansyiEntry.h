// The sync engine's entry points and notification codes that the program uses, as Tansyi exports
// them. This header is the program's one seam to the engine: until Tansyi exports these, the program
// links TansyiStandIn.cpp (an engine that starts, has no databases and does nothing); when it does,
// this header gives way to the engine's own and the stand-in is removed. The names have C++ linkage
// here, so that meeting the engine's own declarations is a compile error, never a silent shadow.
#pragma once

class CUIDdatabase;

// The program's receiver of engine notifications (codes 2049 to 2081). A task row passed as param is
// the engine's and valid during the call only; the texts of 2054 and 2067 are the receiver's.
using TansyiNotifyCallback = int (*)(int code, void* param, int* extra);

enum TANSYI_NOTIFY
{
    TANSYI_NOTIFY_TASK_LOADED = 2049,
    TANSYI_NOTIFY_TASK_PROGRESS = 2050,
    TANSYI_NOTIFY_TASK_STATE = 2051,
    TANSYI_NOTIFY_TASK_ADD = 2052,
    TANSYI_NOTIFY_UNBIND_SYNCDIR = 2054,
    TANSYI_NOTIFY_TASK_PUSHMSG = 2056,
    TANSYI_NOTIFY_TASK_PUSHMSG2VD = 2057,
    TANSYI_NOTIFY_CAL = 2060,
    TANSYI_NOTIFY_SCANLOCAL_COUNT = 2061,
    TANSYI_NOTIFY_DISK_FULL = 2062,
    TANSYI_NOTIFY_SPACE_FULL = 2063,
    TANSYI_NOTIFY_LOCAL_CHANGE = 2064,
    TANSYI_NOTIFY_FILE_SIZE_INVALID = 2065,
    TANSYI_NOTIFY_DIR_TOO_DEEP = 2066,
    TANSYI_NOTIFY_CLOUD_UNBIND = 2067,
    TANSYI_NOTIFY_SCAN_SIDEBAR = 2068,
    TANSYI_NOTIFY_TASK_FAIL = 2069,
    TANSYI_NOTIFY_SCANRMOTESTART = 2070,
    TANSYI_NOTIFY_SCANRMOTEEND = 2071,
    TANSYI_NOTIFY_TRACK_NOMEMORY = 2072,
    TANSYI_NOTIFY_TRACK_NOACCESS = 2073,
    TANSYI_NOTIFY_TRACK_NOMIRROR = 2074,
    TANSYI_NOTIFY_TRACK_DELETED = 2075,
    TANSYI_NOTIFY_TRACK_HIDDEN = 2076,
    TANSYI_NOTIFY_TRACK_RENAMED = 2077,
    TANSYI_NOTIFY_TRACK_IOPORT = 2078,
    TANSYI_NOTIFY_TRACK_READFAIL = 2079,
    TANSYI_NOTIFY_PAUSED = 2081,
};

int TANSYI_Initialize(TansyiNotifyCallback callback);
int TANSYI_Destroy();
int TANSYI_InitSurveillance();
int TANSYI_RunTask();
int TANSYI_StartXmppClient();
int TANSYI_PauseSync(bool taskRunnerOnly);
// The UI database, or null while the engine has none.
CUIDdatabase* TANSYI_GetUIDB();
// Non-zero when the item's name matches the engine's file filter (never synced, no overlay).
int TANSYI_IsFilterFile(const char16_t* name);
