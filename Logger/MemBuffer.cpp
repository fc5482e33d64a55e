/*
 * Maps one named block at a time: while a view exists, Create and Open refuse until Release.
 */
#include "Logger/MemBuffer.h"

namespace XLOGGER {

int CMemBuffer::Create(const char* name, size_t size)
{
    if (View() || !name)
        return 0;
    return m_mapping.Create(name, size) ? 1 : 0;
}

int CMemBuffer::Open(const char* name, size_t size)
{
    if (View() || !name)
        return 0;
    if (!m_mapping.Open(name))
        return 0;
    // A block too small is unmapped again.
    if (m_mapping.Size() < size) {
        m_mapping.Close();
        return 0;
    }
    return 1;
}

int CMemBuffer::Release()
{
    m_mapping.Close();
    return 1;
}

} // namespace XLOGGER
