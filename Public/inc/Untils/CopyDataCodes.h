// The codes (dwData) of the copy-data messages that the program and the virtual drive's views send each
// other through their endpoints (platform/endpoint; the classes are in UntilsConst.h): one list, so that
// both deliverables send and read the same numbers.
//
// A view answers a code it does not know harmlessly: the program sends 403/404 to every view although
// the views' own table has no such codes.
#pragma once

#include <cstdint>

// To the program's command window (COMMAND_WINDOW_CLASS), from the views and the shell modules. Texts
// are UTF-16LE; 408 carries a 4-byte result code; 20 the calendar's wish in wParam.
enum : uint64_t
{
    VD_COPYDATA_ITEM_STATE = 1,   // the sync state of a local path (the answer)
    VD_COPYDATA_COMMAND = 2,      // a verb of the views' menus
    VD_COPYDATA_SHOW_UPGRADE = 3,
    VD_COPYDATA_SHOW_SETTINGS = 4,
    VD_COPYDATA_SHOW_HELP = 5,
    VD_COPYDATA_SHARE_LINK = 6,   // the items to share by link
    VD_COPYDATA_ANNUL_SYNC = 7,   // the sync folder to unbind (ANSI text)
    VD_COPYDATA_SHARE_FRIENDS = 13,
    VD_COPYDATA_SHOW_TASKS = 14,
    VD_COPYDATA_SIDEBAR_STATE = 15, // the side bar asks for its state
    VD_COPYDATA_SHARE_CHANGE = 16,
    VD_COPYDATA_OUTLOOK_CALENDAR = 20,
    SHELL_NIMBRA_TOKEN_INVALID = 21, // the address book's access token was refused
    VD_COPYDATA_UPLOAD_START = 300,
    VD_COPYDATA_UPLOAD_END = 400,
    VD_COPYDATA_OPEN_SYNC_FILE = 402,
    VD_COPYDATA_SHARE_ERROR = 408,
    VD_COPYDATA_FILE_VERSIONS = 409,
    VD_COPYDATA_VIEW_OPENED = 500,
};

// To the views (VD_VIEW_CLASS), from the program.
inline constexpr uint64_t kPushMsgCode = 8;          // a push message's ids (UTF-16LE)
inline constexpr uint64_t kBoundContentCode = 9;     // the ids of contents a sync bound
inline constexpr uint64_t kShellProxyChange = 10;   // the proxy settings changed (SHELL_PRXOY_CHANGE)
inline constexpr uint64_t kShellRefreshToken = 11;   // the sign-in token was renewed
inline constexpr uint64_t kShellRefreshOpToken = 12; // the address book's tokens changed
inline constexpr uint64_t kSideBarStateCode = VD_COPYDATA_SIDEBAR_STATE; // the side bar's text and marks
inline constexpr uint64_t kSideBarMarksCode = 501; // the five side-bar marks, five int32 (20 bytes)
inline constexpr uint64_t kProgramExitingCode = 401;
inline constexpr uint64_t kSharesRepliedCode = 405; // received shares changed: list again under them
inline constexpr uint64_t kSharesChangedCode = 406; // received shares changed: refresh their folder
inline constexpr uint64_t kNetworkUpCode = 403;
inline constexpr uint64_t kNetworkDownCode = 404;
// To the views from the drive's own caches: a new listing of a folder (17, posted within the process),
// a further page of it (410, to every view); the folder's id as narrow text with its zero. And 18: the
// program asks a folder's view to refresh (UTF-16 id).
inline constexpr uint64_t kVDCatalogListedCode = 17;
inline constexpr uint64_t kVDCatalogRefreshCode = 18;
inline constexpr uint64_t kVDCatalogPageCode = 410;
