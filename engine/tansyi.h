// Tansyi's exported interface: the functions the GUI program calls to start and stop the engine, open
// a user's environment, steer sync, queue tasks and reach the engine's databases, and the callback
// through which the engine reports back (TANSYI_NOTIFY codes).
//
// Control requests never run on the caller's thread: they are posted to the engine's command thread
// and return at once; results come back only as notifications, on whichever engine thread sends them,
// several at a time. Wide texts are UTF-16; the engine works in UTF-8. Every function but
// TANSYI_GetSyncStatus has C linkage, so it is exported under its plain name.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"
#include "engine/TansyiApi.h"

#include <cstdint>
#include <string>

class CUIDdatabase;
class CUserDB;
class CCalDB;
struct ThirdPartyAasLoginRsp;

// The GUI's receiver of notifications: code (TANSYI_NOTIFY), param and extra as the table below says;
// the result is ignored. A row passed as param is valid during the call only.
using TansyiNotifyCallback = int (*)(int code, void* param, int* extra);

enum TANSYI_NOTIFY
{
    TANSYI_NOTIFY_TASK_LOADED = 2049,       // stored tasks loaded
    TANSYI_NOTIFY_TASK_PROGRESS = 2050,     // task row: progress and speed of a transfer
    TANSYI_NOTIFY_TASK_STATE = 2051,        // task row: a task changed state
    TANSYI_NOTIFY_TASK_ADD = 2052,          // task row: a task was created (never a conflict)
    TANSYI_NOTIFY_UNBIND_SYNCDIR = 2054,    // new 255-byte text with the REMOTE_ID, the receiver's
    TANSYI_NOTIFY_TASK_PUSHMSG = 2056,      // a push message asked for a remote scan
    TANSYI_NOTIFY_TASK_PUSHMSG2VD = 2057,   // extra: the pushed item id (UTF-16) for the virtual drive
    TANSYI_NOTIFY_CAL = 2060,               // the calendar changed on the server
    TANSYI_NOTIFY_SCANLOCAL_COUNT = 2061,   // the local scan met its 400th entry
    TANSYI_NOTIFY_DISK_FULL = 2062,         // local disk full
    TANSYI_NOTIFY_SPACE_FULL = 2063,        // cloud space full
    TANSYI_NOTIFY_LOCAL_CHANGE = 2064,      // task row of an empty file, which gets no task
    TANSYI_NOTIFY_FILE_SIZE_INVALID = 2065, // task row of a file of 4 GiB or more, which gets no task
    TANSYI_NOTIFY_DIR_TOO_DEEP = 2066,      // task row of an item too deep to sync
    TANSYI_NOTIFY_CLOUD_UNBIND = 2067,      // new 261-byte text with the LOCAL_PATH, the receiver's
    TANSYI_NOTIFY_SCAN_SIDEBAR = 2068,      // byte 1 start / 0 end; extra byte: tasks still pending
    TANSYI_NOTIFY_TASK_FAIL = 2069,         // task row; extra: TaskFailDetail::Transfer(SYS_FAIL_REASON)
    TANSYI_NOTIFY_SCANRMOTESTART = 2070,    // remote scan started
    TANSYI_NOTIFY_SCANRMOTEEND = 2071,      // remote scan ended
    TANSYI_NOTIFY_TRACK_NOMEMORY = 2072,    // a watched folder cannot be read for lack of memory
    TANSYI_NOTIFY_TRACK_NOACCESS = 2073,    // a watched folder cannot be opened
    TANSYI_NOTIFY_TRACK_NOMIRROR = 2074,    // the folder's snapshot cannot be built
    TANSYI_NOTIFY_TRACK_DELETED = 2075,     // a watched folder was deleted
    TANSYI_NOTIFY_TRACK_HIDDEN = 2076,      // a watched folder was hidden
    TANSYI_NOTIFY_TRACK_RENAMED = 2077,     // a watched folder was renamed
    TANSYI_NOTIFY_TRACK_IOPORT = 2078,      // the folder could not be watched
    TANSYI_NOTIFY_TRACK_READFAIL = 2079,    // reading the folder's changes failed
    TANSYI_NOTIFY_PAUSED = 2081,            // a pause took effect (or a remote scan found nothing to do)
};

#pragma GCC visibility push(default)

