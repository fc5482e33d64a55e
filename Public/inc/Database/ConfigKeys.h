// The names of the settings in T_CONFIG, shared by the engine and the GUI program. Values are texts;
// "1" and "0" stand for on and off. All live in the user database but CAL_SYN_TIPS (calendar database).
#pragma once

// The local sync root as a whole; nothing in the system writes it, so an item's relative path is
// never derived from it.
inline constexpr char SYNC_DIR[] = "SYNC_DIR";
// Whether the GUI shows its message tips: a text whose number is 0 hides them, any other shows them;
// "1" is stored when the user database is created, so a new account sees its tips.
inline constexpr char TIPS_END[] = "TIPS_END";
// Stored as "0" when the user database is created; nothing reads it.
inline constexpr char TIPS_UPDATE[] = "TIPS_UPDATE";
// Defined with the others; nothing stores or reads it.
inline constexpr char VERSION_TOKEN[] = "VERSION_TOKEN";
// The file filter's comma-separated lists (beginnings, whole names, endings of names to ignore), and
// the endings of files always uploaded whole. The engine's filter writes them at each start and reads
// them back at once.
inline constexpr char FILE_FILTER_FRONT[] = "FILE_FILTER_FRONT";
inline constexpr char FILE_FILTER[] = "FILE_FILTER";
inline constexpr char FILE_FILTER_LAST[] = "FILE_FILTER_LAST";
inline constexpr char SYNC_UPLOAD_FILTER[] = "SYNC_UPLOAD_FILTER";
// Whether calendar sync with the local calendar is on.
inline constexpr char SYNC_CALENDAR[] = "SYNC_CALENDAR";
// The default cloud target folder of one-click upload, and the default local sync folder.
inline constexpr char STR_DEFAULT_FOLDER[] = "STR_DEFAULT_FOLDER";
inline constexpr char STR_DEFAULT_SYNC_FOLDER[] = "STR_DEFAULT_SYNC_FOLDER";
// "1" once the user stopped the calendar-sync tip (calendar database).
inline constexpr char CAL_SYN_TIPS[] = "CAL_SYN_TIPS";
// How many recent finished tasks the sync-details window keeps.
inline constexpr char RECENT_TASK_COUNT[] = "RECENT_TASK_COUNT";
// Seconds between two incremental listings of every bound cloud folder, so that cloud changes arrive
// while the push channel is down; unset or not a positive number: 600.
inline constexpr char REMOTE_SCAN_INTERVAL[] = "REMOTE_SCAN_INTERVAL";
// Milliseconds of the pause before a failed task's next try, doubled with each failure in a row up to
// REMOTE_SCAN_INTERVAL; unset or not a positive number: 1000.
inline constexpr char RETRY_PAUSE_MS[] = "RETRY_PAUSE_MS";
