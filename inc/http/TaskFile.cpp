// A transfer record's local file under its lock (see TaskFile.h).
#include "inc/http/TaskFile.h"

#include "inc/http/TaskInfo.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// The transfers' positioned file access: each call takes the record's csFile and tests hFile under
// it, so a concurrent CloseFile cannot slip between the test and the system call. Offsets come
// from the caller and the descriptor's own position stays untouched. The lock covers one call
// only, so the file may be closed between two calls.
constexpr size_t kDefaultPieceKb = 64;

} // namespace

ssize_t CTaskFile::ReadAt(tagTaskInfo* task, char* buffer, size_t length, uint64_t offset)
{
    std::lock_guard lock(task->csFile);
    if (task->hFile == tagTaskInfo::kInvalidFile) {
        errno = EBADF;
        return -1;
    }
    ssize_t n;
    // Only an interrupted call is repeated; a short read is returned as it is, so callers advance
    // by the returned count.
    do {
        n = ::pread(task->hFile, buffer, length, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

bool CTaskFile::WriteAt(tagTaskInfo* task, const char* data, size_t length, uint64_t offset)
{
    std::lock_guard lock(task->csFile);
    if (task->hFile == tagTaskInfo::kInvalidFile) {
        errno = EBADF;
        return false;
    }
    // pwrite may take fewer bytes than asked. A result of 0 counts as failure, otherwise this loop
    // could spin for ever.
    while (length > 0) {
        const ssize_t n = ::pwrite(task->hFile, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

int64_t CTaskFile::Size(tagTaskInfo* task)
{
    std::lock_guard lock(task->csFile);
    struct stat st
    {
    };
    if (task->hFile == tagTaskInfo::kInvalidFile || ::fstat(task->hFile, &st) != 0)
        return -1;
    return st.st_size;
}

bool CTaskFile::Truncate(tagTaskInfo* task, uint64_t length)
{
    std::lock_guard lock(task->csFile);
    return task->hFile != tagTaskInfo::kInvalidFile &&
           ::ftruncate(task->hFile, static_cast<off_t>(length)) == 0;
}

bool CTaskFile::IsOpen(tagTaskInfo* task)
{
    std::lock_guard lock(task->csFile);
    return task->hFile != tagTaskInfo::kInvalidFile;
}

// The record owns fd from here on. CloseFile takes csFile again, which works because the mutex is
// recursive.
void CTaskFile::Replace(tagTaskInfo* task, int fd)
{
    std::lock_guard lock(task->csFile);
    task->CloseFile();
    task->hFile = fd;
}

size_t CTaskFile::PieceSize(int kilobytes)
{
    return (kilobytes > 0 ? static_cast<size_t>(kilobytes) : kDefaultPieceKb) * 1024;
}
