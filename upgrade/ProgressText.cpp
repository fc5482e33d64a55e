// Progress texts (ProgressText.h).
#include "upgrade/ProgressText.h"

#include <cstdio>

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = kKiB * kKiB;
constexpr double kGiB = kMiB * kKiB;

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string SizeText(double bytes, const char* gb, const char* mb, const char* kb)
{
    if (bytes / kGiB > 1)
        return Format(gb, bytes / kGiB);
    if (bytes / kMiB > 1)
        return Format(mb, bytes / kMiB);
    return Format(kb, bytes / kKiB);
}

} // namespace

std::string SpeedText(double bytes)
{
    if (bytes / kGiB > 1.01)
        return Format("%.2fGB/S", bytes / kGiB);
    if (bytes / kMiB > 1.01)
        return Format("%.2fMB/S", bytes / kMiB);
    if (bytes / kKiB > 1.01)
        return Format("%.2fKB/S", bytes / kKiB);
    return Format("%.2fB/S", bytes);
}

std::string DoneOfTotalText(double done, double total)
{
    return SizeText(done, "%.2fGB/", "%.2fMB/", "%.2fKB/") + SizeText(total, "%.2fGB", "%.2fMB", "%.2fKB");
}
