// An upload that replaces a cloud file must not drop a version of it that this side never saw: another
// device may have saved the file after the two sides last agreed, and its push (or the download it
// starts) may not have come yet. Such an upload is a conflict: both versions are kept.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

#include <string>

// True when the upload of row (the local file at REL_DIR) would replace a cloud file whose current version is neither the one the sync base records nor the local content: the cloud
// file at REL_DIR, or the row's FILE_ID, as the cloud answers now. False too when the cloud cannot be
// asked, or holds no live file to replace, or the base records no version to compare with.
bool ReplacesUnseenCloudVersion(const tagTaskTableRow& row);

// Hands the upload of row over to a conflict task of its path: the row is marked failed in the task
// table (so that the conflict is not taken for a repeat of it) and a CLASH row is queued.
void HandOverToConflict(const tagTaskTableRow& row);
