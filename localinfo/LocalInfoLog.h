// CLocalInfoLog: the file writer a machine report goes through. Text arrives as UTF-16 and is written
// in the "ANSI code page" (plat::TextCodec; UTF-8 by default) with CRLF line ends and no byte-order
// mark. The file is opened for each operation and closed after it; a file that has reached 2 MiB is
// moved aside to its UTC time-stamp name before the next operation writes.
//
// Each operation is all or nothing: it is written with the file held by this writer alone (an
// exclusive flock; another writer's operation is dropped meanwhile), and when a write fails the file is
// cut back to where the operation began, so a full disk leaves no half line or half group behind.
#pragma once

#include "InfoMaps.h"

#include <mutex>
#include <string>
#include <string_view>

class CLocalInfoLog
{
public:
    // 0x200000: a report file at or above this size is rotated before the next operation.
    static constexpr long long kRotateSize = 2097152;

    // path is UTF-8; an empty one becomes "LocalInfoLog.log" beside the host executable at the
    // first write.
    explicit CLocalInfoLog(std::string path);
    CLocalInfoLog(const CLocalInfoLog&) = delete;
    CLocalInfoLog& operator=(const CLocalInfoLog&) = delete;

    // Each returns 0 when its text is in the file, else the errno of what stopped it (the folder is
    // missing or closed to us, another writer holds the file, a rotation failed, the disk is full).
    int WriteLine(std::u16string_view text);
    int WriteGroups(const InfoGroupMap& groups);
    int WriteGroups(const ProcessGroupMap& groups);

    // Moves the file at path, within its folder, to "<UTC yyyymmddhhmmss><milliseconds as 6 digits>
    // <its own name>", never over an existing file. 0 when moved or when there is no file.
    static int Rotate(const std::string& path);

    const std::string& Path() const { return m_path; }

private:
    int CheckRotate(const std::string& path) const;
    int OpenForAppend();
    int WriteText(std::u16string_view text);
    template <class Groups> int WriteGroupsOf(const Groups& groups);

    std::string m_path;
    std::mutex m_lock;
};
