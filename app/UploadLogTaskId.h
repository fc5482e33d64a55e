// The task id of the report server's upload reply, as the log upload sends it back with the file.
#pragma once

#include <string>

struct tagUploadLogRequestRet;

// The reply's own taskId, else the text after "&taskID=" in its url: up to 24 characters and never
// past the next '&'; "" when there is neither.
std::string UploadLogTaskId(const tagUploadLogRequestRet& reply);
