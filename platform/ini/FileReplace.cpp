/*
 * Replaces a file's contents in one step by writing a temporary sibling and renaming it over the
 * target. Write first settles the real target through Target, because the temporary file must lie
 * in the same folder for rename to work as an atomic swap. Errors after the temporary file is
 * opened collect in one variable: the first one is kept, later steps are skipped, and the
 * temporary file is removed.
 */
#include "platform/ini/FileReplace.h"

#include "platform/core/FileIo.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    return std::string(cwd) + "/" + path;
}

// A name no other writer picks: pid, a process-wide counter and the clock.
std::string TempName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // "/d/a.ini" gives "/d/.a.ini.tmp<pid>-<counter>-<ticks>": the same folder, and hidden by the
    // leading dot.
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".tmp" + std::to_string(getpid()) +
           "-" + std::to_string(counter++) + "-" + std::to_string(ticks & 0xFFFFFF);
}

} // namespace

std::string FileReplace::Target(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    // Not there yet: its folder resolved, so that the name stays the same once the file exists.
    const std::string absolute = Absolute(path);
    // For a new "/a.ini" slash is 0 and the folder would come out empty, so "/" stands in; the
    // return below then avoids "//a.ini".
    const size_t slash = absolute.rfind('/');
    const std::string folder = slash == 0 ? "/" : absolute.substr(0, slash);
    if (!realpath(folder.c_str(), resolved))
        return absolute;
    const std::string dir = resolved;
    return (dir == "/" ? "" : dir) + absolute.substr(slash);
}

int FileReplace::Write(const std::string& path, std::string_view data)
{
    const std::string target = Target(path);
    struct stat old
    {
    };
    const bool exists = stat(target.c_str(), &old) == 0;

    std::string temp;
    int fd = -1;
    // O_EXCL makes open fail on a name already taken. Only that case draws a new name; other
    // errors return at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempName(target);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;

    int err = plat::WriteAll(fd, data);
    // The umask narrowed the mode given to open, so the old file's permission bits are set
    // explicitly.
    if (!err && exists && fchmod(fd, old.st_mode & 07777) != 0)
        err = errno;
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (!err && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(temp.c_str());
        return err;
    }
    // The rename itself must reach the disk too.
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

} // namespace plat
