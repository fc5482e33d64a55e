// The values of the signed-in user that the main program keeps under SOFTWARE\Quorlane\Tansy and the
// drive reads: the user id that prefixes the user's own system catalogs, and the bound sync folders
// (one value per folder under "SyncDir", named by the user id and the folder's catalog id).
#pragma once

#include <string>

// The string value "User_ID"; empty when it is missing.
std::u16string VDCurrentUserId();
// 1 when a value name under SyncDir equals the id ignoring case or contains it, else 0 (also for no id
// and a missing key). An empty id is never bound: 0.
int IsFolderLocalSynFolder(const char* id);
