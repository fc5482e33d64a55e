// A stream over bytes in memory (SHCreateMemStream): what a browser keeps a view's state in.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/Stream.h"

#include <vector>

class CMemStream : public CComObject<CMemStream, IStream>
{
public:
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT Commit(DWORD flags) override;

    // The bytes written so far (the host stores them when the stream is released).
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    bool Assign(const uint8_t* data, size_t size);

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};
