// Sizes, speeds and times as the task list and the tray write them.
#include "app/SyncInfoFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Pins the exact text returned by the CSyncInfoFormat functions, each through a table of inputs
// and expected strings or one worked value. The tests share no state and need no order. The
// formatters differ in where they change the unit and how many decimals they keep, so a change to
// one rule shows up in its own table.
TEST(SyncInfoFormat, FileSizesUnitsByThousandsValuesByKibibytes)
{
    // The unit changes at powers of 1000 while the value is divided by powers of 1024: 999999 /
    // 1024 stays at 976.56KB, and 1000000 / 1048576 is already 0.95MB. Zero bytes still read
    // 0.01KB.
    const struct
    {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.01KB"},          {1, "0.01KB"},        {2048, "2KB"},
        {999999, "976.56KB"},   {1000000, "0.95MB"},  {1500000, "1.43MB"},
        {4294967297ull, "4GB"}, {999000000000ull, "930.39GB"}, {1000000000000ull, "0.91TB"},
        // Above 4 GiB (version downloads): the whole size, not its low 32 bits.
        {(uint64_t{5} << 30), "5GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSyncInfoFormat::FormatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(SyncInfoFormat, TraySizesInMegabytes)
{
    // The input counts megabytes, and G begins at 1000 of them: 1000 / 1024 gives 0.98G. 9000000
    // comes to 8789.06 but is shown without decimals.
    const struct
    {
        uint64_t megabytes;
        const char* text;
    } cases[] = {{0, "0M"},          {512, "512M"},    {999, "999M"},     {1000, "0.98G"},
                 {1500, "1.46G"},    {102400, "100G"}, {153600, "150G"}, {9000000, "8789G"},
                 {10485760, "10T"}, {12000000, "11.44T"}};
    for (const auto& c : cases)
        EXPECT_EQ(CSyncInfoFormat::TrayFormatFileSize(c.megabytes), c.text) << c.megabytes;
}

TEST(SyncInfoFormat, SpeedsAlwaysWithOneDecimal)
{
    const struct
    {
        double speed;
        const char* text;
    } cases[] = {{0, "0B/S"},          {0.5, "0B/S"},          {1, "1.0B/S"},
                 {512, "512.0B/S"},    {1536, "1.5KB/S"},      {2048, "2.0KB/S"},
                 {1048576, "1.0MB/S"}, {1073741824, "1.0GB/S"}};
    for (const auto& c : cases)
        EXPECT_EQ(CSyncInfoFormat::SpeedToStr(c.speed), c.text) << c.speed;
}

TEST(SyncInfoFormat, TimesInLocalTime)
{
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 7;
    when.tm_hour = 3;
    when.tm_min = 4;
    when.tm_sec = 5;
    // With -1, mktime works out daylight saving for the date itself; a fixed value could shift the
    // hour in some zones.
    when.tm_isdst = -1;
    EXPECT_EQ(CSyncInfoFormat::CTimeToString(std::mktime(&when)), "2026-12-07 03:04:05");
}

TEST(SyncInfoFormat, TimeLeftInHoursAndMinutesOrSeconds)
{
    // 7384 seconds are 2 hours, 3 minutes and 4 seconds, and the odd 4 are dropped. 3659 loses its
    // 59 the same way.
    const struct
    {
        uint64_t bytesLeft;
        double speed;
        const char* text;
    } cases[] = {
        {7384, 1, "2小时3分钟"}, {3600, 1, "1小时"},   {59, 1, "59秒"},     {120, 1, "2分钟"},
        {3659, 1, "1小时"},      {1000, 0, "0秒"},     {1000, -5, "0秒"},   {0, 1536, "0秒"},
        // Seconds are truncated, not rounded; a speed that would take longer than a long can count is
        // no time at all.
        {3071, 1536, "1秒"},     {UINT64_MAX, 1e-9, "0秒"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSyncInfoFormat::TimeLeftText(c.bytesLeft, c.speed), c.text) << c.bytesLeft << " at " << c.speed;
}
