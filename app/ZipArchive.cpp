// Zip archives over minizip (ZipArchive.h).
#include "app/ZipArchive.h"

#include "platform/core/Folders.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Packs a folder tree into a zip archive and unpacks one below a destination folder. Packing goes
// from ZipFolder into the recursive Walk, which hands each regular file to AddFile and stops at
// the first failure. Unpacking goes the other way: UnzipFile steps through the entries and
// ExtractCurrent turns each name into checked parts, opens the folders one by one from the
// destination's descriptor, then writes the file. A failed entry there does not stop the rest.
constexpr size_t kChunk = 64 * 1024;

// Owns one descriptor and closes it on every return path; a negative value means none. Copying is
// deleted because two owners would close the same number twice.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(int fd)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
        return *this;
    }
    int get() const { return m_fd; }
    // Gives the descriptor to the caller, who must close it; the destructor then finds -1 and does
    // nothing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The archive being written, so that a walk over the folder that holds it leaves it out.
struct SelfId
{
    dev_t dev = 0;
    ino_t ino = 0;
};

// Sorted so that the order of the entries does not depend on the order in which the file system
// lists them.
std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names = plat::Folders::Names(folder);
    std::sort(names.begin(), names.end());
    return names;
}

zip_fileinfo InfoOf(const struct stat& st)
{
    zip_fileinfo info{};
    tm local{};
    const time_t when = st.st_mtime;
    localtime_r(&when, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // struct tm counts years from 1900, while minizip also takes the full year; the month stays 0
    // to 11 in both.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    // The upper 16 bits of the external attributes hold the Unix mode: a regular file with mode
    // 0644 has st_mode 0x81A4 and is stored as 0x81A40000.
    info.external_fa = static_cast<uLong>(st.st_mode & 0xFFFF) << 16;
    return info;
}

bool AddFile(zipFile zip, const std::string& path, const std::string& name, const struct stat& st)
{
    // Opened before the entry is begun, so a file that cannot be opened leaves no entry in the
    // archive.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    const zip_fileinfo info = InfoOf(st);
    // The zip64 form has to be chosen before any data is written, so the size from the earlier
    // stat decides: 0xFFFFFFFF bytes and above need it.
    const int zip64 = st.st_size >= 0xFFFFFFFFLL ? 1 : 0;
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK)
        return false;
    std::vector<char> buf(kChunk);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (zipWriteInFileInZip(zip, buf.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    // The close comes first in the condition so that the entry is also ended after a read or write
    // error.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

// Adds the entries of folder, then those of its subfolders, naming each by what follows root in
// its path. root therefore stays the same through the recursion while folder changes.
bool Walk(zipFile zip, const std::string& folder, const std::string& root, const SelfId& self)
{
    for (const std::string& name : SortedEntries(folder)) {
        const std::string path = plat::Folders::Join(folder, name);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            return false;
        const std::string entry = GetPathRemainder(root, path);
        if (S_ISDIR(st.st_mode)) {
            const zip_fileinfo info = InfoOf(st);
            // A folder is an entry without data whose name ends in '/'. It is written before its
            // contents, and the recursion runs only if that worked.
            if (zipOpenNewFileInZip(zip, (entry + "/").c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0,
                                    0) != ZIP_OK ||
                zipCloseFileInZip(zip) != ZIP_OK || !Walk(zip, path, root, self))
                return false;
            continue;
        }
        // Pipes, sockets and devices are left out, since opening or reading one could block.
        // Device and inode together identify the archive itself, by whatever path the walk reaches
        // it.
        if (!S_ISREG(st.st_mode) || (st.st_dev == self.dev && st.st_ino == self.ino))
            continue;
        // A log file another process holds open for a moment may refuse to be read: ten tries.
        bool added = false;
        // Pauses come only between tries, so a file that keeps failing costs nine of them, 4.5
        // seconds, before the whole walk fails.
        for (int attempt = 0; attempt < 10 && !added; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            added = AddFile(zip, path, entry, st);
        }
        if (!added)
            return false;
    }
    return true;
}

// The entry name as relative parts, or empty when it must not be written: a ".." part, an absolute
// path or a drive letter would place it outside the destination.
std::vector<std::string> SafeParts(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    std::vector<std::string> parts;
    if (name.empty() || name[0] == '/' || (name.size() >= 2 && name[1] == ':'))
        return parts;
    size_t start = 0;
    // "a\b/./c" gives a, b and c: empty and "." parts are dropped. The bound includes name.size()
    // so that a start just behind a final '/' yields one last empty part.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
            return {};
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Opens (making it when asked) each folder of parts below dirFd without following a symbolic link.
int OpenFolderChain(int dirFd, const std::vector<std::string>& parts, size_t count)
{
    // A duplicate, because the Fd closes what it holds and dirFd must stay open for the caller's
    // next entry.
    Fd current(dup(dirFd));
    for (size_t i = 0; i < count && current.get() >= 0; ++i) {
        // An existing name is accepted here whatever it is; the openat below then fails if it is a
        // file or a symbolic link.
        if (mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
            return -1;
        // The new folder is opened relative to the old descriptor before the assignment closes
        // that one. A failure stores -1, which ends the loop and is returned.
        current = openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return current.release();
}

bool ExtractCurrent(unzFile zip, int destFd)
{
    unz_file_info64 info{};
    char name[4096];
    // A name of 4096 bytes or more would not fit with its terminator, so the entry is refused
    // instead of being used cut short.
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof(name))
        return false;
    const std::vector<std::string> parts = SafeParts(name);
    if (parts.empty())
        return false;
    const std::string raw = name;
    const bool folder = raw.back() == '/' || raw.back() == '\\';
    // For "a/b/c.txt" the chain covers a and b, and for "a/b/" it covers both parts, which
    // completes a folder entry.
    Fd parent(OpenFolderChain(destFd, parts, folder ? parts.size() : parts.size() - 1));
    if (parent.get() < 0 || folder)
        return parent.get() >= 0;
    Fd out(openat(parent.get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  0644));
    if (out.get() < 0 || unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    std::vector<char> buf(kChunk);
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buf.data(), static_cast<unsigned>(buf.size()));
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A short write counts as a failure too, as on a full disk.
        if (write(out.get(), buf.data(), static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    // Closing also checks the CRC once all the data was read, so damaged contents make the entry
    // fail here.
    return unzCloseCurrentFile(zip) == UNZ_OK && ok;
}

} // namespace

void CreateParentDirs(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // An existing path already has its parents, and a slash at position 0 leaves only the root
    // above it.
    if (slash == std::string::npos || slash == 0 || access(path.c_str(), F_OK) == 0)
        return;
    plat::Folders::MakeDirs(path.substr(0, slash));
}

std::string GetPathRemainder(const std::string& base, const std::string& path)
{
    // Only lengths are compared: base "/a/b/" and path "/a/b/c.txt" give "c.txt", but base's
    // characters are not checked against path.
    return path.size() > base.size() ? path.substr(base.size()) : std::string();
}

bool ZipFolder(const std::string& zipFile, const std::string& folder)
{
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    CreateParentDirs(zipFile);
    // The stat above fails for an empty path, so back() has a character to read here.
    const std::string root = folder.back() == '/' ? folder : folder + "/";
    ::zipFile zip = zipOpen64(zipFile.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    SelfId self;
    // Only now does the archive exist and have an inode; the walk needs it when the archive lies
    // inside the folder being packed.
    if (stat(zipFile.c_str(), &st) == 0)
        self = {st.st_dev, st.st_ino};
    const bool walked = Walk(zip, root, root, self);
    return zipClose(zip, nullptr) == ZIP_OK && walked;
}

bool AddFolderToZip(zipFile zip, const std::string& folder, const std::string& root)
{
    // The zero id stands for no archive to leave out, as the caller passes only an open handle.
    return Walk(zip, folder, root, SelfId{});
}

bool UnzipFile(const std::string& zipFile, const std::string& destDir)
{
    if (access(zipFile.c_str(), F_OK) != 0)
        return false;
    unzFile zip = unzOpen64(zipFile.c_str());
    if (!zip)
        return false;
    unz_global_info64 global{};
    plat::Folders::MakeDirs(destDir);
    Fd dest(open(destDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dest.get() >= 0 && unzGetGlobalInfo64(zip, &global) == UNZ_OK) {
        for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
            // The entry count comes from the archive itself, so a failed move ends the loop early.
            if ((i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) != UNZ_OK)
                break;
            ExtractCurrent(zip, dest.get());
        }
    }
    return unzClose(zip) == UNZ_OK;
}
