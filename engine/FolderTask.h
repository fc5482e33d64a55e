// Whether a task row acts on a folder: the change handling, the task base and the conflict task treat
// folders and files apart (a folder has no content to digest, and its rows below move with it).
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

// True for the folder kinds (DDEL, DRENAMED, DMOVED, SER_DDEL, SER_DRENAMED, SER_DMOVED, DCREATE,
// SER_DCREATE); a CLASH when the cloud item FILE_ID is a folder in T_SYNC_REMOTE of the engine's user
// database (false without one); false for every other kind.
bool IsFolderTask(const tagTaskTableRow& row);
