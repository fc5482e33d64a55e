// The local cloud's notion of "now": wall-clock seconds, which a unit test may pin or move so that
// token expiry and time stamps are checked without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace localcloud {

class CClock
{
public:
    // Unix seconds; the pinned value when one is set.
    int64_t Now() const;
    void Pin(int64_t seconds) { m_pinned = seconds; }
    void Advance(int64_t seconds) { m_pinned = Now() + seconds; }

    // "%04d%02d%02d%02d%02d%02d" in UTC: the stamp form the records carry.
    static std::string Stamp(int64_t seconds);
    // "%04d%02d%02d" in UTC: the date part of generated ids.
    static std::string Date(int64_t seconds);

private:
    std::atomic<int64_t> m_pinned{0};
};

} // namespace localcloud
