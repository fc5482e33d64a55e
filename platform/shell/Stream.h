// Byte streams: the browser's view-state stream that a view writes and reads back. The few operations
// the views use; SHCreateMemStream gives one in memory.
#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);

struct ISequentialStream : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("0C733A30-2A1C-11CE-ADE5-00AA0044773D");
    // S_FALSE when fewer bytes than asked were left.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream
{
    using Base = ISequentialStream;
    static constexpr IID kIid = MakeGuid("0000000C-0000-0000-C000-000000000046");
    virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;

protected:
    ~IStream() = default;
};
inline constexpr const IID& IID_IStream = IStream::kIid;

// A stream over a copy of data (may be null with size 0), positioned at its start; null when memory
// runs out. The caller owns the reference.
IStream* SHCreateMemStream(const uint8_t* data, UINT size);