extern "C" {

// Engine start-up: the command thread, the tracker, the database objects and tansy.db. 0, or -1 for a
// null callback or a part that could not start.
int TANSYI_Initialize(TansyiNotifyCallback callback);
// Releases the engine's trace. Always 0.
int TANSYI_Destroy();
// Opens the signed-in account's user.db and cal.db and the shared account.db, moves passwords an older
// user.db still holds into account.db and rebuilds the file filter. 0, or -1 when a file cannot be
// opened or the account name cannot be a folder name.
int TANSYI_InitUserEnv(const char16_t* account);
// Closes the user database. Always 0.
int TANSYI_DestroyUserEnv();

// Control requests for the command thread; each returns 0 at once.
int TANSYI_StartSync(int mode);
// `folderId` is a heap text the engine takes over and deletes.
int TANSYI_StartSyncServer(std::string* folderId);
int TANSYI_SyncOnLoginSuccess();
// tasksOnly: pause (resume) the task runner alone; otherwise sync as a whole, stamped so that only the
// latest of several pause and resume requests acts.
int TANSYI_PauseSync(bool tasksOnly);
int TANSYI_ResumeSync(bool tasksOnly);
int TANSYI_StopSync();
int TANSYI_ClearHistory();
int TANSYI_ClearUnFinishHistory();
int TANSYI_StartXmppClient();

// Tasks: a row queued by the GUI (a download, another task) and the start of the task runner, whose
// loader then loads the stored tasks and asks for the first scan. TANSYI_DownloadFile: 0, or -1 when
// the row is refused; TANSYI_RunTask: 1 once the runner runs.
int TANSYI_DownloadFile(tagTaskTableRow* row);
void TANSYI_AddTaskItem(tagTaskTableRow* row);
int TANSYI_RunTask();

// The file filter: paths the GUI itself is writing into a sync folder, and names never synced.
void TANSYI_AddFileFilterPath(const char16_t* path);
void TANSYI_RemoveFileFilterPath(const char16_t* path);
int TANSYI_IsFilterFile(const char16_t* name);

// The engine's database objects; null while missing. The UI database is the GUI's usual way in.
CUIDdatabase* TANSYI_GetUIDB();
CUserDB* TANSYI_GetUserDB();
CCalDB* TANSYI_GetCalDB();

// The login response of the sign-in: stored for the sync disk and, with its device id's last digit
// moved on by one, for the virtual drive (the two push connections must differ).
void TANSYI_SetAasRsp(const ThirdPartyAasLoginRsp& response);
void TANSYI_GetAasRsp(ThirdPartyAasLoginRsp& response);
void TANSYI_SetVDAasRsp(const ThirdPartyAasLoginRsp& response);
void TANSYI_GetVDAasRsp(ThirdPartyAasLoginRsp& response);

// Sync folders. Binding: 0 bound; -1 when the cloud folder is bound already, or the local folder is
// bound, lies inside a bound folder or holds one; 1 without a user database. With scanNow the new
// folder is scanned at once. Unbinding (0; 1 for an empty path or without a user database) removes the
// binding with its sync rows and tasks, and its entry of "SyncDirPath".
int TANSYI_BindSyncDir(const char16_t* remoteId, const char16_t* localPath, const char16_t* token,
                       bool scanNow);
int TANSYI_UnBindSyncDir(const char16_t* localPath);
// Watches every bound folder (once per sign-in). 0; -1 without a user database.
int TANSYI_InitSurveillance();
// Watching one folder: 1, or 0 without a command thread; stopping: the tracker's result, 0 without one.
int TANSYI_InsertTrackDirectory(const char16_t* path);
int TANSYI_DeleteTrackDirectory(const char16_t* path);
// The binding the remote scan found without its cloud folder, parked for the GUI.
void TANSYI_OutDesktopiniPath(std::string localPath, std::string remoteId);
void TANSYI_GetSyncPath(std::string& localPath, std::string& remoteId);

// Moves a folder to the desktop's Trash (restorable, as the Recycle Bin was); true when it is there
// now. A path that is not absolute or not a folder (missing, a file, a link) is refused: false.
bool TANSYI_DeletDirectory(std::string path);
// Records a sync root whose stored state was reset; the task runner forgets them when it loads.
void TANSYI_SaveResetDir(std::string path);

// The stamp of the latest pause or resume request of sync as a whole.
int64_t GetActiveSyncTimeStamp();

} // extern "C"

// Always 0. Exported under its C++ name.
int TANSYI_GetSyncStatus();
// Removes a local path from the registry list of sync roots ("SyncDirPath"); the comparison is exact.
void RemoveSyncPath(std::u16string path);

#pragma GCC visibility pop
