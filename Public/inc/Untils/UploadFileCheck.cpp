// The upload windows' checks of a local file (UploadFileCheck.h).
#include "Public/inc/Untils/UploadFileCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadUploadFileSize(const std::string& path, uint64_t& size)
{
    struct stat st;
    // stat follows links, so a link to a regular file gives the target's size. When this fails,
    // size is left untouched.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool IsFileInUse(const std::string& path, bool exclusive)
{
    // Without O_NONBLOCK, opening a FIFO would wait until a writer appears.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    int rc;
    do {
        // LOCK_NB makes a conflicting lock fail at once instead of waiting for it. Only an
        // interrupted call is repeated; any other failure counts as in use.
        rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool inUse = rc != 0;
    // Closing the probe's descriptor drops its lock.
    ::close(fd);
    return inUse;
}

bool IsForbidSuffix(const std::string& path, const std::string& filter)
{
    const size_t slash = path.rfind('/');
    // The suffix is sought in the last path part alone, so the dot in "/a.b/c" does not count.
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view suffix = name.substr(dot);
    constexpr std::string_view kSeparators = ";,| \t\r\n";
    // Runs of separators are skipped whole, so no empty entry arises. For ".tmp; .bak" the entries
    // start at 0 and 6, and the missing separator after the last one ends the loop.
    for (size_t start = filter.find_first_not_of(kSeparators); start != std::string::npos;) {
        const size_t end = filter.find_first_of(kSeparators, start);
        const std::string_view entry =
            std::string_view(filter).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry == suffix)
            return true;
        start = end == std::string::npos ? end : filter.find_first_not_of(kSeparators, end);
    }
    return false;
}

UploadItemKind ClassifyUploadItem(const std::string& path, bool unreadableFirst)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool dotName = !name.empty() && name[0] == '.';
    // Decided from the name alone, before the disk is touched; with unreadableFirst the same test
    // waits until lstat has succeeded.
    if (dotName && !unreadableFirst)
        return UploadItemKind::Hidden;
    struct stat st;
    // lstat describes a link itself, which is what lets the branch below tell links from their
    // targets.
    if (::lstat(path.c_str(), &st) != 0)
        return UploadItemKind::Unreadable;
    if (dotName)
        return UploadItemKind::Hidden;
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        // A second look, this time through the link. A broken link fails here and ends up as
        // System, not Unreadable.
        if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
            return UploadItemKind::File;
        return UploadItemKind::System;
    }
    if (S_ISDIR(st.st_mode))
        return UploadItemKind::Folder;
    return S_ISREG(st.st_mode) ? UploadItemKind::File : UploadItemKind::System;
}
