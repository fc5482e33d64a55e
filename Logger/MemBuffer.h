// The shared memory under a ring: one named POSIX shared-memory block mapped read-write. Base of
// CMemWriter; the log writer creates the block, writers open it.
#pragma once

#include "platform/core/SharedMemory.h"

#include <cstddef>

namespace XLOGGER {

class CMemBuffer
{
public:
    CMemBuffer() = default;
    virtual ~CMemBuffer() = default;
    CMemBuffer(const CMemBuffer&) = delete;
    CMemBuffer& operator=(const CMemBuffer&) = delete;

    // Creates (or opens) the named block of at least `size` bytes. 1 done, 0 failed or already mapped.
    int Create(const char* name, size_t size);
    // Opens a block someone else created; it must hold at least `size` bytes. 1 done, 0 failed.
    int Open(const char* name, size_t size);
    // Unmaps the view. Always 1.
    int Release();

    unsigned char* View() const { return static_cast<unsigned char*>(m_mapping.Data()); }
    bool CreatedNew() const { return m_mapping.CreatedNew(); }

private:
    plat::SharedMemory m_mapping;
};

} // namespace XLOGGER
