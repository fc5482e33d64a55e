// Wall clock and time stamps of the local cloud.
#include "localcloud/store/Clock.h"

#include <cstdio>
#include <ctime>

namespace localcloud {

int64_t CClock::Now() const
{
    // Loaded once, so the test against 0 and the value returned agree even if another thread pins
    // meanwhile; 0 means no pin.
    const int64_t pinned = m_pinned.load();
    return pinned != 0 ? pinned : static_cast<int64_t>(std::time(nullptr));
}

std::string CClock::Stamp(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0: second 0 gives "19700101000000", and Date keeps
    // its first eight characters.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string CClock::Date(int64_t seconds)
{
    return Stamp(seconds).substr(0, 8);
}

} // namespace localcloud
