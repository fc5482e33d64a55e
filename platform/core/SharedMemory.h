// Named shared memory between processes of one user: a file in the user's runtime folder mapped
// read-write, where no other user can take a name first. The stand-in for named file mappings; pair it
// with a NamedMutex where writers must exclude each other.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

class SharedMemory
{
public:
    SharedMemory() = default;
    ~SharedMemory() { Close(); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the named block, creating it with `size` zero bytes when it does not exist.
    // An existing block keeps its size (it must be at least `size`). Returns false on failure.
    bool Create(const std::string& name, size_t size);
    // Opens an existing block; fails when nobody created it.
    bool Open(const std::string& name);
    void Close();

    void* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // True when the last Create made the block (false when it already existed).
    bool CreatedNew() const { return m_createdNew; }

    // Removes the name; mappings that are open stay valid until closed.
    static void Unlink(const std::string& name);
    // The file of a block in the runtime folder's "shm" folder: '/' and '\' made '_'.
    static std::string ObjectName(const std::string& name);

private:
    bool Map(int fd, size_t size);

    void* m_data = nullptr;
    size_t m_size = 0;
    bool m_createdNew = false;
};

} // namespace plat
