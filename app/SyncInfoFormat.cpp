// Sizes, speeds and times as the task list and the tray write them (SyncInfoFormat.h).
#include "app/SyncInfoFormat.h"

#include <cstdio>

namespace {

// "%.2f" without trailing zeros and without a trailing ".".
std::string Trimmed(float value)
{
    // The two decimals come first and the zeros go afterwards: 1.5 prints as "1.50" and becomes
    // "1.5", 2 prints as "2.00", becomes "2." and then "2".
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    std::string shown(text);
    // The zeros are cut only behind a '.'; without this test a text such as "100" would lose the
    // zeros of its whole part.
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.')
            shown.pop_back();
    }
    return shown;
}

} // namespace

std::string CSyncInfoFormat::FormatFileSize(uint64_t bytes)
{
    // Single precision throughout, as the sizes have always been shown.
    const auto size = static_cast<float>(bytes);
    const float kilo = 1024.f;
    // The units are tried from the largest down, so the first match wins. As the threshold is
    // smaller than the divisor, a value just inside a unit shows below 1: 1000000 bytes give
    // 1000000 / 1048576, "0.95MB".
    if (size / 1e12f >= 1)
        return Trimmed(size / (kilo * kilo * kilo * kilo)) + "TB";
    if (size / 1e9f >= 1)
        return Trimmed(size / (kilo * kilo * kilo)) + "GB";
    if (size / 1e6f >= 1)
        return Trimmed(size / (kilo * kilo)) + "MB";
    const float kb = size / kilo;
    // The floor also covers an empty file, so 0 bytes read "0.01KB".
    return Trimmed(kb < 0.01f ? 0.01f : kb) + "KB";
}

std::string CSyncInfoFormat::TrayFormatFileSize(uint64_t megabytes)
{
    const auto size = static_cast<float>(megabytes);
    float value = size;
    const char* unit = "M";
    // T starts at about ten million megabytes, not at one million. 5000000 is still written in G,
    // as "4882G", while 20000000 gives "19.07T".
    if (size * 1e6f / 1e12f >= 10) {
        value = size / (1024.f * 1024.f);
        unit = "T";
    } else if (size / 1000.f >= 1) {
        value = size / 1024.f;
        unit = "G";
    }
    // The decimals are cut, not rounded: 150000 megabytes are 146.48 G and read "146G".
    if (value >= 100)
        value = static_cast<float>(static_cast<uint64_t>(value));
    return Trimmed(value) + unit;
}

std::string CSyncInfoFormat::SpeedToStr(double speed)
{
    if (speed < 1)
        return "0B/S";
    char text[64];
    if (speed < 1024)
        std::snprintf(text, sizeof text, "%.1fB/S", speed);
    else if (speed < 1048576)
        std::snprintf(text, sizeof text, "%.1fKB/S", speed / 1024);
    else if (speed < 1073741824)
        std::snprintf(text, sizeof text, "%.1fMB/S", speed / 1048576);
    else
        std::snprintf(text, sizeof text, "%.1fGB/S", speed / 1073741824);
    return text;
}

std::string CSyncInfoFormat::CTimeToString(std::time_t time)
{
    std::tm local{};
    char text[64];
    // localtime_r fills the caller's own buffer, so no static one is shared between threads. It
    // returns null when the year does not fit its field.
    if (!localtime_r(&time, &local)) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 0, 0, 0, -1, -1, -1);
        return text;
    }
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string CSyncInfoFormat::TimeLeftText(uint64_t bytesLeft, double bytesPerSecond)
{
    // Truncated as the seconds are counted; a speed too small to finish within a long is "no time".
    const double exact = bytesPerSecond > 0 ? static_cast<double>(bytesLeft) / bytesPerSecond : 0.0;
    // The bound lies just under the largest int64_t, about 9.22e18; converting a larger double
    // would be undefined.
    const int64_t seconds = exact < 9.0e18 ? static_cast<int64_t>(exact) : 0;
    const int64_t hours = seconds / 3600;
    // For 7384 seconds, 7384 % 3600 leaves 184 and 184 / 60 gives 3 minutes; the last 4 seconds
    // are dropped.
    const int64_t minutes = seconds % 3600 / 60;
    char text[100];
    if (hours != 0 && minutes != 0)
        std::snprintf(text, sizeof text, "%lld小时%lld分钟", static_cast<long long>(hours),
                      static_cast<long long>(minutes));
    else if (hours != 0)
        std::snprintf(text, sizeof text, "%lld小时", static_cast<long long>(hours));
    else if (minutes != 0)
        std::snprintf(text, sizeof text, "%lld分钟", static_cast<long long>(minutes));
    else
        std::snprintf(text, sizeof text, "%lld秒", static_cast<long long>(seconds % 60));
    return text;
}
