// CTaskFile: the transfers' access to a transfer record's local file. Every access goes through the
// record's file lock and its current descriptor, because the owner may close the file at any moment
// (a cancel closes it under that lock) and a stale descriptor number could by then name another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct tagTaskInfo;

class CTaskFile
{
public:
    // Bytes read at offset (0 at the end), or -1 (closed file or read error; errno kept).
    static ssize_t ReadAt(tagTaskInfo* task, char* buffer, size_t length, uint64_t offset);
    // Writes every byte at offset; false on failure (errno kept, ENOSPC for a full disk).
    static bool WriteAt(tagTaskInfo* task, const char* data, size_t length, uint64_t offset);
    // Size of the file, -1 when it is closed.
    static int64_t Size(tagTaskInfo* task);
    // Cuts the file at length; false when it is closed or cannot be cut.
    static bool Truncate(tagTaskInfo* task, uint64_t length);
    static bool IsOpen(tagTaskInfo* task);
    // Replaces the record's file by another descriptor (closing the current one).
    static void Replace(tagTaskInfo* task, int fd);

    // Bytes per piece for a size setting in kilobytes (64 when the setting is not positive).
    static size_t PieceSize(int kilobytes);
};
