// Reasons of failed transfers (TransferFailure.h).
#include "engine/Task/TransferFailure.h"

#include "sdk/KestrelSdk.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

TaskFailReason LocalFileFailure(const std::string& path, bool forWrite)
{
    if (path.empty())
        return TFR_NONE;
    // Opened as the transfer opens it: a download creates its file, so the check creates it too and
    // leaves an empty file only where none stood (removed again at once).
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const int fd = ::open(path.c_str(), forWrite ? (O_WRONLY | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC), 0644);
    if (fd < 0)
        return errno == ENOENT && !forWrite ? TFR_FILE_GONE : TaskFailDetail::ReasonOfErrno(errno);
    ::close(fd);
    if (forWrite && !existed)
        ::unlink(path.c_str());
    return TFR_NONE;
}

TaskFailReason TransferFailure(tagTaskInfo& info, const std::string& localPath, bool forWrite)
{
    if (info.GetTaskState() & STATUS_DISK_FULL)
        return TFR_DISK_FULL;
    if (const TaskFailReason local = LocalFileFailure(localPath, forWrite); local != TFR_NONE)
        return local;
    // The answer is an error code as decimal text, or the server's reply, which names its result code.
    const std::string answer = info.GetResponse();
    const size_t named = answer.find("resultCode=\"");
    const char* text = named == std::string::npos ? answer.c_str() : answer.c_str() + named + 12;
    char* end = nullptr;
    const long code = std::strtol(text, &end, 10);
    const bool whole = named != std::string::npos ? end != text : (!answer.empty() && *end == '\0');
    if (whole && code != 0)
        return TaskFailDetail::ReasonOf(static_cast<int>(code));
    return TFR_NETWORK;
}
