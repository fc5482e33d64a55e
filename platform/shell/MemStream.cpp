// The memory stream.
#include "platform/shell/MemStream.h"

#include <cstring>
#include <limits>

namespace {

constexpr uint64_t kMaxStream = uint64_t(1) << 31; // a view state is a few bytes; refuse the absurd

} // namespace

// Replaces the whole content and rewinds to the start. Null data is accepted only with size 0,
// which leaves an empty stream. A refusal leaves the old bytes and position as they were.
bool CMemStream::Assign(const uint8_t* data, size_t size)
{
    if (size > kMaxStream || (size && !data))
        return false;
    m_bytes.assign(data, data + size);
    m_position = 0;
    return true;
}

HRESULT CMemStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (!buffer && size)
        return E_POINTER;
    // Seek and a shrinking SetSize can leave the position past the end; the unsigned subtraction
    // would then wrap, so such a read gets 0 bytes.
    const size_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const size_t n = std::min<size_t>(size, left);
    if (n)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read)
        *read = static_cast<ULONG>(n);
    // A short read still delivers what there is: with 10 bytes, position 8 and size 4, it copies 2
    // and returns S_FALSE.
    return n == size ? S_OK : S_FALSE;
}

HRESULT CMemStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    if (!buffer && size)
        return E_POINTER;
    if (m_position + size > kMaxStream)
        return STG_E_MEDIUMFULL;
    // A write past the end fills the gap with zeros: 4 bytes, position 6 and size 2 give 8 bytes,
    // with bytes 4 and 5 zero.
    if (m_position + size > m_bytes.size())
        m_bytes.resize(m_position + size);
    if (size)
        std::memcpy(m_bytes.data() + m_position, buffer, size);
    m_position += size;
    if (written)
        *written = size;
    return S_OK;
}

HRESULT CMemStream::Seek(int64_t move, DWORD origin, uint64_t* position)
{
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<int64_t>(m_position);
    else if (origin == STREAM_SEEK_END)
        base = static_cast<int64_t>(m_bytes.size());
    else if (origin != STREAM_SEEK_SET)
        return STG_E_INVALIDFUNCTION;
    // The end of the data is no bound here; only a later Write grows the stream.
    if ((move < 0 && base + move < 0) || (move > 0 && static_cast<uint64_t>(base + move) > kMaxStream))
        return STG_E_INVALIDFUNCTION;
    m_position = static_cast<size_t>(base + move);
    if (position)
        *position = m_position;
    return S_OK;
}

HRESULT CMemStream::SetSize(uint64_t size)
{
    if (size > kMaxStream)
        return STG_E_MEDIUMFULL;
    // The position stays put, even when the cut leaves it past the end.
    m_bytes.resize(static_cast<size_t>(size));
    return S_OK;
}

HRESULT CMemStream::Commit(DWORD /*flags*/)
{
    return S_OK;
}

IStream* SHCreateMemStream(const uint8_t* data, UINT size)
{
    CMemStream* stream = nullptr;
    if (FAILED(CreateComObjectRaw(&stream)))
        return nullptr;
    if (!stream->Assign(data, size)) {
        stream->Release();
        return nullptr;
    }
    return stream;
}
