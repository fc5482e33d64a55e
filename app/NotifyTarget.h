// INotifyTarget: a window that takes the engine's notifications as posted messages (message number,
// wParam, lParam), the way the task-list and settings windows receive them. The engine's threads post;
// the window handles the message later on the GUI thread. Once posted, the payloads carried in wParam
// and lParam belong to the window, which frees them with FreeNotifyPayload after handling.
//
// CNotifyTargets holds the program's two receivers. A window enters itself when it has a window and
// leaves before it goes; a post made while no receiver is entered is refused, and the caller keeps
// (and frees) its payloads.
#pragma once

#include <cstdint>
#include <mutex>

// Messages of the task-list window.
inline constexpr unsigned WM_TASK_ADD = 1120;
inline constexpr unsigned WM_TASK_CHANGE = 1121;
inline constexpr unsigned WM_TASK_CURTASK_CHANGE = 1122;
inline constexpr unsigned WM_TASK_INIT = 1123;
inline constexpr unsigned WM_TASK_LOCAL_COUNT = 1124;
inline constexpr unsigned WM_TASK_SHOW_TIPS = 1125;
inline constexpr unsigned WM_TASK_REMOVE_ALL = 1126;
inline constexpr unsigned WM_TASK_REMOVE_ONE = 1127;
inline constexpr unsigned WM_TASK_SCANLOCAL_COUNT = 1128;
inline constexpr unsigned WM_LOCAL_DISK_FULL = 1129;
inline constexpr unsigned WM_CLOUD_DISK_FULL = 1130;
inline constexpr unsigned WM_TASK_ZERO_CONTENT_FILE = 1131;
inline constexpr unsigned WM_TASK_ABOVE_4G_FILE = 1132;
inline constexpr unsigned WM_TASK_SHOW_COMPLETE_TIP = 1133;
inline constexpr unsigned WM_TASK_FAILED = 1134;
inline constexpr unsigned WM_SCAN_COMPARE = 1135;
// A virtual-drive view opened (its code 500): the side bar is told the sync state again.
inline constexpr unsigned WM_INIT_SIDEBAR_SYNC_STATE = 1136;
inline constexpr unsigned WM_TASK_PAUSE_END = 1137;
inline constexpr unsigned WM_SHOW_TIPS = 1138;
inline constexpr unsigned WM_TASK_OVER_DIRECTORY_NUM = 1139;
// Does what a click on the task list's pause button does.
inline constexpr unsigned WM_TASK_PAUSE_SWITCH = 1140;
// The network was lost.
inline constexpr unsigned WM_SHOW_DISCONNECT_INFO = 1157;
// Messages of the settings window: a calendar sync run's result (wParam 0, lParam the result kind), a
// calendar sync the virtual drive asks for (wParam the asking window's, lParam a heap std::wstring with
// the calendar store's path), a start of the calendar sync (wParam the trigger).
inline constexpr unsigned WM_CAL_SYNC_RET = 1312;
inline constexpr unsigned WM_RUN_CAL_BY_VD = 1313;
// The network came back (the calendar sync goes on) or was lost (it waits).
inline constexpr unsigned WM_RESTORE_CAL_SYNC = 1315;
inline constexpr unsigned WM_KILL_CAL_SYNC = 1316;
inline constexpr unsigned WM_START_CAL_SYNC = 1317;

class INotifyTarget
{
public:
    virtual ~INotifyTarget() = default;
    // Queues the message for the window's thread. Any thread; must not block on the GUI thread.
    virtual void PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Frees what a message of the table above carries: a task-row copy in wParam (the task messages), the
// engine's folder-id text in wParam (WM_TASK_REMOVE_ALL), two one-byte copies (WM_SCAN_COMPARE), a wide
// text in lParam (WM_SHOW_TIPS). Null payloads are fine; the messages that carry a value or nothing
// (1125, 1133, 1136, 1137, 1140, 1157) have nothing to free.
// text in lParam (WM_SHOW_TIPS, WM_RUN_CAL_BY_VD). Null payloads are fine; other messages carry nothing to free.
void FreeNotifyPayload(unsigned message, uintptr_t wParam, intptr_t lParam);

class CNotifyTargets
{
public:
    enum Slot
    {
        TaskList,
        Settings,
        SlotCount
    };

    // Enters (or with null removes) the receiver of a slot. After a removal returns, no post reaches the
    // old receiver any more.
    void Set(Slot slot, INotifyTarget* target);
    bool HasTarget(Slot slot) const;
    // True when posted (the payloads are the receiver's); false when the slot has no receiver.
    bool Post(Slot slot, unsigned message, uintptr_t wParam, intptr_t lParam);

private:
    mutable std::mutex m_lock;
    INotifyTarget* m_targets[SlotCount] = {};
};
