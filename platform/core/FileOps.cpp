#include "platform/core/FileOps.h"

#include "platform/core/FileIo.h"
#include "platform/core/Folders.h"
#include "platform/core/TextUtil.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

int Errno(int fallback = EIO)
{
    return errno ? errno : fallback;
}

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Closes now, so that a failing close (a late write error) is seen.
    int Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : Errno();
    }

private:
    int m_fd;
};

bool RenameFlagUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

int RenameFallback(const std::string& from, const std::string& to)
{
    struct stat st = {};
    if (::lstat(from.c_str(), &st) != 0)
        return Errno();
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0)
            return Errno();
        if (::unlink(from.c_str()) != 0) {
            const int error = Errno();
            ::unlink(to.c_str());
            return error;
        }
        return 0;
    }
    // mkdir claims the name; renaming a folder onto an empty folder replaces only that one.
    if (::mkdir(to.c_str(), 0700) != 0)
        return Errno();
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = Errno();
        ::rmdir(to.c_str());
        return error;
    }
    return 0;
}

int CopyBytes(int in, int out, off_t size)
{
    off_t done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0)
            break; // the file shrank meanwhile
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return Errno();
        break; // the plain loop below copies what is left
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Errno();
        if (n == 0)
            return 0;
        if (int error = WriteAll(out, std::string_view(buffer, static_cast<size_t>(n))))
            return error;
    }
}

// Percent-escapes a path as the Trash's info files want it: everything but unreserved
// characters and '/'.
std::string EscapePath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return Folders::Join(cwd, path);
}

// The top folder of the mount that holds path: the highest ancestor on the same device.
std::string MountTop(const std::string& path, dev_t device)
{
    std::string top = Parent(path);
    while (top != "/") {
        const std::string up = Parent(top);
        struct stat st = {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// A folder that only we may enter, not a link: the Trash a volume offers us.
bool IsPrivateDir(const std::string& path)
{
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0077) == 0;
}

// The Trash folder for an item on the given device, made when missing; empty when the volume has none.
std::string TrashFor(const std::string& item, dev_t device)
{
    const std::string home = Folders::Join(Folders::DataDir(), "Trash");
    Folders::MakeDirs(home, 0700);
    struct stat st = {};
    if (::stat(home.c_str(), &st) == 0 && st.st_dev == device)
        return home;

    const std::string top = MountTop(item, device);
    const std::string uid = std::to_string(::getuid());
    const std::string shared = Folders::Join(top, ".Trash");
    struct stat sharedSt = {};
    if (::lstat(shared.c_str(), &sharedSt) == 0 && S_ISDIR(sharedSt.st_mode) &&
        (sharedSt.st_mode & S_ISVTX)) {
        const std::string mine = Folders::Join(shared, uid);
        ::mkdir(mine.c_str(), 0700);
        if (IsPrivateDir(mine))
            return mine;
    }
    const std::string own = Folders::Join(top, ".Trash-" + uid);
    ::mkdir(own.c_str(), 0700);
    return IsPrivateDir(own) ? own : std::string();
}

std::string DeletionDate()
{
    const time_t now = ::time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

constexpr char kInfoEnding[] = ".trashinfo";
// Longer than this after its first dot, a name's ending is no extension but part of the name.
constexpr size_t kLongestSuffix = 32;

// The i-th candidate name for an item in the Trash: "a.txt", "a.2.txt", "a.3.txt", ... Its info file's
// name (+ ".trashinfo") has to fit the file system's limit too: a longer name is cut in its stem.
std::string TrashName(const std::string& base, int i)
{
    const size_t dot = base.find('.', 1);
    std::string suffix = dot == std::string::npos ? "" : base.substr(dot);
    if (suffix.size() > kLongestSuffix)
        suffix.clear();
    const std::string number = i == 1 ? "" : "." + std::to_string(i);
    return FitName(base.substr(0, base.size() - suffix.size()), number + suffix,
                   kNameMaxBytes - (sizeof(kInfoEnding) - 1));
}

// Writes the info file under a name claimed with O_EXCL; EEXIST when the name is taken.
int WriteTrashInfo(const std::string& infoPath, const std::string& item)
{
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Errno();
    Fd file(fd);
    int error =
        WriteAll(fd, "[Trash Info]\nPath=" + EscapePath(item) + "\nDeletionDate=" + DeletionDate() + "\n");
    if (!error)
        error = file.Close();
    if (error)
        ::unlink(infoPath.c_str());
    return error;
}

} // namespace

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = Errno();
    return RenameFlagUnsupported(error) ? RenameFallback(from, to) : error;
}

int CopyFileNoReplace(const std::string& from, const std::string& to)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return Errno();
    struct stat st = {};
    if (::fstat(in.Get(), &st) != 0)
        return Errno();
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        return Errno();

    const timespec times[2] = {st.st_atim, st.st_mtim};
    int error = CopyBytes(in.Get(), out.Get(), st.st_size);
    if (!error && ::fchmod(out.Get(), st.st_mode & 0777) != 0)
        error = Errno();
    if (!error && ::futimens(out.Get(), times) != 0)
        error = Errno();
    if (!error && ::fsync(out.Get()) != 0)
        error = Errno();
    if (!error)
        error = out.Close();
    if (error)
        ::unlink(to.c_str());
    return error;
}

int ReplaceFile(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Errno();
}

int MoveToTrash(const std::string& path, std::string* trashedAs)
{
    const std::string item = Absolute(path);
    struct stat st = {};
    if (::lstat(item.c_str(), &st) != 0)
        return Errno();
    const std::string trash = TrashFor(item, st.st_dev);
    if (trash.empty())
        return EXDEV;
    const std::string files = Folders::Join(trash, "files");
    const std::string info = Folders::Join(trash, "info");
    if (!Folders::MakeDirs(files, 0700) || !Folders::MakeDirs(info, 0700))
        return Errno(EACCES);

    // The info file is written first, so that a crash never leaves an item the Trash cannot restore.
    const std::string base = BaseName(item);
    for (int i = 1; i < 10000; ++i) {
        const std::string name = TrashName(base, i);
        const std::string infoPath = Folders::Join(info, name + kInfoEnding);
        int error = WriteTrashInfo(infoPath, item);
        if (error == EEXIST)
            continue;
        if (error)
            return error;
        const std::string target = Folders::Join(files, name);
        error = RenameNoReplace(item, target);
        if (error) {
            ::unlink(infoPath.c_str());
            if (error == EEXIST)
                continue; // a stray entry without an info file holds the name
            return error;
        }
        if (trashedAs)
            *trashedAs = target;
        return 0;
    }
    return EEXIST;
}

} // namespace plat
