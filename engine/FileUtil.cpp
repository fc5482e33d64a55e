// File and folder helpers of the engine over POSIX calls.
#include "engine/FileUtil.h"

#include "engine/StringUtil.h"
#include "platform/core/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void FillFromStatx(const struct statx& sx, tagFileAttributes& attrs)
{
    attrs.bDirectory = S_ISDIR(sx.stx_mode);
    // The kernel answers a statx request with the fields it has, so asking for the birth time does
    // not mean getting it; stx_mask tells whether stx_btime was filled.
    attrs.nCreationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    attrs.nLastAccessTime = sx.stx_atime.tv_sec;
    attrs.nLastWriteTime = sx.stx_mtime.tv_sec;
    attrs.nFileSize = attrs.bDirectory ? 0 : sx.stx_size;
}

std::string WithoutTrailingSlashes(std::string path)
{
    // The length check keeps the root: "/a//" becomes "/a", but "/" stays "/" instead of turning
    // into an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

int GetFileAttributesRetry(const std::string& path, tagFileAttributes& attrs)
{
    attrs = tagFileAttributes{};
    struct statx sx
    {
    };
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return 0;
    FillFromStatx(sx, attrs);
    return 1;
}

int64_t GetFileSize64(const std::string& path)
{
    tagFileAttributes attrs;
    if (!GetFileAttributesRetry(path, attrs))
        return 0;
    // A folder gives 0 too, because FillFromStatx does not pass on the size of a directory.
    return static_cast<int64_t>(attrs.nFileSize);
}

std::string GetFileModifyTime(const std::string& path)
{
    // Non-blocking, so that a FIFO in a sync folder cannot hold the engine up.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st
    {
    };
    // The open followed symbolic links, so this is the time of a link's target, whereas
    // GetFileAttributesRetry describes the link itself.
    const bool ok = fstat(fd, &st) == 0;
    close(fd);
    return ok ? FormatTimeStamp(st.st_mtim.tv_sec, true) : std::string();
}

int CreateParentDir(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return 0; // a bare name lies in the current folder, which exists
    // The slash is kept in the substring so that "/a" yields "/" and not an empty string;
    // "/a/b.txt" yields "/a/", then "/a".
    const std::string folder = WithoutTrailingSlashes(path.substr(0, slash + 1));
    struct stat st
    {
    };
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return mkdir(folder.c_str(), 0777) == 0 ? 0 : -1;
}

int CreateDirectoryRecursive(const std::string& rawPath)
{
    const std::string path = WithoutTrailingSlashes(rawPath);
    if (path.empty())
        return 0;
    if (mkdir(path.c_str(), 0777) == 0)
        return 1;
    if (errno != ENOENT)
        return 0; // exists already, or cannot be made whatever its parents do
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    // ENOENT meant that a parent is missing, so the parents are made first, from the top down. For
    // "/a/b/c" with only "/a" present, the inner call makes "/a/b" and returns 1, then the mkdir
    // below makes "c".
    if (CreateDirectoryRecursive(path.substr(0, slash)) != 1)
        return 0;
    return mkdir(path.c_str(), 0777) == 0 ? 1 : 0;
}

std::string MakeTempDir(const std::string& word)
{
    const std::string dir = plat::Folders::Join(plat::Folders::TempDir(), word) + "/";
    mkdir(dir.c_str(), 0700);
    return dir;
}

std::string MakeTempFileName(const std::string& word, const std::string& name)
{
    return MakeTempDir(word) + FormatTimeStamp(std::time(nullptr), false) + "_" + name;
}
