// Progress texts (ProgressText.h).
#include "upgrade/ProgressText.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Turns byte counts into the short texts of a progress display and reads a comma-separated
// progress report back into its fields. Speeds and sizes scale by powers of 1024 and share one
// formatting helper. A report is cut at its NUL, converted to UTF-8 and split, and the caller's
// record is written only once enough fields are found.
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
    // Strictly greater, so exactly one unit stays in the smaller one: 1048576 bytes give
    // "1024.00KB".
    if (bytes / kGiB > 1)
        return Format(gb, bytes / kGiB);
    if (bytes / kMiB > 1)
        return Format(mb, bytes / kMiB);
    return Format(kb, bytes / kKiB);
}

// The fields of a report: split at ",", empty fields dropped (consecutive commas count as one).
std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> fields;
    size_t from = 0;
    while (from <= text.size()) {
        // Without a further comma find gives npos, which min turns into the text's size; the last
        // field is taken and from becomes size + 1, which ends the loop.
        const size_t at = std::min(text.find(',', from), text.size());
        if (at > from)
            fields.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return fields;
}

int64_t Count(const std::string& field)
{
    return std::strtoll(field.c_str(), nullptr, 10);
}

} // namespace

bool ParseProgressReport(const std::string& bytes, tagProgressReport& report)
{
    const size_t end = bytes.find('\0');
    if (end == std::string::npos)
        return false;
    const std::vector<std::string> fields = SplitFields(plat::TextCodec::AnsiToUtf8(bytes.substr(0, end)));
    // A dropped empty field counts as missing: "a,,5,10" leaves three fields and is refused.
    if (fields.size() < 4)
        return false;
    report.fileName = fields[0];
    report.version = fields[1];
    report.done = Count(fields[2]);
    report.total = Count(fields[3]);
    return true;
}

std::string SpeedText(double bytes)
{
    // With the 1.01 limit, 1030 bytes still read "1030.00B/S", while 1035 read "1.01KB/S".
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
