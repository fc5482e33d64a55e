#include "platform/core/SharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::string SharedMemory::ObjectName(const std::string& name)
{
    std::string out = "/tansy." + std::to_string(geteuid()) + ".";
    for (char c : name)
        out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    return out;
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
    const std::string obj = ObjectName(name);
    int fd = shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            shm_unlink(obj.c_str());
            return false;
        }
        m_createdNew = true;
        return Map(fd, size);
    }
    if (errno != EEXIST)
        return false;
    fd = shm_open(obj.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    // A creator between shm_open and ftruncate shows size 0: wait briefly for it.
    for (int i = 0; i < 100 && fstat(fd, &st) == 0 && st.st_size == 0; ++i)
        usleep(1000);
    if (st.st_uid != geteuid() || static_cast<size_t>(st.st_size) < size) {
        close(fd);
        return false;
    }
    m_createdNew = false;
    return Map(fd, static_cast<size_t>(st.st_size));
}

bool SharedMemory::Open(const std::string& name)
{
    Close();
    const int fd = shm_open(ObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size == 0 || st.st_uid != geteuid()) {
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

void SharedMemory::Unlink(const std::string& name) { shm_unlink(ObjectName(name).c_str()); }

} // namespace plat
