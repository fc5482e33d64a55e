// An upload that replaces a cloud file must not drop a version of it that this side never saw: another
// device may have saved the file after the two sides last agreed, and its push (or the download it
// starts) may not have come yet. Such an upload is a conflict: both versions are kept. Nor may a
// deletion of the file on the cloud, which was made of the version synced.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

#include <string>

// True when the upload of row (the local file at REL_DIR) would replace a cloud file (the one at REL_DIR,
// else the row's FILE_ID) whose current version, as the cloud answers now, is neither the version the
// sync base records nor the local content; or a live file the base records nothing of (never synced
// here) whose content is not the local one. False when the cloud cannot be asked, holds no live file to
// replace, or the base records the file without a version to compare with.
bool ReplacesUnseenCloudVersion(const tagTaskTableRow& row);

// True when version, the cloud's current version of the file fileId (as a transfer's answer gives it),
// is not the version the sync base records for it. False when either is unknown.
bool IsUnseenCloudVersion(const std::string& fileId, const std::string& version);

// True when the cloud's live file fileId holds, as the cloud answers now, a version the sync base does
// not record (another device saved it since the two sides last agreed). False when the cloud cannot be
// asked, the file is deleted there, or either version is unknown.
bool CloudHoldsUnseenVersion(const std::string& fileId);

// Hands the upload of row over to a conflict task of its path: the row is marked failed in the task
// table (so that the conflict is not taken for a repeat of it) and a CLASH row is queued.
void HandOverToConflict(const tagTaskTableRow& row);
