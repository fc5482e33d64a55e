// A local file a task was made for may have been renamed or moved on the cloud's behalf while the task
// waited: the pending cloud-side rename or move of its path says where it is now.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

// Looks for an unfinished SER_FRENAMED, then SER_FMOVED task of the row's REL_DIR; when the first found
// has a NEW_DIR, the row follows it (NEW_DIR takes the old path, REL_DIR the new one) and true.
bool FollowPendingRename(tagTaskTableRow& row);
