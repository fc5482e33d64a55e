// Byte layout of the shared-memory ring between the logging library (writers) and the log writer
// program (the reader). Both sides compile this header; the layout is fixed and little-endian, so it
// holds no pointers, no wchar_t and nothing whose size depends on the compiler.
//
//   offset 0   u16 read index   slot last taken by the reader, 65535 while nothing was read
//   offset 2   u16 write index  slot last filled by a writer, 65535 while nothing was written
//   offset 4   u32 spare word   0; no use by writers
//   offset 8   42 bytes         the reader's
//   offset 50  1500 slots of 5124 bytes: u32 byte count n (<= 5120), then n bytes of record
//
// A record is a 28-byte head (tagXLogRecordHead) followed by at most 5092 bytes of UTF-8 text
// without a terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace XLOGGER {

constexpr unsigned kRingSlots = 1500;
constexpr unsigned kSlotSize = 5124;
constexpr unsigned kRingHeadSize = 50;
constexpr size_t kRingSize = kRingHeadSize + size_t{kRingSlots} * kSlotSize;
constexpr unsigned kRecordMax = kSlotSize - 4;
constexpr unsigned kTextMax = 5092;
constexpr uint16_t kNoIndex = 65535;

constexpr unsigned kReadIndexOffset = 0;
constexpr unsigned kWriteIndexOffset = 2;
constexpr unsigned kSpareOffset = 4;

// Names of the objects that go with a ring named N: the mapping is N itself.
constexpr const char* kWriteMutexSuffix = "_XLOGGER_WRITE_EVENT"; // a mutex despite the name
constexpr const char* kReadEventSuffix = "_XLOGGER_READ_EVENT";

// Local time of a write, field for field as the ring's readers expect it.
struct tagXLogTime
{
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

struct tagXLogRecordHead
{
    tagXLogTime time;
    uint32_t processId;
    uint32_t threadId;
    uint32_t level;
};

static_assert(sizeof(tagXLogTime) == 16);
static_assert(sizeof(tagXLogRecordHead) == 28);
static_assert(sizeof(tagXLogRecordHead) + kTextMax == kRecordMax);
static_assert(kRingSize == 7686050);

inline constexpr size_t SlotOffset(unsigned slot)
{
    return kRingHeadSize + size_t{slot} * kSlotSize;
}

} // namespace XLOGGER
