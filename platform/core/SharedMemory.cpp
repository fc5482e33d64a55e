// Named shared memory as files in the user's runtime folder, mapped with mmap. The machine-wide
// /dev/shm would let any other local user create a name first (the names are foreseeable), after which
// the owner can neither create nor trust it and stops; in the runtime folder (mode 0700, checked to be
// the user's own by Folders::RuntimeDir) only the user can make names. The folder is a tmpfs where the
// desktop provides one, so the blocks stay in memory as shm_open's did.
#include "platform/core/SharedMemory.h"

#include "platform/core/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Opens the block's file; never through a link, and only a regular file of this user.
int OpenBlock(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || (flags & O_CREAT))
        return fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

} // namespace

std::string SharedMemory::ObjectName(const std::string& name)
{
    const std::string dir = Folders::Join(Folders::RuntimeDir(), "shm");
    Folders::MakePrivateDir(dir);
    std::string file;
    for (char c : name)
        file += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    return Folders::Join(dir, file);
}

bool SharedMemory::Map(int fd, size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return false;
    m_data = p;
    m_size = size;
    return true;
}

bool SharedMemory::Create(const std::string& name, size_t size)
{
    Close();
    if (size == 0)
        return false;
    const std::string path = ObjectName(name);
    int fd = OpenBlock(path, O_CREAT | O_EXCL);
    if (fd >= 0) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            unlink(path.c_str());
            return false;
        }
        m_createdNew = true;
        return Map(fd, size);
    }
    if (errno != EEXIST)
        return false;
    fd = OpenBlock(path, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    // A creator between open and ftruncate shows size 0: wait briefly for it.
    for (int i = 0; i < 100 && fstat(fd, &st) == 0 && st.st_size == 0; ++i)
        usleep(1000);
    if (static_cast<size_t>(st.st_size) < size) {
        close(fd);
        return false;
    }
    m_createdNew = false;
    return Map(fd, static_cast<size_t>(st.st_size));
}

bool SharedMemory::Open(const std::string& name)
{
    Close();
    const int fd = OpenBlock(ObjectName(name), 0);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size == 0) {
        close(fd);
        return false;
    }
    m_createdNew = false;
    return Map(fd, static_cast<size_t>(st.st_size));
}

void SharedMemory::Close()
{
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

void SharedMemory::Unlink(const std::string& name)
{
    unlink(ObjectName(name).c_str());
}

} // namespace plat
