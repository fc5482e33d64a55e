// The change clock: a monotonic millisecond count that stamps the tracker's changes and that the file
// filter compares its write list with, so both must read this one clock. Not a time of day.
#pragma once

#include <chrono>
#include <cstdint>

inline int64_t GetChangeClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
