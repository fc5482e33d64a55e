// Local time as the marketing server writes start and end times ("YYYYmmddHHMMSS"), moved by seconds
// from now: times that are still to come or already past whenever a test runs.
#pragma once

#include <ctime>
#include <string>

namespace servertest {

inline std::string LocalStamp(long seconds)
{
    const std::time_t at = std::time(nullptr) + seconds;
    std::tm local{};
    localtime_r(&at, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return stamp;
}

} // namespace servertest
