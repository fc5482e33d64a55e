// The cloud view's private window messages (Qt events of CWindowMessage's type carrying the number and
// the two parameters), the list styles the view switches between, and the record of one filled page.
#pragma once

#include "platform/shell/ShellTypes.h"

// Messages the view's windows receive; all go to the list window unless the comment says otherwise.
enum : UINT
{
    WM_VD_SIDEBAR_OPEN_VIEW = 1034,
    WM_VD_SIDEBAR_LIST_FILLED = 1035,
    WM_VD_SIDEBAR_SELECTION = 1036,
    WM_VD_SIDEBAR_DISK_INFO = 1037,
    WM_VD_SIDEBAR_SYNCDIR_STATE = 1038,
    WM_VD_SIDEBAR_SYNC_FLAGS = 1039,
    WM_VD_VIEW_ATTACH_SIDEBAR = 1040,
    WM_VD_SIDEBAR_VIEW_CLOSING = 1041,
    WM_VD_VIEW_SIDEBAR_EXPANDED = 1042,
    WM_VD_VIEW_POSTED_COPYDATA = 1125, // to the view window: a request posted within the process
    WM_VD_DOWNLOAD_SELECTED = 1347,
    WM_VD_REFRESH_ALL_VIEWS = 2024,
    WM_VD_REFRESH_VIEW = 2025,
    WM_VD_UPDATE_THUMBNAIL = 2027,
    WM_VD_UPDATE_THUMBNAIL_LIST = 2029,
    WM_VD_LIST_FILL_START = 2030,
    WM_VD_LIST_FILL_PAGE = 2031,
};

// The view window's command message (menu and accelerator commands) and the view's own command ids.
constexpr UINT WM_VD_COMMAND = 0x0111;
constexpr UINT IDM_VD_REFRESH_VIEW = 710;
constexpr UINT IDM_VD_CHECK_UPDATE = 1284;
constexpr UINT IDM_VD_SETTINGS = 1285;
constexpr UINT IDM_VD_ABOUT = 1286;
constexpr UINT IDM_VD_MENUBAR_LAST = 1312;
constexpr UINT IDM_VD_REFRESH = 1314;
// The host's Edit popup in a shared menu.
constexpr UINT FCIDM_MENU_EDIT = 0xA040;

// The list window's style bits that the view reads and changes (the two modes and single selection).
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
constexpr DWORD LVS_AUTOARRANGE = 0x0100;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD VD_WS_CHILD_VISIBLE_CLIP = 0x56000000; // child, visible, clip siblings and children

// The list's click styles: the row under the pointer is hot (underlined, selected as the pointer
// moves) and one click activates it.
constexpr DWORD LVS_EX_TRACKSELECT = 0x00000008;
constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x00000040;
constexpr DWORD LVS_EX_UNDERLINEHOT = 0x00000800;

// The style every process starts with (report mode until a view reads the account's setting).
constexpr DWORD kVDInitialListStyle = VD_WS_CHILD_VISIBLE_CLIP | LVS_REPORT | LVS_SHOWSELALWAYS |
                                      LVS_SHAREIMAGELISTS | LVS_AUTOARRANGE | LVS_EDITLABELS;

// The page a fill hands to the window thread: first index and end index (exclusive).
struct VDPageRange
{
    int first = 0;
    int end = 0;
};

// The sync state the side bar shows (WM_VD_SIDEBAR_SYNCDIR_STATE): the program's code, the count
// and the file being synced.
struct VDSyncStateRecord
{
    int32_t code = 0;
    int32_t count = 0;
    char16_t name[100] = {};
};

// Children per page of a fill.
constexpr int kVDPageSize = 200;
