// Names the program shares with the other deliverables (the virtual drive, the shell modules, the
// upgrader): its named objects, the endpoint classes they send to, the registry key of its values and
// the section and keys of the upgrader's "Update.ini". Kept here, once, so that each deliverable reads
// the same names instead of a copy of its own.
#pragma once

// "Update.ini" in the upgrader's "Upgrade/temp" folder: its section and keys.
inline constexpr char VERSION[] = "VERSION";
inline constexpr char UPDATE_VERSION[] = "UPDATE_VERSION";
inline constexpr char UPDATE_VERSION_TIPS[] = "UPDATE_VERSION_TIPS";
inline constexpr char LOGIN_FAIL_TIPS[] = "LOGIN_FAIL_TIPS";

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
