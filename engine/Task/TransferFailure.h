// Why a transfer failed, as a task records it (TaskFailDetail.h): the local file, when it cannot be
// opened as the transfer needs it (the disk full, no permission, the name too long, the file held),
// else the code the transport left in its answer, else the network.
#pragma once

#include "engine/TaskFailDetail.h"

#include <string>

struct tagTaskInfo;

// The reason the local file at path cannot be opened for reading (upload) or for writing beside it
// (download: the folder must take a new file); TFR_NONE when it can.
TaskFailReason LocalFileFailure(const std::string& path, bool forWrite);

// The reason of a transfer that ended failed: localPath's own trouble first, then the transport's code.
TaskFailReason TransferFailure(tagTaskInfo& info, const std::string& localPath, bool forWrite);
