// Read-only whole-file mapping (see MappedFile.h).
#include "inc/toolsHelp/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a regular file, maps it whole and read-only, and undoes both steps in the destructor. A
// failed MapFile can leave its descriptor in m_fd, which the destructor then closes. The returned
// pointer is valid only while the object lives.
CMappedFile::~CMappedFile()
{
    if (m_view)
        ::munmap(m_view, m_length);
    if (m_fd >= 0)
        ::close(m_fd);
}

const unsigned char* CMappedFile::MapFile(const char* path, int64_t& size)
{
    // One object serves one file: once a view exists, a further call returns null and keeps it.
    if (!path || m_view)
        return nullptr;
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return nullptr;
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    size = st.st_size;
    if (st.st_size == 0)
        return nullptr; // nothing to map, as with an empty file mapping
    void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (view == MAP_FAILED)
        return nullptr;
    m_view = view;
    m_length = static_cast<size_t>(st.st_size);
    return static_cast<const unsigned char*>(m_view);
}
