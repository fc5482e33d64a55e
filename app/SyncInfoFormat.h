// CSyncInfoFormat: how the task list and the tray write sizes, speeds and times. Qt-free, so that the
// tray and the tests use it without the window.
//
//   FormatFileSize(1500000)   "1.43MB"   (units by powers of 1000, values by powers of 1024)
//   TrayFormatFileSize(1500)  "1.46G"    (megabytes)
//   SpeedToStr(1536)          "1.5KB/S"
//   CTimeToString(t)          "2026-12-17 03:04:05" (local time)
//   TimeLeftText(7384 s)      "2小时3分钟" (the tray's remaining time)
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class CSyncInfoFormat
{
public:
    // Bytes, for the lists: "KB" at least 0.01, then "MB", "GB", "TB"; at most two decimals.
    static std::string FormatFileSize(uint64_t bytes);
    // Megabytes, for the tray: "M", "G" or "T"; a value of 100 or more loses its decimals.
    static std::string TrayFormatFileSize(uint64_t megabytes);
    // Bytes per second: "0B/S" below 1, else one decimal and "B/S", "KB/S", "MB/S" or "GB/S".
    static std::string SpeedToStr(double bytesPerSecond);
    // Local time "%04d-%02d-%02d %02d:%02d:%02d"; a time that cannot be converted gives
    // "0000-00-00 -1:-1:-1".
    static std::string CTimeToString(std::time_t time);
    // The time the bytes left take at the speed (bytes per second; 0 or less: no time), whole seconds:
    // "%d小时%d分钟", "%d小时" (no minutes), "%d分钟" (no hours) or else "%d秒". UTF-8.
    static std::string TimeLeftText(uint64_t bytesLeft, double bytesPerSecond);
};
