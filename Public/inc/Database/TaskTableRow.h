// tagTaskTableRow (also TASK_TABLE_ROW): the engine's task record, shared with the GUI program. Fields
// 1 to 14, PRIORITY, TRYTIMES and SYS_FAIL_REASON are the columns of T_TASK (CTaskT reads and writes
// them); the others live only in memory (CATALOG_NUM and LOCAL_TYPE come from the join with
// T_SYNC_LOCAL when the unfinished tasks are listed). The GUI receives copies with the task
// notifications, so the field set, order, widths and defaults are fixed.
#pragma once

#include <cstdint>
#include <string>

// The task kinds, stored in T_TASK.TYPE by number.
enum TASK_TYPE
{
    UPLOAD = 1,
    DOWNLOAD = 2,
    FDEL = 3,
    FRENAMED = 4,
    FMOVED = 5,
    DDEL = 6,
    DRENAMED = 7,
    DMOVED = 8,
    SER_FDEL = 9,
    SER_FRENAMED = 10,
    SER_FMOVED = 11,
    SER_DDEL = 12,
    SER_DRENAMED = 13,
    SER_DMOVED = 14,
    CLASH = 15,
    INCUPLOAD = 16,
    INCDOWNLOAD = 17,
    DCREATE = 18,
    SER_DCREATE = 19,
    DOWNLOAD_VERSION = 20,
    TASK_TYPE_END = 21,
};

// The renames and moves of a file or folder that this side sends to the cloud.
inline bool IsCloudRenameOrMove(int type)
{
    return type == SER_FRENAMED || type == SER_FMOVED || type == SER_DRENAMED || type == SER_DMOVED;
}

// The task states, also the sync state of a local item and of its overlay icon (0 to 4). Pausing and
// resuming sync switch tasks between stopped and waiting.
enum TASK_STATE
{
    TASK_STOPPED = 0,
    TASK_SYNCING = 1,
    TASK_FINISHED = 2,
    TASK_EXCEPTION = 3,
    TASK_WAITING = 4,
    TASK_FAILED = 5,
};

struct tagTaskTableRow
{
    int ID = 0; // T_TASK row id; an insert sets it to the new row's id
    std::string TASK_ID;
    std::string URL;
    std::string REL_DIR; // "/" + bound folder's REMOTE_ID + "/" + path below it; a move's old path
    std::string NEW_DIR; // a rename's or move's new path, else empty
    std::string FILE_ID; // the item's cloud id, empty until known
    int64_t DEALED_SIZE = 0;
    int64_t TOTAL_SIZE = 0;
    int TYPE = 22; // TASK_TYPE; 22 (outside the scale) until set
    int STATE = 7; // TASK_STATE; 7 (outside the scale) until set, and the runner skips it
    std::string REMARK;
    int64_t BEGIN_TIME = 0; // seconds since 1970
    int64_t END_TIME = 0;
    std::string FILE_VERSION;
    std::string SPEED_TEXT; // "0B/S", "1.5KB/S", ...
    double SPEED = 0.0;     // bytes per second
    int64_t CHANGE_TICK = 0;
    int CATALOG_NUM = -1;   // folder depth; the bound folder's children have 1
    std::string LOCAL_TYPE; // "F" or "D"
    int PRIORITY = 0;
    int64_t SPEED_START = 0;
    int64_t SPEED_BYTES = 0;
    int TRYTIMES = 0;
    bool IS_DISPLACE = false; // sent whole, as a new version of FILE_ID, never as a delta
    int SYS_FAIL_REASON = 0;  // TaskFailReason, or a per-type init error 1000..1019

    bool operator==(const tagTaskTableRow&) const = default;
};

using TASK_TABLE_ROW = tagTaskTableRow;
