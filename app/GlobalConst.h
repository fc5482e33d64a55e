// Names and values the program's windows share: the engine's setting names (ConfigKeys.h), the
// section and keys of the upgrader's "Update.ini", the program's version text and the few fixed texts
// and named objects the windows meet.
#pragma once

#include "Public/inc/Database/ConfigKeys.h"

#include <string>

// "Update.ini" in the upgrader's "Upgrade/temp" folder: its section and keys.
inline constexpr char VERSION[] = "VERSION";
inline constexpr char UPDATE_VERSION[] = "UPDATE_VERSION";
inline constexpr char UPDATE_VERSION_TIPS[] = "UPDATE_VERSION_TIPS";
inline constexpr char LOGIN_FAIL_TIPS[] = "LOGIN_FAIL_TIPS";

// A line break as the share texts carry it in a link.
inline constexpr wchar_t ENCODED_LINE_BREAK[] = L"%0a%0d";

// The program's version text, "1.0.0.1" until the start-up has read the build's version into it.
extern std::wstring g_strVersion;

// Named objects of the running program.
inline constexpr char RUNNING_FLAG_MUTEX[] = "$$$TANSY_RUNNING_FLAG";
inline constexpr char RUNNING_SUCCESS_MUTEX[] = "$$$TANSY_RUNNING_SUCCESS";
inline constexpr char CHIRRUP_RUNNING_MUTEX[] = "$$$TANSY_CHIRRUPRUNNING_FLAG";
inline constexpr char SYNC_LOGIN_MUTEX[] = "TansySyncLoginMutex";
inline constexpr char UPGRADE_WINDOW_TITLE[] = "$XUI_QUORLANE_UPGRADE";
// The endpoint an outside party (the installer) sends to when it wants the program to exit.
inline constexpr char EXIT_REQUEST_CLASS[] = "TANSY_APPLICATION_WAIT_EXIT";
// The hidden command window the shell modules send their commands to.
inline constexpr char COMMAND_WINDOW_CLASS[] = "WND_MSG_BRINDLE_TANSY";
// The virtual drive's view windows and the outside helper's window.
inline constexpr char VD_VIEW_CLASS[] = "VDViewClass";
inline constexpr char NIMBRA_HELPER_CLASS[] = "ExplorerNimbraHelper";
// The registry key of the program's values (current user).
inline constexpr char TANSY_REG_KEY[] = "SOFTWARE\\Quorlane\\Tansy";
